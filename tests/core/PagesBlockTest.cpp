// The extra start pages' forms: their block in the settings file, the
// registry's list as the system reads it, the field's lines and the log's
// text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/SecondaryPages.h"
#include "core/StoredAddress.h"
#include "framework/TextLines.h"

using namespace sw;
using namespace sw::guard;
using Lines = std::vector<std::string>;

TEST(SecondaryPages, TheSettingsBlockIsFoundPutAndKeepsTheLinesBesideIt) {
    EXPECT_EQ(PagesOfSettings({"x", "11100"}), std::nullopt) << "a file of an earlier version";
    EXPECT_EQ(PagesOfSettings({"x", "11100", "fremd"}), std::nullopt);
    EXPECT_EQ(PagesOfSettings({"x", "11100", "[Weitere Startseiten] 0"}), TPages{});
    EXPECT_EQ(PagesOfSettings({"x", "11100", "fremd", "[Weitere Startseiten] 2", "a", "b", "danach"}),
              (TPages{"a", "b"}));
    // A block cut short holds the lines that are there.
    EXPECT_EQ(PagesOfSettings({"x", "11100", "[Weitere Startseiten] 3", "a"}), TPages{"a"});
    // The marker counts only from the third line and only with a number.
    EXPECT_EQ(PagesOfSettings({"[Weitere Startseiten] 1", "11100", "a"}), std::nullopt);
    EXPECT_EQ(PagesOfSettings({"x", "11100", "[Weitere Startseiten] zwei", "a"}), std::nullopt);
    EXPECT_EQ(PagesOfSettings({"x", "11100", "[Weitere Startseiten]", "a"}), std::nullopt);
    // A block with a page that no address can be is damaged: it holds no
    // pages of the user's.
    const std::string longest(kStoredAddressLimit, 'p');
    EXPECT_EQ(PagesOfSettings({"x", "11100", "[Weitere Startseiten] 2", "a", longest}), (TPages{"a", longest}));
    EXPECT_EQ(PagesOfSettings({"x", "11100", "[Weitere Startseiten] 2", "a", longest + "p"}), std::nullopt);
    EXPECT_EQ(PagesOfSettings({"x", "11100", "[Weitere Startseiten] 2", std::string("p\0 2", 4), "p3"}),
              std::nullopt);

    const struct {
        Lines in;
        TPages pages;
        Lines out;
    } cases[] = {
        {{"x", "11100"}, {"a", "b"}, {"x", "11100", "[Weitere Startseiten] 2", "a", "b"}},
        {{"x", "11100", "fremd"}, {}, {"x", "11100", "fremd", "[Weitere Startseiten] 0"}},
        {{"x", "11100", "vor", "[Weitere Startseiten] 2", "a", "b", "nach"},
         {"c"},
         {"x", "11100", "vor", "[Weitere Startseiten] 1", "c", "nach"}},
        {{"x", "11100", "[Weitere Startseiten] 0", "nach"},
         {"a", "b"},
         {"x", "11100", "[Weitere Startseiten] 2", "a", "b", "nach"}},
    };
    for (const auto& c : cases) {
        Lines lines = c.in;
        PutPagesIntoSettings(lines, c.pages);
        EXPECT_EQ(lines, c.out);
        EXPECT_EQ(PagesOfSettings(lines), c.pages);
    }
}

// A page holding a line break (or the escape byte) stays one line of the
// settings file and one line of the field, and comes back unchanged from
// both.
TEST(SecondaryPages, APageWithALineBreakIsOneLineOfTheFileAndOfTheField) {
    const TPages pages = {"http://a/\r\nb", "c\rd", "e\nf", "\x1B" "g", "h\x1B", "plain"};
    Lines lines = {"x", "11100"};
    PutPagesIntoSettings(lines, pages);
    std::string file;
    for (const std::string& line : lines) file += line + "\r\n";
    const Lines read = sw::SplitTextLines(file);
    EXPECT_EQ(read.size(), 2u + 1u + pages.size()) << "one line per page";
    EXPECT_EQ(read[2], "[Weitere Startseiten] 6");
    EXPECT_EQ(read.back(), "plain") << "a page without them is stored as it is";
    EXPECT_EQ(PagesOfSettings(read), pages);

    const std::vector<std::u16string> wide = {u"http://a/\r\nb", u"c\rd", u"plain"};
    const std::u16string field = FieldTextOfPages(wide);
    EXPECT_EQ(field, u"http://a/\u240D\u240Ab\r\nc\u240Dd\r\nplain");
    EXPECT_EQ(PagesOfFieldText(field), wide);
}

TEST(SecondaryPages, TheRegistrysListIsSplitAsTheSystemReadsIt) {
    using W = std::vector<std::u16string>;
    const struct {
        std::u16string data;
        W pages;
    } cases[] = {
        {u"", {}},
        {std::u16string(1, u'\0'), {}},
        {std::u16string(u"a\0\0", 3), {u"a"}},
        {std::u16string(u"a\0b\0\0", 5), {u"a", u"b"}},
        {std::u16string(u"a\0b", 3), {u"a", u"b"}},  // the last NULs missing
        {std::u16string(u"a\0\0b\0\0", 6), {u"a"}},  // the list ends at the empty string
    };
    for (const auto& c : cases) EXPECT_EQ(SplitMultiString(c.data), c.pages);
    EXPECT_EQ(MultiStringOf({u"a", u"b"}), std::u16string(u"a\0b\0\0", 5));
    EXPECT_EQ(MultiStringOf({}), std::u16string(1, u'\0'));

    EXPECT_EQ(PagesOfFieldText(u"a\r\nb\nc\rd"), (W{u"a", u"b", u"c", u"d"}));
    EXPECT_EQ(PagesOfFieldText(u"\r\n a \r\n\r\n"), W{u" a "}) << "empty lines are no page; blanks are kept";
    EXPECT_EQ(PagesOfFieldText(u""), W{});
    EXPECT_EQ(FieldTextOfPages({u"a", u"b"}), u"a\r\nb");
}

TEST(SecondaryPages, ShownJoinedWithEachPageShownAsARejectedAddress) {
    EXPECT_EQ(ShownPages({}, Cp1252()), "Weitere Startseiten: (keine)");
    EXPECT_EQ(ShownPages({"http://a/"}, Cp1252()), "Weitere Startseiten: http://a/");
    EXPECT_EQ(ShownPages({"http://a/", "\xEF\xBB\xBFhttp://g\xC5\x8Dgle/", "file:///C|/x.html"}, Cp1252()),
              "Weitere Startseiten: http://a/ | http://g%C5%8Dgle/ | file:///C|/x.html");
}
