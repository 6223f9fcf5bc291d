/*
 * Turns the text of a descriptor into one readable disk. openVmdkDescriptor goes through the text
 * line by line, opens the file behind each extent and gives the extent the next free stretch of
 * the disk, so extents lie end to end from sector 0 in the order of their lines. ExtentsDisk then
 * owns the opened files and splits a read wherever it crosses from one extent into the next. Its
 * search relies on that order, which the parser alone ensures. One extent that cannot be used
 * fails the whole disk.
 */
#include "disk/vmdk_descriptor.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <vector>

#include "disk/file_disk.h"
#include "disk/vmdk_disk.h"

namespace {

// Descriptors are a few hundred bytes; past this, no descriptor.
constexpr std::size_t kMostDescriptorBytes = 1 << 20;
constexpr std::size_t kMostExtents = 10000;

struct Extent {
    std::unique_ptr<DiskBacking> disk;  ///< null: zeros
    std::uint64_t first = 0;            ///< its start on the whole disk
    std::uint64_t sectors = 0;
    std::uint64_t offset = 0;           ///< where its sectors start in its file
};

// The extents one after another.
class ExtentsDisk final : public DiskBacking {
public:
    // The list must be sorted by first, since readSectors searches it by halves.
    explicit ExtentsDisk(std::vector<Extent> extents) : extents_(std::move(extents)) {}
    std::uint16_t readSector(std::uint64_t sector, std::uint8_t* dst) override {
        std::uint16_t code = 0;
        readSectors(sector, 1, dst, code);
        return code;
    }
    std::uint32_t readSectors(std::uint64_t first, std::uint32_t count, std::uint8_t* dst,
                              std::uint16_t& code) override {
        code = 0;
        std::uint32_t done = 0;
        while (done < count) {
            const std::uint64_t sector = first + done;
            // upper_bound gives the first extent that starts after sector, so the one before it is
            // the only candidate. With extents at 0 and 1000, sector 999 gives the second and
            // sector 1000 the end of the list; one step back is right for both.
            auto e = std::upper_bound(extents_.begin(), extents_.end(), sector,
                                      [](std::uint64_t s, const Extent& x) { return s < x.first; });
            // Past the last extent a read keeps what it has: 8 sectors asked for at 1996 of a
            // 2000-sector disk return 4, with the code set.
            if (e == extents_.begin() || sector >= std::prev(e)->first + std::prev(e)->sectors) {
                code = DOS_SECTOR_NOT_FOUND;
                return done;
            }
            const Extent& x = *std::prev(e);
            const auto run = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(count - done, x.first + x.sectors - sector));
            std::uint8_t* at = dst + std::size_t{done} * 512;
            if (x.disk == nullptr) {
                std::memset(at, 0, std::size_t{run} * 512);
                done += run;
                continue;
            }
            // A sector of the whole disk becomes one of the extent's file: with first 1000 and
            // offset 128, sector 1010 is read at 138.
            const std::uint32_t got = x.disk->readSectors(x.offset + sector - x.first, run, at, code);
            done += got;
            if (got != run) {
                return done;
            }
        }
        return count;
    }

private:
    std::vector<Extent> extents_;
};

// The text between the first pair of double quotes, or empty.
std::string quoted(const std::string& line, std::size_t& after) {
    // after changes only when both quotes are found. An unclosed quote and an empty pair both give
    // an empty string, which the caller refuses as a file name.
    const std::size_t open = line.find('"');
    const std::size_t close = open == std::string::npos ? std::string::npos : line.find('"', open + 1);
    if (close == std::string::npos) {
        return "";
    }
    after = close + 1;
    return line.substr(open + 1, close - open - 1);
}

}  // namespace

