/*
 * Serves the sectors of an E01 image through libewf, or refuses to open one when the build lacks
 * the library. open gathers the segment files, opens them as one handle and notes the media size;
 * readSectors then cuts each request to that size and turns the library's result into a DOS code.
 * readSector is a request for one sector, so both report failures alike.
 */
#include "disk/ewf_disk.h"

#include <algorithm>
#include <cstring>

#ifdef VESKA_HAVE_EWF
#include <libewf.h>
#endif

#ifdef VESKA_HAVE_EWF

struct EwfDisk::Handle {
    // Owned here, so each early return from open releases the library's handle along with the
    // disk.
    libewf_handle_t* ewf = nullptr;
    ~Handle() {
        if (ewf != nullptr) {
            libewf_handle_close(ewf, nullptr);
            libewf_handle_free(&ewf, nullptr);
        }
    }
};

namespace {

// The library's own account of what failed, on one line.
std::string errorText(libewf_error_t*& error) {
    char text[512] = {};
    if (error != nullptr) {
        libewf_error_sprint(error, text, sizeof text);
        libewf_error_free(&error);
    }
    std::string line(text);
    std::replace(line.begin(), line.end(), '\n', ' ');
    while (!line.empty() && (line.back() == ' ' || line.back() == '.')) {
        line.pop_back();
    }
    return line;
}

}  // namespace

std::unique_ptr<EwfDisk> EwfDisk::open(const std::string& path, std::string& why) {
    libewf_error_t* error = nullptr;
    char** names = nullptr;
    int count = 0;
    // The other segments by the naming scheme (NAME.E02, ...); a file named
    // otherwise (the content says E01, not the name) is its only segment.
    char* alone[] = {const_cast<char*>(path.c_str())};
    const bool globbed = libewf_glob(path.c_str(), path.size(), LIBEWF_FORMAT_UNKNOWN, &names, &count, &error) == 1;
    if (!globbed) {
        libewf_error_free(&error);
        count = 1;
    }
    std::unique_ptr<EwfDisk> disk(new EwfDisk());
    disk->handle_ = std::make_unique<Handle>();
    // Each step runs only if those before it succeeded, so error still describes the first failure
    // when why is built.
    bool ok = libewf_handle_initialize(&disk->handle_->ewf, &error) == 1 &&
              libewf_handle_open(disk->handle_->ewf, globbed ? names : alone, count, LIBEWF_OPEN_READ, &error) == 1;
    if (globbed) {
        // The names are needed only until the handle is open, and are freed whether or not that
        // worked.
        libewf_glob_free(names, count, nullptr);
    }
    size64_t size = 0;
    std::uint32_t chunk = 0;
    ok = ok && libewf_handle_get_media_size(disk->handle_->ewf, &size, &error) == 1 &&
         libewf_handle_get_chunk_size(disk->handle_->ewf, &chunk, &error) == 1;
    if (!ok) {
        why = "E01 image: it cannot be opened (" + errorText(error) + ")";
        return nullptr;
    }
    disk->size_ = size;
    disk->segments_ = count;
    disk->chunkBytes_ = chunk;
    return disk;
}

std::uint32_t EwfDisk::readSectors(std::uint64_t first, std::uint32_t count, std::uint8_t* dst,
                                   std::uint16_t& code) {
    code = 0;
    const std::uint64_t sectors = size_ / kSectorSize;
    if (first >= sectors) {
        code = DOS_SECTOR_NOT_FOUND;
        return 0;
    }
    // Only whole sectors count: a size of 1,300 bytes gives 2, so a request for 4 from sector 0 is
    // cut to 2.
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, sectors - first));
    libewf_error_t* error = nullptr;
    const ssize_t got = libewf_handle_read_random(handle_->ewf, dst, std::size_t{n} * kSectorSize,
                                                  static_cast<off64_t>(first * kSectorSize), &error);
    if (error != nullptr) {
        libewf_error_free(&error);
    }
    // Tested before the cut at the disk's end, since code must tell of the first sector not
    // delivered. If 1,300 bytes arrive for 4 sectors, 2 count as delivered and the partial third
    // is left out.
    if (got < 0 || static_cast<std::uint64_t>(got) < std::uint64_t{n} * kSectorSize) {
        code = DOS_GENERAL_FAILURE;  // a chunk missing, cut short or failing its check
        return got < 0 ? 0 : static_cast<std::uint32_t>(got / kSectorSize);
    }
    if (n < count) {
        code = DOS_SECTOR_NOT_FOUND;
    }
    return n;
}

#else

struct EwfDisk::Handle {};

std::unique_ptr<EwfDisk> EwfDisk::open(const std::string&, std::string& why) {
    why = "E01 image: support not built in";
    return nullptr;
}

std::uint32_t EwfDisk::readSectors(std::uint64_t, std::uint32_t, std::uint8_t*, std::uint16_t& code) {
    code = DOS_GENERAL_FAILURE;
    return 0;
}

#endif

// Defined after both forms of Handle, as destroying the owned handle needs its complete type.
EwfDisk::~EwfDisk() = default;

std::uint16_t EwfDisk::readSector(std::uint64_t sector, std::uint8_t* dst) {
    std::uint16_t code = 0;
    readSectors(sector, 1, dst, code);
    return code;
}
