// The extra start pages ("Secondary Start Pages"): the guard cycle that
// undoes a foreign change of them (their forms: tests/core/PagesBlockTest.cpp).
#include "GuardFixture.h"
#include "framework/TextLines.h"
#include "core/SecondaryPages.h"
#include "app/StartPage.h"
#include "core/StoredAddress.h"
#include "core/Switches.h"

using namespace sw;
using namespace sw::guard;
using namespace sw::test;
using Lines = std::vector<std::string>;

namespace {

// The subject text that every expected log line of this file carries.
const std::string kOffline = "Ein Offline-B\xF6sewicht";
constexpr const char* kPagesValue = "Secondary Start Pages";
constexpr const char* kGuardedKey = "Software\\Microsoft\\Internet Explorer\\Main";

// A REG_MULTI_SZ (or any type) written in UTF-16, as a program using the
// wide calls writes it.
void SetPagesValue(const std::u16string& data, DWORD type = REG_MULTI_SZ) {
    // Opened only for setting values. An ASSERT here returns from this void helper, which then
    // writes nothing.
    HKEY key = nullptr;
    ASSERT_EQ(::RegOpenKeyExA(HKEY_CURRENT_USER, kGuardedKey, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
    ::RegSetValueExW(key, L"Secondary Start Pages", 0, type, reinterpret_cast<const BYTE*>(data.data()),
                     static_cast<DWORD>(data.size() * 2));
    ::RegCloseKey(key);
}

// The value's type and data as UTF-16; nothing when missing.
std::optional<std::pair<DWORD, std::u16string>> PagesValue() {
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, kGuardedKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return std::nullopt;
    // The first query passes no buffer and only learns the type and size in bytes. The second
    // fills a buffer of size/2 units. The data keeps its terminators, so comparisons use strings
    // built by Multi.
    DWORD type = 0, size = 0;
    std::optional<std::pair<DWORD, std::u16string>> result;
    if (::RegQueryValueExW(key, L"Secondary Start Pages", nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        std::u16string data(size / 2, u'\0');
        ::RegQueryValueExW(key, L"Secondary Start Pages", nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
        result.emplace(type, data);
    }
    ::RegCloseKey(key);
    return result;
}

// Builds the REG_MULTI_SZ text, with its terminators, for a list of pages.
std::u16string Multi(std::initializer_list<std::u16string> pages) { return MultiStringOf(pages); }

}  // namespace

namespace {

class PagesTick : public GuardFixture {
protected:
    // Settings of this version with the protected pages `pages`.
    void Start(const TPages& pages, const std::string& switches = "10100") {
        // The start page and switch line come first, and the pages block is appended after them,
        // as this version writes the file.
        Lines lines = {"about:blank", switches};
        PutPagesIntoSettings(lines, pages);
        std::string file;
        for (const std::string& line : lines) file += line + "\r\n";
        WriteFileBytes(SettingsPath(), file);
        // The registry holds them, as the start page holds its address.
        if (!pages.empty()) SetPagesValue(MultiStringOf(PagesOfStored(pages, Cp1252())));
        guard.LoadAtStart();
        // LoadAtStart's own switches and messages are cleared, so expectations see only the
        // test's.
        view.WatchSwitches.clear();
        view.Messages.clear();
    }
    // The expected log line: the fixed time of the fake clock, the subject, and the text shown for
    // the foreign value.
    static std::string Line(const std::string& shown) { return "08.12.2026 21:40:05>>" + kOffline + " >>Startpage:" + shown; }
};

}  // namespace

TEST_F(PagesTick, EveryForeignChangeOfTheListIsUndoneAndLoggedOnce) {
    // The list the guard must write back after every case.
    const std::u16string protectedList = Multi({u"http://a/", u"http://b/"});
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::string shown;
    } cases[] = {
        {"a page added", [] { SetPagesValue(Multi({u"http://a/", u"http://b/", u"http://evil/"})); },
         "Weitere Startseiten: http://a/ | http://b/ | http://evil/"},
        {"a page removed", [] { SetPagesValue(Multi({u"http://a/"})); }, "Weitere Startseiten: http://a/"},
        {"a page changed", [] { SetPagesValue(Multi({u"http://a/", u"http://B/"})); },
         "Weitere Startseiten: http://a/ | http://B/"},
        {"the order changed", [] { SetPagesValue(Multi({u"http://b/", u"http://a/"})); },
         "Weitere Startseiten: http://b/ | http://a/"},
        {"a look-alike", [] { SetPagesValue(Multi({u"http://\u0430/", u"http://b/"})); },
         "Weitere Startseiten: http://%D0%B0/ | http://b/"},
        {"the value deleted", [] { DeleteValue(HKEY_CURRENT_USER, kMainKey, kPagesValue); },
         "Weitere Startseiten: (keine)"},
        {"emptied", [] { SetPagesValue(Multi({})); }, "Weitere Startseiten: (keine)"},
        {"the same text as a string", [] { SetPagesValue(std::u16string(u"http://a/\0", 10), REG_SZ); },
         "Weitere Startseiten: http://a/"},
        {"binary", [&] { SetPagesValue(protectedList, REG_BINARY); }, "Weitere Startseiten: (keine)"},
    };
    // Started once: each case begins from the list that the tick of the case before restored.
    Start({"http://a/", "http://b/"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty log, so its one line can be compared exactly.
        ForgetLog();
        c.arrange();
        guard.Tick();
        // Whatever type or text was written, the value comes back as REG_MULTI_SZ with exactly the
        // protected list.
        EXPECT_EQ(PagesValue(), std::make_pair(DWORD(REG_MULTI_SZ), protectedList));
        EXPECT_EQ(view.LogList.Lines(), Lines{Line(c.shown)});
        EXPECT_EQ(ReadFileBytes(LogPath()), Line(c.shown) + "\r\n");
        EXPECT_EQ(StartPageText(), "about:blank");
        // The second tick finds the restored list and adds no line.
        guard.Tick();
        EXPECT_EQ(view.LogList.Count(), 1) << "once each";
    }
}

// The same page written as a string is another value than the protected
// list: it is put back as the list.
TEST_F(PagesTick, TheSamePageStoredWithAnotherTypeIsAnAttempt) {
    Start({"http://a/"});
    for (const DWORD type : {DWORD(REG_SZ), DWORD(REG_EXPAND_SZ)}) {
        SCOPED_TRACE(type);
        ForgetLog();
        // Ten units: the page plus one terminator, as a string value stores it.
        SetPagesValue(std::u16string(u"http://a/\0", 10), type);
        guard.Tick();
        EXPECT_EQ(view.LogList.Lines(), Lines{Line("Weitere Startseiten: http://a/")});
        EXPECT_EQ(PagesValue(), std::make_pair(DWORD(REG_MULTI_SZ), Multi({u"http://a/"})));
    }
}

// With no pages protected, a missing value and any empty form of it are left alone; only a value
// that names a page is undone.
TEST_F(PagesTick, WithNoPagesProtectedOnlyAValueThatHoldsPagesIsAnAttempt) {
    Start({});
    const struct {
        const char* name;
        std::function<void()> arrange;
        bool attempt;
    } cases[] = {
        {"missing", [] { DeleteValue(HKEY_CURRENT_USER, kMainKey, kPagesValue); }, false},
        {"an empty list", [] { SetPagesValue(Multi({})); }, false},
        {"an empty string", [] { SetPagesValue(std::u16string(u"\0", 1), REG_SZ); }, false},
        {"an empty expandable string", [] { SetPagesValue(std::u16string(u"\0", 1), REG_EXPAND_SZ); }, false},
        {"empty data of a string type", [] { SetPagesValue(std::u16string(), REG_SZ); }, false},
        {"a page", [] { SetPagesValue(Multi({u"http://evil/"})); }, true},
        {"a string", [] { SetPagesValue(std::u16string(u"http://evil/\0", 13), REG_SZ); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetLog();
        // The log file is removed, so an idle tick can be shown to create none.
        RemoveFile(LogPath());
        c.arrange();
        // Taken after the arrangement, so an idle tick can be shown to leave the value exactly as
        // it found it.
        const auto before = PagesValue();
        guard.Tick();
        EXPECT_EQ(view.LogList.Count(), c.attempt ? 1 : 0);
        if (c.attempt) {
            // With nothing to protect, the value is deleted rather than written as an empty list.
            EXPECT_EQ(PagesValue(), std::nullopt) << "no pages: the value goes";
            EXPECT_EQ(view.LogList[0], Line("Weitere Startseiten: http://evil/"));
        } else {
            EXPECT_EQ(PagesValue(), before) << "an idle tick writes nothing";
            EXPECT_EQ(ReadFileBytes(LogPath()), std::nullopt) << "an idle tick touches no file";
        }
    }
}

TEST_F(PagesTick, BothValuesChangedAreTwoAttemptsReportedAndAskedForEach) {
    Start({"http://a/"}, "11100");
    int queries = 0;
    BrowserAnswersAtOnce("\"Fenster\"");
    // Wraps the guard's browser query to count its calls while passing each call on unchanged.
    const auto answer = guard.StartQuery;
    guard.StartQuery = [&](const std::string& service) {
        ++queries;
        return answer(service);
    };
    SetStartPage("about:fremd");
    SetPagesValue(Multi({u"http://evil/"}));
    guard.Tick();
    EXPECT_EQ(StartPageText(), "about:blank");
    EXPECT_EQ(PagesValue(), std::make_pair(DWORD(REG_MULTI_SZ), Multi({u"http://a/"})));
    const std::string time = "08.12.2026 21:40:05>>\"Fenster\" >>Startpage:";
    // The pages line comes before the start page line in the list.
    EXPECT_EQ(view.LogList.Lines(), (Lines{time + "Weitere Startseiten: http://evil/", time + "about:fremd"}));
    ASSERT_EQ(view.Messages.size(), 2u);
    EXPECT_EQ(view.Messages[1], "\"Fenster\"\rhat versucht, folgende Start-URL einzutragen:\rWeitere Startseiten: "
                                "http://evil/\r...URL korrigiert");
    // One browser query names the program for both attempts of the same tick.
    EXPECT_EQ(queries, 1) << "asked once for both";
}

TEST_F(PagesTick, TheUsersOwnPagesAreWrittenAtOnceAndKept) {
    Start({"http://a/"});
    // Before the window has first been shown, an edit of the field does not change the protected
    // pages or the registry.
    view.SetPagesText({"http://frueh/"});
    EXPECT_EQ(guard.ProtectedPages(), TPages{"http://a/"});
    EXPECT_EQ(view.PagesText(), TPages{"http://a/"}) << "a change while hidden is undone in the field";
    EXPECT_EQ(PagesValue(), std::make_pair(DWORD(REG_MULTI_SZ), Multi({u"http://a/"}))) << "not before the first show";

    // From now on an edit of the field is the user's own and is written at once.
    guard.WindowShown = true;
    // The stored UTF-8 page with its BOM reaches the registry as UTF-16.
    view.SetPagesText({"http://x/", "\xEF\xBB\xBFhttp://\xE4\xBE\x8B/"});
    EXPECT_EQ(PagesValue(), std::make_pair(DWORD(REG_MULTI_SZ), Multi({u"http://x/", u"http://\u4F8B/"})));
    EXPECT_EQ(ReadFileBytes(SettingsPath()),
              "about:blank\r\n10100\r\n[Weitere Startseiten] 2\r\nhttp://x/\r\n\xEF\xBB\xBFhttp://\xE4\xBE\x8B/\r\n");
    // The view saw watching switched off and then on again around the write, so the guard does not
    // take its own write for an attempt.
    EXPECT_EQ(view.WatchSwitches, (std::vector<bool>{false, true})) << "no cycle between the write and the pages";
    guard.Tick();
    ASSERT_EQ(view.LogList.Count(), 1) << "the user's change is no attempt, the one while hidden is";
    // The one attempt that the tick logs names the page entered while the window was hidden.
    EXPECT_NE(view.LogList[0].find("http://frueh/"), std::string::npos) << view.LogList[0];

    // An empty list deletes the value, and the block records 0 pages.
    view.SetPagesText({});
    EXPECT_EQ(PagesValue(), std::nullopt);
    EXPECT_EQ(ReadFileBytes(SettingsPath()), "about:blank\r\n10100\r\n[Weitere Startseiten] 0\r\n");
}

// The first start of this version over a settings file of the earlier one:
// the pages then set are taken as protected, whatever type holds them, and
// kept below the lines the file had.
TEST_F(PagesTick, AtTheFirstStartOfThisVersionThePagesThenSetAreProtected) {
    const struct {
        const char* name;
        std::function<void()> arrange;
        TPages pages;
    } cases[] = {
        {"a list", [] { SetPagesValue(Multi({u"http://a/", u"http://\u4F8B/"})); },
         {"http://a/", "\xEF\xBB\xBFhttp://\xE4\xBE\x8B/"}},
        {"none", [] {}, {}},
        {"a string", [] { SetPagesValue(std::u16string(u"http://a/\0", 10), REG_SZ); }, {"http://a/"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without the value, so the one before leaves nothing behind.
        DeleteValue(HKEY_CURRENT_USER, kMainKey, kPagesValue);
        c.arrange();
        // A file of the earlier version: no pages block, and a third line that must survive.
        WriteFileBytes(SettingsPath(), "about:blank\r\n00100\r\nfremde Zeile\r\n");
        FakeView fresh;
        TGuard started(fresh);
        fresh.Guard = &started;
        started.IsOnline = [] { return false; };
        started.LoadAtStart();
        EXPECT_EQ(started.ProtectedPages(), c.pages);
        EXPECT_EQ(fresh.Pages, c.pages) << "the field shows them";
        // The expected file is the old three lines with the found pages appended as a block.
        Lines expected = {"about:blank", "00100", "fremde Zeile"};
        PutPagesIntoSettings(expected, c.pages);
        EXPECT_EQ(ReadFileBytes(SettingsPath()), TStringList(expected).ToText());
        started.Tick();
        EXPECT_EQ(fresh.LogList.Count(), 0) << "nothing foreign at the start";
        // When pages were found, a string value has been rewritten as the list.
        if (!c.pages.empty()) {
            EXPECT_EQ(PagesValue(), std::make_pair(DWORD(REG_MULTI_SZ), MultiStringOf(PagesOfStored(c.pages, Cp1252()))));
        }
    }
}

// A settings file written by this version in the earlier one: that version
// repairs the lines it reads (keeping every line from the third on), edits
// only its first two lines and writes the whole list back. Its own steps,
// applied here, leave the block as it was, and this version reads it again.
TEST_F(PagesTick, ASettingsFileOfThisVersionLosesNothingInTheEarlierOneAndBack) {
    Start({"http://a/", "\xEF\xBB\xBFhttp://\xE4\xBE\x8B/"});
    const std::string written = ReadFileBytes(SettingsPath()).value();

    TStringList earlier;
    earlier.LoadFromFile(SettingsPath());
    std::vector<std::string> lines = earlier.Lines();
    EXPECT_FALSE(RepairSettingsLines(lines, [] { return std::string("registry"); })) << "no damage to repair";
    lines[0] = "about:andere";
    // The switch helpers turn "10100" into the shorter line "115" that the earlier version writes.
    lines[1] = WithMaximum(WithReportSwitch(WithLogSwitch(lines[1], true), true), 5);
    TStringList(lines).SaveToFile(SettingsPath());

    // Only the first two lines differ; the block from "[Weitere" on is kept byte for byte.
    EXPECT_EQ(ReadFileBytes(SettingsPath()), "about:andere\r\n115\r\n" + written.substr(written.find("[Weitere")));
    FakeView later;
    TGuard again(later);
    later.Guard = &again;
    // A new guard of this version reads the edited start page and still finds both pages.
    again.LoadAtStart();
    EXPECT_EQ(again.ProtectedUrl(), "about:andere");
    EXPECT_EQ(again.ProtectedPages(), (TPages{"http://a/", "\xEF\xBB\xBFhttp://\xE4\xBE\x8B/"}));
}
