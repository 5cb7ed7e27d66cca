/*
 * Tests how the guard starts and how its settings and log files behave afterwards, driving a
 * guard::TGuard through the fixture's fake view, the real registry and real files. Each test
 * arranges the "Start Page" value, the settings file and the log file, calls LoadAtStart first,
 * then uses Tick, the view's setters and the save calls the way the window would. Files are locked
 * with share mode 0 or made read-only to make reads and writes fail. The clock, the online check
 * and the date are injected, so logged lines and retry timing are fixed.
 */
#include "GuardFixture.h"

#include <stdexcept>

#include "app/Identity.h"
#include "framework/Exceptions.h"
#include "framework/Handles.h"
#include "framework/TextLines.h"

using namespace sw;
using namespace sw::test;

namespace {

// Text the guard is expected to show after it has repaired a settings file it could not parse.
const std::string kDamaged =
    "Eine Kongigurationsdatei war besch\xE4" "digt! Repariert und Grundeinstellungen auf Standardwerte gesetzt.";

// Adds nothing to the fixture; it only groups the start tests.
class GuardStart : public GuardFixture {};

}  // namespace

// With no settings file, the registry's start page becomes the protected address and the defaults
// are written.
TEST_F(GuardStart, FirstStartTakesTheRegistrysStartPageAndWritesDefaults) {
    SetStartPage("about:test");
    guard.LoadAtStart();
    // Settings file layout: address line, then one switches line (log digit, report digit,
    // maximum), then the pages block; "11100" is log on, report on, maximum 100.
    EXPECT_EQ(ReadFileBytes(SettingsPath()), "about:test\r\n11100\r\n" + std::string(kNoPagesBlock));
    EXPECT_EQ(view.Address, "about:test");
    EXPECT_EQ(guard.ProtectedUrl(), "about:test");
    EXPECT_TRUE(view.LogOn);
    EXPECT_TRUE(view.ReportOn);
    EXPECT_EQ(view.MaximumText, "100");
    EXPECT_TRUE(view.Messages.empty());
    EXPECT_EQ(ReadFileBytes(LogPath()), std::nullopt) << "no log file is created at start";
}

// Each case is a settings file as found at start, the file expected afterwards, and the switches,
// maximum and message expected. Examples: "1120000" asks for 20000, which is clamped to 10000 and
// rewritten as "1110000" with no message; "x\n01007\n" is read although it uses LF only, and
// maximum 7 is rewritten as "017" with CRLF; "-0" reads as a number and is clamped up to 1; a
// switches line that is too short, not numeric, too large or holds a NUL counts as damaged and is
// reset to "11100" with the message.
TEST_F(GuardStart, SettingsFilesAreLoadedAndRepaired) {
    const struct {
        std::string file;
        std::string after;  // settings file after the start
        bool log, report;
        std::string maximum;
        bool damagedMessage;
    } cases[] = {
        {"", "about:reg\r\n11100\r\n", true, true, "100", true},
        {"x\r\n00250\r\n", "x\r\n00250\r\n", false, false, "250", false},
        {"x\r\n1120000\r\n", "x\r\n1110000\r\n", true, true, "10000", false},
        {"x\r\n10100\r\nthird line\r\n", "x\r\n10100\r\nthird line\r\n", true, false, "100", false},
        {"only\r\n", "only\r\n11100\r\n", true, true, "100", false},
        {"x\n01007\n", "x\r\n017\r\n", false, true, "7", false},
        {"x\r\n1\r\n", "x\r\n11100\r\n", true, true, "100", true},
        {"x\r\n11abc\r\n", "x\r\n11100\r\n", true, true, "100", true},
        {"x\r\n11 99999999999\r\n", "x\r\n11100\r\n", true, true, "100", true},
        {"x\r\n11-0\r\n", "x\r\n111\r\n", true, true, "1", false},
        {std::string("x\r\n0\0" "05\r\n", 8), "x\r\n11100\r\n", true, true, "100", true},
    };
    // Every case rewrites the registry value, log and settings file, so no case depends on the one
    // before.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.file));
        SetStartPage("about:reg");
        RemoveFile(LogPath());
        WriteFileBytes(SettingsPath(), c.file);
        // A fresh view and guard per case; the view needs its Guard pointer before loading,
        // because its setters call back into the guard.
        FakeView fresh;
        guard::TGuard g(fresh);
        fresh.Guard = &g;
        g.LoadAtStart();
        EXPECT_EQ(ReadFileBytes(SettingsPath()), c.after + std::string(kNoPagesBlock));
        EXPECT_EQ(fresh.LogOn, c.log);
        EXPECT_EQ(fresh.ReportOn, c.report);
        EXPECT_EQ(fresh.MaximumText, c.maximum);
        EXPECT_EQ(fresh.Messages, c.damagedMessage ? std::vector<std::string>{kDamaged} : std::vector<std::string>{});
        const auto lines = SplitTextLines(c.file);
        // The protected address is the file's first line, or the registry's value when the file
        // has no lines.
        EXPECT_EQ(g.ProtectedUrl(), lines.empty() ? "about:reg" : lines[0]);
    }
}

