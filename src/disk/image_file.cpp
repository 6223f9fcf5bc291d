/*
 * Works out what a path holds from the bytes of its first sector and fills an ImageFile with the
 * disk inside and a description of its wrapping. Split pieces are tried first, then a single file;
 * the signature found there picks the route: raw, a block-table reader, a decompressor whose
 * output is examined once more, or an opener that works from the path. Ownership of the opened
 * file moves inward from layer to layer until the outermost disk lands in image.disk. A container
 * that is recognised but cannot be read still counts as opened, with unreadable set and disk null.
 */
#include "disk/image_file.h"

#include <cstring>
#include <string_view>

#include "disk/compressed_disk.h"
#include "disk/ewf_disk.h"
#include "disk/file_disk.h"
#include "disk/qcow2_disk.h"
#include "disk/split_disk.h"
#include "disk/vdi_disk.h"
#include "disk/vhd_disk.h"
#include "disk/vhdx_disk.h"
#include "disk/vmdk_descriptor.h"
#include "disk/vmdk_disk.h"
#include "base/little_endian.h"

namespace {

// Compares exactly n bytes, so signatures with zero bytes in them are matched in full. The caller
// must supply at least at + n bytes.
bool startsWith(const std::uint8_t* sector, const char* bytes, std::size_t n, std::size_t at = 0) {
    return std::memcmp(sector + at, bytes, n) == 0;
}

// A comma goes in wherever a multiple of three digits is left: 1474560 has seven digits, so commas
// fall before the second and the fifth, giving "1,474,560".
std::string withThousands(std::uint64_t n) {
    const std::string digits = std::to_string(n);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0) {
            text.push_back(',');
        }
        text.push_back(digits[i]);
    }
    return text;
}

}  // namespace

// Needs a buffer of at least 0x44 bytes, for the signature at 0x40. The names returned are
// literals, so they outlive the sector, and the dispatch below compares them by text: a name
// changed here must change there too.
const char* containerFormat(const std::uint8_t* s) {
    if (startsWith(s, "QFI\xFB", 4)) return "qcow2";
    // A dynamic or differencing VHD begins with a copy of its footer; a
    // fixed one is raw bytes with the footer after them, and lists as raw.
    if (startsWith(s, "conectix", 8)) return "VHD";
    if (startsWith(s, "vhdxfile", 8)) return "VHDX";
    // Two kinds of file share this name, a sparse extent and a text descriptor; openImageFile
    // tells them apart by the first four bytes.
    if (startsWith(s, "KDMV", 4) || startsWith(s, "# Disk DescriptorFile", 21)) return "VMDK";
    if (startsWith(s, "\x7F\x10\xDA\xBE", 4, 0x40)) return "VDI";
    if (startsWith(s, "EVF\x09\x0D\x0A\xFF\x00", 8) || startsWith(s, "EVF2\x0D\x0A\x81\x00", 8)) return "E01";
    if (startsWith(s, "\x1F\x8B\x08", 3)) return "gzip";
    // The literal is in two parts because a hex escape takes every hex digit after it: "\xFD7"
    // would be read as one escape.
    if (startsWith(s, "\xFD" "7zXZ\x00", 6)) return "xz";
    if (startsWith(s, "\x28\xB5\x2F\xFD", 4)) return "zstd";
    // Three letters alone could open an ordinary text, so the level digit and the six bytes that
    // begin a compressed block must match as well.
    if (startsWith(s, "BZh", 3) && s[3] >= '1' && s[3] <= '9' && startsWith(s, "\x31\x41\x59\x26\x53\x59", 6, 4)) {
        return "bzip2";
    }
    return nullptr;
}

