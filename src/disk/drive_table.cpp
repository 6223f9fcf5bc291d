/*
 * Keeps one record for each letter A to Z; the setters and getters reach it through find, which
 * takes either case. Given anything but a letter, a setter changes nothing and a getter gives null
 * or an empty string. For a drive, attach comes before setPartition, since it clears the partition
 * mark. takeDisk then moves the disk out but leaves the notes, the directory and the copied first
 * sector in the record.
 */
#include "disk/drive_table.h"

#include <cstring>


namespace {
// Both cases share an index: 'c' and 'C' give 2. Anything else, such as '1', gives -1, which must
// be tested before the cast to an unsigned index.
int indexOf(char letter) {
    if (letter >= 'a' && letter <= 'z') {
        letter = static_cast<char>(letter - 'a' + 'A');
    }
    return (letter >= 'A' && letter <= 'Z') ? letter - 'A' : -1;
}
}  // namespace

DriveTable::Drive* DriveTable::find(char letter) {
    const int i = indexOf(letter);
    return i < 0 ? nullptr : &drives_[static_cast<std::size_t>(i)];
}

const DriveTable::Drive* DriveTable::find(char letter) const {
    const int i = indexOf(letter);
    return i < 0 ? nullptr : &drives_[static_cast<std::size_t>(i)];
}

void DriveTable::attach(char letter, std::unique_ptr<DiskBacking> disk, const std::uint8_t* firstSector) {
    Drive* d = find(letter);
    if (d == nullptr) {
        return;
    }
    d->disk = std::move(disk);
    d->isPartition = false;
    // Without a first sector the mark is cleared, so bytes copied from a disk attached here
    // earlier are not given out for this one.
    d->firstSectorKnown = firstSector != nullptr;
    if (firstSector != nullptr) {
        std::memcpy(d->firstSector.data(), firstSector, d->firstSector.size());
    }
    // Set once: attaching D and then C leaves D current, and so does an earlier
    // setCurrentDrive('d').
    if (firstImageDrive_ == 0) {
        firstImageDrive_ = static_cast<char>('A' + indexOf(letter));
    }
}

const std::uint8_t* DriveTable::firstSector(char letter) const {
    const Drive* d = find(letter);
    return d != nullptr && d->firstSectorKnown ? d->firstSector.data() : nullptr;
}

void DriveTable::setPartition(char letter, const Partition& p) {
    if (Drive* d = find(letter)) {
        d->isPartition = true;
        d->partition = p;
    }
}

const Partition* DriveTable::partition(char letter) const {
    const Drive* d = find(letter);
    return d != nullptr && d->isPartition ? &d->partition : nullptr;
}

void DriveTable::setForeign(char letter, std::string what) {
    if (Drive* d = find(letter)) {
        d->foreign = std::move(what);
    }
}

const std::string& DriveTable::foreign(char letter) const {
    // A reference is returned, so the empty string for a bad letter has to outlive the call.
    static const std::string none;
    const Drive* d = find(letter);
    return d != nullptr ? d->foreign : none;
}

void DriveTable::setUnreadable(char letter, std::string why) {
    if (Drive* d = find(letter)) {
        d->unreadable = std::move(why);
    }
}

const std::string& DriveTable::unreadable(char letter) const {
    static const std::string none;
    const Drive* d = find(letter);
    return d != nullptr ? d->unreadable : none;
}

void DriveTable::setContainer(char letter, std::string format) {
    if (Drive* d = find(letter)) {
        d->container = std::move(format);
    }
}

const std::string& DriveTable::container(char letter) const {
    static const std::string none;
    const Drive* d = find(letter);
    return d != nullptr ? d->container : none;
}

bool DriveTable::anyAttached() const {
    for (const Drive& d : drives_) {
        if (d.disk != nullptr) {
            return true;
        }
    }
    return false;
}

void DriveTable::setCurrentDrive(char letter) {
    if (firstImageDrive_ == 0 && indexOf(letter) >= 0) {
        firstImageDrive_ = static_cast<char>('A' + indexOf(letter));
    }
}

std::unique_ptr<DiskBacking> DriveTable::takeDisk(char letter) {
    Drive* d = find(letter);
    if (d == nullptr || d->disk == nullptr) {
        // A second take of the same letter also ends here, as the first left a null pointer
        // behind.
        return std::make_unique<NoDisk>();
    }
    return std::move(d->disk);
}

void DriveTable::setDirectory(char letter, std::string_view path) {
    Drive* d = find(letter);
    if (d == nullptr) {
        return;
    }
    std::string text(path);
    for (char& c : text) {
        if (c == '/') {
            c = '\\';
        }
    }
    // "/games/doom" is kept as "games\doom"; an empty path or one of separators alone finds no
    // start and becomes the root's empty string.
    const std::size_t start = text.find_first_not_of('\\');
    d->directory = start == std::string::npos ? std::string() : text.substr(start);
}

const std::string& DriveTable::directory(char letter) const {
    static const std::string none;
    const Drive* d = find(letter);
    return d != nullptr ? d->directory : none;
}