// The file is opened with share mode 0, so the guard cannot read it while the handle is open.
TEST_F(GuardStart, ASettingsFileUnreadableAtStartIsNotReplacedByTheStandIn) {
    WriteFileBytes(SettingsPath(), "about:meine\r\n00250\r\n");
    SetStartPage("about:entfuehrt");
    FileHandle lock(::CreateFileA(SettingsPath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(lock);
    guard.LoadAtStart();
    EXPECT_EQ(view.Messages, std::vector<std::string>{"Zugriff auf Ihr Systemverzeichnis wurde verweigert! "
                                                      "Startwacht kann nicht korrekt ausgef\xFChrt werden."});
    // The run guards the stand-in with the default switches.
    EXPECT_EQ(guard.ProtectedUrl(), "about:entfuehrt");
    EXPECT_TRUE(view.LogOn && view.ReportOn);
    EXPECT_EQ(view.MaximumText, "100");
    lock.Close();

    // Neither "Beenden" nor the end of the session writes it over the file.
    PutLogLine("neu");
    // Both save paths still write the log and report success, but keep the file they never read as
    // it is.
    EXPECT_TRUE(guard.SaveAllGuarded());
    guard.SaveAllQuietly();
    EXPECT_EQ(ReadFileBytes(SettingsPath()), "about:meine\r\n00250\r\n");
    EXPECT_EQ(ReadFileBytes(LogPath()), "neu\r\n");
    EXPECT_EQ(view.Messages.size(), 1u) << "nothing failed, nothing more to tell";

    // A setting the user changes is a choice: the whole state is written.
    view.SetReportSwitch(false);
    // One change by the user writes the whole current state, including the pages block the file
    // did not have.
    EXPECT_EQ(ReadFileBytes(SettingsPath()), "about:entfuehrt\r\n10100\r\n" + std::string(kNoPagesBlock));
}

// Once the file held at start can be read, the guard reads it before it
// writes anything over it: its address, switches and pages hold from then
// on, the registry gets the user's address back, and the log says which
// address was protected meanwhile.
TEST_F(GuardStart, ASettingsFileHeldAtStartIsReadOnceItCanBe) {
    WriteFileBytes(SettingsPath(), "about:meine\r\n10250\r\n[Weitere Startseiten] 1\r\nhttp://a/\r\n");
    std::string log;
    for (int i = 0; i < 150; ++i) log += "alt " + std::to_string(i) + "\r\n";
    WriteFileBytes(LogPath(), log);
    SetStartPage("about:entfuehrt");
    uint32_t clock = 1000;
    // The injected clock lets the test decide when enough time has passed for the next read
    // attempt.
    guard.Milliseconds = [&] { return clock; };
    FileHandle lock(::CreateFileA(SettingsPath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(lock);
    guard.LoadAtStart();
    EXPECT_EQ(guard.ProtectedUrl(), "about:entfuehrt");
    SetStartPage("about:fremd");
    // A foreign start page while the file is still held is an attempt; it is logged, but the
    // address stays the registry's.
    guard.Tick();
    EXPECT_EQ(guard.ProtectedUrl(), "about:entfuehrt") << "still held";
    // 150 old lines plus the one attempt make 151; the default maximum of 100 cuts nothing.
    EXPECT_EQ(SplitTextLines(ReadFileBytes(LogPath()).value_or("")).size(), 151u)
        << "the stand-in's maximum of 100 cuts none of the lines the user chose to keep";
    lock.Close();
    // The clock moves 1500 ms forward after the unlock, so the next Tick reads the file.
    clock += 1500;
    guard.Tick();
    EXPECT_EQ(guard.ProtectedUrl(), "about:meine");
    EXPECT_EQ(view.Address, "about:meine");
    EXPECT_EQ(StartPageText(), "about:meine");
    EXPECT_EQ(guard.ProtectedPages(), guard::TPages{"http://a/"});
    EXPECT_TRUE(view.LogOn);
    EXPECT_FALSE(view.ReportOn);
    EXPECT_EQ(view.MaximumText, "250");
    // Above the old lines: the write while held, the line that says what was
    // protected meanwhile, and the registry's values that are now foreign
    // (the start page and the pages).
    ASSERT_EQ(view.LogList.Count(), 154);
    EXPECT_EQ(view.LogList[2],
              "08.12.2026 21:40:05>>Startwacht (Einstellungsdatei war gesperrt, bis jetzt war gesch\xFCtzt) "
              ">>Startpage:about:entfuehrt");
    EXPECT_EQ(view.LogList[4], "alt 0");
    EXPECT_EQ(ReadFileBytes(SettingsPath()), "about:meine\r\n10250\r\n[Weitere Startseiten] 1\r\nhttp://a/\r\n")
        << "nothing written over it";

    // From now on a change of the user's is written over the file as usual.
    view.SetReportSwitch(true);
    // The switches line goes from "10250" to "11250": only the report digit changes.
    EXPECT_EQ(ReadFileBytes(SettingsPath()), "about:meine\r\n11250\r\n[Weitere Startseiten] 1\r\nhttp://a/\r\n");
}

// The log file is locked at start; lines logged before it can be read must not push its old lines
// out or be lost.
TEST_F(GuardStart, ALogUnreadableAtStartLosesNoLine) {
    const std::string old = "08.12.2026 10:00:00>>alt >>Startpage:about:a\r\n08.12.2026 09:00:00>>alt >>Startpage:about:b\r\n";
    const auto oldLines = SplitTextLines(old);
    const struct {
        const char* name;
        std::string maximum;
        int attemptsWhileLocked;
        std::vector<std::string> expected;  // below the newest attempts
    } cases[] = {
        {"unlocked before the first attempt", "100", 0, oldLines},
        {"still locked at the first attempt", "100", 1, oldLines},
        {"trimmed to the maximum", "2", 0, {oldLines[0]}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetStartPage("about:blank");
        // Settings: log on, report off, and the case's maximum.
        WriteFileBytes(SettingsPath(), "about:blank\r\n10" + c.maximum + "\r\n" + std::string(kNoPagesBlock));
        WriteFileBytes(LogPath(), old);
        FakeView fresh;
        guard::TGuard g(fresh);
        fresh.Guard = &g;
        g.IsOnline = [] { return false; };
        g.CurrentDateTime = [] { return std::string("08.12.2026 21:40:05"); };
        FileHandle lock(::CreateFileA(LogPath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(lock);
        // The failed log read is thrown out of LoadAtStart, and the list stays empty.
        EXPECT_THROW(g.LoadAtStart(), EFOpenError) << "the failed read is shown";
        EXPECT_EQ(fresh.LogList.Count(), 0);

        int attempts = 0;
        for (; attempts < c.attemptsWhileLocked; ++attempts) {
            SetStartPage("about:fremd" + std::to_string(attempts));
            g.Tick();
            // Each attempt while the log is locked brings the write-refused message instead of a
            // write.
            EXPECT_EQ(fresh.Messages.back(), "Ihr System verhindert Schreibzugriffe durch Startwacht!");
        }
        lock.Close();
        EXPECT_EQ(ReadFileBytes(LogPath()), old) << "nothing is written while the file can't be read";

        SetStartPage("about:fremd");
        g.Tick();
        std::vector<std::string> expected;
        expected.push_back("08.12.2026 21:40:05>>Ein Offline-B\xF6sewicht >>Startpage:about:fremd");
        // Expected list, newest first: the final attempt, the attempts made while locked in
        // reverse order, then the old lines, cut to the maximum. With maximum "2" and no locked
        // attempts this is the attempt plus oldLines[0].
        for (int a = attempts - 1; a >= 0; --a)
            expected.push_back("08.12.2026 21:40:05>>Ein Offline-B\xF6sewicht >>Startpage:about:fremd" +
                               std::to_string(a));
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        expected.resize(std::min<size_t>(expected.size(), std::stoul(c.maximum)));
        EXPECT_EQ(fresh.LogList.Lines(), expected);
        EXPECT_EQ(SplitTextLines(ReadFileBytes(LogPath()).value_or("")), expected) << "list and file agree";

        // Later writes take nothing in twice.
        g.ClearLog();
        // After ClearLog the file is empty, which shows the old lines were not kept a second time
        // in memory.
        EXPECT_EQ(ReadFileBytes(LogPath()), "");
    }
}

// Each case makes LoadAtStart throw part way through; the guard must still protect the registry's
// values and keep the old log.
TEST_F(GuardStart, AStartThatStopsEarlyGuardsWhatTheRegistryHoldsAndLosesNoLine) {
    const std::string old = "08.12.2026 10:00:00>>alt >>Startpage:about:a\r\n";
    const std::string pagesBlock = "[Weitere Startseiten] 2\r\nhttp://a/\r\nhttp://b/\r\n";
    // The message window fails (out of resources, say) while it tells of a
    // damaged file: the start stops before anything else is loaded.
    const auto messageFails = [] { throw std::runtime_error("no message window"); };
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> messageHook;
        bool logOn;
        std::string maximum;
        bool logLoaded;
    } cases[] = {
        {"first start, the settings file can't be created",
         [&] { ASSERT_TRUE(::CreateDirectoryA(SettingsPath().c_str(), nullptr)); }, nullptr, true, "100", true},
        {"a read-only settings file with another maximum",
         [&] {
             // Log on, report off, maximum 250, with the same two pages the registry holds.
             WriteFileBytes(SettingsPath(), "about:reg\r\n10250\r\n" + pagesBlock);
             ::SetFileAttributesA(SettingsPath().c_str(), FILE_ATTRIBUTE_READONLY);
         },
         nullptr, true, "250", true},
        {"stopped before the address was taken",
         [&] { WriteFileBytes(SettingsPath(), "about:reg\r\n1x\r\n"); }, messageFails, false, "100", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetStartPage("about:reg");
        WriteRawValue(HKEY_CURRENT_USER, kMainKey, "Secondary Start Pages", REG_MULTI_SZ,
                      std::string("http://a/\0http://b/\0\0", 21));
        WriteFileBytes(LogPath(), old);
        c.arrange();
        FakeView fresh;
        guard::TGuard g(fresh);
        fresh.Guard = &g;
        g.IsOnline = [] { return false; };
        g.CurrentDateTime = [] { return std::string("08.12.2026 21:40:05"); };
        fresh.ShowMessageHook = c.messageHook;
        EXPECT_ANY_THROW(g.LoadAtStart()) << "the failure is shown";
        fresh.ShowMessageHook = nullptr;
        // In the third case the start ends before the log is read, so no old line is shown.
        EXPECT_EQ(fresh.LogList.Count(), c.logLoaded ? 1 : 0) << "the old log is loaded whatever a write says";

        // Every guarded value is the registry's, the switches are the file's
        // and the old log is there.
        EXPECT_EQ(g.ProtectedUrl(), "about:reg");
        EXPECT_EQ(g.ProtectedPages(), (guard::TPages{"http://a/", "http://b/"}));
        EXPECT_EQ(fresh.Pages, g.ProtectedPages());
        EXPECT_EQ(fresh.LogOn, c.logOn);
        EXPECT_EQ(fresh.MaximumText, c.maximum);

        // The pages are no attempt; a foreign start page is, and its line
        // goes above the old ones.
        g.Tick();
        // A Tick with unchanged pages leaves the registry's multi-string byte for byte as it was.
        EXPECT_EQ(ReadRawValue(HKEY_CURRENT_USER, kMainKey, "Secondary Start Pages")->data,
                  std::string("http://a/\0http://b/\0\0", 21));
        SetStartPage("about:fremd");
        g.Tick();
        EXPECT_EQ(StartPageText(), "about:reg");
        // With log off, no attempt line is written; in every case the old line stays below.
        EXPECT_EQ(ReadFileBytes(LogPath()),
                  (c.logOn ? "08.12.2026 21:40:05>>Ein Offline-B\xF6sewicht >>Startpage:about:fremd\r\n" : "") + old)
            << "the old lines stay";

        ::SetFileAttributesA(SettingsPath().c_str(), FILE_ATTRIBUTE_NORMAL);
        ::RemoveDirectoryA(SettingsPath().c_str());
        // Undoes whichever of the three arrangements the case used before the next case.
        RemoveFile(SettingsPath());
    }
}

// A log that could not be read at start may still be emptied by the user's explicit ClearLog once
// it can be opened.
TEST_F(GuardStart, EmptyingALogUnreadableAtStartIsTheUsersChoice) {
    WriteFileBytes(LogPath(), "alt\r\n");
    FileHandle lock(::CreateFileA(LogPath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(lock);
    EXPECT_THROW(guard.LoadAtStart(), EFOpenError);
    lock.Close();
    guard.ClearLog();
    EXPECT_EQ(ReadFileBytes(LogPath()), "");
    EXPECT_EQ(view.LogList.Count(), 0);
}

// Switches "115": log and report on, maximum 5; all 8 lines are loaded anyway and the LF-only file
// is left as found.
TEST_F(GuardStart, ALongLogIsLoadedWholeAndTrimmedOnlyLater) {
    WriteFileBytes(SettingsPath(), "x\r\n115\r\n" + std::string(kNoPagesBlock));
    std::string log;
    for (int i = 0; i < 8; ++i) log += "line " + std::to_string(i) + "\n";
    WriteFileBytes(LogPath(), log);
    guard.LoadAtStart();
    EXPECT_EQ(view.LogList.Count(), 8);
    EXPECT_EQ(ReadFileBytes(LogPath()), log) << "loading writes nothing";
}

// The switches line follows the switches at once, before any explicit save.
TEST_F(GuardStart, SwitchAndMaximumChangesRewriteTheSwitchesLine) {
    guard.LoadAtStart();
    view.SetReportSwitch(false);
    EXPECT_EQ(guard.SettingsLines[1], "10100");
    view.SetLogSwitch(false);
    EXPECT_EQ(ReadFileBytes(SettingsPath()), "about:blank\r\n00100\r\n" + std::string(kNoPagesBlock));

    const struct {
        std::string typed;
        std::string shown;
    } pasted[] = {{"-5", "5"}, {"0", "1"}, {"20000", "10000"}, {"abc", "1"}, {"$10", "16"}};
    for (const auto& p : pasted) {
        view.ChooseMaximum(p.typed);
        EXPECT_EQ(view.MaximumText, p.shown) << p.typed;
        EXPECT_EQ(ReadFileBytes(SettingsPath()), "about:blank\r\n00" + p.shown + "\r\n" + std::string(kNoPagesBlock)) << p.typed;
    }
}

TEST_F(GuardStart, LoweringTheMaximumTrimsTheOldestLinesAndWritesTheLogOnlyThen) {
    guard.LoadAtStart();
    for (int i = 8; i >= 1; --i) PutLogLine("line " + std::to_string(i));  // newest first: line 8
    view.ChooseMaximum("5");
    EXPECT_EQ(view.LogList.Lines(), (std::vector<std::string>{"line 8", "line 7", "line 6", "line 5", "line 4"}));
    EXPECT_EQ(ReadFileBytes(LogPath()), "line 8\r\nline 7\r\nline 6\r\nline 5\r\nline 4\r\n");

    RemoveFile(LogPath());
    view.ChooseMaximum("100");
    EXPECT_EQ(ReadFileBytes(LogPath()), std::nullopt) << "raising the maximum writes no log";

    // A keystroke is no choice: "5" on the way to "500", or the field
    // emptied, cuts nothing, also when an attempt comes meanwhile; the
    // number counts once the user is done with the field.
    for (int i = 0; i < 20; ++i) PutLogLine("old " + std::to_string(i));
    guard.SaveLog();
    const std::string before = ReadFileBytes(LogPath()).value_or("");
    // Keystrokes only: "5", then an empty field, then "50"; none of them is a choice.
    for (const char* typed : {"5", "", "50"}) view.SetMaximumText(typed);
    SetStartPage("about:fremd");
    guard.Tick();
    // Five kept lines, 20 added and one attempt make 26; the keystroke "5" cut nothing.
    EXPECT_EQ(view.LogList.Count(), 26);
    // The file is the saved log with only the attempt's line added at the top.
    EXPECT_EQ(ReadFileBytes(LogPath()).value_or("").substr(ReadFileBytes(LogPath()).value_or("").find("\r\n") + 2), before);
    // Maximum 100 is still on file, since keystrokes write no setting.
    EXPECT_EQ(ReadFileBytes(SettingsPath()), "about:blank\r\n11100\r\n" + std::string(kNoPagesBlock));
    // 50 is now chosen, and 26 lines fit within it.
    guard.MaximumChosen();
    EXPECT_EQ(view.LogList.Count(), 26) << "within the maximum chosen";
    view.ChooseMaximum("3");
    EXPECT_EQ(view.LogList.Count(), 3);
    // "113": maximum 3, so only the three newest lines remain.
    EXPECT_EQ(ReadFileBytes(SettingsPath()), "about:blank\r\n113\r\n" + std::string(kNoPagesBlock));
}

// A field changes only by the user's hand: a change while the window is not
// visible (another program's WM_SETTEXT) is undone in the field and noted as
// an attempt; nothing reaches the registry or the settings.
TEST_F(GuardStart, AddressEditsAreWrittenThroughOnlyWhileTheWindowIsVisible) {
    // WindowShown is still false here, so changes in the fields come from outside the user's hand.
    guard.LoadAtStart();
    view.SetAddressText("about:early");
    EXPECT_EQ(view.Address, "about:blank") << "undone in the field";
    EXPECT_EQ(StartPageText(), "about:blank");
    EXPECT_EQ(guard.SettingsLines[0], "about:blank");
    view.SetPagesText({"http://evil/"});
    EXPECT_EQ(view.Pages, guard::TPages{});
    // Newest first: the pages change, then the address change, each logged as an offline attempt.
    EXPECT_EQ(view.LogList.Lines(),
              (std::vector<std::string>{"08.12.2026 21:40:05>>Ein Offline-B\xF6sewicht >>Startpage:Weitere Startseiten: "
                                        "http://evil/",
                                        "08.12.2026 21:40:05>>Ein Offline-B\xF6sewicht >>Startpage:about:early"}));
    EXPECT_EQ(ReadFileBytes(SettingsPath()), "about:blank\r\n11100\r\n" + std::string(kNoPagesBlock));
    ForgetLog();

    // From now on edits count as the user's and are written with each keystroke.
    guard.WindowShown = true;
    view.WatchSwitches.clear();
    std::string typed;
    for (char c : std::string("about:test")) {
        typed += c;
        view.SetAddressText(typed);
        EXPECT_EQ(StartPageText(), typed);
        EXPECT_EQ(ReadFileBytes(SettingsPath()), typed + "\r\n11100\r\n" + std::string(kNoPagesBlock));
    }
    EXPECT_EQ(guard.ProtectedUrl(), "about:test");
    // "about:test" has 10 characters; each write turns watching off and on again, giving 20
    // switches, the last one on.
    EXPECT_EQ(view.WatchSwitches.size(), 20u);
    EXPECT_TRUE(view.WatchSwitches.back());
}

TEST_F(GuardStart, AFailingRegistryWriteOfTheAddressStillSwitchesTheTimerOnAgain) {
    guard.LoadAtStart();
    guard.WindowShown = true;
    // With the key deleted, the start-page write raises ERegistryException.
    DeleteKeyTree(HKEY_CURRENT_USER, kMainKey);
    view.WatchSwitches.clear();
    try {
        view.SetAddressText("about:x");
        FAIL() << "no error";
    } catch (const ERegistryException& e) {
        EXPECT_EQ(e.Message(), "Fehler beim Setzen der Daten f\xFCr 'Start Page'");
    }
    // Watching is turned back on even though the registry write threw.
    EXPECT_EQ(view.WatchSwitches, (std::vector<bool>{false, true}));
    // The settings file still holds the new address.
    EXPECT_EQ(ReadFileBytes(SettingsPath()), "about:x\r\n11100\r\n" + std::string(kNoPagesBlock));
}

TEST_F(GuardStart, ClearingAndSavingTheLog) {
    guard.LoadAtStart();
    PutLogLine("a");
    guard.ClearLog();
    EXPECT_EQ(ReadFileBytes(LogPath()), "");

    // "Beenden": a read-only settings file stops both writes with the message.
    PutLogLine("b");
    ::SetFileAttributesA(SettingsPath().c_str(), FILE_ATTRIBUTE_READONLY);
    // SaveAllGuarded fails on the read-only settings file and reports it, leaving the log
    // unwritten.
    EXPECT_FALSE(guard.SaveAllGuarded());
    EXPECT_EQ(view.Messages.back(), "Ihr System verweigert Schreibzugriffe durch Startwacht!");
    EXPECT_EQ(ReadFileBytes(LogPath()), "") << "the log is not tried after the settings failed";

    // End of session: both tried, nothing reported.
    view.Messages.clear();
    // SaveAllQuietly tries both writes, shows no message, and the log is written although the
    // settings write fails.
    guard.SaveAllQuietly();
    EXPECT_TRUE(view.Messages.empty());
    EXPECT_EQ(ReadFileBytes(LogPath()), "b\r\n");
    ::SetFileAttributesA(SettingsPath().c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(guard.SaveAllGuarded());
}

// Started with "Als Administrator ausführen" by a user whose normal start
// Windows redirects to the VirtualStore, the guard reads and writes the
// store's files, as that normal start does; the system directory's stay.
TEST_F(GuardStart, AnElevatedStartTakesTheFilesOfTheUsersNormalStart) {
    // The fake local-app-data folder lies under the temp directory; the store's folder name
    // depends on whether the test is a 64- or a 32-bit build.
    char temp[MAX_PATH] = {};
    ::GetTempPathA(sizeof temp, temp);
    const std::string localAppData = std::string(temp) + "Startwacht-LocalAppData";
#ifdef _WIN64
    const std::string store = localAppData + "\\VirtualStore\\windows\\system32";
#else
    const std::string store = localAppData + "\\VirtualStore\\windows\\syswow64";
#endif
    // Creates each parent folder in turn; the search starts at index 3 to skip the drive root such
    // as "C:\".
    for (size_t at = store.find('\\', 3); at != std::string::npos; at = store.find('\\', at + 1))
        ::CreateDirectoryA(store.substr(0, at).c_str(), nullptr);
    ::CreateDirectoryA(store.c_str(), nullptr);
    WriteFileBytes(store + "\\spurl.vxd", "about:store\r\n01250\r\n" + std::string(kNoPagesBlock));
    WriteFileBytes(SettingsPath(), "about:system\r\n11100\r\n" + std::string(kNoPagesBlock));
    // Fakes a fully elevated token for a user SID; the meaning of the final flag is not shown
    // here.
    SetTokenFactsLookup([] { return TTokenFacts{"S-1-5-21-1-2-3-1001", TElevation::Full, true}; });
    SetLocalAppDataLookup([&] { return localAppData; });

    guard.LoadAtStart();
    // The lookups are reset right after loading so later tests use the real ones.
    SetTokenFactsLookup(nullptr);
    SetLocalAppDataLookup(nullptr);
    EXPECT_EQ(guard.ProtectedUrl(), "about:store");
    EXPECT_EQ(view.MaximumText, "250");
    // Windows paths ignore case, so the paths are compared with _stricmp.
    EXPECT_EQ(_stricmp(guard.SettingsPath().c_str(), (store + "\\spurl.vxd").c_str()), 0) << guard.SettingsPath();
    guard.WindowShown = true;
    view.SetAddressText("about:neu");
    EXPECT_EQ(ReadFileBytes(store + "\\spurl.vxd"), "about:neu\r\n01250\r\n" + std::string(kNoPagesBlock));
    // The system directory's own settings file keeps its original contents.
    EXPECT_EQ(ReadFileBytes(SettingsPath()), "about:system\r\n11100\r\n" + std::string(kNoPagesBlock));
    // The store's files lie outside the paths the fixture cleans up, so they are removed here.
    RemoveFile(store + "\\spurl.vxd");
    RemoveFile(store + "\\tburl.vxd");
}
