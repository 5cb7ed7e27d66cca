// The start-page guard: settings and log files, the guard cycle and the
// bodies of the main window's handlers. The guard reaches the window's
// controls only through IGuardView, so it runs with the real window as well
// as with a plain stand-in.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "GuardedValue.h"
#include "core/PolicyText.h"
#include "core/SecondaryPages.h"
#include "framework/FileWriter.h"
#include "framework/Strings.h"

namespace sw::guard {

class TBrowserQuery;

// The controls that the guard reads and writes.
class IGuardView {
public:
    virtual ~IGuardView() = default;

    // The protected-address edit (Edit1).
    virtual std::string AddressText() const = 0;
    virtual void SetAddressText(const std::string& text) = 0;
    // The check boxes "Zugriffe loggen" (CheckBox2) and "Zugriff melden"
    // (CheckBox3); a change of state runs the box's handler.
    virtual bool LogSwitch() const = 0;
    virtual void SetLogSwitch(bool on) = 0;
    virtual bool ReportSwitch() const = 0;
    virtual void SetReportSwitch(bool on) = 0;
    // The maximum number of log entries (SpinEdit1): reading converts the
    // shown text, writing clamps to 1..10000; a change of the shown text runs
    // the spin edit's handler.
    virtual int32_t MaxEntries() const = 0;
    virtual void SetMaxEntries(int32_t value) = 0;
    // The log list (TextListBox1's items), newest first.
    virtual TStrings& Log() = 0;
    // Redraws the log list after lines were removed.
    virtual void LogLinesRemoved() = 0;
    // The guard's timer (HiResTimer1) and its watch of the key
    // (RegistryWatch1), switched by the guard's hold alone: off, a change
    // the watch sees waits; on, what changed meanwhile is looked at at once.
    virtual void SetGuardWatching(bool on) = 0;
    // The modal message window.
    virtual void ShowMessage(const std::string& text) = 0;
    // The field of the extra start pages (Edit2), one page per line, in
    // stored forms; a change of its text runs its handler. A view without
    // the field holds none.
    virtual TPages PagesText() const { return {}; }
    virtual void SetPagesText(const TPages&) {}
    // The warning line of standing policies; empty text hides it.
    virtual void ShowPolicyWarning(const std::string&) {}
};

class TGuard {
public:
    explicit TGuard(IGuardView& view);
    ~TGuard();
    TGuard(const TGuard&) = delete;
    TGuard& operator=(const TGuard&) = delete;

    // Loads or creates the settings, repairs them, puts them into the
    // controls and loads the log. A failure that stops it is passed on after
    // every guarded value not loaded yet was taken from the registry and a
    // log not read yet was marked to be taken in before its first write; a
    // settings write that fails is passed on once the rest has loaded.
    void LoadAtStart();

    std::string SettingsPath() const;
    std::string LogPath() const;
    // Addresses (the protected and rejected ones, the settings' first line)
    // are held in their stored form (StoredAddress.h).
    // Writes the settings file; not while a file that could not be read at
    // start still waits for the user's first change of a setting.
    void SaveSettings();
    // Writes the log file; a log file that could not be read at start is
    // read first and its lines kept below this run's (EFOpenError while it
    // still can't be read, and then nothing is written).
    void SaveLog();
    // From now on the cycle's log file write runs on a writer thread (the
    // main window's guard): the cycle no longer waits for the disk, and a
    // write that fails is told once it has failed. Every other write waits
    // for the writer first. Off, the cycle writes the file itself.
    void WriteLogInBackground();

    // Handler bodies.
    void LogSwitchChanged();     // CheckBox2Click
    void ReportSwitchChanged();  // CheckBox3Click
    // SpinEdit1Change: the field shows the number's magnitude; the maximum
    // takes effect (settings, trim) only with MaximumChosen, when the user
    // is done with the field (Enter, a spin step, leaving it, hiding the
    // window, the end); at start at once.
    void MaximumChanged();
    void MaximumChosen();
    // Edit1Change and Edit2Change: the user's text becomes the protected
    // value; a change while the window is hidden is another program's.
    void AddressChanged() { FieldChanged(startPage_); }
    void PagesChanged() { FieldChanged(pages_); }
    // Hiding the window: what the fields show is protected.
    void ProtectTheFields();
    void ClearLog();             // Button3Click
    // "Beenden": settings, then log; on failure the message window. Returns
    // whether both files were written. Both take every attempt noted so far
    // into the log first, one still waiting for the browser with the text
    // for no answer, without report.
    bool SaveAllGuarded();
    // End of the Windows session: both files tried, failures left unreported.
    void SaveAllQuietly();

