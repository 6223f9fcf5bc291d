/*
 * Serves a raw image file or block device as 512-byte sectors, or as plain byte ranges, through
 * pread, which carries its own offset and so leaves no shared file position to keep. open vets the
 * path and hands the descriptor to the object, whose destructor closes it. A single-sector read
 * goes through the range read, which fetches large pieces and falls back to one sector at a time
 * when a piece breaks off inside a sector or fails. Every pread, retries included, is counted in
 * readCalls_.
 */
#include "disk/file_disk.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

// reason doubles as the failure flag: the checks below set it and the end tests whether it is
// empty. It must therefore come in empty, or a good disk is closed and null returned.
std::unique_ptr<FileDisk> FileDisk::open(const std::string& path, std::string& reason, std::uint64_t leastBytes) {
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
            // A failed BLKSSZGET is no failure of the open; the sector size stays 0, meaning not
            // known.
            sectorSize = static_cast<unsigned>(logical);
        }
    } else {
        size = static_cast<std::uint64_t>(st.st_size);
    }
    if (reason.empty() && size == 0) {
        reason = "Empty file";
    } else if (reason.empty() && size < leastBytes) {
        reason = "Shorter than one sector";
    }
    if (!reason.empty()) {
        ::close(fd);
        return nullptr;
    }
    // From here the descriptor belongs to the FileDisk; every earlier return after the open has
    // closed it.
    return std::make_unique<FileDisk>(fd, size, sectorSize);
}

FileDisk::~FileDisk() { ::close(fd_); }

// Gathers one sector over as many preads as it takes, since one may return fewer bytes than asked.
// A sector the image holds only in part counts as not found, though its first bytes are already in
// dst.
std::uint16_t FileDisk::readSingle(std::uint64_t sector, std::uint8_t* dst) {
    std::size_t done = 0;
    while (done < 512) {
        const ssize_t n = ::pread(fd_, dst + done, 512 - done, static_cast<off_t>(sector * 512 + done));
        ++readCalls_;
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return DOS_GENERAL_FAILURE;
        }
        if (n == 0) {
            return DOS_SECTOR_NOT_FOUND;  // past the end of the image: sector not found
        }
        bytesRead_ += static_cast<std::uint64_t>(n);
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

std::uint16_t FileDisk::readSector(std::uint64_t sector, std::uint8_t* dst) {
    std::uint16_t code = 0;
    readSectors(sector, 1, dst, code);
    return code;
}

std::uint32_t FileDisk::readSectors(std::uint64_t first, std::uint32_t count, std::uint8_t* dst,
                                    std::uint16_t& code) {
    code = 0;
    // The last byte offset must fit a signed off_t. The limit is 2^54 - 1 sectors, and times 512
    // that is 2^63 - 512. Testing first alone comes before the subtraction, which would otherwise
    // wrap.
    if (first > (UINT64_MAX >> 9) / 2 || count > (UINT64_MAX >> 9) / 2 - first) {
        code = DOS_SECTOR_NOT_FOUND;
        return 0;
    }
    std::uint32_t delivered = 0;
    while (delivered < count) {
        // A count of 5000 goes out as pieces of 2048, 2048 and 904 sectors.
        const std::uint32_t n = std::min(count - delivered, kMaxReadSectors);
        const std::size_t want = static_cast<std::size_t>(n) * 512;
        std::uint8_t* at = dst + static_cast<std::size_t>(delivered) * 512;
        const off_t offset = static_cast<off_t>((first + delivered) * 512);
        std::size_t got = 0;
        bool failed = false;
        while (got < want) {
            const ssize_t r = ::pread(fd_, at + got, want - got, offset + static_cast<off_t>(got));
            ++readCalls_;
            if (r < 0 && errno == EINTR) {
                continue;
            }
            // Zero is the end of the file and negative an error; what was read before either still
            // counts below.
            if (r <= 0) {
                failed = r < 0;
                break;
            }
            bytesRead_ += static_cast<std::uint64_t>(r);
            got += static_cast<std::size_t>(r);
        }
        // With 1300 bytes got, 2 sectors are whole and kept; the 276 bytes of the third are read
        // again below.
        const auto whole = static_cast<std::uint32_t>(got / 512);
        delivered += whole;
        if (got == want) {
            continue;
        }
        // Short or failed: from the first sector not whole, one at a time,
        // so that the failure is that sector's own.
        if (!failed && got % 512 == 0) {
            code = DOS_SECTOR_NOT_FOUND;  // the end of the image
            return delivered;
        }
        // This runs to the end of the whole request, not just of the piece. If each sector now
        // reads, the call ends in full with code 0.
        for (; delivered < count; ++delivered) {
            code = readSingle(first + delivered, dst + static_cast<std::size_t>(delivered) * 512);
            if (code != 0) {
                return delivered;
            }
        }
    }
    return delivered;
}

std::size_t FileDisk::readBytes(std::uint64_t offset, std::size_t n, std::uint8_t* dst) {
    if (offset >= sizeBytes_) {
        return 0;
    }
    // Cut at the known size: offset 900 in a file of 1000 bytes leaves 100, whatever more was
    // asked. The check above keeps the subtraction from wrapping.
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, sizeBytes_ - offset));
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd_, dst + got, n - got, static_cast<off_t>(offset + got));
        ++readCalls_;
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            break;
        }
        bytesRead_ += static_cast<std::uint64_t>(r);
        got += static_cast<std::size_t>(r);
    }
    return got;
}
