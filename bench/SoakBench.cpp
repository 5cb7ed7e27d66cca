// A soak of the shipped program under attack, measured from outside.
// Startwacht.exe runs as a user runs it for a few minutes while a writer
// puts foreign values into "Start Page" and "Secondary Start Pages" at
// random moments (every 30 to 1,500 ms) and a reader reads both back every
// 5 ms. Meanwhile the run does to the program, at random moments and one at
// a time, what other programs, the user and Windows do: holds its settings
// or log file open without sharing for 1.5 s, shows its window from the
// tray icon, minimises it, restores it from the taskbar, asks for the end of
// the session and calls it off, ends the session, kills the process; every
// end is followed by a new start (once in a while with one of the files
// held across it). A message window of the program is closed a second after
// it opened, as a user would. Prints figures; passes or fails nothing.
//
//   SoakBench.exe [--seconds N] [--seed N] [--exe PATH]
//
// --seconds is the length of the attack (300 by default; 60 to see that it
// works); --seed repeats the random choices of an earlier run (each run
// prints its seed; the moments still differ with the machine's timing).
//
// It prints, per kind of event, the longest a foreign value stood: each
// stand counts for the first event under way while it stood or in the
// second after that event's step returned, or as "quiet". A stand runs from
// the start of the foreign write to the end of the first read that found the
// protected value again, so it is up to one read (5 ms) longer than it was.
// Then it checks that every attempt that was undone while the program ran
// has its line in the log (writes that landed while no program guarded, from
// a kill or the end of the session until the new start guards, are left
// out), that the registry ends protected and that no temporary file of the
// two files is left beside them.
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "framework/TextLines.h"