    // One guard cycle (HiResTimer1Timer). A foreign address is undone at
    // once and the attempt noted with its time; its log line, report and
    // log file write follow when the browser has said who did it (or at
    // once, offline). Attempts get their lines in the order they came.
    void Tick();
    // The browser's answer to the query under way (empty: no answer). Every
    // attempt that the query was asked for gets it; attempts that came
    // while it ran are asked for by the next query.
    void OffenderAnswered(const std::string& reply);
    // Looks at the policy values that set or lock the start page (at start
    // and when their keys change): each that appeared or changed since it
    // was last said (the settings file remembers what was said across
    // starts) is an attempt, noted at once with a policy as its offender and
    // its own report, which holds nothing; one that went and comes back
    // unchanged within a moment is not new. The window's warning line
    // follows what stands. Nothing is written to the registry.
    void CheckPolicies();
    const std::vector<TPolicyValue>& StandingPolicies() const { return standingPolicies_; }

    // Between the question of the end of the session (WM_QUERYENDSESSION)
    // and its answer the guard goes on undoing, but notes its attempts
    // without report or log file write: the end of the session writes them
    // with the rest. SessionGoesOn writes the log once the session goes on.
    bool EndOfSessionAsked = false;
    void SessionGoesOn();

    // The log, newest first: the guard's own list, which the file is written
    // from; the window's list only shows it.
    TStrings& LogLines() { return log_; }

    // Attempts noted whose line is not in the log yet.
    size_t WaitingAttempts() const { return attempts_.size(); }

    // Whether the guard watches. No cycle may run inside the report of a
    // foreign write, the address edit's write, the start before it has
    // loaded, or after the end of the session: each holds the guard, and
    // holds nest. The first hold switches the timer and the watch off
    // (SetGuardWatching), the last release on again.
    void Hold();
    void Release();
    bool Held() const { return holds_ > 0; }
    class THold {
    public:
        explicit THold(TGuard& guard) : guard_(guard) { guard_.Hold(); }
        ~THold() { guard_.Release(); }
        THold(const THold&) = delete;
        THold& operator=(const THold&) = delete;

    private:
        TGuard& guard_;
    };

    // Removes the oldest lines beyond the maximum; true when any went.
    bool TrimLog();

    // The protected values (stored forms) and the foreign address last
    // rejected.
    const std::string& ProtectedUrl() const { return startPage_.Protected(); }
    const std::string& RejectedUrl() const { return startPage_.Rejected(); }
    const TPages& ProtectedPages() const { return pages_.Protected(); }

    // Module state.
    std::string SystemDir;
    TStringList SettingsLines;
    std::string OffenderText;
    // The window is visible to the user: only then is a change of a field
    // the user's (the window says so before each field's handler); a change
    // while it is hidden is undone in the field and noted as an attempt.
    bool WindowShown = false;