namespace {

// Sizes as people say them: "64 MiB", "2 MiB", "1.5 GiB".
std::string binarySize(std::uint64_t bytes) {
    // Keeps the remainder of the last division only and cuts it to one decimal, without rounding.
    // 1,610,612,736 bytes go to 1,572,864 KiB, 1536 MiB, then 1 GiB with 512 left; 512 * 10 / 1024
    // is 5, so "1.5 GiB". The remainder is below 1024, so the decimal is always a single digit.
    // Sizes past 1024 TiB stay in TiB.
    const char* const units[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
    unsigned unit = 0;
    std::uint64_t whole = bytes;
    std::uint64_t rest = 0;
    while (whole >= 1024 && unit < 4) {
        rest = whole % 1024;
        whole /= 1024;
        ++unit;
    }
    std::string text = std::to_string(whole);
    if (unit != 0 && rest != 0) {
        text.push_back('.');
        text.push_back(static_cast<char>('0' + rest * 10 / 1024));
    }
    text.push_back(' ');
    text.append(units[unit]);
    return text;
}

}  // namespace

namespace {

using Sector = std::array<std::uint8_t, kSectorSize>;

// The disk in a container read through its block table (Reader: VhdDisk,
// VdiDisk, Qcow2Disk, VmdkDisk, VhdxDisk), or why it cannot be read.
template <typename Reader>
void openBlockMap(std::unique_ptr<DiskBacking> file, std::uint64_t fileBytes, const std::uint8_t* sector0,
                  const char* format, ImageFile& image) {
    std::string why;
    std::unique_ptr<Reader> disk = Reader::open(std::move(file), fileBytes, sector0, why);
    if (disk == nullptr) {
        // format stays empty on failure; callers that add " in gzip" or " in split raw" test for
        // that.
        image.container = std::string(format) + " image";
        image.unreadable = why;
        return;
    }
    image.container = std::string(format) + " " + disk->kind() + ", " + binarySize(disk->sizeBytes()) +
                      " virtual, " + binarySize(disk->blockBytes()) + " " + disk->unitName();
    image.format = format;
    image.sectors = disk->sizeBytes() / kSectorSize;
    // Compiled in just for a Reader that has logicalSectorSize; with the others the field keeps
    // what it held. 512 is stored as 0, the value that also stands for not known.
    if constexpr (requires { disk->logicalSectorSize(); }) {
        // A disk of 4,096-byte sectors: its partition table counts in them.
        image.logicalSectorSize = disk->logicalSectorSize() == kSectorSize ? 0 : disk->logicalSectorSize();
    }
    // Last, because everything above still asks disk for its figures.
    image.disk = std::move(disk);
}

bool isCompression(const char* format) {
    for (const char* name : {"gzip", "xz", "zstd", "bzip2"}) {
        if (std::strcmp(format, name) == 0) {
            return true;
        }
    }
    return false;
}

// The disk in `disk` (bytes long, sector0 its first sector, format what
// that sector says it is): read as raw, through its container, or named
// with why it cannot be read.
void openContainer(std::unique_ptr<DiskBacking> disk, std::uint64_t bytes, const Sector& sector0, const char* format,
                   ImageFile& image) {
    if (format == nullptr) {
        // Kept for a raw disk alone: in a container these bytes are the container's header, not
        // the first sector of the disk it holds.
        image.firstSector = sector0;
        image.sectors = bytes / kSectorSize;
        image.disk = std::move(disk);
        return;
    }
    if (std::strcmp(format, "VHD") == 0) {
        openBlockMap<VhdDisk>(std::move(disk), bytes, sector0.data(), format, image);
    } else if (std::strcmp(format, "VDI") == 0) {
        openBlockMap<VdiDisk>(std::move(disk), bytes, sector0.data(), format, image);
    } else if (std::strcmp(format, "qcow2") == 0) {
        openBlockMap<Qcow2Disk>(std::move(disk), bytes, sector0.data(), format, image);
    } else if (std::strcmp(format, "VHDX") == 0) {
        openBlockMap<VhdxDisk>(std::move(disk), bytes, sector0.data(), format, image);
    } else if (std::strcmp(format, "VMDK") == 0) {
        openBlockMap<VmdkDisk>(std::move(disk), bytes, sector0.data(), format, image);
    } else if (std::strcmp(format, "E01") == 0) {
        // Its library reads its segment files itself, by name.
        image.container = "E01 image";
        image.unreadable = "E01 image inside another image: not supported";
    } else {
        image.container = std::string(format) + " image";
        image.unreadable = image.container + ": support not built in";
    }
}

// A compressed file: the disk it holds, itself raw or a container (but not
// compressed again).
void openCompressed(std::unique_ptr<FileDisk> file, const char* format, ImageFile& image) {
    std::string why;
    std::unique_ptr<CompressedDisk> stream = CompressedDisk::open(bytesOfFile(std::move(file)), format, why);
    if (stream == nullptr) {
        image.container = std::string(format) + " image";
        image.unreadable = why;
        return;
    }
    // Description and size are taken now, as the stream is moved into openContainer below.
    const std::string around = stream->describe();
    const std::uint64_t bytes = stream->sizeBytes();
    Sector sector0{};
    if (stream->readSector(0, sector0.data()) != 0) {
        image.container = std::string(format) + " image";
        image.unreadable = image.container + ": its first sector cannot be decoded";
        return;
    }
    const char* inner = containerFormat(sector0.data());
    // One layer of compression is undone; a second is named and refused here, before openContainer
    // sees it.
    if (inner != nullptr && isCompression(inner)) {
        image.container = std::string(inner) + " image in " + around;
        image.unreadable = std::string(inner) + " image inside a " + format + " image: not supported";
        return;
    }
    openContainer(std::move(stream), bytes, sector0, inner, image);
    // openContainer leaves container and format empty for a raw disk, so both are filled in here.
    // For an inner container it has set them, and the compression is appended: "VHD" becomes "VHD
    // in gzip".
    if (inner == nullptr) {
        image.container = "raw image, " + withThousands(bytes) + " bytes, in " + around;
        image.format = format;
    } else {
        image.container += ", in " + around;
        if (!image.format.empty()) {
            image.format += std::string(" in ") + format;
        }
    }
}

// The bytes 4B 44 4D 56 in file order, taken as a little-endian number.
constexpr std::uint32_t kVmdkSparseMagic = 0x564D444B;  // "KDMV"
// Its length also sizes the buffer that openImageFile reads from a file shorter than a sector.
constexpr std::string_view kDescriptorMark = "# Disk DescriptorFile";

// A VMDK descriptor file and the extents beside it.
void openVmdkExtents(const std::string& path, ImageFile& image) {
    // Works from the path, not from an open file, since the extents are found relative to the
    // descriptor.
    std::string why;
    VmdkExtents extents;
    if (!openVmdkDescriptor(path, extents, why)) {
        image.container = "VMDK descriptor file";
        image.unreadable = why;
        return;
    }
    // An empty createType is shown as "extents", so the brackets are never empty.
    image.container = "VMDK descriptor file (" + (extents.createType.empty() ? std::string("extents") : extents.createType) +
                      ") of " + std::to_string(extents.extents) + (extents.extents == 1 ? " extent, " : " extents, ") +
                      binarySize(extents.sectors * kSectorSize) + " virtual";
    image.format = "VMDK";
    image.sectors = extents.sectors;
    image.disk = std::move(extents.disk);
}

// An E01 image, by the name of its first segment file.
void openEwf(const std::string& path, ImageFile& image) {
    std::string why;
    std::unique_ptr<EwfDisk> disk = EwfDisk::open(path, why);
    if (disk == nullptr) {
        image.container = "E01 image";
        image.unreadable = why;
        return;
    }
    // Reads, for example, "E01 image of 3 segment files, 64 GiB virtual, 32 KiB chunks".
    image.container = "E01 image of " + std::to_string(disk->segments()) +
                      (disk->segments() == 1 ? " segment file, " : " segment files, ") +
                      binarySize(disk->sizeBytes()) + " virtual, " + binarySize(disk->chunkBytes()) + " chunks";
    image.format = "E01";
    image.sectors = disk->sizeBytes() / kSectorSize;
    image.disk = std::move(disk);
}

}  // namespace

bool openImageFile(const std::string& path, ImageFile& image, std::string& reason) {
    // Clears what an earlier call left, since the helpers set only the fields that concern them
    // and later steps test format for being empty.
    image = ImageFile{};
    // Split pieces first: the first of them may be shorter than a sector.
    std::unique_ptr<SplitDisk> split = SplitDisk::open(path, reason);
    // Null with an empty reason means the path is not a split image, and the single-file route
    // follows. That route needs the reason empty too, as FileDisk::open takes text in it for a
    // failure.
    if (split == nullptr && !reason.empty()) {
        return false;  // a piece there that cannot be opened
    }
    if (split == nullptr) {
        // A least size of 1 lets a short VMDK descriptor through; the one-sector minimum is
        // applied just below to anything else.
        std::unique_ptr<FileDisk> file = FileDisk::open(path, reason, 1);
        if (file == nullptr) {
            return false;
        }
        if (file->sizeBytes() < kSectorSize) {
            // Only a VMDK descriptor may be shorter than a sector.
            std::uint8_t head[kDescriptorMark.size()];
            // A file shorter than the mark returns fewer bytes and is turned away without
            // comparing the unfilled rest of head.
            if (file->readBytes(0, sizeof head, head) == sizeof head &&
                std::memcmp(head, kDescriptorMark.data(), sizeof head) == 0) {
                openVmdkExtents(path, image);
                return true;
            }
            reason = "Shorter than one sector";
            return false;
        }
        Sector sector0{};
        // A first sector that cannot be read gives no format, and the file is then opened as raw.
        const char* format = file->readSector(0, sector0.data()) == 0 ? containerFormat(sector0.data()) : nullptr;
        if (format != nullptr && isCompression(format)) {
            openCompressed(std::move(file), format, image);
            return true;
        }
        // Must come before openContainer, which treats an E01 signature as an image nested in
        // another and refuses it.
        if (format != nullptr && std::strcmp(format, "E01") == 0) {
            openEwf(path, image);
            return true;
        }
        // The text form goes to its extents; the sparse form carries on to openContainer as a
        // block-table image.
        if (format != nullptr && std::strcmp(format, "VMDK") == 0 && load32(sector0.data()) != kVmdkSparseMagic) {
            openVmdkExtents(path, image);
            return true;
        }
        const std::uint64_t bytes = file->sizeBytes();
        // A device's own sector size describes a raw disk on it, not one inside a container. It is
        // set before openContainer so that a reader that knows its disk's sector size can replace
        // it.
        image.logicalSectorSize = format == nullptr ? file->logicalSectorSize() : 0;
        openContainer(std::move(file), bytes, sector0, format, image);
        return true;
    }
    // Built while split is still held; it is moved into openContainer below.
    const std::string pieces = "split raw image of " + std::to_string(split->pieces()) + " pieces, " +
                               withThousands(split->sizeBytes()) + " bytes";
    const std::uint64_t bytes = split->sizeBytes();
    Sector sector0{};
    const bool read = split->readSector(0, sector0.data()) == 0;
    const char* format = read ? containerFormat(sector0.data()) : nullptr;
    // Refused here because openCompressed takes a single FileDisk.
    if (format != nullptr && isCompression(format)) {
        image.container = std::string(format) + " image in pieces";
        image.unreadable = image.container + ": not supported";
        return true;
    }
    // A container cut into pieces is read as one, through its pieces.
    openContainer(std::move(split), bytes, sector0, format, image);
    if (!read) {
        // A failed read leaves format null, so openContainer took the raw route and stored
        // sector0, which holds no sector that was properly read.
        image.firstSector.reset();
    }
    // As with compression, a raw disk is described here, while a container already described gets
    // the pieces appended: "VDI" becomes "VDI in split raw", provided it could be read.
    if (format == nullptr) {
        image.container = pieces;
        image.format = "split raw";
    } else {
        image.container += ", in a " + pieces;
        if (!image.format.empty()) {
            image.format += " in split raw";
        }
    }
    return true;
}