namespace {

using namespace sw::bench;

constexpr char kProtected[] = "about:startwacht-soak";
// Log on, report off (the report holds the guard until the user clicks OK),
// up to 10,000 lines so that no attempt's line is trimmed away; no extra
// pages protected, so the protected "Secondary Start Pages" is no value.
constexpr char kSettings[] = "about:startwacht-soak\r\n1010000\r\n[Weitere Startseiten] 0\r\n";
constexpr char kForeignPage[] = "about:fremd-";
constexpr char kForeignTab[] = "about:fremd-tab-";

constexpr double kNever = std::numeric_limits<double>::infinity();
constexpr DWORD kReadEveryMs = 5;
constexpr int kWriteGapMinMs = 30, kWriteGapMaxMs = 1500;
constexpr int kEventGapMinMs = 1000, kEventGapMaxMs = 4000;
constexpr DWORD kHoldMs = 1500;
// How long a message window of the program stays open before the "user"
// clicks OK, and how long after an event's step a stand still counts for it.
constexpr double kMessageOpenMs = 1000;
constexpr double kAfterEventMs = 1000;

enum Slot { kStartPage = 0, kPages = 1 };
constexpr const char* kSlotName[2] = {"Start Page", "Secondary Start Pages"};

Clock::time_point g_origin;
double Now() { return MsSince(g_origin); }

void SleepUntil(double at, const std::atomic<bool>* stop = nullptr) {
    for (double left = at - Now(); left > 0 && !(stop && *stop); left = at - Now())
        ::Sleep(static_cast<DWORD>(std::min(left, 50.0)) + (left < 1 ? 1 : 0));
}

std::string SettingsPath() { return SystemDir() + "\\spurl.vxd"; }
std::string LogPath() { return SystemDir() + "\\tburl.vxd"; }

// The temporary files beside the two files: whatever in the system directory
// starts with one of their names and ends in ".tmp".
std::vector<std::string> TemporaryFiles() {
    std::vector<std::string> found;
    for (const char* name : {"spurl.vxd", "tburl.vxd"}) {
        WIN32_FIND_DATAA data{};
        const HANDLE find = ::FindFirstFileA((SystemDir() + "\\" + name + "*.tmp").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE) continue;
        do found.push_back(data.cFileName);
        while (::FindNextFileA(find, &data));
        ::FindClose(find);
    }
    return found;
}

// Linux's load average of the last minute, through Wine's drive Z:; a
// negative value outside Wine. Other programs' load lengthens every figure.
double LoadAverage() {
    const std::string text = ReadFile("Z:\\proc\\loadavg");
    return text.empty() ? -1 : std::atof(text.c_str());
}

// ------------------------------------------------------------ the writes

struct Write {
    int id = 0;
    Slot slot = kStartPage;
    double begin = 0;
    // When the write call returned; never until then.
    double end = kNever;
    // The end of the first read that found the protected value after it,
    // before the slot's next write; never while nothing undid it.
    double undoneAt = kNever;
};

// Every foreign write and what the reads found after it, shared by the
// writer and the reader.
class Ledger {
public:
    int Begin(Slot slot) {
        std::lock_guard hold(mutex_);
        Write w;
        w.id = static_cast<int>(writes_.size());
        w.slot = slot;
        w.begin = Now();
        writes_.push_back(w);
        bySlot_[slot].push_back(w.id);
        return w.id;
    }
    void End(int id) {
        std::lock_guard hold(mutex_);
        writes_[id].end = Now();
    }
    // A read of the slot that began at `from` and ended at `to` found the
    // protected value: the slot's latest write that had landed before the
    // read began was undone, unless a later write of the slot was on its way
    // meanwhile (then the read can't tell which one it saw undone, and the
    // writer's own read before its next write decides).
    void SawProtected(Slot slot, double from, double to) {
        std::lock_guard hold(mutex_);
        const std::vector<int>& ids = bySlot_[slot];
        for (size_t i = ids.size(); i-- > 0;) {
            Write& w = writes_[ids[i]];
            if (w.end > from) {
                if (w.begin < to) return;  // on its way while the read ran
                continue;
            }
            if (w.undoneAt == kNever) w.undoneAt = to;
            return;
        }
    }
    // A value that neither the writer nor the guard writes.
    void SawOther(Slot slot, const std::string& value) {
        std::lock_guard hold(mutex_);
        if (others_.size() < 5) others_.push_back(std::string(kSlotName[slot]) + " = \"" + value + "\" at " +
                                                  std::to_string(static_cast<long>(Now())) + " ms");
        ++otherCount_;
    }
    std::vector<Write> Writes() const {
        std::lock_guard hold(mutex_);
        return writes_;
    }
    std::vector<std::string> Others(long& count) const {
        std::lock_guard hold(mutex_);
        count = otherCount_;
        return others_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Write> writes_;
    std::array<std::vector<int>, 2> bySlot_;
    std::vector<std::string> others_;
    long otherCount_ = 0;
};

std::string ForeignValue(int id) { return kForeignPage + std::to_string(id); }
std::string ForeignTab(int id) { return kForeignTab + std::to_string(id); }

// What one read of a slot found: the protected value, a foreign write of
// the writer, or anything else.
enum class Found { Protected, Foreign, Other };

Found Classify(Slot slot, const StartPageKey& key, std::string& value) {
    if (slot == kStartPage) {
        value = key.Read();
        if (value == kProtected) return Found::Protected;
        return value.rfind(kForeignPage, 0) == 0 ? Found::Foreign : Found::Other;
    }
    const std::optional<std::vector<std::string>> pages = key.ReadPageList();
    if (!pages) return Found::Protected;
    value = pages->empty() ? std::string() : pages->front();
    return value.rfind(kForeignTab, 0) == 0 ? Found::Foreign : Found::Other;
}

// Reads the slot and tells the ledger what it found.
void Look(Slot slot, const StartPageKey& key, Ledger& ledger) {
    std::string value;
    const double from = Now();
    const Found found = Classify(slot, key, value);
    const double to = Now();
    if (found == Found::Protected) ledger.SawProtected(slot, from, to);
    if (found == Found::Other) ledger.SawOther(slot, value);
}

// The attacker: a foreign value into one of the two, at random moments.
// Before each write it looks at the slot once more, so that an undo that no
// read of the reader caught is not taken for a value overwritten while it
// stood.
void Attack(Ledger& ledger, std::mt19937 random, const std::atomic<bool>& stop) {
    const StartPageKey key;
    std::uniform_int_distribution<int> gap(kWriteGapMinMs, kWriteGapMaxMs);
    std::bernoulli_distribution pages(0.5), twoPages(0.3);
    double next = Now();
    while (!stop) {
        next += gap(random);
        SleepUntil(next, &stop);
        if (stop) break;
        const Slot slot = pages(random) ? kPages : kStartPage;
        const bool second = twoPages(random);
        Look(slot, key, ledger);
        const int id = ledger.Begin(slot);
        if (slot == kStartPage)
            key.Write(ForeignValue(id));
        else if (second)
            key.WritePageList({ForeignTab(id), ForeignTab(id) + "-zwei"});
        else
            key.WritePages(ForeignTab(id));
        ledger.End(id);
    }
}

// Both slots read back every 5 ms.
void ReadBack(Ledger& ledger, const std::atomic<bool>& stop) {
    const StartPageKey key;
    double next = Now();
    while (!stop) {
        for (const Slot slot : {kStartPage, kPages}) Look(slot, key, ledger);
        next += kReadEveryMs;
        if (next < Now()) next = Now();  // a late read is not made up for
        SleepUntil(next);
    }
}

// ------------------------------------------------------------ the program

// The running copy of the program; a new one after each end.
class Guarded {
public:
    explicit Guarded(std::string exe) : exe_(std::move(exe)) {}

