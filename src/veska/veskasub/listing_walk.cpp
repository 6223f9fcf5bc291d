/*
 * Lists a directory tree entry by entry and dumps raw directory slots. listDirectory creates one
 * guard for the whole walk and starts listLevel, which skips directories the pattern cannot reach,
 * prints and counts matching entries, then rewinds the same handle and recurses into
 * subdirectories. Each level keeps its own totals and also adds to the run-wide counters. The
 * pattern, options, volume and drive are shared state that must be set before the walk starts.
 */
#include "veska/veskasub/listing_walk.h"

#include <cstring>
#include <string>

#include "base/ascii_text.h"
#include "base/option_flags.h"
#include "base/output.h"
#include "fat/disk_bytes.h"
#include "pattern/wildcard_match.h"
#include "text/hex_dump.h"
#include "text/number_format.h"
#include "veska/veskasub/entry_display.h"
#include "veska/veskasub/listing_driver.h"
#include "veska/veskasub/run_globals.h"

namespace {

// The texts the listing matches are built here; reused, never cut.
std::string listingCandidate;

// Tries up to three spellings of the entry's path and stops at the first hit: the short path with
// name, the same with matchName when the extension is empty, and the long path in ASCII upper
// case.
bool matches(const DirectoryHandle* h, const EntryInfo* e) {
    const char* pattern = matchPattern.c_str();
    listingCandidate = h->shortPath;
    listingCandidate += e->name;
    if (matchPath(pattern, listingCandidate.c_str())) {
        return true;
    }
    if (*e->extension == 0) {
        listingCandidate = h->shortPath;
        listingCandidate += e->matchName;
        if (matchPath(pattern, listingCandidate.c_str())) {
            return true;
        }
    }
    listingCandidate = h->longPath;
    appendDisplayName(listingCandidate, e);
    upperCaseAscii(listingCandidate.data(), listingCandidate.size());
    return matchPath(pattern, listingCandidate.c_str()) != 0;
}

void printDirectoryHeader(const DirectoryHandle* h) {
    if (optionSet(RECURSE)) {
        endLine();
    } else {
        outChar(' ');
    }
    // A handle below a start directory holds only the path from there on, so the start's own path
    // goes in front: "\A\" plus "B\" prints as "\A\B". The root keeps its lone backslash.
    std::string path = h->base != nullptr ? h->base->longPath : std::string();
    path += h->longPath;
    if (path != "\\" && !path.empty() && path.back() == '\\') {
        path.pop_back();
    }
    outPrintf("Directory of %s:", pathParts.drive.text());
    writeDiskText(path.data(), path.size());
    endLine();
    endLine();
    if (optionSet(WIDE)) {
        wideColumn = 0;
    }
}

void listLevel(DirectoryHandle* h, WalkGuard& guard) {
    if (userBreakOrEsc()) {
        return;
    }
    // The long path is tried only after the short one fails; the directory and everything below it
    // are skipped when neither can lead to a match.
    if (!directoryMayMatch(matchPattern.data(), h->shortPath.c_str())) {
        listingCandidate = h->longPath;
        upperCaseAscii(listingCandidate.data(), listingCandidate.size());
        if (!directoryMayMatch(matchPattern.data(), listingCandidate.c_str())) {
            return;
        }
    }

    std::uint32_t matched = 0;
    std::uint32_t files = 0;
    std::uint32_t directories = 0;
    std::uint64_t bytes = 0;  // 64-bit: two 3 GB files must not wrap the total
    while (EntryInfo* e = nextEntry(h)) {
        if (userBreakOrEsc()) {
            destroyEntryInfo(e);
            break;
        }
        if (!matches(h, e)) {
            destroyEntryInfo(e);
            continue;
        }
        // Printed at the first match, so a directory without matches gets no header.
        if (matched == 0) {
            printDirectoryHeader(h);
        }
        ++matched;
        // An entry with the volume-label bit counts as neither file nor directory, yet it is
        // printed and its size added.
        const std::uint8_t kind = e->entry[DIR_Attr] & (ATTR_DIRECTORY | ATTR_VOLUME_ID);
        if (kind == 0) {
            ++files;
            ++filesListed;
        } else if (kind == ATTR_DIRECTORY) {
            ++directories;
            ++dirsListed;
        }
        const std::uint32_t size = load32(e->entry + DIR_FileSize);
        bytes += size;
        bytesListed += size;
        if (optionSet(WIDE)) {
            printWideEntry(e);
        } else {
            printLongEntry(e);
        }
        destroyEntryInfo(e);
    }
    if (matched > 0) {
        if (optionSet(WIDE)) {
            endLine();
        }
        const Uint64Halves total = toHalves(bytes);
        outPrintf("%10lu file(s) %14s bytes", static_cast<unsigned long>(files),
                  format64(&total).text());
        endLine();
    }
    if (optionSet(DUMP)) {
        dumpDirectory(h);
    }

    // The entry loop has moved the handle's position, so the subdirectory pass needs a fresh
    // start.
    rewindDirectory(h);
    while (EntryInfo* e = nextSubdirectory(h)) {
        if (optionSet(USER_BREAK)) {
            destroyEntryInfo(e);
            return;
        }
        // Never into the root or a directory entered before: a damaged
        // volume could otherwise send the walk in circles.
        if (h->depth < kMaxDirectoryDepth && guard.enter(e->firstCluster)) {
            DirectoryHandle* sub = openSubdirectory(h->reader.volume, e);
            listLevel(sub, guard);
            releaseDirectory(sub);
        }
        destroyEntryInfo(e);
    }
}

}  // namespace

void listDirectory(DirectoryHandle* h) {
    WalkGuard guard(h->reader.volume, h->reader.startCluster);
    listLevel(h, guard);
}

// Reads through a reader of its own, so h's position is not moved.
void dumpDirectory(DirectoryHandle* h) {
    DirectoryReader* reader = new DirectoryReader;
    initReader(*reader, theVolume, h->reader.startCluster);
    std::int32_t last = -1;
    while (const std::uint8_t* p = readRawEntry(*reader)) {
        const std::int32_t i = static_cast<std::int32_t>(reader->nextIndex) - 1;
        // Slots gathered in the run buffer before p; a run dropped for being
        // too long leaves only the entry itself there.
        const std::int32_t gathered = static_cast<std::int32_t>((p - reader->slots[1]) / kSlotSize);
        // With last 4, p in slot 8 and three slots gathered, first is 5 and k is 4, so the block
        // starts three slots before p. With none gathered, first becomes 8 and p is dumped alone.
        std::int32_t first = last + 1;
        if (i - first > gathered) {
            first = i - gathered;
        }
        const std::int32_t k = i - first + 1;
        const std::uint32_t label =
            static_cast<std::uint32_t>(first) * 65536u + static_cast<std::uint32_t>(first) * 32u;
        hexDump(p - (k - 1) * static_cast<std::int32_t>(kSlotSize), static_cast<std::uint16_t>(k * kSlotSize),
                label);
        last = i;
    }
    delete reader;
}
