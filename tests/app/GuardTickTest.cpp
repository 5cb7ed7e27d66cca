/*
 * Tests what one tick of the guard does when the registry's start page differs from the protected
 * address: restore the value, note a line with the offender, show a report and write the log file,
 * in that order. A GuardTick test first calls Start, which writes a settings file and loads it
 * through LoadAtStart. It then swaps the guard's hooks (IsOnline, StartQuery, CurrentDateTime) for
 * lambdas and reads the fake view's records: LogList, Messages, WatchSwitches and Warning. When
 * the guard is online, naming the offender goes through an asynchronous query whose answers come
 * in through OffenderAnswered, so the tests cover attempts that wait, attempts noted at the end of
 * the session, and failures to write the registry or the log file.
 */
#include "GuardFixture.h"
#include "framework/Application.h"

using namespace sw;
using namespace sw::test;

namespace {

// Offender text in every line for an attempt seen while IsOnline gives false, since then no query
// is started.
const std::string kOffline = "Ein Offline-B\xF6sewicht";
// Offender text when the browser answered empty, when no query could start, or when the session
// ended while an attempt still waited.
const std::string kUnknown = "Ein unbekanntes Subjekt...";

class GuardTick : public GuardFixture {
protected:
    // The settings file holds the protected address, the switch string and kNoPagesBlock, joined
    // by CRLF. WatchSwitches and Messages are cleared after loading so that each test sees only
    // the timer switches and messages of its own ticks.
    void Start(const std::string& protectedUrl, const std::string& switches = "11100") {
        WriteFileBytes(SettingsPath(), protectedUrl + "\r\n" + switches + "\r\n" + std::string(kNoPagesBlock));
        guard.LoadAtStart();
        view.WatchSwitches.clear();
        view.Messages.clear();
    }
    // Expected log line: a fixed timestamp, ">>", the offender, then " >>Startpage:" and the
    // rejected value. Tests that keep the fixture's clock compare against this timestamp.
    static std::string Line(const std::string& offender, const std::string& rejected) {
        return "08.12.2026 21:40:05>>" + offender + " >>Startpage:" + rejected;
    }
};

}  // namespace

// Comparison is exact: a difference in case or a trailing blank is an attempt, but REG_EXPAND_SZ
// with the same text is not. Binary data and a missing value are attempts whose rejected text is
// empty. A missing value is no attempt when the protected address is empty, and neither is a
// REG_SZ whose data lacks the closing NUL but otherwise matches.
TEST_F(GuardTick, RegistryStatesThatAreAndAreNotAttempts) {
    const struct {
        const char* name;
        std::string protectedUrl;
        std::function<void()> arrange;
        bool attempt;
        std::string rejected;
    } cases[] = {
        {"same text", "about:blank", [] { SetStartPage("about:blank"); }, false, ""},
        {"case differs", "about:blank", [] { SetStartPage("About:blank"); }, true, "About:blank"},
        {"trailing blank", "about:blank", [] { SetStartPage("about:blank "); }, true, "about:blank "},
        {"value missing", "about:blank", [] { DeleteValue(HKEY_CURRENT_USER, kMainKey, "Start Page"); }, true, ""},
        {"expandable, same text", "about:blank", [] { SetStartPage("about:blank", REG_EXPAND_SZ); }, false, ""},
        {"binary data", "about:blank",
         [] { WriteRawValue(HKEY_CURRENT_USER, kMainKey, "Start Page", REG_BINARY, "about:blank"); }, true, ""},
        {"empty protected, value missing", "",
         [] { DeleteValue(HKEY_CURRENT_USER, kMainKey, "Start Page"); }, false, ""},
        {"value without NUL", "about:blank",
         [] { WriteRawValue(HKEY_CURRENT_USER, kMainKey, "Start Page", REG_SZ, "about:blank"); }, false, ""},
    };
    Start("about:blank", "10100");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the file and forgetting the list lets the idle cases assert that no log file
        // appears at all.
        RemoveFile(LogPath());
        ForgetLog();
        // ProtectTheFields takes the view's address as the protected one, so each case can protect
        // its own text, including the empty one.
        view.Address = c.protectedUrl;
        guard.ProtectTheFields();
        c.arrange();
        // The snapshot is empty for the cases that delete the value, so only the others can check
        // that the type stayed.
        const auto before = StartPage();
        guard.Tick();
        if (c.attempt) {
            ASSERT_EQ(view.LogList.Count(), 1);
            EXPECT_EQ(view.LogList[0], Line(kOffline, c.rejected));
            EXPECT_EQ(StartPage()->type, DWORD(REG_SZ));
            // The restored data carries its terminating NUL, so eleven characters of text are
            // stored as twelve bytes.
            EXPECT_EQ(StartPage()->data, c.protectedUrl + '\0');
            EXPECT_EQ(ReadFileBytes(LogPath()), view.LogList[0] + "\r\n");
        } else {
            EXPECT_EQ(view.LogList.Count(), 0);
            EXPECT_EQ(ReadFileBytes(LogPath()), std::nullopt) << "an idle tick touches no file";
            if (before) {
                EXPECT_EQ(StartPage()->type, before->type) << "an idle tick writes nothing";
            }
        }
    }
}

