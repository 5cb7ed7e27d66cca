#include "Guard.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <limits>
#include <string>
#include <vector>

#include "BrowserQuery.h"
#include "core/Formats.h"
#include "core/Texts.h"
#include "Identity.h"
#include "core/LogText.h"
#include "Policy.h"
#include "SettingsFile.h"
#include "StartPage.h"
#include "core/StoredAddress.h"
#include "core/Switches.h"
#include "framework/Application.h"
#include "framework/Exceptions.h"
#include "framework/StrUtils.h"
#include "framework/SystemCodePage.h"
#include "framework/TextFile.h"

namespace sw::guard {

std::string LocalDateTimeText() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    char date[128] = {};
    char time[128] = {};
    ::GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &now, nullptr, date, sizeof date);
    ::GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &now, nullptr, time, sizeof time);
    return ComposeDateTime(date, time, now.wHour == 0 && now.wMinute == 0 && now.wSecond == 0);
}

TGuard::TGuard(IGuardView& view)
    : IsOnline(guard::IsOnline),
      CurrentDateTime(LocalDateTimeText),
      ReadPolicies(guard::ReadPolicies),
      Milliseconds([] { return static_cast<uint32_t>(::GetTickCount()); }),
      view_(view) {
    StartQuery = [this](const std::string& service) {
        if (!query_) {
            query_ = std::make_unique<TBrowserQuery>();
            query_->OnAnswer = [this](const std::string& reply) { OffenderAnswered(reply); };
        }
        query_->Bound = QueryBound;
        return query_->Start(service);
    };
}

TGuard::~TGuard() = default;

void TGuard::Hold() {
    if (holds_++ == 0) view_.SetGuardWatching(false);
}

void TGuard::Release() {
    if (--holds_ == 0) view_.SetGuardWatching(true);
}

std::string TGuard::SettingsPath() const { return SystemDir + SettingsFileName; }

std::string TGuard::LogPath() const { return SystemDir + LogFileName; }

void TGuard::SaveSettings() {
    // A settings file that could not be read at start still holds the
    // user's address and switches: the stand-in of this run never replaces
    // it unasked.
    if (settingsUnread_) return;
    SettingsLines.SaveToFile(SettingsPath());
}

void TGuard::SaveLog() {
    if (logUnread_) TakeInUnreadLog();
    // Content of an earlier cycle still waiting must not land after this.
    if (logWriter_) logWriter_->Wait();
    log_.SaveToFile(LogPath());
}

// The writer rests at least this long between two writes: a flood of
// attempts rewrites the log a few times a second, not at every cycle.
constexpr uint32_t kLogWriteGapMs = 100;

void TGuard::WriteLogInBackground() {
    if (logWriter_) return;
    logWriter_ = std::make_unique<TFileWriter>();
    logWriter_->SetMinimumGap(kLogWriteGapMs);
    logWriter_->OnFailure = [this](const std::string&) { LogWriteFailedLater(); };
}

void TGuard::SaveLogOfAttempt() {
    if (!logWriter_) {
        SaveLog();
        return;
    }
    if (logUnread_) TakeInUnreadLog();
    logWriter_->Write(LogPath(), log_.ToText());
}

void TGuard::LogWriteFailedLater() {
    // One message at a time: the writes of the cycles that run while it is
    // open may fail alike.
    if (tellingLogFailure_) return;
    tellingLogFailure_ = true;
    struct Told {
        bool& telling;
        ~Told() { telling = false; }
    } told{tellingLogFailure_};
    view_.ShowMessage(LogWriteFailed);
}

// The log file holds its newest line first: its first lines are all that
// any maximum can keep, and a huge file is read no further than them.
constexpr size_t kLogReadLines = 10000;
constexpr size_t kLogReadLimit = 16u << 20;

static std::vector<std::string> ReadNewestLogLines(const std::string& path) {
    return ReadLeadingLines(path, kLogReadLines, kLogReadLimit).lines;
}

void TGuard::TakeInUnreadLog() {
    // The lines of this run are newer than every line of the file, which
    // still raises EFOpenError while it can't be read.
    const std::string path = LogPath();
    if (FileExists(path))
        for (const std::string& line : ReadNewestLogLines(path)) log_.Add(line);
    logUnread_ = false;
    // The trim rule covers the merged lines.
    if (!TrimLog()) ShowLog();
}

