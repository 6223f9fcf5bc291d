// Partitioned disks given to -image=: each FAT partition listed under a drive
// letter of its own, exactly as the same volume cut out on its own lists.
#include "mount/disk_volumes.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "disk_image_builder.h"
#include "fat_image_builder.h"
#include "test_support.h"

namespace {

std::vector<std::uint8_t> volume(int type, const std::string& label, std::uint16_t bytesPerSector = 512) {
    FatImageSpec layout;
    layout.fatType = type;
    layout.label = label;
    layout.bytesPerSector = bytesPerSector;
    layout.sectorsPerCluster = type == 32 ? 1 : 2;
    FatImageBuilder b(layout);
    const FatImageBuilder::Node d = b.addDirectory(FatImageBuilder::kRoot, "", std::string(label).append(" documents"));
    b.addFile(d, "", std::string("Report for ").append(label).append(".txt"), 12345);
    b.addFile(FatImageBuilder::kRoot, "README.TXT", "", 700);
    return b.build();
}

// Every line of text with "drive C" and "C:\" written for letter.
std::string asDrive(std::string text, char letter) {
    for (const std::string from : {"drive C", "C:\\"}) {
        std::string to = from;
        to[from.find('C')] = letter;
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
            text.replace(at, from.size(), to);
        }
    }
    return text;
}

// The disk's volume at letter lists as the volume does alone.
void expectListedAlone(const std::string& disk, char letter, const std::vector<std::uint8_t>& alone,
                       const std::string& name) {
    SCOPED_TRACE(std::string(1, letter) + ": " + name);
    const std::string path = tempPath("alone-" + name + ".img");
    writeImageFile(path, alone);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-s"}, std::vector<std::string>{"-w", "-verbose"}}) {
        std::vector<std::string> onDisk = {"-image=" + disk, std::string(1, letter) + ":\\"};
        std::vector<std::string> onItsOwn = {"-image=" + path, "C:\\"};
        onDisk.insert(onDisk.end(), args.begin(), args.end());
        onItsOwn.insert(onItsOwn.end(), args.begin(), args.end());
        const RunResult a = runVeska(onDisk);
        const RunResult b = runVeska(onItsOwn);
        ASSERT_EQ(b.out.find("Error"), std::string::npos) << b.out;
        std::string listed = a.out;
        if (args.back() == "-verbose") {
            // Only the disk's run has the map lines at its start.
            while (listed.rfind("## partition", 0) == 0) listed.erase(0, listed.find('\n') + 1);
        }
        EXPECT_EQ(listed, asDrive(b.out, letter));
        EXPECT_EQ(a.status, 0);
    }
}

}  // namespace

TEST(DiskVolumes, MbrPrimaryAndLogicalFatPartitionsGetLettersLikeDos) {
    const std::vector<DiskPartition> parts = {
        {0x01, "", volume(12, "ONE"), 0, false},
        {0x83, "", std::vector<std::uint8_t>(65536, 0), 0, false},
        {0x0E, "", volume(16, "FIVE"), 0, true},
        {0x0C, "", volume(32, "SIX"), 0, true},
    };
    const std::string disk = tempPath("mbr-disk.img");
    writeImageFile(disk, buildMbrDisk(parts));
    expectListedAlone(disk, 'C', parts[0].volume, "mbr-one");
    expectListedAlone(disk, 'D', parts[2].volume, "mbr-five");
    expectListedAlone(disk, 'E', parts[3].volume, "mbr-six");

    const RunResult map = runVeska({"-image=" + disk, "-verbose", "X*"});
    const std::vector<std::string> lines = {
        "## partition 1: MBR primary, type 01h, first sector 2048, " + std::to_string(parts[0].volume.size() / 512) +
            " sectors: drive C:\n",
        "## partition 2: MBR primary, type 83h, first sector " + std::to_string(partitionOffset(parts, 1) / 512) +
            ", 128 sectors: skipped, not FAT (F:)\n",
        "## partition 5: MBR logical, type 0Eh, first sector " + std::to_string(partitionOffset(parts, 2) / 512) +
            ", " + std::to_string(parts[2].volume.size() / 512) + " sectors: drive D:\n",
        "## partition 6: MBR logical, type 0Ch, first sector " + std::to_string(partitionOffset(parts, 3) / 512) +
            ", " + std::to_string(parts[3].volume.size() / 512) + " sectors: drive E:\n",
    };
    std::string expected;
    for (const std::string& l : lines) expected += l;
    EXPECT_EQ(map.out.substr(0, expected.size()), expected);

    // A letter named by another -image is passed over.
    const std::string other = tempPath("mbr-other.img");
    writeImageFile(other, parts[0].volume);
    const RunResult two = runVeska({"-image=" + disk, "-image=D:" + other, "-verbose", "X*"});
    EXPECT_NE(two.out.find("sectors: drive E:\n## partition 6"), std::string::npos) << two.out;
    EXPECT_NE(two.out.find("sectors: drive F:\n"), std::string::npos) << two.out;
    EXPECT_NE(two.out.find("skipped, not FAT (G:)\n"), std::string::npos) << two.out;
}

