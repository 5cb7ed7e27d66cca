// The real Startwacht.exe in a user's session: the end of the session asked
// and then called off, a second start of the program, and another program
// whose window answers no messages.
#include <aclapi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FakeBrowserProcess.h"
#include "HungWindowProcess.h"
#include "StartwachtProcess.h"
#include "TrayPicture.h"
#include "framework/Handles.h"
#include "framework/TextLines.h"
#include "support/TestSupport.h"

using namespace sw::test;
using namespace std::chrono_literals;

namespace {

class Session : public StartwachtState {
protected:
    static std::vector<std::string> LogLines() { return sw::SplitTextLines(ReadFileBytes(LogPath()).value_or("")); }
    // The log's newest line names the address.
    static bool Logged(const std::string& address) {
        const std::vector<std::string> lines = LogLines();
        return !lines.empty() && lines.front().ends_with(">>Startpage:" + address);
    }
    static size_t ShownIcons() { return ShownTrayIcons().size(); }
    // Starts a copy that is held up in its start by a message about an
    // unreadable log file, so that it answers no other start; true once
    // the message shows.
    static bool StartHeldUp(std::optional<Startwacht>& copy) {
        WriteFileBytes(SettingsPath(), "about:test\r\n10100\r\n" + std::string(kNoPagesBlock));
        WriteFileBytes(LogPath(), LogFile(2));
        const sw::FileHandle held(::CreateFileA(LogPath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        if (!held) return false;
        copy.emplace();
        return WaitFor([&] { return copy->MessageBox() != nullptr; }, 30s);
    }
};

// The question writes both files and takes the icon away, and the guard
// keeps undoing foreign writes while the session may still end; their lines
// wait for the answer. The answer that it goes on brings the icon back and
// writes the lines noted meanwhile; later attempts are noted as before.
TEST_F(Session, TheGuardKeepsWatchingWhileTheEndOfTheSessionIsAskedAndGoesOnAfter) {
    WriteFileBytes(SettingsPath(), "about:test\r\n10250\r\n" + std::string(kNoPagesBlock));
    WriteFileBytes(LogPath(), LogFile(2));
    Startwacht program;
    ASSERT_TRUE(program.WaitUntilStarted());
    ASSERT_TRUE(WaitFor([] { return ShownIcons() == 1; }, 30s));
    ClearStartwachtFiles();

    EXPECT_EQ(Send(program.Form(), WM_QUERYENDSESSION, 0, 0), 1);
    EXPECT_EQ(ReadFileBytes(SettingsPath()), "about:test\r\n10250\r\n" + std::string(kNoPagesBlock));
    EXPECT_EQ(ReadFileBytes(LogPath()), LogFile(2));
    EXPECT_TRUE(WaitFor([] { return ShownIcons() == 0; }, 30s)) << "the icon goes at the question";
    ForeignWrite("about:dazwischen");
    EXPECT_TRUE(WaitFor([] { return StartPage() == "about:test"; }, 30s)) << "undone while the session may end";
    ::Sleep(500);
    EXPECT_EQ(ReadFileBytes(LogPath()), LogFile(2)) << "its line waits for the answer";
    ASSERT_TRUE(program.Running());

    Send(program.Form(), WM_ENDSESSION, FALSE, 0);
    EXPECT_TRUE(WaitFor([] { return Logged("about:dazwischen"); }, 30s)) << "the line noted meanwhile";
    EXPECT_TRUE(WaitFor([] { return ShownIcons() == 1; }, 30s)) << "the icon is back";
    ForeignWrite("about:danach");
    EXPECT_TRUE(WaitFor([] { return Logged("about:danach"); }, 30s));
    EXPECT_EQ(StartPage(), "about:test");

    EXPECT_EQ(ReadFileBytes(SettingsPath()), "about:test\r\n10250\r\n" + std::string(kNoPagesBlock));
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "Zeile 1");
    EXPECT_EQ(lines[3], "Zeile 2");
    EXPECT_TRUE(program.Running());
}

// The report of a foreign write holds the guard until the user closes it,
// also across a question of the end of the session and its answer: no
// cycle starts inside it. Between question and answer attempts are undone
// without a report; after the answer reports come again.
TEST_F(Session, OnlyTheReportOfAForeignWriteHoldsTheGuardAcrossTheEndOfTheSession) {
    WriteFileBytes(SettingsPath(), "about:test\r\n11100\r\n" + std::string(kNoPagesBlock));
    Startwacht program;
    ASSERT_TRUE(program.WaitUntilStarted());
    const auto reportOf = [&](const std::string& address) {
        HWND found = nullptr;
        WaitFor(
            [&] {
                const std::vector<HWND> boxes = program.MessageBoxes();
                found = boxes.size() == 1 && MessageText(boxes[0]).find("\r" + address + "\r") != std::string::npos
                            ? boxes[0]
                            : nullptr;
                return found != nullptr;
            },
            30s);
        return found;
    };
    const auto close = [](HWND report) {
        CloseMessage(report);
        WaitFor([&] { return !::IsWindow(report); }, 30s);
    };

    ForeignWrite("about:erster");
    HWND box = reportOf("about:erster");
    ASSERT_TRUE(box);
    EXPECT_EQ(Send(program.Form(), WM_QUERYENDSESSION, 0, 0), 1);
    close(box);
    EXPECT_TRUE(WaitFor([] { return Logged("about:erster"); }, 30s)) << "the cycle ends as it would";
    ForeignWrite("about:zweiter");
    EXPECT_TRUE(WaitFor([] { return StartPage() == "about:test"; }, 30s)) << "the guard watches until the answer";
    // Its line shows once the browser's answer is there (up to the query's
    // bound), but nobody is told while the session may end.
    EXPECT_TRUE(WaitFor([&] { return program.LogLines() == 2; }, 30s));
    EXPECT_TRUE(program.MessageBoxes().empty()) << "nobody is told while the session may end";
    EXPECT_TRUE(Logged("about:erster")) << "nor is the file written";

    Send(program.Form(), WM_ENDSESSION, FALSE, 0);
    EXPECT_TRUE(WaitFor([] { return Logged("about:zweiter"); }, 30s));
    ForeignWrite("about:dritter");
    box = reportOf("about:dritter");
    ASSERT_TRUE(box);
    EXPECT_EQ(Send(program.Form(), WM_QUERYENDSESSION, 0, 0), 1);
    Send(program.Form(), WM_ENDSESSION, FALSE, 0);
    ForeignWrite("about:vierter");
    ::Sleep(2000);
    EXPECT_EQ(program.MessageBoxes().size(), 1u) << "no cycle inside the open report";
    EXPECT_EQ(StartPage(), "about:vierter");
    close(box);
    box = reportOf("about:vierter");
    ASSERT_TRUE(box);
    EXPECT_EQ(StartPage(), "about:test");
    close(box);
}

// Every way to close the program writes both files as "Beenden" does: the
// title bar's close and Alt+F4 (WM_SYSCOMMAND SC_CLOSE), and a WM_CLOSE that
// another program (the task manager) sends to the window or to the
// application's window.
TEST_F(Session, EveryWayToCloseTheProgramWritesTheFilesAsBeendenDoes) {
    const struct {
        const char* name;
        std::function<void(Startwacht&)> close;
    } cases[] = {
        {"title bar, Alt+F4", [](Startwacht& p) { ::PostMessageA(p.Form(), WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"WM_CLOSE to the window", [](Startwacht& p) { ::PostMessageA(p.Form(), WM_CLOSE, 0, 0); }},
        {"WM_CLOSE to the application", [](Startwacht& p) { ::PostMessageA(p.Application(), WM_CLOSE, 0, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string settings = "about:test\r\n10250\r\n" + std::string(kNoPagesBlock);
        WriteFileBytes(SettingsPath(), settings);
        WriteFileBytes(LogPath(), LogFile(2));
        Startwacht program;
        ASSERT_TRUE(program.WaitUntilStarted());
        ClearStartwachtFiles();
        c.close(program);
        EXPECT_EQ(program.ExitCode(60s), std::optional<DWORD>(0));
        EXPECT_EQ(ReadFileBytes(SettingsPath()), settings);
        EXPECT_EQ(ReadFileBytes(LogPath()), LogFile(2));
    }
}

// A second start in the session opens the running copy's window, as a click
// on its icon does, and ends with code 0 without a window or an icon of its
// own and without touching either file (both are gone here; a start would
// write the settings anew).
TEST_F(Session, ASecondStartOpensTheRunningCopysWindowAndTouchesNoFile) {
    WriteFileBytes(SettingsPath(), "about:test\r\n11100\r\n" + std::string(kNoPagesBlock));
    Startwacht first;
    ASSERT_TRUE(first.WaitUntilStarted());
    ASSERT_TRUE(WaitFor([] { return ShownIcons() == 1; }, 30s));
    ClearStartwachtFiles();

    Startwacht second;
    EXPECT_EQ(second.ExitCode(30s), std::optional<DWORD>(0));
    EXPECT_TRUE(WaitFor([&] { return ::IsWindowVisible(first.Form()) != 0; }, 30s)) << "the first copy's window";
    EXPECT_TRUE(first.Running());
    EXPECT_FALSE(ReadFileBytes(SettingsPath()));
    EXPECT_FALSE(ReadFileBytes(LogPath()));
    EXPECT_EQ(ShownIcons(), 1u);

    // The first copy still guards.
    ForeignWrite("about:fremd");
    EXPECT_TRUE(WaitFor([] { return StartPage() == "about:test"; }, 30s));
}

// Two starts at once (the second finds the first still starting, with no
// window yet): one copy remains, with its window opened.
TEST_F(Session, TwoStartsAtOnceLeaveOneCopyWithItsWindowOpen) {
    WriteFileBytes(SettingsPath(), "about:test\r\n11100\r\n" + std::string(kNoPagesBlock));
    Startwacht a;
    Startwacht b;
    ASSERT_TRUE(WaitFor([&] { return !a.Running() || !b.Running(); }, 30s));
    Startwacht& ended = a.Running() ? b : a;
    Startwacht& running = a.Running() ? a : b;
    EXPECT_EQ(ended.ExitCode(0ms), std::optional<DWORD>(0));
    EXPECT_TRUE(WaitFor([&] { return running.Form() && ::IsWindowVisible(running.Form()); }, 30s));
    ::Sleep(1000);
    EXPECT_TRUE(::IsWindowVisible(running.Form())) << "the start parks it no more once it is opened";
    EXPECT_TRUE(running.Running());
    EXPECT_EQ(ShownIcons(), 1u);
}

// A start that finds a copy still starting (held up by a message about an
// unreadable log file) waits for it; when that copy ends instead, the
// waiting start guards in its place.
TEST_F(Session, AStartWaitingForACopyThatEndsGuardsInItsPlace) {
    std::optional<Startwacht> first;
    ASSERT_TRUE(StartHeldUp(first));

    Startwacht second;
    ::Sleep(2000);
    EXPECT_TRUE(second.Running());
    EXPECT_FALSE(second.Form()) << "no window while the first copy runs";
    first.reset();
    EXPECT_TRUE(second.WaitUntilStarted());
    ForeignWrite("about:fremd");
    EXPECT_TRUE(WaitFor([] { return StartPage() == "about:test"; }, 30s));
    EXPECT_FALSE(second.MessageBox()) << "the copy that ended taken for a stranger";
}

// A DACL that lets no one in: a mark made by a copy with other rights, as
// far as a start that may not open it can tell.
struct ClosedDacl {
    ClosedDacl() { ::InitializeAcl(&acl, sizeof acl, ACL_REVISION); }
    ACL acl{};
};

// A start that finds the copy still starting and never answered within the
// wait (held up by a message about an unreadable log file) says that
// Startwacht runs, and ends once that is read: no window or icon of its
// own, and the running copy goes on.
TEST_F(Session, ASecondStartThatGetsNoAnswerSaysSoAndEnds) {
    std::optional<Startwacht> first;
    ASSERT_TRUE(StartHeldUp(first));

    Startwacht second;
    HWND box = nullptr;
    EXPECT_TRUE(WaitFor([&] { return (box = second.MessageBox()) != nullptr; }, 60s)) << "the second start is silent";
    ASSERT_TRUE(box);
    EXPECT_NE(MessageText(box).find("Startwacht läuft bereits"), std::string::npos) << MessageText(box);
    EXPECT_TRUE(second.Running()) << "it waits for the message to be read";
    EXPECT_FALSE(second.Form());
    CloseMessage(box);
    EXPECT_EQ(second.ExitCode(30s), std::optional<DWORD>(0));
    EXPECT_TRUE(first->Running());
}

// The mark of a running copy made under a security descriptor that a start
// may not open (a copy with other rights made it): the start never guards
// beside it. Where the copy answers, its window opens; where it does not
// (held up in its start), the start says so.
TEST_F(Session, AStartThatMayNotOpenTheMarkNeverGuardsBesideTheCopy) {
    // The running copy's mark gets a DACL that lets no one in.
    const auto closeMark = [] {
        ClosedDacl closed;
        HANDLE mark = ::OpenMutexA(WRITE_DAC, FALSE, RunningCopyMark().c_str());
        if (!mark) return false;
        const DWORD set = ::SetSecurityInfo(mark, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                            &closed.acl, nullptr);
        ::CloseHandle(mark);
        HANDLE again = ::CreateMutexA(nullptr, FALSE, RunningCopyMark().c_str());
        if (again) ::CloseHandle(again);
        return set == ERROR_SUCCESS && !again;
    };
    // A start that must say that Startwacht runs, and end once that is read
    // without a window or an icon of its own.
    const auto startSaysSo = [] {
        Startwacht start;
        HWND box = nullptr;
        EXPECT_TRUE(WaitFor([&] { return (box = start.MessageBox()) != nullptr; }, 60s)) << "the start is silent";
        EXPECT_FALSE(start.Form()) << "it guards beside the copy";
        EXPECT_FALSE(start.Application()) << "it started as a program of its own";
        if (box) CloseMessage(box);
        EXPECT_EQ(start.ExitCode(30s), std::optional<DWORD>(0));
    };
    {
        SCOPED_TRACE("a copy runs and answers");
        WriteFileBytes(SettingsPath(), "about:test\r\n11100\r\n");
        Startwacht first;
        ASSERT_TRUE(first.WaitUntilStarted());
        ASSERT_TRUE(WaitFor([] { return ShownIcons() == 1; }, 30s));
        ASSERT_TRUE(closeMark());

        Startwacht second;
        EXPECT_EQ(second.ExitCode(30s), std::optional<DWORD>(0));
        EXPECT_TRUE(WaitFor([&] { return ::IsWindowVisible(first.Form()) != 0; }, 30s)) << "the first copy's window";
        EXPECT_FALSE(second.Form());
        EXPECT_EQ(ShownIcons(), 1u);
    }
    {
        SCOPED_TRACE("a copy runs and does not answer");
        std::optional<Startwacht> first;
        ASSERT_TRUE(StartHeldUp(first));
        ASSERT_TRUE(closeMark());
        startSaysSo();
        EXPECT_TRUE(first->Running());
    }
}

// The mark lets in the user who started the copy and the Administrators
// group, whatever the rights of that copy: an explicit DACL of those two.
TEST_F(Session, TheMarkOpensForTheUserAndAdministrators) {
    Startwacht program;
    ASSERT_TRUE(program.WaitUntilStarted());
    HANDLE mark = ::OpenMutexA(READ_CONTROL, FALSE, RunningCopyMark().c_str());
    ASSERT_TRUE(mark);
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(::GetSecurityInfo(mark, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                                &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    ::CloseHandle(mark);

    HANDLE token = nullptr;
    ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
    std::vector<BYTE> user(256);
    DWORD size = 0;
    ASSERT_TRUE(::GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()), &size));
    ::CloseHandle(token);
    BYTE administrators[SECURITY_MAX_SID_SIZE] = {};
    size = sizeof administrators;
    ASSERT_TRUE(::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size));
    const PSID expected[] = {reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, administrators};

    ASSERT_TRUE(dacl);
    ASSERT_EQ(dacl->AceCount, 2u);
    for (WORD i = 0; i < dacl->AceCount; ++i) {
        SCOPED_TRACE(i);
        void* ace = nullptr;
        ASSERT_TRUE(::GetAce(dacl, i, &ace));
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
        EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
        EXPECT_EQ(allowed->Mask & MUTEX_ALL_ACCESS, static_cast<DWORD>(MUTEX_ALL_ACCESS));
        EXPECT_TRUE(::EqualSid(const_cast<DWORD*>(&allowed->SidStart), expected[i]));
    }
    ::LocalFree(descriptor);
}

// A program of this user that holds the mark of the running copy
// (tests/fakes/MarkHolder.cpp): with the mark alone, or also with a hidden
// window of the program's class and caption that answers another start's
// request to open as the program's does (and then shows itself). Ended
// when the object goes.
class MarkHolderProcess {
public:
    explicit MarkHolderProcess(bool window)
        : process_("\"" + ProgramDir() + "\\MarkHolder.exe\" " + RunningCopyMark() + (window ? " window" : "")) {
        ready_ = WaitFor(
            [&] {
                for (HWND w = ::FindWindowExA(nullptr, nullptr, "TForm1", "Startwacht"); window && !window_ && w;
                     w = ::FindWindowExA(nullptr, w, "TForm1", "Startwacht")) {
                    DWORD owner = 0;
                    ::GetWindowThreadProcessId(w, &owner);
                    if (owner == process_.Id()) window_ = w;
                }
                const sw::KernelHandle mark(::OpenMutexA(SYNCHRONIZE, FALSE, RunningCopyMark().c_str()));
                return mark && (!window || window_);
            },
            30s);
    }
    bool Ready() const { return ready_; }
    HWND Window() const { return window_; }

private:
    ChildProcess process_;
    HWND window_ = nullptr;
    bool ready_ = false;
};

// Something else holds the mark of the running copy: a program of this
// user with the mark alone, one that also keeps a window of the program's
// class and caption that answers another start's request as the program
// does, or an object of another kind under the mark's name. No copy of this
// program runs, so the start guards and says so, in a message that holds
// nothing; the stranger's window is never asked. A further start finds the
// copy that guards and opens its window.
TEST_F(Session, AStartGuardsWhereNoCopyOfThisProgramHoldsTheMark) {
    enum Holder { kMarkAlone, kMarkAndWindow, kEvent };
    const struct {
        const char* name;
        Holder holder;
        bool furtherStart;
    } cases[] = {
        {"the mark alone", kMarkAlone, false},
        {"the mark and a window that answers", kMarkAndWindow, true},
        {"an event of the mark's name", kEvent, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(SettingsPath(), "about:test\r\n10100\r\n" + std::string(kNoPagesBlock));
        std::optional<MarkHolderProcess> holder;
        sw::KernelHandle event;
        if (c.holder == kEvent) {
            event.Attach(::CreateEventA(nullptr, TRUE, FALSE, RunningCopyMark().c_str()));
            ASSERT_TRUE(event);
        } else {
            holder.emplace(c.holder == kMarkAndWindow);
            ASSERT_TRUE(holder->Ready());
        }

        Startwacht start;
        HWND box = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (box = start.MessageBox()) != nullptr; }, 60s)) << "the start is silent";
        ASSERT_EQ(MessageText(box),
                  "Ein anderes Programm gibt sich als laufendes Startwacht aus (ein fremdes Programm oder eine andere "
                  "Version von Startwacht). Startwacht schützt Ihre Startseite trotzdem.\r\n\r\n"
                  "Wenn Sie kein zweites Startwacht gestartet haben, prüfen Sie Ihren PC auf Schadsoftware.");
        EXPECT_TRUE(start.Form()) << "the start guards";
        ForeignWrite("about:fremd");
        EXPECT_TRUE(WaitFor([] { return StartPage() == "about:test"; }, 30s)) << "undone while the message is open";
        if (holder && holder->Window()) {
            EXPECT_FALSE(::IsWindowVisible(holder->Window())) << "the stranger was asked";
        }
        CloseMessage(box);

        if (c.furtherStart) {
            Startwacht further;
            EXPECT_EQ(further.ExitCode(60s), std::optional<DWORD>(0));
            EXPECT_TRUE(WaitFor([&] { return ::IsWindowVisible(start.Form()) != 0; }, 30s)) << "the guarding copy";
            EXPECT_EQ(ShownIcons(), 1u);
        }
        EXPECT_TRUE(start.Running());
    }
}

// A copy under another account in the user's session (started elevated
// with that account's password) has a mark of its own: the user's start
// guards beside it without a word, and that account's window stays closed.
// A further start of the user opens the user's own copy.
TEST_F(Session, ACopyOfAnotherAccountInTheSessionLeavesTheUsersStartItsOwn) {
    WriteFileBytes(SettingsPath(), "about:test\r\n10100\r\n" + std::string(kNoPagesBlock));
    Startwacht other(StartwachtCopy{ProgramDir() + "\\StartwachtAsAnotherUser.exe", "", {}});
    ASSERT_TRUE(other.WaitUntilStarted());
    ASSERT_TRUE(WaitFor([] { return ShownIcons() == 1; }, 30s));

    Startwacht own;
    ASSERT_TRUE(own.WaitUntilStarted()) << "the user's start ended";
    EXPECT_TRUE(WaitFor([] { return ShownIcons() == 2; }, 30s));
    ::Sleep(2000);
    EXPECT_FALSE(own.MessageBox()) << "the other account's copy taken for a stranger";
    EXPECT_FALSE(::IsWindowVisible(other.Form())) << "the other account's window opened";

    Startwacht further;
    EXPECT_EQ(further.ExitCode(60s), std::optional<DWORD>(0));
    EXPECT_TRUE(WaitFor([&] { return ::IsWindowVisible(own.Form()) != 0; }, 30s)) << "the user's copy";
    EXPECT_FALSE(::IsWindowVisible(other.Form())) << "the other account's window opened";
    EXPECT_TRUE(other.Running());
}

// A top-level window whose thread handles no messages holds DDE's connect,
// which waits on every top-level window. The browser query is cut short, so
// each attempt is undone and logged with the text for no reply; and the
// program still ends at once when asked, while the query's thread waits.
TEST_F(Session, AWindowThatAnswersNoMessagesDoesNotStopTheGuard) {
    WriteFileBytes(SettingsPath(), "about:test\r\n10100\r\n" + std::string(kNoPagesBlock));
    FakeBrowserProcess browser("IEXPLORE", "\"file:///C:/Werbung/start.html\",\"Kostenlos!\"");
    ASSERT_TRUE(browser.Ready());
    Startwacht program;
    ASSERT_TRUE(program.WaitUntilStarted());
    HungWindowProcess hung;
    ASSERT_TRUE(hung.Ready());
    const Watchdog watchdog(hung.Handle(), 150s);

    for (const std::string address : {"about:erster", "about:zweiter"}) {
        SCOPED_TRACE(address);
        ForeignWrite(address);
        EXPECT_TRUE(WaitFor([&] { return Logged(address); }, 60s));
        EXPECT_EQ(StartPage(), "about:test");
    }
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines)
        EXPECT_NE(line.find(">>Ein unbekanntes Subjekt... >>Startpage:about:"), std::string::npos) << line;

    EXPECT_EQ(Send(program.Form(), WM_QUERYENDSESSION, 0, 0), 1);
    Send(program.Form(), WM_ENDSESSION, TRUE, 0);
    EXPECT_EQ(program.ExitCode(30s), std::optional<DWORD>(0));
    EXPECT_TRUE(hung.Running()) << "all that while the window answered nothing";
}

}  // namespace
