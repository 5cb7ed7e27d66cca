// What another program wrote, as a log line and a report show it: one line of
// bounded length, whatever it holds.
#include <gtest/gtest.h>

#include <string>

#include "core/LogText.h"

using namespace sw::guard;

// Each case goes through Printable, the log line and the report. The same text stands for both the
// offender and the page, so both halves of the line are checked.
TEST(LogText, ForeignTextIsOneLineOfBoundedLength) {
    const std::string cut = " [...gek\xFCrzt]";
    const struct {
        const char* name;
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain", "http://a/?x=1%0D", "http://a/?x=1%0D"},
        {"a forged second line", "about:x\r\n08.12.2026 10:00:00>>Nutzer >>Startpage:about:y",
         "about:x\\x0D\\x0A08.12.2026 10:00:00>>Nutzer >>Startpage:about:y"},
        {"tab, escape and delete", std::string("a\tb\x1B" "c\x7F"), "a\\x09b\\x1Bc\\x7F"},
        {"a NUL", std::string("a\0b", 3), "a\\x00b"},
        {"code page letters stay", "http://m\xFCller.de/", "http://m\xFCller.de/"},
        {"just at the bound", std::string(kShownLimit, 'a'), std::string(kShownLimit, 'a')},
        {"beyond the bound", std::string(kShownLimit + 1, 'a'), std::string(kShownLimit, 'a') + cut},
        {"4 MB", std::string(4 << 20, 'b'), std::string(kShownLimit, 'b') + cut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Printable(c.text), c.shown);
        const std::string line = ComposeLogLine("08.12.2026 21:40:05", c.text, c.text);
        EXPECT_EQ(line, "08.12.2026 21:40:05>>" + c.shown + " >>Startpage:" + c.shown);
        // No CR or LF survives, so a forged break cannot fake a second entry in the log.
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
        // The bound is 100 for the fixed text, plus twice the worst shown form. Each byte may grow
        // to four characters such as \x0D, and the cut marker is added to that.
        EXPECT_LE(line.size(), 100 + 2 * (4 * kShownLimit + cut.size()));
        EXPECT_EQ(ComposeReport(c.text, c.text),
                  c.shown + "\rhat versucht, folgende Start-URL einzutragen:\r" + c.shown + "\r...URL korrigiert");
    }
}