TEST(DiskVolumes, GptDisksOf512And4096ByteSectors) {
    for (unsigned sectorSize : {512u, 4096u}) {
        SCOPED_TRACE(sectorSize);
        const std::uint16_t bps = static_cast<std::uint16_t>(sectorSize);
        const std::vector<DiskPartition> parts = {
            {0, "C12A7328-F81F-11D2-BA4B-00A0C93EC93B", volume(16, "EFI", bps), 0, false},
            {0, "0FC63DAF-8483-4772-8E79-3D69D8477DE4", std::vector<std::uint8_t>(8192, 0), 0, false},
            {0, "", volume(12, "DATA", bps), 0, false},
        };
        const std::string disk = tempPath("gpt-" + std::to_string(sectorSize) + ".img");
        writeImageFile(disk, buildGptDisk(parts, sectorSize));
        expectListedAlone(disk, 'C', parts[0].volume, "gpt-efi-" + std::to_string(sectorSize));
        expectListedAlone(disk, 'D', parts[2].volume, "gpt-data-" + std::to_string(sectorSize));
        const RunResult map = runVeska({"-image=" + disk, "-verbose", "X*"});
        // In the disk's own sectors, as fdisk, sgdisk and mmls count them:
        // the first partition on the 1 MiB boundary.
        const std::string first = sectorSize == 512 ? "first sector 2048, " : "first sector 256, ";
        const std::string of = sectorSize == 512 ? " sectors: " : " sectors of 4096 bytes: ";
        EXPECT_NE(map.out.find("## partition 1: GPT, type EFI System, " + first), std::string::npos) << map.out;
        EXPECT_NE(map.out.find(of + "drive C:\n"), std::string::npos) << map.out;
        EXPECT_NE(map.out.find("## partition 2: GPT, type Linux filesystem, first sector"), std::string::npos) << map.out;
        EXPECT_NE(map.out.find(of + "skipped, not FAT (E:)\n"), std::string::npos) << map.out;
    }
}