// With the guard offline, one tick both resolves and reports the attempt, so the whole order can
// be seen from a single call.
TEST_F(GuardTick, AnAttemptIsLoggedRestoredReportedAndSavedInThatOrder) {
    Start("about:blank");
    SetStartPage("about:test");
    std::string registryDuringReport;
    bool logFileDuringReport = true;
    // Observe the registry and the log file at the moment the report shows.
    guard.IsOnline = [] { return false; };
    // The hook runs while the report shows, capturing the registry value and whether a log file
    // exists at that moment.
    view.ShowMessageHook = [&] {
        registryDuringReport = StartPageText();
        logFileDuringReport = ReadFileBytes(LogPath()).has_value();
    };
    guard.Tick();
    // The first off/on pair is the timer held during the cycle; the second is the timer held while
    // the report is open.
    EXPECT_EQ(view.WatchSwitches, (std::vector<bool>{false, true, false, true})) << "the cycle, then the report";
    EXPECT_EQ(view.LogList.Lines(), std::vector<std::string>{Line(kOffline, "about:test")});
    EXPECT_EQ(guard.RejectedUrl(), "about:test");
    // The report joins offender, sentence and rejected address with bare CR characters.
    EXPECT_EQ(view.Messages, std::vector<std::string>{kOffline +
                                                      "\rhat versucht, folgende Start-URL einzutragen:\rabout:test"
                                                      "\r...URL korrigiert"});
    EXPECT_EQ(registryDuringReport, "about:blank") << "the value is restored before the report shows";
    EXPECT_FALSE(logFileDuringReport) << "the log file is written after the report closes";
    EXPECT_EQ(ReadFileBytes(LogPath()), Line(kOffline, "about:test") + "\r\n");
}

// Only an online tick starts a query, and the answer text becomes the offender as given.
TEST_F(GuardTick, OffenderComesFromTheBrowserOnlyWhenOnline) {
    Start("about:blank", "10100");
    int queries = 0;
    std::string askedService;
    std::string valueWhileAsking;
    // A reply with a quoted comma inside is kept whole as the offender, not split at the comma.
    std::string reply = "\"file:///C:/x.html\",\"Titel, mit Komma\"";
    guard.IsOnline = [] { return true; };
    guard.StartQuery = [&](const std::string& service) {
        ++queries;
        askedService = service;
        // Only the first query's view of the registry is recorded, to prove the value was restored
        // before the browser is asked.
        if (valueWhileAsking.empty()) valueWhileAsking = StartPageText();
        // Answering from inside StartQuery resolves the attempt before Tick returns, so LogList
        // can be checked at once.
        guard.OffenderAnswered(reply);
        return true;
    };
    SetStartPage("about:one");
    guard.Tick();
    EXPECT_EQ(askedService, "IEXPLORE");
    EXPECT_EQ(valueWhileAsking, "about:blank") << "restored before the browser is asked";
    EXPECT_EQ(view.LogList[0], Line("\"file:///C:/x.html\",\"Titel, mit Komma\"", "about:one"));

    // An empty reply is no offender, so kUnknown is noted instead.
    reply.clear();
    SetStartPage("about:two");
    guard.Tick();
    EXPECT_EQ(view.LogList[0], Line(kUnknown, "about:two"));

    // A query that cannot start is no answer either.
    guard.StartQuery = [&](const std::string&) {
        ++queries;
        return false;
    };
    SetStartPage("about:three");
    guard.Tick();
    EXPECT_EQ(view.LogList[0], Line(kUnknown, "about:three"));

    guard.IsOnline = [] { return false; };
    SetStartPage("about:four");
    guard.Tick();
    EXPECT_EQ(view.LogList[0], Line(kOffline, "about:four"));
    // Three online ticks started three queries; the offline tick started none.
    EXPECT_EQ(queries, 3) << "no DDE conversation while offline";
    EXPECT_EQ(guard.WaitingAttempts(), 0u);
}