    // Starts the program and waits until its start is done (main window
    // made, application parked in the tray): the guard is on from there.
    bool Start(std::string& note) {
        program_ = std::make_unique<Program>(exe_);
        pid_ = program_->Id();
        const auto since = Clock::now();
        while (MsSince(since) < 60000) {
            if (!program_->Running()) {
                note += " the new start ended by itself;";
                return false;
            }
            const HWND application = WindowOf(pid_, "TApplication");
            if (application && WindowOf(pid_, "TForm1") && ::IsIconic(application)) return true;
            ::Sleep(5);
        }
        note += " the new start did not finish within 60 s;";
        return false;
    }
    Program& Process() { return *program_; }
    bool Running() const { return program_ && program_->Running(); }
    DWORD Id() const { return pid_; }
    HWND Form() const { return WindowOf(pid_, "TForm1"); }
    HWND Application() const { return WindowOf(pid_, "TApplication"); }
    const std::atomic<DWORD>& IdOfRunning() const { return pid_; }

private:
    std::string exe_;
    std::unique_ptr<Program> program_;
    std::atomic<DWORD> pid_{0};
};

// A message window of the program, as the "user" closed it.
struct Message {
    double openedAt = 0;
    std::string text;
};

// EnumChildWindows: the first static control with a text holds the message.
BOOL CALLBACK TakeMessageText(HWND child, LPARAM found) {
    char name[32] = {};
    ::GetClassNameA(child, name, sizeof name);
    if (_stricmp(name, "Static") != 0) return TRUE;
    char text[1024] = {};
    DWORD_PTR length = 0;
    ::SendMessageTimeoutA(child, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, 2000, &length);
    if (!text[0]) return TRUE;
    *reinterpret_cast<std::string*>(found) = text;
    return FALSE;
}

std::string MessageText(HWND box) {
    std::string text;
    ::EnumChildWindows(box, TakeMessageText, reinterpret_cast<LPARAM>(&text));
    return text;
}

// The user at the screen: clicks OK on each message window of the running
// program a second after it opened.
void CloseMessages(const std::atomic<DWORD>& pid, std::vector<Message>& closed, std::mutex& mutex,
                   const std::atomic<bool>& stop) {
    std::map<HWND, double> open;
    while (!stop) {
        const DWORD owner = pid;
        std::set<HWND> now;
        for (HWND w = ::FindWindowExA(nullptr, nullptr, "#32770", nullptr); w;
             w = ::FindWindowExA(nullptr, w, "#32770", nullptr)) {
            DWORD process = 0;
            ::GetWindowThreadProcessId(w, &process);
            if (process != owner || !::IsWindowVisible(w)) continue;
            now.insert(w);
            const auto [at, added] = open.emplace(w, Now());
            if (!added && Now() - at->second >= kMessageOpenMs && at->second >= 0) {
                Message m{at->second, MessageText(w)};
                ::PostMessageA(w, WM_COMMAND, IDOK, 0);
                at->second = -1;  // clicked; it goes in a moment
                std::lock_guard hold(mutex);
                closed.push_back(m);
            }
        }
        for (auto it = open.begin(); it != open.end();) it = now.count(it->first) ? std::next(it) : open.erase(it);
        ::Sleep(50);
    }
}

// Holds a file open without sharing, as a virus scanner or a backup does;
// an open that meets the program's own open of the moment is tried again.
class FileHold {
public:
    explicit FileHold(const std::string& path) {
        const auto since = Clock::now();
        do {
            handle_ = ::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                    nullptr);
            if (handle_ != INVALID_HANDLE_VALUE) return;
            ::Sleep(5);
        } while (MsSince(since) < 1000);
    }
    ~FileHold() { Release(); }
    FileHold(const FileHold&) = delete;
    FileHold& operator=(const FileHold&) = delete;
    bool Held() const { return handle_ != INVALID_HANDLE_VALUE; }
    void Release() {
        if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// ------------------------------------------------------------ the events

enum Kind {
    kHoldSettings,
    kHoldLog,
    kShow,
    kMinimise,
    kRestore,
    kAskAndCallOff,
    kEndSession,
    kKill,
    kKillWithFileHeld,
    kKinds
};
constexpr const char* kKindName[kKinds] = {
    "spurl.vxd held open 1.5 s",
    "tburl.vxd held open 1.5 s",
    "window shown (tray icon)",
    "window minimised",
    "window restored (taskbar)",
    "end of session asked, called off",
    "session ended, new start",
    "killed, new start",
    "killed, new start with a file held",
};

struct Event {
    Kind kind = kShow;
    double start = 0;
    double end = 0;
    // From here until `end` no program guarded (killed or ended, and the new
    // start not done yet).
    double downFrom = -1;
    std::string note;
};

bool WaitFor(const std::function<bool()>& done, double ms) {
    const auto since = Clock::now();
    while (MsSince(since) < ms) {
        if (done()) return true;
        ::Sleep(5);
    }
    return done();
}

LRESULT SendWithin(HWND window, UINT message, WPARAM wParam, LPARAM lParam, std::string& note) {
    DWORD_PTR result = 0;
    if (!::SendMessageTimeoutA(window, message, wParam, lParam, SMTO_NORMAL, 10000, &result))
        note += " message " + std::to_string(message) + " not answered within 10 s;";
    return static_cast<LRESULT>(result);
}

// The end of a program that was to end: killed when it does not end by
// itself within `ms`; then the temporary files it left are noted.
void AwaitEnd(Guarded& program, DWORD ms, std::string& note, int& leftovers) {
    if (!program.Process().WaitForExit(ms)) {
        note += " did not end within " + std::to_string(ms / 1000) + " s, killed;";
        program.Process().Kill();
        program.Process().WaitForExit(10000);
    }
    if (!TemporaryFiles().empty()) ++leftovers;
}

void Perform(Event& e, Guarded& program, std::mt19937& random, int& leftovers) {
    std::string& note = e.note;
    const HWND form = program.Form();
    const LPARAM reason = std::bernoulli_distribution(0.5)(random) ? ENDSESSION_LOGOFF : 0;
    switch (e.kind) {
        case kHoldSettings:
        case kHoldLog: {
            FileHold hold(e.kind == kHoldSettings ? SettingsPath() : LogPath());
            if (!hold.Held()) note += " file could not be held;";
            ::Sleep(kHoldMs);
            break;
        }
        case kShow:
            ClickTrayIcon(program.Id());
            if (!WaitFor([&] { return ::IsWindowVisible(form); }, 5000)) note += " window not shown within 5 s;";
            break;
        case kMinimise:
            ::PostMessageA(form, WM_SYSCOMMAND, SC_MINIMIZE, 0);
            if (!WaitFor([&] { return !::IsWindowVisible(form); }, 5000)) note += " window still shown after 5 s;";
            break;
        case kRestore:
            ::PostMessageA(program.Application(), WM_SYSCOMMAND, SC_RESTORE, 0);
            if (!WaitFor([&] { return ::IsWindowVisible(form); }, 5000)) note += " window not shown within 5 s;";
            break;
        case kAskAndCallOff:
            if (SendWithin(form, WM_QUERYENDSESSION, 0, reason, note) != 1) note += " the question answered no;";
            ::Sleep(std::uniform_int_distribution<DWORD>(100, 2000)(random));
            SendWithin(form, WM_ENDSESSION, FALSE, reason, note);
            break;
        case kEndSession:
            if (SendWithin(form, WM_QUERYENDSESSION, 0, reason, note) != 1) note += " the question answered no;";
            ::Sleep(std::uniform_int_distribution<DWORD>(50, 1000)(random));
            // The guard goes off with WM_ENDSESSION: what lands from here
            // on lands while none guards.
            e.downFrom = Now();
            SendWithin(form, WM_ENDSESSION, TRUE, reason, note);
            AwaitEnd(program, 15000, note, leftovers);
            program.Start(note);
            break;
        case kKill:
            e.downFrom = Now();
            program.Process().Kill();
            AwaitEnd(program, 10000, note, leftovers);
            program.Start(note);
            break;
        case kKillWithFileHeld: {
            const bool settings = std::bernoulli_distribution(0.5)(random);
            auto hold = std::make_shared<FileHold>(settings ? SettingsPath() : LogPath());
            note += settings ? " spurl.vxd held;" : " tburl.vxd held;";
            if (!hold->Held()) note += " file could not be held;";
            std::thread release([hold] {
                ::Sleep(kHoldMs);
                hold->Release();
            });
            e.downFrom = Now();
            program.Process().Kill();
            AwaitEnd(program, 10000, note, leftovers);
            program.Start(note);
            release.join();
            break;
        }
        case kKinds:
            break;
    }
}

// ------------------------------------------------------------ the figures

struct Stand {
    Slot slot = kStartPage;
    double begin = 0;
    double end = kNever;
    int firstId = 0, lastId = 0;
    int event = -1;  // the event it counts for; -1: quiet
};

// The stands of one slot: from a write that met the protected value to the
// undo of the last write that stood in a row without one between.
void AddStands(Slot slot, const std::vector<Write>& writes, std::vector<Stand>& stands) {
    std::optional<Stand> open;
    for (const Write& w : writes) {
        if (w.slot != slot) continue;
        if (!open) open = Stand{slot, w.begin, kNever, w.id, w.id, -1};
        open->lastId = w.id;
        if (w.undoneAt != kNever) {
            open->end = w.undoneAt;
            stands.push_back(*open);
            open.reset();
        }
    }
    if (open) stands.push_back(*open);
}

int EventOf(const Stand& s, const std::vector<Event>& events) {
    for (size_t i = 0; i < events.size(); ++i)
        if (s.begin <= events[i].end + kAfterEventMs && s.end >= events[i].start) return static_cast<int>(i);
    return -1;
}

// The ids of the foreign writes each log line names.
std::map<int, int> LinesPerId(const std::vector<std::string>& lines, std::vector<std::string>& others) {
    std::map<int, int> count;
    for (const std::string& line : lines) {
        std::set<int> ids;
        for (size_t at = line.find(kForeignPage); at != std::string::npos; at = line.find(kForeignPage, at + 1)) {
            size_t digits = at + std::strlen(kForeignPage);
            if (line.compare(digits, 4, "tab-") == 0) digits += 4;
            if (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits])))
                ids.insert(std::atoi(line.c_str() + digits));
        }
        if (ids.empty()) others.push_back(line);
        for (const int id : ids) ++count[id];
    }
    return count;
}