// A settings file held at start is tried again at most this often.
constexpr uint32_t kSettingsRetryMs = 1000;

void TGuard::TakeInSettingsHeldAtStart() {
    const uint32_t now = Milliseconds();
    if (settingsTried_ && now - settingsTriedAt_ < kSettingsRetryMs) return;
    settingsTried_ = true;
    settingsTriedAt_ = now;
    std::vector<std::string> lines;
    bool damaged = false;
    try {
        TSettingsRead read = ReadSettingsFile(SettingsPath(), [this] { return startPage_.Protected(); });
        lines = std::move(read.lines);
        damaged = read.damaged;
    } catch (const Exception&) {
        return;  // still held: the registry's value stays protected
    }
    // The file can be read now: its address, switches and pages hold from
    // here on, and the log says what was protected meanwhile. The handlers
    // run as at start: they only echo what the file says.
    settingsUnread_ = false;
    const std::string meanwhile = Shown(startPage_.Protected());
    starting_ = true;
    struct StartEnds {
        bool& starting;
        ~StartEnds() { starting = false; }
    } startEnds{starting_};
    SettingsLines.Assign(lines);
    // A value that the file does not hold keeps the one protected meanwhile.
    for (TGuardedValue* value : values_)
        if (!value->LoadFromSettings(lines, view_)) PutFieldIntoSettingsLines(*value);
    TakeSaidPolicies();
    view_.SetLogSwitch(SwitchIsOn(SwitchesLine(), 1));
    view_.SetReportSwitch(SwitchIsOn(SwitchesLine(), 2));
    view_.SetMaxEntries(StrToInt(SwitchesLine().substr(2)));
    maximum_ = view_.MaxEntries();
    AddLogLine(ComposeLogLine(CurrentDateTime(), SettingsLateOffender, meanwhile));
    TrimLog();
    startWriteError_ = nullptr;
    try {
        if (damaged) SaveSettings();
        SaveLogOfAttempt();
    } catch (const Exception&) {
        view_.ShowMessage(LogWriteFailed);
    }
    if (damaged) view_.ShowMessage(SettingsDamaged);
}

void TGuard::SettingChosen() {
    // A setting changed by the user after the start is a choice: from now on
    // the whole current state is written, also over a file not read.
    if (!starting_) settingsUnread_ = false;
}

std::string TGuard::SwitchesLine() {
    // The start leaves at least two lines; a handler run before it finds
    // them here.
    while (SettingsLines.Count() < 2) SettingsLines.Add(SettingsLines.Count() == 0 ? "" : DefaultSwitches);
    return SettingsLines[1];
}

void TGuard::LoadAtStart() {
    starting_ = true;
    struct StartEnds {
        bool& starting;
        ~StartEnds() { starting = false; }
    } startEnds{starting_};
    settingsUnread_ = false;
    settingsTried_ = false;
    logUnread_ = false;
    for (TGuardedValue* value : values_) value->loaded = false;
    logLoaded_ = false;
    startWriteError_ = nullptr;
    try {
        LoadSteps();
    } catch (...) {
        KeepWhatTheStartDidNotLoad();
        throw;
    }
    // A settings write that failed on the way is told now that everything
    // the files and the registry hold is loaded.
    if (startWriteError_) {
        const std::exception_ptr error = startWriteError_;
        startWriteError_ = nullptr;
        std::rethrow_exception(error);
    }
}

void TGuard::KeepWhatTheStartDidNotLoad() {
    // Whatever stopped the start, each guarded value it did not load yet is
    // protected as the registry holds it now, and the log file it did not
    // read is taken in before the log is first written.
    for (TGuardedValue* value : values_)
        if (!value->loaded) value->ProtectRegistrysValue(view_);
    if (!logLoaded_ && FileExists(LogPath())) logUnread_ = true;
}

void TGuard::SaveSettingsOfHandler() {
    if (!starting_) {
        SaveSettings();
        return;
    }
    // At start the handlers only echo what the file says: a file that can't
    // be written now must not stop the start before the log is read.
    try {
        SaveSettings();
    } catch (...) {
        if (!startWriteError_) startWriteError_ = std::current_exception();
    }
}