// The browser's answer comes later, as a message: every attempt is undone at
// once, and each gets its own line in the order of the attempts, named with
// what the browser said at or after it. One query at a time: attempts that
// come while it runs are asked for together by the next one.
TEST_F(GuardTick, AttemptsDuringAQueryAreUndoneAtOnceAndEachLoggedOnceInOrder) {
    // Four attempts across ticks, with a query that never answers on its own, show how waiting
    // attempts are queued and later resolved.
    Start("about:blank", "10100");
    std::vector<std::string> times = {"08.12.2026 21:40:01", "08.12.2026 21:40:02", "08.12.2026 21:40:03",
                                      "08.12.2026 21:40:04"};
    size_t next = 0;
    // Each call takes the next time in the list, so every line carries the time of its own
    // attempt.
    guard.CurrentDateTime = [&] { return times[next++]; };
    bool online = true;
    guard.IsOnline = [&] { return online; };
    int queries = 0;
    guard.StartQuery = [&](const std::string&) {
        ++queries;
        return true;
    };
    const auto attempt = [&](const std::string& url) {
        SetStartPage(url);
        guard.Tick();
        EXPECT_EQ(StartPageText(), "about:blank") << url << " stands";
    };
    attempt("about:eins");
    attempt("about:zwei");
    // This attempt is seen offline but still joins the queue behind the two that wait, instead of
    // being noted at once.
    online = false;  // seen offline, but behind the two that wait
    attempt("about:drei");
    online = true;
    attempt("about:vier");
    // Later attempts do not start a new query while one is open.
    EXPECT_EQ(queries, 1) << "one query at a time";
    EXPECT_EQ(view.LogList.Count(), 0) << "no line before its answer";
    EXPECT_EQ(guard.WaitingAttempts(), 4u);

    // The first answer names only the attempt that started its query; the three that came
    // meanwhile are asked for in one new query.
    guard.OffenderAnswered("\"erste Antwort\"");
    EXPECT_EQ(queries, 2) << "the attempts that came meanwhile are asked for next";
    EXPECT_EQ(view.LogList.Lines(), std::vector<std::string>{"08.12.2026 21:40:01>>\"erste Antwort\" >>Startpage:about:eins"});

    // The empty answer gives kUnknown to the online attempts, while the one seen offline keeps
    // kOffline. Lines are listed newest first.
    guard.OffenderAnswered("");
    EXPECT_EQ(queries, 2);
    EXPECT_EQ(view.LogList.Lines(), (std::vector<std::string>{
                                        "08.12.2026 21:40:04>>" + kUnknown + " >>Startpage:about:vier",
                                        "08.12.2026 21:40:03>>" + kOffline + " >>Startpage:about:drei",
                                        "08.12.2026 21:40:02>>" + kUnknown + " >>Startpage:about:zwei",
                                        "08.12.2026 21:40:01>>\"erste Antwort\" >>Startpage:about:eins",
                                    }));
    EXPECT_EQ(ReadFileBytes(LogPath()), view.LogList.ToText());
    // An answer that nobody waits for adds nothing.
    guard.OffenderAnswered("\"zu spaet\"");
    EXPECT_EQ(view.LogList.Count(), 4);
    EXPECT_EQ(guard.WaitingAttempts(), 0u);
}

