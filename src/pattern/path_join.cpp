#include "pattern/path_join.h"

#include <cstring>
#include <vector>

#include "pattern/dot_runs.h"

namespace {
const SharedString& separator() {
    static const SharedString sep("\\");
    return sep;
}
bool isRoot(const SharedString& s) { return std::strcmp(s.text(), "\\") == 0; }
}  // namespace

SharedString joinPath(const SharedString& a, const SharedString& b) {
    SharedString t = a;
    if (!a.empty() && !isRoot(a)) {
        t = a + separator();
    }
    return t + b;
}

SharedString joinAndCollapse(const SharedString& a, const SharedString& b) {
    const SharedString joined = joinPath(a, b);
    std::vector<char> copy(joined.text(), joined.text() + std::strlen(joined.text()) + 1);
    collapseDotRuns(copy.data());
    return SharedString(copy.data());
}

SharedString buildMatchPattern(const PathParts& parts) {
    const SharedString& d = parts.directory;
    const SharedString& n = parts.name;
    if (d.empty() || isRoot(d)) {
        return n;
    }
    if (d.text()[0] == '\\') {
        return SharedString(d.text() + 1) + separator() + n;
    }
    return d + separator() + n;
}