void TGuard::LoadSteps() {
    // The system directory, or for an elevated start of a user whom Windows
    // redirects, the VirtualStore that the user's normal start writes.
    SystemDir = FilesFolder();

    const std::string settingsPath = SettingsPath();
    if (FileExists(settingsPath)) {
        std::vector<std::string> lines;
        bool damaged = false;
        try {
            // The registry's start page goes through the address edit, as
            // the edit's text is what the guard protects.
            TSettingsRead read = ReadSettingsFile(settingsPath, [this] {
                view_.SetAddressText(ReadStartPage());
                return view_.AddressText();
            });
            lines = std::move(read.lines);
            damaged = read.damaged;
        } catch (const EFOpenError&) {
            view_.ShowMessage(SystemDirDenied);
            settingsUnread_ = true;
            lines = {ReadStartPage(), DefaultSwitches};
        }
        SettingsLines.Assign(lines);
        if (damaged) view_.ShowMessage(SettingsDamaged);
    } else {
        view_.SetAddressText(ReadStartPage());
        SettingsLines.Clear();
        SettingsLines.Add(view_.AddressText());
        SettingsLines.Add(DefaultSwitches);
        SaveSettingsOfHandler();
    }

    for (TGuardedValue* value : values_) {
        if (!value->LoadFromSettings(SettingsLines.Lines(), view_)) AdoptRegistrysValue(*value);
        value->loaded = true;
    }
    TakeSaidPolicies();

    if (SwitchIsOn(SwitchesLine(), 1)) view_.SetLogSwitch(true);
    if (SwitchIsOn(SwitchesLine(), 2)) view_.SetReportSwitch(true);
    view_.SetMaxEntries(StrToInt(SwitchesLine().substr(2)));
    maximum_ = view_.MaxEntries();

    const std::string logPath = LogPath();
    if (FileExists(logPath)) {
        try {
            log_.Assign(ReadNewestLogLines(logPath));
            ShowLog();
        } catch (const EFOpenError&) {
            // Shown as any failed read; the file is taken in before the log
            // is first written, so none of its lines is lost.
            logUnread_ = true;
            logLoaded_ = true;
            throw;
        }
    }
    logLoaded_ = true;
}

void TGuard::TakeSaidPolicies() {
    saidPolicies_ = BlockOfSettings(SettingsLines.Lines(), PoliciesMarker).value_or(std::vector<std::string>{});
}

void TGuard::AdoptRegistrysValue(TGuardedValue& value) {
    // A settings file of an earlier version (or none) holds no such value:
    // the value set now is the user's, whatever the type it is stored with.
    value.ProtectRegistrysValue(view_);
    PutFieldIntoSettingsLines(value);
    // Written now, so that a value written while the program is not running
    // is never taken as the user's. A file that can't be written here still
    // holds the user's address and switches: the start goes on (a later
    // settings write tries again and says so).
    try {
        SaveSettings();
    } catch (const Exception&) {
    }
    // Stored with another type than its own: the same value in its own type,
    // unlogged; the cycle tries again if this fails.
    try {
        const RegKey key = OpenGuardedKeyForReading();
        value.Read(key);
        if (!value.Holds()) value.Restore();
    } catch (const Exception&) {
    }
}

void TGuard::PutFieldIntoSettingsLines(const TGuardedValue& value) {
    std::vector<std::string> lines = SettingsLines.Lines();
    value.PutFieldIntoSettings(view_, lines);
    SettingsLines.Assign(lines);
}

void TGuard::LogSwitchChanged() {
    SettingChosen();
    SettingsLines.Put(1, WithLogSwitch(SwitchesLine(), view_.LogSwitch()));
    SaveSettingsOfHandler();
}

void TGuard::ReportSwitchChanged() {
    SettingChosen();
    SettingsLines.Put(1, WithReportSwitch(SwitchesLine(), view_.ReportSwitch()));
    SaveSettingsOfHandler();
}

void TGuard::MaximumChanged() {
    // Setting the absolute value may change the text and run this handler
    // again; that nested run completes first and leaves the same result.
    const int64_t value = view_.MaxEntries();
    const int64_t magnitude = value < 0 ? -value : value;
    view_.SetMaxEntries(static_cast<int32_t>(std::min<int64_t>(magnitude, std::numeric_limits<int32_t>::max())));
    // A number being typed is no choice yet: "5" on the way to "500" must
    // not cut the log. It counts once the user is done with the field.
    if (starting_) {
        ApplyMaximum();
        return;
    }
    maximumPending_ = true;
}