// The report of an attempt comes with its line; while it is open no cycle
// runs (the timer is off), and an answer that comes meanwhile is noted after
// it, in order.
TEST_F(GuardTick, TheReportComesWithTheAnswerAndHoldsTheCycleWhileOpen) {
    // Two attempts while online; nothing is reported until answers arrive.
    Start("about:blank", "11100");
    guard.IsOnline = [] { return true; };
    guard.StartQuery = [](const std::string&) { return true; };
    SetStartPage("about:eins");
    guard.Tick();
    SetStartPage("about:zwei");
    guard.Tick();
    EXPECT_TRUE(view.Messages.empty());
    view.WatchSwitches.clear();
    std::vector<int> linesAtReport;
    view.ShowMessageHook = [&] {
        linesAtReport.push_back(view.LogList.Count());
        // The next query's answer arrives while the first report is open.
        if (linesAtReport.size() == 1) guard.OffenderAnswered("\"B\"");
    };
    guard.OffenderAnswered("\"A\"");
    EXPECT_EQ(linesAtReport, (std::vector<int>{1, 2}));
    ASSERT_EQ(view.Messages.size(), 2u);
    EXPECT_EQ(view.Messages[0].find("\"A\"\rhat versucht"), 0u) << view.Messages[0];
    EXPECT_EQ(view.Messages[1].find("\"B\"\rhat versucht"), 0u) << view.Messages[1];
    // Exactly one off/on pair per report: the nested answer does not switch the timer again while
    // the first report is open.
    EXPECT_EQ(view.WatchSwitches, (std::vector<bool>{false, true, false, true})) << "off while each report was open";
    EXPECT_EQ(view.LogList[0], Line("\"B\"", "about:zwei"));
}

// "Beenden" and the end of the session note every attempt so far: one still
// waiting for the browser with the text for no answer, without a report; the
// answer that comes after it adds nothing.
TEST_F(GuardTick, TheEndNotesTheAttemptsStillWaitingForTheBrowser) {
    // Both ways of ending note the waiting attempt with kUnknown, write it to the file and show no
    // report.
    for (const bool quietly : {true, false}) {
        SCOPED_TRACE(quietly ? "end of the session" : "Beenden");
        Start("about:blank", "11100");
        ForgetLog();
        guard.IsOnline = [] { return true; };
        guard.StartQuery = [](const std::string&) { return true; };
        SetStartPage("about:offen");
        guard.Tick();
        ASSERT_EQ(guard.WaitingAttempts(), 1u);
        if (quietly)
            guard.SaveAllQuietly();
        else
            EXPECT_TRUE(guard.SaveAllGuarded());
        EXPECT_EQ(ReadFileBytes(LogPath()), Line(kUnknown, "about:offen") + "\r\n");
        EXPECT_TRUE(view.Messages.empty()) << "no report at the end";
        // Once the attempt is noted at the end, the answer meant for it finds nothing waiting.
        guard.OffenderAnswered("\"spaet\"");
        EXPECT_EQ(view.LogList.Count(), 1);
        EXPECT_EQ(guard.WaitingAttempts(), 0u);
    }
}

// The end of the session asked while a query was under way, then called
// off: the waiting attempt gets its line at the question; attempts between
// question and answer are asked for and noted without report, and written
// once the session goes on; later ones are asked for, reported and written
// as before.
TEST_F(GuardTick, TheCancelledEndOfTheSessionGoesOnAsBefore) {
    // EndOfSessionAsked set before SaveAllQuietly models the system asking whether the session may
    // end; SessionGoesOn models that ending being called off.
    Start("about:blank", "11100");
    ForgetLog();
    guard.IsOnline = [] { return true; };
    int queries = 0;
    guard.StartQuery = [&](const std::string&) { return ++queries, true; };
    SetStartPage("about:eins");
    guard.Tick();
    ASSERT_EQ(queries, 1);

    guard.EndOfSessionAsked = true;
    guard.SaveAllQuietly();
    // The attempt waiting at the question is written at once with kUnknown.
    EXPECT_EQ(ReadFileBytes(LogPath()), Line(kUnknown, "about:eins") + "\r\n");
    SetStartPage("about:zwei");
    // While the session may end, an attempt is still restored and asked for.
    guard.Tick();
    EXPECT_EQ(StartPageText(), "about:blank");
    ASSERT_EQ(queries, 2) << "asked for while the session may end";
    guard.OffenderAnswered("\"B\"");
    EXPECT_EQ(view.LogList[0], Line("\"B\"", "about:zwei"));
    EXPECT_TRUE(view.Messages.empty()) << "nobody is told while the session may end";
    // The line for the answer is in the list but not yet in the file; the file is written only
    // once the session goes on.
    EXPECT_EQ(ReadFileBytes(LogPath()), Line(kUnknown, "about:eins") + "\r\n") << "written at the end";

    // The file now matches the list, including the line noted while the end was pending.
    guard.SessionGoesOn();
    EXPECT_EQ(ReadFileBytes(LogPath()), view.LogList.ToText());
    SetStartPage("about:drei");
    guard.Tick();
    ASSERT_EQ(queries, 3);
    guard.OffenderAnswered("\"C\"");
    EXPECT_EQ(view.LogList.Lines(), (std::vector<std::string>{Line("\"C\"", "about:drei"), Line("\"B\"", "about:zwei"),
                                                              Line(kUnknown, "about:eins")}));
    ASSERT_EQ(view.Messages.size(), 1u);
    EXPECT_EQ(view.Messages[0].find("\"C\"\rhat versucht"), 0u);
    EXPECT_EQ(ReadFileBytes(LogPath()), view.LogList.ToText());
}

