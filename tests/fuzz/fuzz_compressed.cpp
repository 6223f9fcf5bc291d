// libFuzzer entry, one target per compressed format (VESKA_FUZZ_FORMAT:
// "gzip", "xz", "zstd", "bzip2"): the input is a compressed file. Opening it
// either names what is wrong or gives a disk whose sectors can be asked for
// in any order (forward, back, past the end) without reading outside the
// input, hanging, or growing memory past its bounds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "disk/compressed_disk.h"

namespace {

class MemoryBytes final : public ByteSource {
public:
    MemoryBytes(const std::uint8_t* data, std::size_t size) : bytes_(data, data + size) {}
    std::size_t readAt(std::uint64_t offset, std::size_t n, std::uint8_t* dst) override {
        if (offset >= bytes_.size()) {
            return 0;
        }
        n = static_cast<std::size_t>(std::min<std::uint64_t>(n, bytes_.size() - offset));
        std::memcpy(dst, bytes_.data() + offset, n);
        return n;
    }
    std::uint64_t size() const override { return bytes_.size(); }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string why;
    std::unique_ptr<CompressedDisk> disk =
        CompressedDisk::open(std::make_unique<MemoryBytes>(data, size), VESKA_FUZZ_FORMAT, why);
    if (disk == nullptr) {
        if (why.empty()) __builtin_trap();
        return 0;
    }
    const std::uint64_t sectors = disk->sizeBytes() / 512;
    const std::uint64_t bound = std::min<std::uint64_t>(sectors, 4096);
    std::vector<std::uint8_t> buffer(64 * 512);
    std::uint16_t code = 0;
    const auto read = [&](std::uint64_t s, std::uint32_t n) {
        const std::uint32_t got = disk->readSectors(s, n, buffer.data(), code);
        if (got > n || (got < n && code == 0)) __builtin_trap();
    };
    // Forward in runs of every length, back through the same sectors, then
    // around the end.
    std::uint32_t length = 1;
    for (std::uint64_t s = 0; s < bound; s += length, length = length % 64 + 1) {
        read(s, length);
    }
    for (std::uint64_t s = bound; s-- > 0; s = s > 200 ? s - 200 : 0) {
        read(s, 1);
        if (s == 0) break;
    }
    if (sectors > 2) {
        read(sectors - 2, 4);
        read(sectors / 2, 1);
    }
    return 0;
}
