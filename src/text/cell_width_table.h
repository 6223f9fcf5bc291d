#pragma once
// The terminal cell widths of code points, generated from the Unicode
// Character Database (tools/gen_cell_widths.py): ranges of zero-width and of
// wide characters, each sorted and disjoint.

#include <cstddef>

struct CellRange {
    char32_t first;
    char32_t last;
};

extern const CellRange kZeroWidth[];
extern const std::size_t kZeroWidthCount;
extern const CellRange kWide[];
extern const std::size_t kWideCount;
