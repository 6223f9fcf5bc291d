/*
 * Puts path pieces back together as text; only joinAndCollapse resolves dot runs, the other two
 * leave them standing.
 */
#include "pattern/path_join.h"

#include "pattern/dot_runs.h"

std::string joinPath(std::string_view a, std::string_view b) {
    std::string t(a);
    if (!a.empty() && a != "\\") {
        t += '\\';
    }
    t += b;
    return t;
}

std::string joinAndCollapse(std::string_view a, std::string_view b) {
    std::string joined = joinPath(a, b);
    collapseDotRuns(joined);
    return joined;
}

std::string buildMatchPattern(const PathParts& parts) {
    const std::string& d = parts.directory;
    if (d.empty() || d == "\\") {
        return parts.name;
    }
    // "\a\b" with name "c" gives "a\b\c"; an empty name leaves a trailing separator.
    return (d[0] == '\\' ? d.substr(1) : d) + '\\' + parts.name;
}
