#include "disk/file_disk.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

std::unique_ptr<FileDisk> FileDisk::open(const std::string& path, std::string& reason) {
    // Without O_NONBLOCK a FIFO with no writer would block the open forever;
    // the type is checked before anything is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    struct stat st {};
    std::uint64_t size = 0;
    unsigned sectorSize = 0;
    if (::fstat(fd, &st) != 0) {
        reason = std::strerror(errno);
    } else if (S_ISDIR(st.st_mode)) {
        reason = std::strerror(EISDIR);
    } else if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) {
        reason = S_ISFIFO(st.st_mode)   ? "A FIFO, not a disk"
                 : S_ISSOCK(st.st_mode) ? "A socket, not a disk"
                 : S_ISCHR(st.st_mode)  ? "A character device, not a disk"
                                        : "Not a disk";
    } else if (S_ISBLK(st.st_mode)) {
        // A device's size and sector size come from the kernel; seeking to
        // its end is not reliable for every device.
        int logical = 0;
        if (::ioctl(fd, BLKGETSIZE64, &size) != 0) {
            reason = std::strerror(errno);
        } else if (::ioctl(fd, BLKSSZGET, &logical) == 0 && logical > 0) {
            sectorSize = static_cast<unsigned>(logical);
        }
    } else {
        size = static_cast<std::uint64_t>(st.st_size);
    }
    if (reason.empty() && size == 0) {
        reason = "Empty file";
    } else if (reason.empty() && size < 512) {
        reason = "Shorter than one sector";
    }
    if (!reason.empty()) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<FileDisk>(fd, size, sectorSize);
}

FileDisk::~FileDisk() { ::close(fd_); }

std::uint16_t FileDisk::readSingle(std::uint64_t sector, std::uint8_t* dst) {
    std::size_t done = 0;
    while (done < 512) {
        const ssize_t n = ::pread(fd_, dst + done, 512 - done, static_cast<off_t>(sector * 512 + done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return DOS_GENERAL_FAILURE;
        }
        if (n == 0) {
            return DOS_SECTOR_NOT_FOUND;  // past the end of the image: sector not found
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

std::uint16_t FileDisk::readSector(std::uint64_t sector, std::uint8_t* dst) {
    if (sector > (UINT64_MAX >> 9) / 2) {
        return DOS_SECTOR_NOT_FOUND;
    }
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
        Block& b = blocks_[next_];
        b.data.resize(kBlockSectors * 512);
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
    if (offset + 512 > b.bytes) {
        return DOS_SECTOR_NOT_FOUND;  // past the end of the image: sector not found
    }
    std::memcpy(dst, b.data.data() + offset, 512);
    return 0;
}