bool openVmdkDescriptor(const std::string& path, VmdkExtents& out, std::string& why) {
    std::unique_ptr<FileDisk> file = FileDisk::open(path, why, 1);
    if (file == nullptr) {
        return false;
    }
    std::string text(static_cast<std::size_t>(std::min<std::uint64_t>(file->sizeBytes(), kMostDescriptorBytes)), '\0');
    text.resize(file->readBytes(0, text.size(), reinterpret_cast<std::uint8_t*>(text.data())));
    // A bare file name means the current folder. For /d.vmdk the folder is empty, and "/" plus an
    // extent's name still gives a path in the root.
    const std::string folder = path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/'));
    std::vector<Extent> extents;
    std::istringstream lines(text);
    std::string line;
    std::uint64_t at = 0;
    // Stops at one extent more than the limit, so the test after the loop can tell too many from
    // exactly 10,000.
    while (std::getline(lines, line) && extents.size() <= kMostExtents) {
        // The value starts at character 10, after parentCID=, and ffffffff there means no parent.
        if (line.rfind("parentCID=", 0) == 0 && line.compare(10, 8, "ffffffff") != 0) {
            why = "VMDK differencing image: not supported";
            return false;
        }
        if (line.rfind("createType=", 0) == 0) {
            std::size_t after = 0;
            out.createType = quoted(line, after);
            continue;
        }
        std::istringstream words(line);
        std::string access;
        std::uint64_t sectors = 0;
        std::string type;
        // An extent line looks like RW 4192256 FLAT "d-f001.vmdk" 0. A line that does not begin
        // with an access word, a number and a type is passed over, as comments and settings are.
        if (!(words >> access >> sectors >> type) || (access != "RW" && access != "RDONLY" && access != "NOACCESS")) {
            continue;
        }
        // at never passes 2^50, so the subtraction cannot wrap, and the disk's size in bytes (2^59
        // at most) fits 64 bits.
        if (sectors == 0 || sectors > (std::uint64_t{1} << 50) - at) {
            why = "VMDK descriptor file: an extent of a size it cannot have";
            return false;
        }
        Extent e;
        e.first = at;
        e.sectors = sectors;
        if (type != "ZERO") {
            std::size_t after = 0;
            const std::string name = quoted(line, after);
            // Extents sit beside their descriptor; a name that leads elsewhere is refused.
            if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
                why = "VMDK descriptor file: an extent outside its folder: not supported";
                return false;
            }
            std::string reason;
            std::unique_ptr<FileDisk> extentFile = FileDisk::open(folder + "/" + name, reason, 1);
            if (extentFile == nullptr) {
                why = "VMDK descriptor file: extent " + name + " cannot be opened (" + reason + ")";
                return false;
            }
            if (type == "FLAT" || type == "VMFS") {
                std::istringstream rest(line.substr(after));
                // The offset, in sectors, follows the closing quote; when it is left out, e.offset
                // is 0.
                rest >> e.offset;
                e.disk = std::move(extentFile);
            } else if (type == "SPARSE" || type == "VMFSSPARSE") {
                std::uint8_t header[512] = {};
                // Taken before the file is moved into VmdkDisk::open, after which extentFile is
                // null.
                const std::uint64_t bytes = extentFile->sizeBytes();
                if (extentFile->readSector(0, header) != 0) {
                    why = "VMDK descriptor file: extent " + name + " cannot be read";
                    return false;
                }
                std::unique_ptr<VmdkDisk> sparse = VmdkDisk::open(std::move(extentFile), bytes, header, why);
                if (sparse == nullptr) {
                    why += " (extent " + name + ")";
                    return false;
                }
                e.disk = std::move(sparse);
            } else {
                why = "VMDK descriptor file: extents of type " + type + ": not supported";
                return false;
            }
        }
        at += sectors;
        extents.push_back(std::move(e));
    }
    if (extents.empty() || extents.size() > kMostExtents) {
        why = extents.empty() ? "VMDK descriptor file: no extent in it" : "VMDK descriptor file: too many extents";
        return false;
    }
    // Set only once every extent has opened, so a false result leaves these three as they were;
    // createType may have changed by then.
    out.extents = static_cast<unsigned>(extents.size());
    out.sectors = at;
    out.disk = std::make_unique<ExtentsDisk>(std::move(extents));
    return true;
}