void TGuard::MaximumChosen() {
    if (!maximumPending_) return;
    maximumPending_ = false;
    ApplyMaximum();
}

void TGuard::ApplyMaximum() {
    SettingChosen();
    maximum_ = view_.MaxEntries();
    SettingsLines.Put(1, WithMaximum(SwitchesLine(), maximum_));
    SaveSettingsOfHandler();
    if (TrimLog()) SaveLog();
}

void TGuard::FieldChanged(TGuardedValue& value) {
    if (starting_) return;
    if (!WindowShown) {
        // Nobody can have typed into a field that nobody sees: another
        // program's WM_SETTEXT. The field gets the protected value back and
        // the change is noted as an attempt.
        if (value.FieldHoldsProtected(view_)) return;
        bool failing = false;
        NoteUndone(value.ShownField(view_), [&] { value.ShowInField(view_); }, failing);
        AskForWaitingAttempts();
        NoteAnsweredAttempts();
        return;
    }
    SettingChosen();
    PutFieldIntoSettingsLines(value);
    SaveSettings();
    const THold hold(*this);
    value.ProtectField(view_);
    value.Restore();
}

void TGuard::ProtectTheFields() {
    for (TGuardedValue* value : values_) value->ProtectField(view_);
}

void TGuard::ClearLog() {
    logUnread_ = false;  // emptying the log is the user's choice, also over a file not read
    log_.Clear();
    view_.Log().Clear();
    SaveLog();
}

bool TGuard::SaveAllGuarded() {
    MaximumChosen();
    NoteAllAttempts();
    try {
        SaveSettings();
        SaveLog();
        return true;
    } catch (const Exception&) {
        view_.ShowMessage(SaveAllFailed);
        return false;
    }
}

void TGuard::SaveAllQuietly() {
    // The session is ending: there is nobody left to tell of a failure.
    try {
        MaximumChosen();
    } catch (const Exception&) {
    }
    NoteAllAttempts();
    try {
        SaveSettings();
    } catch (const Exception&) {
    }
    try {
        SaveLog();
    } catch (const Exception&) {
    }
}

void TGuard::ShowLog() {
    TStrings& shown = view_.Log();
    TStringsUpdate update(shown);
    shown.Assign(log_.Lines());
}

void TGuard::AddLogLine(const std::string& line) {
    // The list on screen follows the guard's list; one that another program
    // changed (LB_RESETCONTENT, LB_DELETESTRING) is put in anew.
    const bool following = view_.Log().Count() == log_.Count();
    log_.Insert(0, line);
    if (following) {
        view_.Log().Insert(0, line);
    } else {
        ShowLog();
    }
}

bool TGuard::TrimLog() {
    // While the settings file is unread the user's maximum is unknown: the
    // stand-in's must not cut lines that the user chose to keep.
    const int32_t maximum = settingsUnread_ ? static_cast<int32_t>(kLogReadLines) : maximum_;
    const int excess = LinesToTrim(log_.Count(), maximum);
    if (excess == 0) return false;
    const bool following = view_.Log().Count() == log_.Count();
    // Removing from the bottom leaves the same newest lines as removing the
    // first line past the maximum again and again, without moving the rest.
    const int keep = log_.Count() - excess;
    for (int index = log_.Count() - 1; index >= keep; --index) log_.Delete(index);
    // One update bracket: a list on screen redraws and re-measures once.
    // When most of the lines go, the few that stay are put in anew instead:
    // each line of a list on screen costs the same to add as to delete, and
    // a long log read at start may hold a hundred times the maximum.
    if (!following || excess > keep) {
        ShowLog();
    } else {
        TStrings& shown = view_.Log();
        TStringsUpdate update(shown);
        for (int index = shown.Count() - 1; index >= keep; --index) shown.Delete(index);
    }
    view_.LogLinesRemoved();
    return true;
}

std::string TGuard::Shown(const std::string& address) { return DisplayedAddress(address, SystemAnsiCodePage()); }

void TGuard::Tick() {
    {
        const THold hold(*this);
        TickBody();
    }
    // Noted once the cycle's own work is done: only the report of a foreign
    // write holds the guard; a message about a failed write does not.
    NoteAnsweredAttempts();
}

