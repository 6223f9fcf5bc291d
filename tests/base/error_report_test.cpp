/*
 * Checks the error functions that share one pending message: a report stores a text,
 * pendingErrorMessage() hands it out and clearError() drops it. The message outlives a test, so
 * each test clears it at its end.
 */
#include "base/error_report.h"

#include <gtest/gtest.h>

#include <string>

namespace {
std::string pending() { return pendingErrorMessage().text(); }
}  // namespace

TEST(ErrorReport, DosErrorTexts) {
    struct Case {
        std::uint16_t code;
        const char* expected;
    };
    // The code is shown in lower-case hex of at least two digits: 0 gives 00, 19 gives 13. Codes
    // without a text of their own get the fallback.
    const Case cases[] = {
        {0x00, " GetFree, code=00 \"no error\""},
        {0x0F, " GetFree, code=0f \"invalid drive\""},
        {19, " GetFree, code=13 \"(Sorry, unknown error code)\""},
        {0x1B, " GetFree, code=1b \"(Sorry, unknown error code)\""},
        {0x7100, " GetFree, code=7100 \"unsupport function\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        reportDosError(c.code, "GetFree");
        EXPECT_EQ(pending(), c.expected);
    }
    // The caller's format is expanded first; the code and its text follow after a comma.
    reportDosError(0x1F, "INT21/7305 nsects=%u  sector=%lu", 1u, 12345ul);
    EXPECT_EQ(pending(), " INT21/7305 nsects=1  sector=12345, code=1f \"(Sorry, unknown error code)\"");
    EXPECT_STREQ(dosErrorText(4), "to many open files(no handles available)");
    EXPECT_STREQ(dosErrorText(18), "no more files");
    clearError();
}

TEST(ErrorReport, LastReportWinsAndClearIsIdempotent) {
    clearError();
    EXPECT_FALSE(errorPending());
    clearError();  // nothing pending: nothing happens
    reportError("Drive is not ready.");
    reportErrorText("100% damaged");  // recorded unchanged
    EXPECT_TRUE(errorPending());
    EXPECT_EQ(pending(), "100% damaged");
    clearError();
    EXPECT_FALSE(errorPending());
    EXPECT_EQ(pending(), "");
}

TEST(ErrorReport, LongMessagesAreCut) {
    const std::string huge(5000, 'm');
    reportError("%s", huge.c_str());
    EXPECT_EQ(pending().size(), 1023u);
    // The limit holds for the whole message, leading space included.
    reportDosError(1, "%s", huge.c_str());
    EXPECT_EQ(pending().size(), 1023u);
    EXPECT_EQ(pending()[0], ' ');
    clearError();
}