TEST(DiskVolumes, WhatIsNotFatIsNamed) {
    std::vector<std::uint8_t> exfat(1 << 20, 0);
    std::memcpy(&exfat[3], "EXFAT   ", 8);
    exfat[510] = 0x55;
    exfat[511] = 0xAA;
    std::vector<std::uint8_t> ntfs = exfat;
    std::memcpy(&ntfs[3], "NTFS    ", 8);
    // As mkfs.ntfs writes it: 512-byte sectors, 8 a cluster, media F8h, and
    // no FAT, no root, 0 in both 16/32-bit totals (its size is a 64-bit
    // field of its own), which the classic checks of a FAT boot sector let
    // pass as an empty volume.
    std::vector<std::uint8_t> realNtfs = ntfs;
    put16(realNtfs, 11, 512);
    realNtfs[13] = 8;
    realNtfs[21] = 0xF8;
    put16(realNtfs, 24, 63);
    put16(realNtfs, 26, 255);
    std::vector<std::uint8_t> ext4(1 << 20, 0);
    put16(ext4, 1024 + 56, 0xEF53);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string out;
    };
    const std::vector<DiskPartition> noFat = {{0x07, "", ntfs, 0, false}, {0x83, "", ext4, 0, false}};
    const std::vector<DiskPartition> ntfsThenFat = {{0x07, "", realNtfs, 0, false}, {0x06, "", volume(16, "AFTER"), 0, false}};
    const Case cases[] = {
        // Named exFAT, with no field that fits a volume.
        {"exfat", exfat, "Error: File System unknown or damaged.\n"},
        {"ntfs", ntfs, "Error: NTFS volume: not supported.\n"},
        {"ntfs as written", realNtfs, "Error: NTFS volume: not supported.\n"},
        {"ext2", ext4, "Error: ext2 volume: not supported.\n"},
        {"zeros", std::vector<std::uint8_t>(1 << 20, 0), "Error: File System unknown or damaged.\n"},
        {"disk-without-fat", buildMbrDisk(noFat),
         "## partition 1: MBR primary, type 07h, first sector 2048, 2048 sectors: skipped, NTFS, not FAT (C:)\n"
         "## partition 2: MBR primary, type 83h, first sector 4096, 2048 sectors: skipped, ext2, not FAT (D:)\n"
         "Error: C: is not a FAT volume: partition 1 holds NTFS.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tempPath(std::string("foreign-") + c.name + ".img");
        writeImageFile(path, c.bytes);
        const RunResult r = runVeska({"-image=" + path, "-verbose"});
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, 2);  // "Error: ... not supported."
    }
    // An NTFS partition takes no drive letter: the FAT one after it is C:.
    const std::string path = tempPath("foreign-ntfs-then-fat.img");
    writeImageFile(path, buildMbrDisk(ntfsThenFat));
    const RunResult r = runVeska({"-image=" + path, "-verbose"});
    EXPECT_NE(r.out.find("skipped, NTFS, not FAT (D:)\n## partition 2: MBR primary, type 06h"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("sectors: drive C:\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Volume in drive C is AFTER"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 0);
}

TEST(DiskVolumes, LoopDeviceListsLikeItsImage) {
    if (geteuid() != 0 || std::system("command -v losetup >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "needs root and losetup";
    }
    const std::vector<DiskPartition> parts = {{0x06, "", volume(16, "LOOPED"), 0, false},
                                              {0x0C, "", volume(32, "SECOND"), 0, true}};
    const std::string disk = tempPath("loop-disk.img");
    writeImageFile(disk, buildMbrDisk(parts));
    const RunResult attach = runCommand({"/bin/sh", "-c", "losetup -r -P -f --show '" + disk + "'"});
    if (attach.status != 0 || attach.out.empty()) {
        GTEST_SKIP() << "no loop device here: " << attach.err;
    }
    const std::string device = attach.out.substr(0, attach.out.find('\n'));
    auto listWholeDevice = [&] {
        for (const char* drive : {"C:\\", "D:\\"}) {
            SCOPED_TRACE(drive);
            const RunResult a = runVeska({"-image=" + device, "-s", drive});
            EXPECT_EQ(a.out, runVeska({"-image=" + disk, "-s", drive}).out);
            EXPECT_NE(a.out.find("Report for"), std::string::npos) << a.out;
        }
    };
    // The kernel knows the partition at once; without udev its device node is
    // made here from what sysfs says of it.
    const std::string name = device.substr(device.rfind('/') + 1) + "p1";
    std::string partition = "/dev/" + name;
    for (int i = 0; i < 50 && runCommand({"/usr/bin/test", "-e", "/sys/class/block/" + name + "/dev"}).status != 0; ++i) {
        usleep(20000);
    }
    if (runCommand({"/usr/bin/test", "-e", "/sys/class/block/" + name + "/dev"}).status != 0) {
        listWholeDevice();
        runCommand({"/bin/sh", "-c", "losetup -d " + device});
        GTEST_SKIP() << "the kernel made no partition devices for " << device << " (the whole device was tested)";
    }
    if (runCommand({"/usr/bin/test", "-b", partition}).status != 0) {
        partition = tempPath(name);
        runCommand({"/bin/sh", "-c", "rm -f '" + partition + "'; mknod '" + partition + "' b $(tr ':' ' ' < /sys/class/block/" +
                                         name + "/dev)"});
    }
    listWholeDevice();
    const RunResult one = runVeska({"-image=" + partition, "-s"});
    EXPECT_EQ(one.out, runVeska({"-image=" + disk, "-s", "C:\\"}).out);
    runCommand({"/bin/sh", "-c", "losetup -d " + device});
}

// An NTFS volume as mkfs.ntfs writes it (where ntfs-3g is installed) is
// named, never listed as an empty FAT volume.
TEST(DiskVolumes, NtfsMadeByMkfsNtfsIsNamed) {
    if (runCommand({"/bin/sh", "-c", "command -v mkfs.ntfs"}).status != 0) {
        GTEST_SKIP() << "mkfs.ntfs is not installed (ntfs-3g)";
    }
    const std::string path = tempPath("mkfs-ntfs.img");
    unlink(path.c_str());
    ASSERT_EQ(runCommand({"/usr/bin/truncate", "-s", "16M", path}).status, 0);
    ASSERT_EQ(runCommand({"/bin/sh", "-c", "mkfs.ntfs -F -Q -q '" + path + "' >/dev/null 2>&1"}).status, 0);
    const RunResult r = runVeska({"-image=" + path});
    EXPECT_EQ(r.out, "Error: NTFS volume: not supported.\n");
    EXPECT_EQ(r.status, 2);
}


namespace {

// The bytes of a file system made by a Linux tool on a file of size bytes;
// empty when the tool is missing.
std::vector<std::uint8_t> madeBy(const std::string& command, const std::string& name, const char* size) {
    const std::string path = tempPath("made-" + name + ".img");
    unlink(path.c_str());
    if (runCommand({"/usr/bin/truncate", "-s", size, path}).status != 0 ||
        runCommand({"/bin/sh", "-c", command + " '" + path + "' >/dev/null 2>&1"}).status != 0) {
        return {};
    }
    const std::string bytes = readFile(path);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace

// Partitions that hold no FAT volume take no letter among the FAT ones; the
// letters after the last FAT letter name them, in table order, and listing
// one says what it holds, in both modes and in JSON; letters past those are
// not ready.
TEST(DiskVolumes, ForeignPartitionsAreNamedByTheLettersAfterTheFatOnes) {
    std::vector<std::uint8_t> ext4 = madeBy("mkfs.ext4 -q -F", "ext4", "2M");
    if (ext4.empty()) {  // its superblock as mkfs.ext4 writes it: extents, a journal
        ext4.assign(1 << 20, 0);
        put16(ext4, 1024 + 56, 0xEF53);
        put32(ext4, 1024 + 92, 0x4);
        put32(ext4, 1024 + 96, 0x40);
    }
    std::vector<std::uint8_t> swap = madeBy("mkswap", "swap", "1M");
    if (swap.empty()) {
        swap.assign(1 << 20, 0);
        std::memcpy(&swap[4086], "SWAPSPACE2", 10);
    }
    std::vector<std::uint8_t> ext3(1 << 20, 0);
    put16(ext3, 1024 + 56, 0xEF53);
    put32(ext3, 1024 + 92, 0x4);
    const std::vector<DiskPartition> parts = {
        {0x83, "", ext4, 0, false},
        {0x0C, "", volume(32, "PHOTOS"), 0, false},
        {0x82, "", swap, 0, false},
        {0xDA, "", std::vector<std::uint8_t>(65536, 0), 0, true},
        {0x83, "", ext3, 0, true},
    };
    const std::string disk = tempPath("foreign-named.img");
    writeImageFile(disk, buildMbrDisk(parts));
    struct Case {
        const char* drive;
        std::string out;
        int status;
    } const cases[] = {
        {"D:\\", "Error: D: is not a FAT volume: partition 1 holds ext4.\n", 2},
        {"E:\\", "Error: E: is not a FAT volume: partition 3 holds Linux swap.\n", 2},
        {"F:\\", "Error: F: is not a FAT volume: partition 5 holds type DAh.\n", 2},
        {"G:\\", "Error: G: is not a FAT volume: partition 6 holds ext3.\n", 2},
        {"H:\\", "Error: Drive is not ready.\n", 2},
    };
    for (const Case& c : cases) {
        for (const char* locale : {"LC_ALL=C", "LC_ALL=C.UTF-8"}) {
            SCOPED_TRACE(std::string(c.drive) + " " + locale);
            const RunResult r = runVeska({disk, c.drive}, {locale});
            EXPECT_EQ(r.out, c.out);
            EXPECT_EQ(r.status, c.status);
        }
    }
    const RunResult listed = runVeska({disk, "C:\\"});
    EXPECT_NE(listed.out.find("Volume in drive C is PHOTOS"), std::string::npos) << listed.out;
    const RunResult json = runVeska({disk, "-json", "D:\\"});
    EXPECT_EQ(json.out, "{\"type\":\"error\",\"message\":\"D: is not a FAT volume: partition 1 holds ext4.\"}\n");
    EXPECT_EQ(json.err, "veska: D: is not a FAT volume: partition 1 holds ext4.\n");
    const RunResult map = runVeska({disk, "-verbose", "X*"});
    EXPECT_NE(map.out.find("type 83h, first sector 2048, " + std::to_string(ext4.size() / 512) +
                           " sectors: skipped, ext4, not FAT (D:)\n"),
              std::string::npos)
        << map.out;
    EXPECT_NE(map.out.find("type DAh, first sector"), std::string::npos) << map.out;
    EXPECT_NE(map.out.find("sectors: skipped, not FAT (F:)\n"), std::string::npos) << map.out;

    // GPT types by their names, or their GUIDs.
    const std::vector<DiskPartition> gpt = {
        {0, "0FC63DAF-8483-4772-8E79-3D69D8477DE4", std::vector<std::uint8_t>(8192, 0), 0, false},
        {0, "12345678-1234-1234-1234-123456789ABC", std::vector<std::uint8_t>(8192, 0), 0, false},
    };
    const std::string gptDisk = tempPath("foreign-gpt.img");
    writeImageFile(gptDisk, buildGptDisk(gpt));
    EXPECT_EQ(runVeska({gptDisk}).out, "Error: C: is not a FAT volume: partition 1 holds Linux filesystem.\n");
    EXPECT_EQ(runVeska({gptDisk, "D:\\"}).out,
              "Error: D: is not a FAT volume: partition 2 holds type 12345678-1234-1234-1234-123456789ABC.\n");
}

// A disk whose one partition is NTFS (as a forensics sample holds it): the
// partition named, not the whole disk taken for a damaged FAT volume.
TEST(DiskVolumes, DiskOfOneNtfsPartitionSaysSo) {
    std::vector<std::uint8_t> ntfs = madeBy("mkfs.ntfs -F -Q -q", "ntfs-part", "4M");
    if (ntfs.empty()) {
        ntfs.assign(1 << 20, 0);
        std::memcpy(&ntfs[3], "NTFS    ", 8);
    }
    const std::string disk = tempPath("ntfs-disk.img");
    writeImageFile(disk, buildMbrDisk({{0x07, "", ntfs, 0, false}}));
    const RunResult r = runVeska({disk});
    EXPECT_EQ(r.out, "Error: C: is not a FAT volume: partition 1 holds NTFS.\n");
    EXPECT_EQ(r.status, 2);
}
