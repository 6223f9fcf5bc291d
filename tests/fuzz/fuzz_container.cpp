// libFuzzer entry, one target per container reader (VESKA_FUZZ_VHD,
// VESKA_FUZZ_VDI, VESKA_FUZZ_QCOW2, VESKA_FUZZ_VMDK, VESKA_FUZZ_VHDX): the
// input is a container file. Whatever its header, table
// and bitmaps say, opening it either names what is wrong or gives a disk
// every sector of which can be asked for (up to a bound) without reading
// outside the input, hanging, or growing memory past what the input implies.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "disk/qcow2_disk.h"
#include "disk/vdi_disk.h"
#include "disk/vhd_disk.h"
#include "disk/vhdx_disk.h"
#include "disk/vmdk_disk.h"
#include "memory_disk.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 512) {
        return 0;
    }
    std::string why;
    auto file = std::make_unique<MemoryDisk>(std::vector<std::uint8_t>(data, data + size));
#if defined(VESKA_FUZZ_VHD)
    std::unique_ptr<VhdDisk> disk = VhdDisk::open(std::move(file), size, data, why);
#elif defined(VESKA_FUZZ_QCOW2)
    std::unique_ptr<Qcow2Disk> disk = Qcow2Disk::open(std::move(file), size, data, why);
#elif defined(VESKA_FUZZ_VMDK)
    std::unique_ptr<VmdkDisk> disk = VmdkDisk::open(std::move(file), size, data, why);
#elif defined(VESKA_FUZZ_VHDX)
    std::unique_ptr<VhdxDisk> disk = VhdxDisk::open(std::move(file), size, data, why);
#else
    std::unique_ptr<VdiDisk> disk = VdiDisk::open(std::move(file), size, data, why);
#endif
    if (disk == nullptr) {
        if (why.empty()) __builtin_trap();
        return 0;
    }
    // Runs of every length from 1 to 64 sectors over the first sectors of
    // the disk, then around its end.
    const std::uint64_t sectors = disk->sizeBytes() / 512;
    const std::uint64_t bound = std::min<std::uint64_t>(sectors, 4 * (size / 512) + 64);
    std::vector<std::uint8_t> buffer(64 * 512);
    std::uint16_t code = 0;
    std::uint32_t length = 1;
    for (std::uint64_t s = 0; s < bound; s += length, length = length % 64 + 1) {
        const std::uint32_t got = disk->readSectors(s, length, buffer.data(), code);
        if (got > length || (got < length && code == 0)) __builtin_trap();
    }
    if (sectors > 2) {
        disk->readSectors(sectors - 2, 4, buffer.data(), code);
    }
    return 0;
}
