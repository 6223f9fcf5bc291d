#include "disk/split_disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The name of piece number n after the first, whose number takes width
// digits from prefix on.
std::string pieceName(const std::string& prefix, std::size_t width, std::size_t n) {
    char number[32];
    std::snprintf(number, sizeof number, "%0*zu", static_cast<int>(width), n);
    return prefix + number;
}

}  // namespace

std::unique_ptr<SplitDisk> SplitDisk::open(const std::string& first, std::string& reason) {
    const std::size_t dot = first.rfind('.');
    if (dot == std::string::npos || first.size() - dot - 1 < 3) {
        return nullptr;
    }
    const std::string digits = first.substr(dot + 1);
    if (digits.find_first_not_of('0') != digits.size() - 1 || digits.back() != '1') {
        return nullptr;  // not ".001", ".0001", ...
    }
    const std::string prefix = first.substr(0, dot + 1);
    struct stat st {};
    if (::stat(pieceName(prefix, digits.size(), 2).c_str(), &st) != 0) {
        return nullptr;
    }
    std::unique_ptr<SplitDisk> disk(new SplitDisk());
    for (std::size_t n = 1; n <= kMaxPieces; ++n) {
        const std::string name = pieceName(prefix, digits.size(), n);
        const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT && n > 2) {
                break;  // the pieces end here
            }
            reason = name + ": " + std::strerror(errno);
            return nullptr;
        }
        // Only regular files: a FIFO or device among them is no piece.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            reason = name + ": not a regular file";
            return nullptr;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        const auto size = static_cast<std::uint64_t>(st.st_size);
        disk->pieces_.push_back(Piece{fd, disk->size_, size});
        disk->size_ += size;
    }
    return disk;
}

SplitDisk::~SplitDisk() {
    for (const Piece& p : pieces_) {
        ::close(p.fd);
    }
}

std::uint16_t SplitDisk::readBytes(std::uint64_t offset, std::size_t n, std::uint8_t* dst) {
    if (offset > size_ || n > size_ - offset) {
        return DOS_SECTOR_NOT_FOUND;
    }
    // The piece that holds offset: the last that begins at or before it.
    auto piece = std::upper_bound(pieces_.begin(), pieces_.end(), offset,
                                  [](std::uint64_t at, const Piece& p) { return at < p.start; }) - 1;
    std::size_t done = 0;
    while (done < n) {
        while (offset + done >= piece->start + piece->size) {
            ++piece;  // an empty piece, or the end of this one
        }
        const std::uint64_t within = offset + done - piece->start;
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(n - done, piece->size - within));
        const ssize_t r = ::pread(piece->fd, dst + done, want, static_cast<off_t>(within));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            return DOS_GENERAL_FAILURE;  // a piece shorter than it was, or unreadable
        }
        done += static_cast<std::size_t>(r);
    }
    return 0;
}

std::uint16_t SplitDisk::readSector(std::uint64_t sector, std::uint8_t* dst) {
    if (sector > (UINT64_MAX >> 9)) {
        return DOS_SECTOR_NOT_FOUND;
    }
    return readBytes(sector * 512, 512, dst);
}

std::uint32_t SplitDisk::readSectors(std::uint64_t first, std::uint32_t count, std::uint8_t* dst,
                                     std::uint16_t& code) {
    code = 0;
    if (first > (UINT64_MAX >> 9) || count > (UINT64_MAX >> 9) - first) {
        code = DOS_SECTOR_NOT_FOUND;
        return 0;
    }
    // The whole sectors the pieces hold, in one go; the first sector past
    // them (or one that fails) then on its own, so that its failure is named.
    const std::uint64_t whole = size_ / 512;
    const auto inside = static_cast<std::uint32_t>(first >= whole ? 0 : std::min<std::uint64_t>(count, whole - first));
    if (inside != 0 && readBytes(first * 512, static_cast<std::size_t>(inside) * 512, dst) == 0) {
        if (inside == count) {
            return count;
        }
        code = DOS_SECTOR_NOT_FOUND;
        return inside;
    }
    for (std::uint32_t k = 0; k < count; ++k) {
        code = readSector(first + k, dst + static_cast<std::size_t>(k) * 512);
        if (code != 0) {
            return k;
        }
    }
    return count;
}