void TGuard::TickBody() {
    if (settingsUnread_) TakeInSettingsHeldAtStart();
    // Every value in one open of the key; a foreign change of each is an
    // attempt of its own, in the list's order.
    {
        const RegKey key = OpenGuardedKeyForReading();
        for (TGuardedValue* value : values_) value->Read(key);
    }
    for (TGuardedValue* value : values_) Check(*value);
    ShowWarning();
    AskForWaitingAttempts();
}

void TGuard::ShowWarning() {
    std::string warning = PolicyWarning(standingPolicies_);
    if (std::any_of(values_.begin(), values_.end(), [](const TGuardedValue* value) { return value->writeFailing; }))
        warning += (warning.empty() ? "" : " ") + std::string(NotRestoredWarning);
    if (warning == warningShown_) return;
    warningShown_ = warning;
    view_.ShowPolicyWarning(warning);
}

void TGuard::Check(TGuardedValue& value) {
    if (value.Holds()) {
        value.writeFailing = false;
        return;
    }
    if (value.writeFailing && value.ReadIsRejected()) {
        // The attempt was logged and reported when the write first failed;
        // until the write succeeds, each tick only tries it again.
        try {
            value.Restore();
            value.writeFailing = false;
        } catch (const Exception&) {
        }
        return;
    }
    value.TakeReadAsRejected();
    NoteUndone(value.ShownRejected(), [&] { value.Restore(); }, value.writeFailing);
}

TGuard::TAttempt TGuard::AttemptNow() {
    // The line and the report follow the switches as they are at the
    // attempt, not when the browser's answer comes.
    TAttempt attempt;
    attempt.time = CurrentDateTime();
    attempt.logged = view_.LogSwitch();
    attempt.reported = view_.ReportSwitch();
    return attempt;
}

void TGuard::NoteUndone(std::string shown, const std::function<void()>& writeBack, bool& failing) {
    TAttempt attempt = AttemptNow();
    attempt.shown = std::move(shown);
    // The protected value goes back before anybody is asked who did it:
    // the browser may take up to ten seconds to answer, and the foreign
    // value must not stand meanwhile.
    try {
        writeBack();
    } catch (const Exception&) {
        attempt.restored = false;
        // A failed write is told once per run of failures, not twice a
        // second.
        if (!failing) attempt.writeError = std::current_exception();
    }
    failing = !attempt.restored;
    if (!IsOnline()) {
        attempt.offender = OfflineOffender;
        attempt.answered = true;
    }
    attempts_.push_back(std::move(attempt));
}

// A policy that goes and comes back unchanged within this time is no new
// one: a refresh of the group policies deletes and writes it anew.
constexpr uint32_t kPolicyRefreshMs = 5000;

void TGuard::CheckPolicies() {
    std::vector<TPolicyValue> standing = ReadPolicies();
    const uint32_t now = Milliseconds();
    std::erase_if(vanishedPolicies_, [&](const auto& gone) { return now - gone.second > kPolicyRefreshMs; });
    std::vector<std::string> standingLines;
    for (const TPolicyValue& policy : standing) standingLines.push_back(PolicySaidLine(policy));
    for (const TPolicyValue& policy : standingPolicies_) {
        const std::string line = PolicySaidLine(policy);
        if (std::find(standingLines.begin(), standingLines.end(), line) == standingLines.end())
            vanishedPolicies_.emplace_back(line, now);
    }
    std::vector<std::string> said;
    for (size_t index = 0; index < standing.size(); ++index) {
        const std::string& line = standingLines[index];
        if (std::find(said.begin(), said.end(), line) != said.end()) continue;
        said.push_back(line);
        const bool known =
            std::find(saidPolicies_.begin(), saidPolicies_.end(), line) != saidPolicies_.end() ||
            std::any_of(vanishedPolicies_.begin(), vanishedPolicies_.end(), [&](const auto& gone) { return gone.first == line; });
        if (known) continue;
        // Nothing to undo and nobody to ask: the policy is the offender.
        const TPolicyValue& policy = standing[index];
        TAttempt attempt = AttemptNow();
        attempt.shown = PolicyShown(policy, SystemAnsiCodePage());
        attempt.offender = PolicyOffender(policy);
        attempt.report = PolicyReport(policy, SystemAnsiCodePage());
        attempt.answered = true;
        attempts_.push_back(std::move(attempt));
    }
    // What went a moment ago is still remembered as said, so that its return
    // after this run ends is no news either.
    for (const auto& gone : vanishedPolicies_)
        if (std::find(said.begin(), said.end(), gone.first) == said.end()) said.push_back(gone.first);
    if (said != saidPolicies_) {
        saidPolicies_ = said;
        std::vector<std::string> lines = SettingsLines.Lines();
        PutBlockIntoSettings(lines, PoliciesMarker, saidPolicies_);
        SettingsLines.Assign(lines);
        // A file that can't be written now takes the block with its next
        // write; the policy is said all the same.
        try {
            SaveSettings();
        } catch (const Exception&) {
        }
    }
    standingPolicies_ = std::move(standing);
    ShowWarning();
    NoteAnsweredAttempts();
}