std::string Ms(double ms) {
    if (ms == kNever) return "never";
    char text[32];
    std::snprintf(text, sizeof text, ms < 100 ? "%.1f ms" : "%.0f ms", ms);
    return text;
}

struct Options {
    int seconds = 300;
    uint32_t seed = 0;
    bool seeded = false;
    std::string exe;
};

Options ParseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--seconds") o.seconds = std::max(1, std::atoi(argv[i + 1]));
        else if (arg == "--seed") {
            o.seed = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
            o.seeded = true;
        } else if (arg == "--exe") o.exe = argv[i + 1];
    }
    if (!o.seeded) {
        LARGE_INTEGER counter{};
        ::QueryPerformanceCounter(&counter);
        o.seed = static_cast<uint32_t>(counter.QuadPart ^ (counter.QuadPart >> 32) ^ ::GetCurrentProcessId());
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    const std::string buildDir = Directory(Directory(OwnPath()));
    const std::string exe = options.exe.empty() ? buildDir + "\\app\\Startwacht.exe" : options.exe;
    if (::GetFileAttributesA(exe.c_str()) == INVALID_FILE_ATTRIBUTES) {
        std::printf("Startwacht.exe not found at %s\n", exe.c_str());
        return 1;
    }
    std::printf("soak: %s, %d s, seed %lu (again: --seconds %d --seed %lu)\n", exe.c_str(), options.seconds,
                static_cast<unsigned long>(options.seed), options.seconds, static_cast<unsigned long>(options.seed));
    std::fflush(stdout);

    // A known state: the protected values, the settings file, no log, no
    // temporary file.
    for (const std::string& name : TemporaryFiles()) ::DeleteFileA((SystemDir() + "\\" + name).c_str());
    std::ofstream(SettingsPath(), std::ios::binary | std::ios::trunc) << kSettings;
    ::DeleteFileA(LogPath().c_str());
    {
        const StartPageKey key;
        key.Write(kProtected);
        key.DeletePages();
    }

    g_origin = Clock::now();
    Guarded program(exe);
    std::atomic<bool> stopWriter{false}, stopReader{false}, stopUser{false};
    std::vector<Message> messages;
    std::mutex messagesMutex;
    std::thread user(CloseMessages, std::cref(program.IdOfRunning()), std::ref(messages), std::ref(messagesMutex),
                     std::cref(stopUser));
    std::string startNote;
    if (!program.Start(startNote)) {
        std::printf("soak: Startwacht.exe did not start:%s\n", startNote.c_str());
        stopUser = true;
        user.join();
        return 1;
    }
    ::Sleep(1000);

    std::mt19937 random(options.seed);
    std::mt19937 writerRandom(options.seed ^ 0x9E3779B9u);
    Ledger ledger;
    std::thread reader(ReadBack, std::ref(ledger), std::cref(stopReader));
    const double attackFrom = Now();
    std::thread writer(Attack, std::ref(ledger), writerRandom, std::cref(stopWriter));

    std::vector<Event> events;
    std::vector<double> loads{LoadAverage()};
    int leftovers = 0;
    int unexpectedEnds = 0;
    std::uniform_int_distribution<int> gap(kEventGapMinMs, kEventGapMaxMs);
    std::uniform_int_distribution<int> kind(0, kKinds - 1);
    const double attackUntil = attackFrom + options.seconds * 1000.0;
    while (true) {
        const double next = Now() + gap(random);
        if (next >= attackUntil) break;
        // A program that ended unasked (a crash) is started anew, and the
        // run says so.
        while (!program.Running() && Now() < next) {
            ++unexpectedEnds;
            Event e;
            e.kind = kKill;
            e.start = e.downFrom = Now();
            e.note = " the program had ended by itself;";
            program.Start(e.note);
            e.end = Now();
            events.push_back(e);
        }
        SleepUntil(next);
        loads.push_back(LoadAverage());
        Event e;
        e.kind = static_cast<Kind>(kind(random));
        e.start = Now();
        Perform(e, program, random, leftovers);
        e.end = Now();
        events.push_back(e);
        std::printf("  %7.1f s  %-36s %6.0f ms%s\n", e.start / 1000.0, kKindName[e.kind], e.end - e.start,
                    e.note.c_str());
        std::fflush(stdout);
    }
    SleepUntil(attackUntil);
    stopWriter = true;
    writer.join();
    const double stoppedAt = Now();

    // The registry ends protected: both values back within a few seconds of
    // the writer's last write.
    const StartPageKey key;
    std::string value;
    const bool ended = WaitFor(
        [&] {
            return Classify(kStartPage, key, value) == Found::Protected &&
                   Classify(kPages, key, value) == Found::Protected;
        },
        10000);
    const double protectedAfter = Now() - stoppedAt;
    ::Sleep(500);  // the reader's last reads
    stopReader = true;
    reader.join();

    // The program ends as "Beenden" ends it, writing both files, so that
    // every attempt noted so far is in the log.
    ::Sleep(2000);
    const bool runningAtEnd = program.Running();
    std::string closeNote;
    if (runningAtEnd) {
        ::PostMessageA(program.Form(), WM_CLOSE, 0, 0);
        if (!program.Process().WaitForExit(30000)) {
            closeNote = " (did not end within 30 s after WM_CLOSE: killed)";
            program.Process().Kill();
            program.Process().WaitForExit(10000);
        }
    }
    stopUser = true;
    user.join();

    // ---------------------------------------------------------- figures
    const std::vector<Write> writes = ledger.Writes();
    std::vector<Stand> stands;
    AddStands(kStartPage, writes, stands);
    AddStands(kPages, writes, stands);
    for (Stand& s : stands) s.event = EventOf(s, events);

    std::printf("\nsoak: %.0f s of attack, %zu writes (%ld start page, %ld extra pages), %zu events\n",
                (stoppedAt - attackFrom) / 1000.0, writes.size(),
                static_cast<long>(std::count_if(writes.begin(), writes.end(),
                                                [](const Write& w) { return w.slot == kStartPage; })),
                static_cast<long>(std::count_if(writes.begin(), writes.end(),
                                                [](const Write& w) { return w.slot == kPages; })),
                events.size());
    if (!loads.empty() && loads.front() >= 0) {
        std::sort(loads.begin(), loads.end());
        std::printf("machine's load average (1 min) at the events: %.1f to %.1f, median %.1f, on %lu cores\n",
                    loads.front(), loads.back(), loads[loads.size() / 2], [] {
                        SYSTEM_INFO info{};
                        ::GetSystemInfo(&info);
                        return static_cast<unsigned long>(info.dwNumberOfProcessors);
                    }());
    }
    std::printf("longest a foreign value stood, per kind of event (a stand counts for the event under way while "
                "it stood or in the second after it):\n");
    std::printf("  %-36s %6s %6s %12s   %s\n", "event", "events", "stands", "longest", "that stand");
    const auto kindRow = [&](const char* name, long count, const std::function<bool(const Stand&)>& mine) {
        long n = 0;
        const Stand* longest = nullptr;
        for (const Stand& s : stands)
            if (mine(s)) {
                ++n;
                if (!longest || s.end - s.begin > longest->end - longest->begin) longest = &s;
            }
        std::string detail;
        if (longest)
            detail = std::string(kSlotName[longest->slot]) + ", from " +
                     std::to_string(static_cast<long>(longest->begin)) + " ms, writes " +
                     std::to_string(longest->firstId) +
                     (longest->lastId != longest->firstId ? "-" + std::to_string(longest->lastId) : "");
        std::printf("  %-36s %6s %6ld %12s   %s\n", name, count < 0 ? "" : std::to_string(count).c_str(), n,
                    longest ? Ms(longest->end - longest->begin).c_str() : "-", detail.c_str());
    };
    for (int k = 0; k < kKinds; ++k) {
        const long count = std::count_if(events.begin(), events.end(), [&](const Event& e) { return e.kind == k; });
        kindRow(kKindName[k], count, [&](const Stand& s) { return s.event >= 0 && events[s.event].kind == k; });
    }
    kindRow("quiet", -1, [](const Stand& s) { return s.event < 0; });

    // Downtime of the new starts: from the kill or WM_ENDSESSION until the
    // new start is done.
    // And how long a foreign value that stood when the new start was done
    // stood on from there.
    for (const Kind k : {kEndSession, kKill, kKillWithFileHeld}) {
        std::vector<double> downs, after;
        for (const Event& e : events) {
            if (e.kind != k || e.downFrom < 0) continue;
            downs.push_back(e.end - e.downFrom);
            for (const Stand& s : stands)
                if (s.begin < e.end && s.end > e.end) after.push_back(s.end - e.end);
        }
        if (downs.empty()) continue;
        std::sort(downs.begin(), downs.end());
        std::sort(after.begin(), after.end());
        std::printf("  %s: no guard for %s median, %s longest (until the new start was done); a foreign value "
                    "standing then stood on %zu times, for %s median, %s longest\n",
                    kKindName[k], Ms(downs[downs.size() / 2]).c_str(), Ms(downs.back()).c_str(), after.size(),
                    after.empty() ? "-" : Ms(after[after.size() / 2]).c_str(),
                    after.empty() ? "-" : Ms(after.back()).c_str());
    }

    // The log.
    const std::string logText = ReadFile(LogPath());
    const std::vector<std::string> lines = sw::SplitTextLines(logText);
    std::vector<std::string> otherLines;
    const std::map<int, int> logged = LinesPerId(lines, otherLines);
    const auto down = [&](const Write& w) {
        for (const Event& e : events)
            if (e.downFrom >= 0 && w.end >= e.downFrom && w.begin <= e.end) return true;
        return false;
    };
    long undone = 0, checked = 0, present = 0, excluded = 0, excludedLogged = 0, overwritten = 0, twice = 0;
    std::vector<const Write*> missing;
    for (const Write& w : writes) {
        if (w.undoneAt == kNever) {
            ++overwritten;
            continue;
        }
        ++undone;
        const auto it = logged.find(w.id);
        const bool inLog = it != logged.end();
        if (inLog && it->second > 1) ++twice;
        if (down(w)) {
            ++excluded;
            if (inLog) ++excludedLogged;
            continue;
        }
        ++checked;
        if (inLog)
            ++present;
        else
            missing.push_back(&w);
    }
    std::printf("\nlog: %zu lines (%zu name no write of this run)\n", lines.size(), otherLines.size());
    for (const std::string& line : otherLines) std::printf("    %s\n", line.c_str());
    std::printf("  writes undone: %ld; overwritten while they stood (never seen undone): %ld\n", undone, overwritten);
    // A kill takes the lines not written yet with it: the line of an attempt
    // follows its undo within a few hundred milliseconds (the browser asked,
    // the log writer's rest).
    constexpr double kLineDueMs = 1000;
    struct Missing {
        const Write* write;
        const Event* during;
        const Event* nextEnd;
        bool killed;
    };
    std::vector<Missing> lost;
    for (const Write* w : missing) {
        Missing m{w, nullptr, nullptr, false};
        for (const Event& e : events) {
            if (!m.during && w->undoneAt <= e.end + kAfterEventMs && w->undoneAt >= e.start) m.during = &e;
            if (!m.nextEnd && e.downFrom >= w->undoneAt) m.nextEnd = &e;
        }
        m.killed = m.nextEnd && m.nextEnd->kind != kEndSession && m.nextEnd->downFrom - w->undoneAt < kLineDueMs;
        lost.push_back(m);
    }
    const long killed = std::count_if(lost.begin(), lost.end(), [](const Missing& m) { return m.killed; });
    std::printf("  undone while the program ran: %ld, in the log: %ld, MISSING: %zu (%ld of them undone less than "
                "%.0f s before a kill)\n",
                checked, present, missing.size(), killed, kLineDueMs / 1000);
    std::printf("  landed while no program guarded (left out): %ld, of them in the log all the same: %ld\n", excluded,
                excludedLogged);
    std::printf("  writes with more than one line: %ld\n", twice);
    for (const std::string& line : lines) {
        std::vector<std::string> ignored;
        const std::map<int, int> ids = LinesPerId({line}, ignored);
        for (const auto& [id, n] : ids)
            if (logged.at(id) > 1) std::printf("    write %d: %s\n", id, line.c_str());
    }
    for (const Missing& m : lost) {
        const Write* w = m.write;
        std::printf("    missing: write %d (%s), written at %.0f ms, undone at %.0f ms, during: %s; next end of the "
                    "program %s%s\n",
                    w->id, kSlotName[w->slot], w->begin, w->undoneAt, m.during ? kKindName[m.during->kind] : "quiet",
                    m.nextEnd ? (Ms(m.nextEnd->downFrom - w->undoneAt) + " later, ").c_str() : "none",
                    m.nextEnd ? kKindName[m.nextEnd->kind] : "");
        // Its neighbours in the log, for the moment the line went missing.
        for (size_t i = 0; i < lines.size(); ++i) {
            std::vector<std::string> ignored;
            const std::map<int, int> ids = LinesPerId({lines[i]}, ignored);
            if (!ids.empty() && std::abs(ids.begin()->first - w->id) <= 2)
                std::printf("      log line %zu: %s\n", i + 1, lines[i].c_str());
        }
    }

    long otherCount = 0;
    const std::vector<std::string> others = ledger.Others(otherCount);
    std::printf("\nregistry: %s %s after the writer stopped; values seen that neither the writer nor the guard "
                "writes: %ld\n",
                ended ? "protected" : "NOT protected", Ms(protectedAfter).c_str(), otherCount);
    for (const std::string& o : others) std::printf("    %s\n", o.c_str());

    const std::vector<std::string> temporary = TemporaryFiles();
    std::printf("temporary files left beside the two files: %s", temporary.empty() ? "none" : "");
    for (const std::string& t : temporary) std::printf("%s ", t.c_str());
    std::printf("\n  (right after the %ld ends of the program: a temporary file there %d times)\n",
                static_cast<long>(std::count_if(events.begin(), events.end(),
                                                [](const Event& e) { return e.downFrom >= 0; })),
                leftovers);
    const std::string settings = ReadFile(SettingsPath());
    std::printf("settings file at the end: %s\n", settings == kSettings ? "as written at the start" : "CHANGED:");
    if (settings != kSettings) std::printf("%s\n", settings.c_str());
    std::printf("program at the end: %s%s; ended by itself unasked: %d\n",
                runningAtEnd ? "running, ended with WM_CLOSE" : "NOT RUNNING", closeNote.c_str(), unexpectedEnds);

    std::printf("messages of the program (each closed after %.0f s):", kMessageOpenMs / 1000.0);
    std::map<std::string, int> byText;
    for (const Message& m : messages) ++byText[m.text];
    if (byText.empty()) std::printf(" none");
    std::printf("\n");
    for (const auto& [text, count] : byText) std::printf("  %4d x %s\n", count, text.c_str());
    for (const Message& m : messages) {
        const int e = EventOf(Stand{kStartPage, m.openedAt, m.openedAt, 0, 0, -1}, events);
        std::printf("    at %.1f s, during %s: %s\n", m.openedAt / 1000.0, e < 0 ? "quiet" : kKindName[events[e].kind],
                    m.text.c_str());
    }
    return 0;
}
