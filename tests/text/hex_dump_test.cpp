/*
 * Checks the hex dump's text layout line by line: the address, sixteen byte columns and the
 * character column, including a short last line, an address that wraps and empty input.
 */
#include "text/hex_dump.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/output.h"

namespace {
std::vector<std::string> dumpLines(const std::vector<std::uint8_t>& bytes, std::uint32_t label) {
    std::string text;
    {
        // The inner block ends the Output before text is read.
        Output out(&text);
        hexDump(out, bytes, label);
    }
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}
}  // namespace

TEST(HexDump, LineFormat) {
    std::vector<std::uint8_t> bytes(32);
    for (int i = 0; i < 32; ++i) bytes[i] = static_cast<std::uint8_t>(0x41 + i);
    bytes[1] = 0x0D;
    bytes[2] = 0xB0;
    const auto lines = dumpLines(bytes, 0);
    ASSERT_EQ(lines.size(), 2u);
    // 0D is shown as '.', while B0 passes through unchanged. The literal is split after \xB0
    // because the hex escape would otherwise take in the letters DEF.
    EXPECT_EQ(lines[0],
              "00000000:  41 0d b0 44 45 46 47 48-49 4a 4b 4c 4d 4e 4f 50     A.\xB0" "DEFGHIJKLMNOP");
    EXPECT_EQ(lines[1].substr(0, 11), "00000010:  ");
    // 11 for the address, 47 for the hex, 5 spaces and 16 characters make 79.
    for (const std::string& l : lines) EXPECT_EQ(l.size(), 79u);
}

TEST(HexDump, ShortLastLineAndWrapAround) {
    std::vector<std::uint8_t> bytes(20, 0x41);
    const auto lines = dumpLines(bytes, 0xFFFFFFF0u);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 8), "fffffff0");
    // The 12 absent bytes take 36 columns, plus one more space before the usual gap.
    EXPECT_EQ(lines[1], "00000000:  41 41 41 41" + std::string(37, ' ') + "    AAAA" + std::string(12, ' '));
    EXPECT_EQ(lines[1].size(), 79u);
    EXPECT_TRUE(dumpLines({}, 0).empty());
}
