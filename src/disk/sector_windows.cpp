/*
 * Keeps a table's sectors in windows indexed by slot, loading each when first asked for. The read
 * path falls back to an exact read where a window came up short, while held only looks at what is
 * loaded.
 */
#include "disk/sector_windows.h"

#include <algorithm>

void SectorWindows::place(std::uint64_t first, std::uint64_t sectors, std::uint32_t overlap) {
    first_ = first;
    sectors_ = sectors;
    overlap_ = overlap;
    // Both are cleared together, because windowOf_ holds positions in windows_.
    windows_.clear();
    windowOf_.clear();
    nextReplaced_ = 0;
}

// The window of slot, read when it is not held. The table's size bounds
// the slots asked for.
SectorWindows::Window& SectorWindows::window(std::uint64_t slot) {
    if (slot >= windowOf_.size()) {
        windowOf_.resize(static_cast<std::size_t>(slot) + 1, 0);
    }
    if (windowOf_[slot] != 0) {
        return *windows_[windowOf_[slot] - 1];
    }
    std::size_t place;
    if (windows_.size() < kMaxWindows) {
        windows_.push_back(std::make_unique<Window>());
        place = windows_.size() - 1;
    } else {
        place = nextReplaced_;
        nextReplaced_ = (nextReplaced_ + 1) % kMaxWindows;
        // The evicted slot must lose its mapping before the window is refilled, or it would return
        // another slot's data.
        windowOf_[windows_[place]->slot] = 0;
    }
    Window& w = *windows_[place];
    const std::uint64_t base = slot * kWindowSectors;
    // base must lie below sectors_, or the subtraction wraps; read and readAll ask only for such
    // slots.
    const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(kWindowSectors + overlap_, sectors_ - base));
    w.slot = slot;
    // A short window is kept as it is, with valid marking where its data ends.
    w.valid = cache_.readSome(w.data.data(), first_ + base, count);
    windowOf_[slot] = static_cast<std::uint16_t>(place + 1);
    return w;
}

const std::uint8_t* SectorWindows::read(std::uint64_t offset, std::uint32_t bytes) {
    const std::uint64_t sector = offset / kSectorSize;
    // bytes must be at least 1. Two bytes at offset 8191 span sectors 15 and 16, which window 0
    // covers when overlap is 1.
    const std::uint64_t lastSector = (offset + bytes - 1) / kSectorSize;
    if (sector >= sectors_) {
        return nullptr;
    }
    const std::uint64_t slot = sector / kWindowSectors;
    const Window& w = window(slot);
    const std::uint64_t within = offset - slot * kWindowSectors * kSectorSize;
    if (lastSector - slot * kWindowSectors < w.valid) {
        return w.data.data() + within;
    }
    // Never trust what a failed read left.
    if (!cache_.read(exact_.data(), first_ + sector, static_cast<std::uint32_t>(lastSector - sector + 1))) {
        return nullptr;
    }
    return exact_.data() + offset % kSectorSize;
}

void SectorWindows::readAll() {
    const std::uint64_t slots = (sectors_ + kWindowSectors - 1) / kWindowSectors;
    if (slots > kMaxWindows) {
        return;  // the first would make room for the last
    }
    for (std::uint64_t slot = 0; slot < slots; ++slot) {
        window(slot);
    }
}

const std::uint8_t* SectorWindows::held(std::uint64_t slot) const {
    if (slot >= windowOf_.size() || windowOf_[slot] == 0) {
        return nullptr;
    }
    const Window& w = *windows_[windowOf_[slot] - 1];
    // The overlap sector is not required: in a table of 20 sectors, slot 1 is whole with 4.
    const std::uint64_t whole = std::min<std::uint64_t>(kWindowSectors, sectors_ - slot * kWindowSectors);
    return w.valid >= whole ? w.data.data() : nullptr;
}
