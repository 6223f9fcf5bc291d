#pragma once
// The built-in readme document: one pointer a line (generated from
// tools/readme_document.txt by tools/gen_readme_document.py).

#include <span>

extern const std::span<const char* const> readmeLines;
