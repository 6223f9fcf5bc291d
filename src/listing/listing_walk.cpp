#include "listing/listing_walk.h"

#include <string>

#include "base/little_endian.h"
#include "base/option_flags.h"
#include "listing/entry_display.h"
#include "text/hex_dump.h"
#include "text/number_format.h"

namespace {

class ListingWalk {
public:
    ListingWalk(ListingContext& context, const DirectoryHandle& start)
        : c_(context), guard_(start.volume(), start.startCluster()) {}

    void level(DirectoryHandle& h) {
        if (c_.stop()) {
            return;
        }
        if (!c_.pattern.mayEnter(h, candidate_)) {
            return;
        }
        listEntries(h);
        if (optionSet(DUMP)) {
            dumpDirectory(c_.screen.out(), h.volume(), h.startCluster());
        }
        h.rewind();
        EntryInfo e;
        while (h.nextSubdirectory(e)) {
            if (optionSet(USER_BREAK)) {
                return;
            }
            // Never into the root or a directory entered before: a damaged
            // volume could otherwise send the walk in circles.
            if (h.depth < kMaxDirectoryDepth && guard_.enter(e.firstCluster)) {
                DirectoryHandle sub = h.subdirectory(e);
                level(sub);
            }
        }
    }

private:
    void printHeader(const DirectoryHandle& h) {
        Screen& screen = c_.screen;
        if (optionSet(RECURSE)) {
            screen.endLine();
        } else {
            screen.out().put(' ');
        }
        std::string path = h.base != nullptr ? h.base->longPath : std::string();
        path += h.longPath;
        if (path != "\\" && !path.empty() && path.back() == '\\') {
            path.pop_back();
        }
        screen.out().write("Directory of ");
        screen.out().write(c_.drive);
        screen.out().put(':');
        screen.writeDiskText(path);
        screen.endLine();
        screen.endLine();
        if (optionSet(WIDE)) {
            screen.wideColumn = 0;
        }
    }

    void listEntries(DirectoryHandle& h) {
        Screen& screen = c_.screen;
        ListingTotals here;
        std::uint32_t matched = 0;
        EntryInfo e;
        while (h.nextEntry(e)) {
            if (c_.stop()) {
                break;
            }
            if (!c_.pattern.matchesEntry(h, e, false, candidate_)) {
                continue;
            }
            if (matched == 0) {
                printHeader(h);
            }
            ++matched;
            const std::uint8_t kind = e.attributes() & (ATTR_DIRECTORY | ATTR_VOLUME_ID);
            if (kind == 0) {
                ++here.files;
            } else if (kind == ATTR_DIRECTORY) {
                ++here.directories;
            }
            here.bytes += load32(e.entry.data() + DIR_FileSize);
            if (optionSet(WIDE)) {
                printWideEntry(screen, e);
            } else {
                printLongEntry(screen, e);
            }
        }
        c_.totals.files += here.files;
        c_.totals.directories += here.directories;
        c_.totals.bytes += here.bytes;
        if (matched > 0) {
            if (optionSet(WIDE)) {
                screen.endLine();
            }
            screen.out().printf("%10lu file(s) %14s bytes", static_cast<unsigned long>(here.files),
                                groupThousands(here.bytes).c_str());
            screen.endLine();
        }
    }

    ListingContext& c_;
    WalkGuard guard_;
    std::string candidate_;  // reused for every text matched, never cut
};

}  // namespace

void listDirectory(ListingContext& context, DirectoryHandle& h) { ListingWalk(context, h).level(h); }

void dumpDirectory(Output& out, Volume& volume, std::uint32_t startCluster) {
    DirectoryReader reader(volume, startCluster);
    std::int64_t last = -1;
    while (const std::uint8_t* p = reader.readRawEntry()) {
        const std::int64_t i = static_cast<std::int64_t>(reader.nextIndex()) - 1;
        // Slots gathered in the run buffer before p; a run dropped for being
        // too long leaves only the entry itself there.
        const std::int64_t gathered = (p - reader.runGuard()) / kSlotSize - 1;
        std::int64_t first = last + 1;
        if (i - first > gathered) {
            first = i - gathered;
        }
        const std::int64_t k = i - first + 1;
        const std::uint32_t label =
            static_cast<std::uint32_t>(first) * 65536u + static_cast<std::uint32_t>(first) * 32u;
        hexDump(out, std::span(p - (k - 1) * kSlotSize, static_cast<std::size_t>(k) * kSlotSize), label,
                optionSet(CONSOLE_OUT));
        last = i;
    }
}