void TGuard::AskForWaitingAttempts() {
    // One query at a time: what comes while it runs is asked for next, so
    // each line names what the browser said at or after its attempt.
    if (queryRunning_) return;
    bool waiting = false;
    for (TAttempt& attempt : attempts_)
        if (!attempt.answered && !attempt.asked) attempt.asked = waiting = true;
    if (!waiting) return;
    queryRunning_ = true;
    if (StartQuery(BrowserService)) return;
    // No query can start: the same as no answer.
    queryRunning_ = false;
    for (TAttempt& attempt : attempts_)
        if (!attempt.answered) {
            attempt.offender = UnknownOffender;
            attempt.answered = true;
        }
}

void TGuard::OffenderAnswered(const std::string& reply) {
    // An answer that nobody waits for any more (the end noted its attempts).
    if (!queryRunning_) return;
    queryRunning_ = false;
    for (TAttempt& attempt : attempts_)
        if (attempt.asked && !attempt.answered) {
            attempt.offender = reply.empty() ? std::string(UnknownOffender) : reply;
            attempt.answered = true;
        }
    AskForWaitingAttempts();
    NoteAnsweredAttempts();
}

void TGuard::NoteAnsweredAttempts() {
    // While a report is open, answers that come are noted by the loop that
    // opened it, once it is closed, in their order.
    if (noting_ || attempts_.empty() || !attempts_.front().answered) return;
    noting_ = true;
    struct Noted {
        bool& noting;
        ~Noted() { noting = false; }
    } noted{noting_};
    while (!attempts_.empty() && attempts_.front().answered) {
        const TAttempt attempt = std::move(attempts_.front());
        attempts_.pop_front();
        // While the end of the session is asked nobody is told: the lines
        // are written with the rest at the end, or once the session goes on.
        NoteAttempt(attempt, EndOfSessionAsked);
        if (EndOfSessionAsked) notedQuietly_ = true;
    }
}

void TGuard::NoteAttempt(const TAttempt& attempt, bool quietly) {
    OffenderText = attempt.offender;
    if (attempt.logged) {
        AddLogLine(ComposeLogLine(attempt.time, OffenderText, attempt.shown) +
                   (attempt.restored ? "" : NotRestoredMark));
        TrimLog();
    }
    if (quietly) return;
    if (attempt.writeError && Application) {
        try {
            std::rethrow_exception(attempt.writeError);
        } catch (const Exception&) {
            Application->HandleException(nullptr);
        }
    }
    if (attempt.restored && attempt.reported) {
        if (attempt.report.empty()) {
            // The report of a foreign write holds the guard until the user
            // has read it; a policy's report holds nothing.
            const THold noCycleMeanwhile(*this);
            view_.ShowMessage(ComposeReport(OffenderText, attempt.shown));
        } else {
            view_.ShowMessage(attempt.report);
        }
    }
    try {
        SaveLogOfAttempt();
    } catch (const Exception&) {
        view_.ShowMessage(LogWriteFailed);
    }
}

void TGuard::SessionGoesOn() {
    EndOfSessionAsked = false;
    if (!notedQuietly_) return;
    notedQuietly_ = false;
    try {
        SaveLogOfAttempt();
    } catch (const Exception&) {
        view_.ShowMessage(LogWriteFailed);
    }
}

void TGuard::NoteAllAttempts() {
    // The program or the session ends: no answer is waited for any more.
    if (query_) query_->Abandon();
    queryRunning_ = false;
    for (TAttempt& attempt : attempts_) {
        if (!attempt.answered) attempt.offender = UnknownOffender;
        NoteAttempt(attempt, true);
    }
    attempts_.clear();
}

}  // namespace sw::guard