// An attempt's line and report follow "Zugriffe loggen" and "Zugriff
// melden" as they were ticked at the attempt, not when the answer came.
TEST_F(GuardTick, TheSwitchesOfTheAttemptDecideItsLineAndReport) {
    // Each attempt keeps the log and report switches as they were when it happened.
    Start("about:blank", "11100");
    ForgetLog();
    guard.IsOnline = [] { return true; };
    guard.StartQuery = [](const std::string&) { return true; };
    SetStartPage("about:an");
    guard.Tick();
    // Switched off for the second attempt, then back on before either answer arrives.
    view.SetLogSwitch(false);
    view.SetReportSwitch(false);
    SetStartPage("about:aus");
    guard.Tick();
    view.SetLogSwitch(true);
    view.SetReportSwitch(true);
    guard.OffenderAnswered("\"A\"");
    guard.OffenderAnswered("\"B\"");
    // The second attempt got neither a line nor a report, although both switches were on when its
    // answer came.
    EXPECT_EQ(view.LogList.Lines(), std::vector<std::string>{Line("\"A\"", "about:an")});
    ASSERT_EQ(view.Messages.size(), 1u);
    EXPECT_EQ(view.Messages[0].find("\"A\"\rhat versucht"), 0u);
}

// With switch string 00100 the value is still restored, no line or report is added, and the file
// is rewritten with the list as it stands.
TEST_F(GuardTick, LoggingAndReportingOffStillRestoreAndWriteTheLogFile) {
    Start("about:blank", "00100");
    PutLogLine("older line");
    SetStartPage("about:test");
    guard.Tick();
    EXPECT_EQ(StartPageText(), "about:blank");
    EXPECT_TRUE(view.Messages.empty());
    EXPECT_EQ(view.LogList.Lines(), std::vector<std::string>{"older line"});
    EXPECT_EQ(ReadFileBytes(LogPath()), "older line\r\n");
}

TEST_F(GuardTick, MaximumOneKeepsOnlyTheNewestLine) {
    // With switch string 101 each new line replaces the one before, so the list never holds more
    // than one.
    Start("about:blank", "101");
    for (const char* url : {"about:1", "about:2", "about:3"}) {
        SetStartPage(url);
        guard.Tick();
        EXPECT_EQ(view.LogList.Lines(), std::vector<std::string>{Line(kOffline, url)});
    }
}

TEST_F(GuardTick, AMissingKeyIsReportedOncePerRunAndTheGuardKeepsGoing) {
    Start("about:blank", "10100");
    // Without the key, writing the value fails on every tick.
    DeleteKeyTree(HKEY_CURRENT_USER, kMainKey);
    // The failure is told once the attempt is noted: its message waits for
    // the user, and the attempt's time and offender must not.
    const TApplication::TExceptionEvent report = Application->OnException;
    int linesWhenTold = -1;
    Application->OnException = [&](TObject* sender, const std::string& message) {
        linesWhenTold = view.LogList.Count();
        report(sender, message);
    };
    // Four failing ticks form one run of failures.
    for (int i = 0; i < 4; ++i) guard.Tick();
    Application->OnException = report;
    EXPECT_EQ(ReportedErrors(), std::vector<std::string>{"Fehler beim Setzen der Daten f\xFCr 'Start Page'"});
    // The line was already in the list when the error reached the handler.
    EXPECT_EQ(linesWhenTold, 1);
    // The run keeps one line, not one per tick; its rejected text is empty because the value is
    // gone.
    EXPECT_EQ(view.LogList.Count(), 1) << "one unresolved attempt, one line";
    EXPECT_EQ(view.LogList[0], Line(kOffline, "") + " [nicht zur\xFC" "ckgesetzt]") << "the line says it";
    const std::string warning = "Achtung: Startwacht darf die Startseite nicht zur\xFC" "cksetzen und versucht es weiter.";
    EXPECT_EQ(view.Warning, warning) << "and so does the warning line while it lasts";
    // One off/on pair per tick: the failing ticks add no report around the cycle.
    EXPECT_EQ(view.WatchSwitches, (std::vector<bool>{false, true, false, true, false, true, false, true}));

    // The key comes back: the next tick restores the value.
    EnsureKey(HKEY_CURRENT_USER, kMainKey);
    guard.Tick();
    EXPECT_EQ(StartPageText(), "about:blank");
    EXPECT_EQ(view.LogList.Count(), 1);
    EXPECT_EQ(view.Warning, "");

    // A new run of failures is reported again.
    DeleteKeyTree(HKEY_CURRENT_USER, kMainKey);
    guard.Tick();
    EXPECT_EQ(ReportedErrors().size(), 2u);
    EnsureKey(HKEY_CURRENT_USER, kMainKey);
}

