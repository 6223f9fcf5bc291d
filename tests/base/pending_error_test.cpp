/*
 * Checks a pending message held by an object: report() formats, reportText() stores as is,
 * reportDos() appends a code and its text, clear() empties. A fresh object starts with nothing
 * pending, so the tests need no cleanup.
 */
#include "base/pending_error.h"

#include <gtest/gtest.h>

#include <string>

TEST(PendingError, DosErrorTexts) {
    struct Case {
        std::uint16_t code;
        const char* expected;
    };
    const Case cases[] = {
        {0x00, " GetFree, code=00 \"no error\""},
        {0x0F, " GetFree, code=0f \"invalid drive\""},
        {19, " GetFree, code=13 \"(Sorry, unknown error code)\""},
        {0x1B, " GetFree, code=1b \"(Sorry, unknown error code)\""},
        {0x7100, " GetFree, code=7100 \"unsupport function\""},
    };
    PendingError errors;
    // No clear() between the cases: a new report replaces the whole message, so no earlier case
    // shows in a later one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        errors.reportDos(c.code, "GetFree");
        EXPECT_EQ(errors.message(), c.expected);
    }
    errors.reportDos(0x1F, "INT21/7305 nsects=%u  sector=%lu", 1u, 12345ul);
    EXPECT_EQ(errors.message(), " INT21/7305 nsects=1  sector=12345, code=1f \"(Sorry, unknown error code)\"");
    EXPECT_STREQ(dosErrorText(4), "to many open files(no handles available)");
    EXPECT_STREQ(dosErrorText(18), "no more files");
}

TEST(PendingError, LastReportWinsAndClearIsIdempotent) {
    PendingError errors;
    EXPECT_FALSE(errors.pending());
    errors.clear();  // nothing pending: nothing happens
    errors.report("Drive is not ready.");
    // A '%' here would be read as a conversion by report(), which takes a format.
    errors.reportText("100% damaged");  // recorded unchanged
    EXPECT_TRUE(errors.pending());
    EXPECT_EQ(errors.message(), "100% damaged");
    errors.clear();
    EXPECT_FALSE(errors.pending());
    EXPECT_EQ(errors.message(), "");
}

TEST(PendingError, LongMessagesAreCut) {
    const std::string huge(5000, 'm');
    PendingError errors;
    errors.report("%s", huge.c_str());
    EXPECT_EQ(errors.message().size(), 1023u);
    errors.reportDos(1, "%s", huge.c_str());
    // 5000 characters and the space before them are cut to the same 1023.
    EXPECT_EQ(errors.message().size(), 1023u);
    EXPECT_EQ(errors.message()[0], ' ');
}
