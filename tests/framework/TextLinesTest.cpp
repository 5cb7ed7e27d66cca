#include <gtest/gtest.h>

#include "framework/TextLines.h"

using namespace sw;
using Lines = std::vector<std::string>;

TEST(SplitTextLines, FollowsTheLineRules) {
    const struct {
        std::string data;
        Lines lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"a\n\rb", {"a", "", "b"}},  // LF then a lone CR: two line ends
        {"\r\n", {""}},
        {"\r\n\r\n", {"", ""}},
        {"\n\n\n", {"", "", ""}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"x\r\n00250\r\nthird\r\n", {"x", "00250", "third"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitTextLines(c.data), c.lines) << "data: " << testing::PrintToString(c.data);
}

// A NUL byte is part of its line like any other byte: nothing after it is
// lost, in reading or in writing back.
TEST(TextLines, NulBytesStayInTheirLines) {
    using namespace std::string_literals;
    const struct {
        std::string data;
        Lines lines;
    } cases[] = {
        {"ab\0cd\r\nef"s, {"ab\0cd"s, "ef"}},
        {"\0abc"s, {"\0abc"s}},
        {"\0"s, {"\0"s}},
        {"a\r\0\nb"s, {"a", "\0"s, "b"}},
        {"a\r\n\0\r\n\0\0\r\nz\r\n"s, {"a", "\0"s, "\0\0"s, "z"}},
        {"x\r\n11100\r\n[Weitere Startseiten] 2\r\np\0 2\r\np3\r\n"s,
         {"x", "11100", "[Weitere Startseiten] 2", "p\0 2"s, "p3"}},
    };
    for (const auto& c : cases) {
        const Lines lines = SplitTextLines(c.data);
        EXPECT_EQ(lines, c.lines) << "data: " << testing::PrintToString(c.data);
        EXPECT_EQ(SplitTextLines(JoinTextLines(lines)), lines) << "data: " << testing::PrintToString(c.data);
    }
}

// The first lines of a file: no more than asked for, none reaching past the
// byte bound, and whether the file goes on; the same whatever the pieces the
// file comes in.
TEST(TextLines, LeadingLinesStopAtTheirBoundsAndTellWhetherTheFileGoesOn) {
    using namespace std::string_literals;
    constexpr size_t kAll = static_cast<size_t>(-1);
    const struct {
        std::string data;
        size_t maxLines;
        size_t maxBytes;
        Lines lines;
        bool more;
    } cases[] = {
        {"", 3, kAll, {}, false},
        {"a\r\nb\r\nc\r\n", 3, kAll, {"a", "b", "c"}, false},
        {"a\r\nb\r\nc", 3, kAll, {"a", "b", "c"}, false},
        {"a\r\nb\r\nc\r\nd", 3, kAll, {"a", "b", "c"}, true},
        {"a\r\nb\r\nc\r\n\r\n", 3, kAll, {"a", "b", "c"}, true},
        {"a\rb\rc\r", 2, kAll, {"a", "b"}, true},
        {"a\r\n", 1, kAll, {"a"}, false},  // the LF belongs to the line's end
        {"a\r", 1, kAll, {"a"}, false},
        {"a\r\r", 1, kAll, {"a"}, true},
        {"a\n\n", 1, kAll, {"a"}, true},
        {"abc", 0, kAll, {}, true},
        {"", 0, kAll, {}, false},
        // The byte bound: a line whose bytes reach past it is cut and not
        // given; its line end may lie past it.
        {"abc\r\ndef\r\n", kAll, 3, {"abc"}, true},
        {"abc\r\ndef\r\n", kAll, 4, {"abc"}, true},
        {"abc\r\ndef\r\n", kAll, 7, {"abc"}, true},
        {"abc\r\ndef\r\n", kAll, 8, {"abc", "def"}, false},
        {"abc\r\ndef", kAll, 8, {"abc", "def"}, false},
        {"abc\r\ndefg", kAll, 8, {"abc"}, true},
        {"abcdef", kAll, 3, {}, true},
        {"abc\r\n\r\n", kAll, 3, {"abc"}, true},  // an empty line past the bound
        {"\r\n", kAll, 0, {}, true},
        {"x", kAll, 0, {}, true},
        {"ab\0c\r\nd"s, 1, 4, {"ab\0c"s}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.data) + " lines " + std::to_string(c.maxLines) + " bytes " +
                     std::to_string(c.maxBytes));
        const TLeadingLines whole = SplitLeadingLines(c.data, c.maxLines, c.maxBytes);
        EXPECT_EQ(whole.lines, c.lines);
        EXPECT_EQ(whole.more, c.more);
        for (size_t size = 1; size <= c.data.size(); ++size) {
            TLineSplitter splitter(c.maxLines, c.maxBytes);
            for (size_t at = 0; at < c.data.size(); at += size)
                if (!splitter.Feed(std::string_view(c.data).substr(at, size))) break;
            const TLeadingLines pieces = splitter.Finish();
            EXPECT_EQ(pieces.lines, c.lines) << "pieces of " << size;
            EXPECT_EQ(pieces.more, c.more) << "pieces of " << size;
        }
    }
}

TEST(JoinTextLines, EndsEveryLineWithCrLf) {
    EXPECT_EQ(JoinTextLines({}), "");
    EXPECT_EQ(JoinTextLines({""}), "\r\n");
    EXPECT_EQ(JoinTextLines({"about:test", "11100"}), "about:test\r\n11100\r\n");
}

TEST(TextLines, ReadingBackWrittenLinesGivesTheSameLines) {
    const Lines lines = {"a", "", "b c", "\xF6"};
    EXPECT_EQ(SplitTextLines(JoinTextLines(lines)), lines);
}
