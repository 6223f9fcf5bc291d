#include "cli/argument.h"

#include "pattern/dot_runs.h"
#include "pattern/path_join.h"
#include "pattern/wildcard_match.h"
#include "walk/path_resolve.h"

namespace {

bool hasWildcard(std::string_view text) {
    return text.find_first_of(std::string_view("*?\x01", 3)) != std::string_view::npos;
}
static_assert(DEEP_MARK == '\x01');

}  // namespace

bool prepareArgument(RunState& run, std::string_view text) {
    if (!splitPathArgument(text, run.parts)) {
        run.messages().write(" - Invalid path format.\n");
        return false;
    }
    if (run.parts.drive.empty()) {
        run.parts.drive = std::string(1, run.drives.currentDrive());
    }
    return true;
}

bool resolveStartDirectory(RunState& run) {
    std::string& directory = run.parts.directory;
    if (!directory.empty() && directory[0] == '\\') {
        collapseDotRuns(directory);  // nothing lies above the root
        directory.erase(0, 1);
        run.start.emplace(DirectoryHandle::root(*run.volume));
        return true;
    }
    const std::size_t climbs = collapseDotRuns(directory);
    const std::string current = "\\" + run.drives.directory(run.parts.drive[0]);
    run.start = openDirectoryByPath(*run.volume, *run.encoder, current, climbs, run.stop);
    if (!run.start) {
        // The forms for scripts have the error's own record or line.
        if (!run.scriptForm) {
            run.messages().write(" - Invalid drive specification.\n");
        }
        return false;
    }
    return true;
}

void finishPattern(RunState& run) {
    PathParts& parts = run.parts;
    const std::string combined = joinAndCollapse(parts.directory, parts.name);
    if (!hasWildcard(combined)) {
        // The argument may name a directory: test it below the long path,
        // then below the 8.3 path of the start directory.
        // With -deleted, a deleted directory that the walk would enter too.
        const bool deleted = run.options.deleted;
        bool exists = directoryExists(*run.volume, *run.encoder, joinAndCollapse(run.start->longPath, combined),
                                      run.stop, deleted);
        if (!exists) {
            exists = directoryExists(*run.volume, *run.encoder, joinAndCollapse(run.start->shortPath, combined),
                                     run.stop, deleted);
        }
        if (exists) {
            parts.directory = combined;
            parts.name.clear();
        }
    }
    if (parts.name.empty()) {
        parts.name.assign(1, '*');
        parts.directory = joinAndCollapse(parts.directory, "");
    }
}
