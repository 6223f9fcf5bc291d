/*
 * Keeps a table of 26 drives and the two kinds of disk behind them. Disks and directories are set
 * by letter and looked up by number, where 1 is slot 0. FileDisk serves sectors from cached blocks
 * of a descriptor it owns, MemoryDisk from a byte vector. The table shares ownership of its disks
 * and hands out plain pointers.
 */
#include "fat/drive_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

struct Drive {
    std::shared_ptr<DiskBacking> disk;
    std::string directory;  // without leading separator
};

Drive drives[26];
char firstImageDrive = 0;

int indexOf(char letter) {
    if (letter >= 'a' && letter <= 'z') {
        letter = static_cast<char>(letter - 'a' + 'A');
    }
    return (letter >= 'A' && letter <= 'Z') ? letter - 'A' : -1;
}

}  // namespace

FileDisk::FileDisk(int fd) : fd_(fd) {}

FileDisk::~FileDisk() { ::close(fd_); }

std::uint16_t FileDisk::readSingle(std::uint64_t sector, std::uint8_t* dst) {
    std::size_t done = 0;
    while (done < 512) {
        // A read may deliver less than asked, so the next resumes after the bytes already there:
        // sector 3 with 200 bytes done continues at 1736.
        const ssize_t n = ::pread(fd_, dst + done, 512 - done, static_cast<off_t>(sector * 512 + done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return 0x1F;
        }
        if (n == 0) {
            return 0x1B;  // past the end of the image: sector not found
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

std::uint16_t FileDisk::readSector(std::uint64_t sector, std::uint8_t* dst) {
    // The limit is 2^54 - 1, so byte offsets, even to the end of the block, fit a signed 64-bit
    // value. It also keeps block numbers clear of UINT64_MAX, the mark of an empty block.
    if (sector > (UINT64_MAX >> 9) / 2) {
        return 0x1B;
    }
    // Sector 300 is in block 2, at byte 44 * 512 = 22528.
    const std::uint64_t number = sector / kBlockSectors;
    const std::size_t offset = static_cast<std::size_t>(sector % kBlockSectors) * 512;
    int hit = -1;
    if (blocks_[last_].number == number) {
        hit = last_;
    } else {
        for (int i = 0; i < kBlocks; ++i) {
            if (blocks_[i].number == number) {
                hit = i;
                break;
            }
        }
    }
    if (hit < 0) {
        // Blocks are replaced in the order they were loaded, whatever hits they had since.
        Block& b = blocks_[next_];
        b.data.resize(kBlockSectors * 512);
        // The old number must go before its data is overwritten; if the read fails, the block
        // stays empty and no later lookup matches half-replaced bytes.
        b.number = UINT64_MAX;
        std::size_t got = 0;
        while (got < b.data.size()) {
            const ssize_t n = ::pread(fd_, b.data.data() + got, b.data.size() - got,
                                      static_cast<off_t>(number * kBlockSectors * 512 + got));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                // A bad spot somewhere in the block: read this sector alone,
                // so that only a sector that really fails is reported.
                return readSingle(sector, dst);
            }
            if (n == 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        b.number = number;
        b.bytes = got;
        hit = next_;
        next_ = (next_ + 1) % kBlocks;
    }
    last_ = hit;
    const Block& b = blocks_[hit];
    // A trailing partial sector counts as past the end: with 1000 bytes delivered, sector 0 is
    // served, but sector 1 would need 1024.
    if (offset + 512 > b.bytes) {
        return 0x1B;  // past the end of the image: sector not found
    }
    std::memcpy(dst, b.data.data() + offset, 512);
    return 0;
}

std::uint16_t MemoryDisk::readSector(std::uint64_t sector, std::uint8_t* dst) {
    ++transfers;
    if (failAll) {
        return 0x1F;
    }
    // Checked before the size, so a listed sector past the end gives 1Fh, not 1Bh.
    for (std::uint64_t s : failingSectors) {
        if (s == sector) {
            return 0x1F;
        }
    }
    if (sector >= bytes_.size() / 512) {
        return 0x1B;
    }
    std::memcpy(dst, bytes_.data() + sector * 512, 512);
    return 0;
}

bool attachImage(char letter, const char* path, std::string& reason) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    attachDisk(letter, std::make_shared<FileDisk>(fd));
    return true;
}

void attachDisk(char letter, std::shared_ptr<DiskBacking> disk) {
    const int i = indexOf(letter);
    if (i < 0) {
        return;
    }
    drives[i].disk = std::move(disk);
    // The first drive attached wins, not the lowest letter: B then A leaves B current.
    if (firstImageDrive == 0) {
        firstImageDrive = static_cast<char>('A' + i);
    }
}

// The pointer is borrowed: replacing the drive's disk or resetting the table can destroy what it
// points to.
DiskBacking* driveDisk(unsigned driveNumber) {
    if (driveNumber < 1 || driveNumber > 26) {
        return nullptr;
    }
    return drives[driveNumber - 1].disk.get();
}

void setDriveDirectory(char letter, const char* path) {
    const int i = indexOf(letter);
    if (i < 0) {
        return;
    }
    std::string text(path);
    for (char& c : text) {
        if (c == '/') {
            c = '\\';
        }
    }
    // All leading separators go, but trailing ones stay: "//docs/old/" becomes "docs\old\".
    std::size_t start = 0;
    while (start < text.size() && text[start] == '\\') {
        ++start;
    }
    drives[i].directory = text.substr(start);
}

std::string driveDirectory(unsigned driveNumber) {
    if (driveNumber < 1 || driveNumber > 26) {
        return std::string();
    }
    return drives[driveNumber - 1].directory;
}

char currentDrive() { return firstImageDrive != 0 ? firstImageDrive : 'C'; }

void resetDriveTable() {
    for (Drive& d : drives) {
        d = Drive();
    }
    firstImageDrive = 0;
}
