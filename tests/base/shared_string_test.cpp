/*
 * Checks a reference-counted string whose copies share one block. block() shows whether two values
 * share, refCount() how many hold it; the tests follow both through copying, joining, assignment,
 * writing in place and the 16-bit limits.
 */
#include "base/shared_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(SharedString, NullAndEmptyTexts) {
    SharedString none;
    // A null string still gives a readable text, so callers need no null test before reading.
    EXPECT_NE(none.text(), nullptr);
    EXPECT_STREQ(none.text(), "");
    EXPECT_EQ(none.length(), 0);
    EXPECT_TRUE(none.empty());

    SharedString fromNull(static_cast<const char*>(nullptr));
    EXPECT_TRUE(fromNull.isNull());

    SharedString blank("");
    EXPECT_FALSE(blank.isNull());  // a block of length 0
    EXPECT_TRUE(blank.empty());
    EXPECT_EQ(blank.refCount(), 1);
}

TEST(SharedString, ConcatenationShortcuts) {
    SharedString abc("abc");
    SharedString empty("");
    SharedString joined = abc + empty;  // shares the left block
    EXPECT_EQ(joined.block(), abc.block());
    EXPECT_EQ(abc.refCount(), 2);

    SharedString right("abc");
    SharedString fromEmpty = empty + right;  // a new block, right not shared
    EXPECT_NE(fromEmpty.block(), right.block());
    EXPECT_EQ(fromEmpty.refCount(), 1);
    EXPECT_EQ(right.refCount(), 1);
    EXPECT_STREQ(fromEmpty.text(), "abc");

    SharedString ab("ab"), cd("cd");
    SharedString abcd = ab + cd;
    EXPECT_STREQ(abcd.text(), "abcd");
    EXPECT_EQ(abcd.length(), 4);
    EXPECT_EQ(abcd.refCount(), 1);
    EXPECT_STREQ(ab.text(), "ab");
    EXPECT_EQ(ab.refCount(), 1);

    SharedString nullLeft;
    // Null joined to null stays null; no block of length 0 is made.
    EXPECT_TRUE((nullLeft + SharedString()).isNull());
}

TEST(SharedString, CopiesAssignmentAndRelease) {
    // On the heap, so that the first holder can be destroyed while its copy lives on.
    SharedString* first = new SharedString("text");
    SharedString copy = *first;
    EXPECT_EQ(copy.refCount(), 2);
    delete first;
    EXPECT_STREQ(copy.text(), "text");
    EXPECT_EQ(copy.refCount(), 1);

    const void* block = copy.block();
    copy = copy;  // self-assignment keeps text and count
    EXPECT_EQ(copy.block(), block);
    EXPECT_EQ(copy.refCount(), 1);
    EXPECT_STREQ(copy.text(), "text");

    SharedString other = copy;
    copy = other;  // two values of one block
    EXPECT_EQ(copy.refCount(), 2);
    // Appending moves copy to another block, so other is left as sole holder: its count falls from
    // 2 to 1.
    copy += SharedString("!");
    EXPECT_STREQ(copy.text(), "text!");
    EXPECT_EQ(other.refCount(), 1);
}

TEST(SharedString, InPlaceChangesAreSharedAndRebuilt) {
    SharedString a("abc");
    SharedString b = a;
    // data() writes into the shared block without detaching, so b changes too.
    a.data()[0] = 'A';
    EXPECT_STREQ(b.text(), "Abc");

    a.data()[1] = 0;  // shortened in place: the stored length is stale
    EXPECT_EQ(a.length(), 3);
    // Building from text() measures up to the new NUL, so the length drops from 3 to 1.
    a = SharedString(a.text());
    EXPECT_EQ(a.length(), 1);
    EXPECT_STREQ(a.text(), "A");
}

TEST(SharedString, LimitsAreSafe) {
    // Texts over the 16-bit block limit are cut, never overrun.
    std::string big(70000, 'x');
    SharedString s(big.c_str());
    EXPECT_EQ(s.length(), SharedString::kMaxLength);
    EXPECT_EQ(std::strlen(s.text()), SharedString::kMaxLength);
    // s is full already, so nothing of the tail fits.
    SharedString sum = s + SharedString("tail");
    EXPECT_EQ(std::strlen(sum.text()), SharedString::kMaxLength);

    // A full reference count gives further holders their own copy.
    SharedString shared("x");
    // 65534 copies and shared itself make 65535, the most a 16-bit count holds.
    std::vector<SharedString> holders(65534, shared);
    EXPECT_EQ(shared.refCount(), 65535);
    SharedString one_more = shared;
    EXPECT_NE(one_more.block(), shared.block());
    EXPECT_STREQ(one_more.text(), "x");
}
