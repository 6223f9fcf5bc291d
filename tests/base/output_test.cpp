/*
 * Checks that each diagnostic gets a line of its own, marked "## ", even after text left without a
 * newline.
 */
#include "base/output.h"

#include <gtest/gtest.h>

#include <string>

TEST(Output, DiagnosticLineStartsOnAFreshLine) {
    std::string text;
    {
        Output out(&text);
        out.write("listing");
        writeDiagnostic(out, "first ");
        writeDiagnostic(out, "second\n");
        writeDiagnostic(out, "third\n");
    }
    EXPECT_EQ(text, "listing\n## first \n## second\n## third\n");
}