    // Platform seams; the defaults are the real ones. StartQuery asks the
    // browser of `service` who is there; the answer comes back through
    // OffenderAnswered, later, on this thread. False when no query can
    // start now: then no answer comes.
    std::function<bool()> IsOnline;
    std::function<bool(const std::string& service)> StartQuery;
    // The real query's time in milliseconds, connect and fallback included.
    uint32_t QueryBound = 10000;
    std::function<std::string()> CurrentDateTime;
    std::function<std::vector<TPolicyValue>()> ReadPolicies;
    // A millisecond clock (GetTickCount).
    std::function<uint32_t()> Milliseconds;

private:
    // One attempt from the moment it was undone until its line is noted.
    struct TAttempt {
        std::string time;
        // The rejected value as the log line and the report show it.
        std::string shown;
        std::string offender;
        bool answered = false;
        // The query under way was asked for it.
        bool asked = false;
        bool restored = true;
        // "Zugriffe loggen" and "Zugriff melden" at the attempt.
        bool logged = false;
        bool reported = false;
        // The report in place of the usual one (a policy's).
        std::string report;
        // The failed restoring write, told when the line is noted (once per
        // run of failures).
        std::exception_ptr writeError;
    };
    void TickBody();
    // Undoes a foreign value that the cycle read.
    void Check(TGuardedValue& value);
    void FieldChanged(TGuardedValue& value);
    // Notes a foreign value undone by `writeBack` (its failure told once per
    // run of failures, tracked in `failing`).
    TAttempt AttemptNow();
    void NoteUndone(std::string shown, const std::function<void()>& writeBack, bool& failing);
    // At the first start of a version that guards a value, the value then
    // set becomes the protected one.
    void AdoptRegistrysValue(TGuardedValue& value);
    void PutFieldIntoSettingsLines(const TGuardedValue& value);
    // The policies already said, as the settings lines remember them.
    void TakeSaidPolicies();
    void AskForWaitingAttempts();
    void NoteAnsweredAttempts();
    // The attempt's line, its write failure, its report and the log file;
    // `quietly` only the line.
    void NoteAttempt(const TAttempt& attempt, bool quietly);
    void NoteAllAttempts();
    // The cycle's log file write.
    void SaveLogOfAttempt();
    void LogWriteFailedLater();
    std::string SwitchesLine();
    void SettingChosen();
    // The window's warning line: the policies that stand, and a value that
    // could not be put back.
    void ShowWarning();
    void ApplyMaximum();
    void TakeInUnreadLog();
    // Puts a line on top of the log and of the list that shows it; ShowLog
    // puts the whole log into that list anew.
    void AddLogLine(const std::string& line);
    void ShowLog();
    // A settings file that could not be read at start is read as soon as it
    // can be, before anything is written over it.
    void TakeInSettingsHeldAtStart();
    void LoadSteps();
    void KeepWhatTheStartDidNotLoad();
    // The settings write of a switch's handler; at start its failure waits
    // until the start has loaded the rest.
    void SaveSettingsOfHandler();
    // A rejected address as the log line and the report show it.
    static std::string Shown(const std::string& address);

    IGuardView& view_;
    std::unique_ptr<TFileWriter> logWriter_;
    std::unique_ptr<TBrowserQuery> query_;
    // Undone attempts whose lines are not noted yet, oldest first.
    std::deque<TAttempt> attempts_;
    bool queryRunning_ = false;
    // Answered attempts are being noted (a report may be open meanwhile).
    bool noting_ = false;
    // Lines were noted while the end of the session was asked.
    bool notedQuietly_ = false;
    int holds_ = 0;
    TStringList log_;
    std::vector<TPolicyValue> standingPolicies_;
    // The policies said (the settings block's lines), and those that went
    // lately with the time they went.
    std::vector<std::string> saidPolicies_;
    // The warning line as last shown (nothing shown yet: a text no warning
    // has).
    std::string warningShown_ = "\x01";
    std::vector<std::pair<std::string, uint32_t>> vanishedPolicies_;
    // The message of a failed background write is open.
    bool tellingLogFailure_ = false;
    // The start sequence runs: handlers are not the user's doing.
    bool starting_ = false;
    // The settings file existed at start but could not be read: it is not
    // written until the user changes a setting.
    bool settingsUnread_ = false;
    bool settingsTried_ = false;
    uint32_t settingsTriedAt_ = 0;
    // The log file existed at start but could not be read: it is read and
    // merged below the newer lines before it is written.
    bool logUnread_ = false;
    // The maximum in effect, and a number typed but not yet chosen.
    int32_t maximum_ = 100;
    bool maximumPending_ = false;
    // The guarded values, in the order in which the cycle reads them and
    // notes their attempts.
    TStartPageValue startPage_;
    TExtraPagesValue pages_;
    const std::array<TGuardedValue*, 2> values_{&startPage_, &pages_};
    // The start has read the log, and the first settings write that failed
    // on the way.
    bool logLoaded_ = false;
    std::exception_ptr startWriteError_;
};

// The current local date and time as a log line starts with them: the user's
// short date format, a blank and the user's long time format; only the date
// at exactly 00:00:00.
std::string LocalDateTimeText();

}  // namespace sw::guard