TEST_F(GuardTick, AnUnwritableLogFileShowsTheMessageAndTheTimerRunsOn) {
    Start("about:blank", "10100");
    // An empty read-only file makes the log write fail after the registry is restored.
    WriteFileBytes(LogPath(), "");
    ::SetFileAttributesA(LogPath().c_str(), FILE_ATTRIBUTE_READONLY);
    SetStartPage("about:test");
    std::vector<bool> switchesAtMessage;
    view.ShowMessageHook = [&] { switchesAtMessage = view.WatchSwitches; };
    guard.Tick();
    ::SetFileAttributesA(LogPath().c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(view.Messages, std::vector<std::string>{"Ihr System verhindert Schreibzugriffe durch Startwacht!"});
    EXPECT_EQ(StartPageText(), "about:blank");
    // By the time the message shows, the timer is already back on.
    EXPECT_EQ(switchesAtMessage, (std::vector<bool>{false, true})) << "the message holds no guard";
    EXPECT_EQ(view.WatchSwitches, (std::vector<bool>{false, true}));
}

// With the log written in the background, a later write must not be overwritten by an earlier one.
TEST_F(GuardTick, InTheBackgroundTheCyclesLogReachesTheFileAndNoLaterWriteIsOverwrittenByIt) {
    Start("about:blank", "10100");
    // From here, log contents go to the file on a separate writer.
    guard.WriteLogInBackground();
    SetStartPage("about:eins");
    guard.Tick();
    EXPECT_EQ(StartPageText(), "about:blank");
    // The second cycle's content waits for the writer's rest after the
    // first: the user's clear that follows must stay the last word.
    SetStartPage("about:zwei");
    guard.Tick();
    // The clear follows the second cycle straight away, while that cycle's content may still be
    // queued for the writer.
    guard.ClearLog();
    EXPECT_EQ(ReadFileBytes(LogPath()), "");
    ::Sleep(400);
    EXPECT_EQ(ReadFileBytes(LogPath()), "") << "an older content landed after the clear";

    SetStartPage("about:drei");
    guard.Tick();
    // SaveAllQuietly writes without waiting for the writer, so the file holds only the one line
    // left after the clear.
    guard.SaveAllQuietly();
    EXPECT_EQ(ReadFileBytes(LogPath()), Line(kOffline, "about:drei") + "\r\n");
}

// In the background a write failure cannot be shown within the tick; it arrives later through the
// message loop.
TEST_F(GuardTick, InTheBackgroundAFailedLogWriteIsToldOnceItFailed) {
    Start("about:blank", "10100");
    guard.WriteLogInBackground();
    WriteFileBytes(LogPath(), "");
    ::SetFileAttributesA(LogPath().c_str(), FILE_ATTRIBUTE_READONLY);
    SetStartPage("about:test");
    guard.Tick();
    EXPECT_EQ(StartPageText(), "about:blank");
    // The tick itself switched the timer only once, before the write failed.
    EXPECT_EQ(view.WatchSwitches, (std::vector<bool>{false, true}));
    // The message loop is polled for up to five seconds until the failure message appears.
    const DWORD until = ::GetTickCount() + 5000;
    while (view.Messages.empty() && ::GetTickCount() < until) {
        Application->ProcessMessages();
        ::Sleep(5);
    }
    ::SetFileAttributesA(LogPath().c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(view.Messages, std::vector<std::string>{"Ihr System verhindert Schreibzugriffe durch Startwacht!"});
    EXPECT_EQ(ReadFileBytes(LogPath()), "");
}

TEST_F(GuardTick, LogTimeUsesTheUsersGermanFormats) {
    // The expected layout holds only under a German user locale, so other locales skip the test.
    if (PRIMARYLANGID(::GetUserDefaultLangID()) != LANG_GERMAN) GTEST_SKIP() << "needs a German user locale";
    const std::string text = guard::LocalDateTimeText();
    // dd.mm.yyyy hh:mm:ss, or only the date at midnight.
    ASSERT_TRUE(text.size() == 19 || text.size() == 10) << text;
    EXPECT_EQ(text[2], '.');
    EXPECT_EQ(text[5], '.');
    if (text.size() == 19) {
        EXPECT_EQ(text[10], ' ');
        EXPECT_EQ(text[13], ':');
        EXPECT_EQ(text[16], ':');
    }
}

namespace {

// The value written and read as the system stores it, in UTF-16, as a
// program using the wide-character calls does.
constexpr const char* kGuardedKey = "Software\\Microsoft\\Internet Explorer\\Main";

// Writes the value through the wide-character registry calls, so characters outside the ANSI code
// page survive.
void SetStartPageW(const std::u16string& url) { WriteWideString(HKEY_CURRENT_USER, kGuardedKey, "Start Page", url); }

// Reads the value back as UTF-16 to compare the restored text exactly.
std::u16string StartPageW() { return ReadWideString(HKEY_CURRENT_USER, kGuardedKey, "Start Page"); }

// kForeignStored is the byte form that the settings file and ProtectedUrl are expected to hold for
// kForeignPage.
const std::u16string kForeignPage = u"http://\u4F8B\u3048.jp/\u014D\u20AC";
const std::string kForeignStored = "\xEF\xBB\xBFhttp://\xE4\xBE\x8B\xE3\x81\x88.jp/\xC5\x8D\xE2\x82\xAC";

}  // namespace

// Each value differs from the protected address only in non-ASCII characters. It must count as an
// attempt, and its log line shows those characters as percent-encoded UTF-8 bytes.
TEST_F(GuardTick, ALookAlikeWrittenInUtf16IsAnAttemptAndShownEncoded) {
    Start("http://www.google.com/", "10100");
    const struct {
        std::u16string written;
        std::string shown;
    } cases[] = {
        {u"http://www.g\u014D\u014Dgle.com/", "http://www.g%C5%8D%C5%8Dgle.com/"},
        {u"http://www.google.com/\u200B", "http://www.google.com/%E2%80%8B"},
        {u"http://www.\u0261oogle.com/", "http://www.%C9%A1oogle.com/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        ForgetLog();
        SetStartPageW(c.written);
        guard.Tick();
        // If any conversion turned the value into the protected address, the tick would see no
        // attempt and add no line.
        ASSERT_EQ(view.LogList.Count(), 1) << "no conversion may fold it into the protected address";
        EXPECT_EQ(view.LogList[0], Line(kOffline, c.shown));
        // The value is restored to the exact protected text, read back in UTF-16.
        EXPECT_EQ(StartPageW(), u"http://www.google.com/");
    }
}

TEST_F(GuardTick, AStartPageTheCodePageLacksIsProtectedExactlyAcrossARestart) {
    // With this wide value in place, LoadAtStart protects it and writes the settings file with its
    // byte form and switch string 11100.
    SetStartPageW(kForeignPage);
    guard.LoadAtStart();
    EXPECT_EQ(ReadFileBytes(SettingsPath()), kForeignStored + "\r\n11100\r\n" + std::string(kNoPagesBlock));
    // Reporting is off, so the attempt below shows no message.
    view.ReportOn = false;
    guard.Tick();
    EXPECT_EQ(view.LogList.Count(), 0) << "its own start page is no attempt";

    // The lossy ANSI copy of it is another address.
    SetStartPage("http://??.jp/o\x80");
    guard.Tick();
    ASSERT_EQ(view.LogList.Count(), 1);
    EXPECT_EQ(StartPageW(), kForeignPage);

    // A new guard on a fresh view, reading the same settings file, stands for a restart.
    FakeView restarted;
    guard::TGuard again(restarted);
    restarted.Guard = &again;
    again.LoadAtStart();
    EXPECT_EQ(again.ProtectedUrl(), kForeignStored);
    const int logged = restarted.LogList.Count();
    again.Tick();
    // The reloaded address still matches the wide value exactly, so the tick adds no line.
    EXPECT_EQ(restarted.LogList.Count(), logged) << "no attempt after the restart";
    EXPECT_EQ(StartPageW(), kForeignPage);
}
