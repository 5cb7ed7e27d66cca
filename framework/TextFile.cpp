#include "TextFile.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "Exceptions.h"
#include "Handles.h"
#include "StrUtils.h"
#include "Texts.h"

namespace sw {

bool FileExists(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string ReadWholeFile(const std::string& path) {
    const auto fail = [&] { return EFOpenError(FormatText(texts::FileOpenError, path)); };
    FileHandle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) throw fail();
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.Get(), &size) || size.QuadPart > 0x7FFFFFFF) throw fail();
    std::string data(static_cast<size_t>(size.QuadPart), '\0');
    size_t done = 0;
    while (done < data.size()) {
        DWORD read = 0;
        if (!::ReadFile(file.Get(), data.data() + done, static_cast<DWORD>(data.size() - done), &read, nullptr))
            throw fail();
        if (read == 0) break;  // the file shrank meanwhile
        done += read;
    }
    data.resize(done);
    return data;
}

TLeadingLines ReadLeadingLines(const std::string& path, size_t maxLines, size_t maxBytes) {
    const auto fail = [&] { return EFOpenError(FormatText(texts::FileOpenError, path)); };
    FileHandle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) throw fail();
    TLineSplitter splitter(maxLines, maxBytes);
    std::string piece(64 * 1024, '\0');
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(file.Get(), piece.data(), static_cast<DWORD>(piece.size()), &read, nullptr)) throw fail();
        if (read == 0 || !splitter.Feed(std::string_view(piece.data(), read))) break;
    }
    return splitter.Finish();
}

namespace {

// A file held open by another program, or replaced by another process at
// this moment, is tried again for about a second.
constexpr DWORD kReplaceRetryMs = 1000;

// Runs `step` until it succeeds; an access refusal or a sharing violation
// (another program holding the file, or renaming over it, for a moment) is
// tried again briefly, anything else fails at once.
template <typename Step>
bool Retried(Step&& step) {
    const DWORD start = ::GetTickCount();
    for (DWORD pause = 1;; pause = std::min<DWORD>(pause * 2, 50)) {
        if (step()) return true;
        const DWORD error = ::GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) ||
            ::GetTickCount() - start >= kReplaceRetryMs)
            return false;
        ::Sleep(pause);
    }
}

// The successful writes of one file in this process.
struct FileWrites {
    std::atomic<uint64_t> succeeded{0};
};

FileWrites& WritesOf(const std::string& path) {
    // Never destroyed: a write may still run while the process ends.
    static auto* guard = new std::mutex;
    static auto* files = new std::map<std::string, std::unique_ptr<FileWrites>>;
    std::lock_guard hold(*guard);
    std::unique_ptr<FileWrites>& writes = (*files)[path];
    if (!writes) writes = std::make_unique<FileWrites>();
    return *writes;
}

// The serial numbers of this process's temporary files while their writes
// run: another write of the same file must not take one for a leftover.
class LiveSerials {
public:
    static uint64_t Take() {
        std::lock_guard hold(Guard());
        const uint64_t serial = ++Next();
        Set().insert(serial);
        return serial;
    }
    static void Give(uint64_t serial) {
        std::lock_guard hold(Guard());
        Set().erase(serial);
    }
    static bool Live(uint64_t serial) {
        std::lock_guard hold(Guard());
        return Set().count(serial) != 0;
    }

private:
    // Never destroyed: a write may still run while the process ends.
    static std::mutex& Guard() {
        static auto* guard = new std::mutex;
        return *guard;
    }
    static uint64_t& Next() {
        static uint64_t next = 0;
        return next;
    }
    static std::set<uint64_t>& Set() {
        static auto* live = new std::set<uint64_t>;
        return *live;
    }
};

// The temporary file of one write, deleted unless it was moved into place.
class TempFile {
public:
    explicit TempFile(const std::string& target) : serial_(LiveSerials::Take()) {
        path_ = TemporaryPathOf(target, ::GetCurrentProcessId(), serial_);
    }
    ~TempFile() {
        if (!path_.empty()) ::DeleteFileA(path_.c_str());
        LiveSerials::Give(serial_);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& Path() const { return path_; }
    void Release() { path_.clear(); }

private:
    uint64_t serial_;
    std::string path_;
};

std::atomic<FileAttributesQuery> leftoverAttributes{nullptr};

uint32_t AttributesOfLeftover(const std::string& path) {
    if (const FileAttributesQuery query = leftoverAttributes.load()) return query(path);
    return ::GetFileAttributesA(path.c_str());
}

// Whether the process of that id may still run (OpenProcess, then a wait
// of no time). Another user's process can't be opened by this one
// (ERROR_ACCESS_DENIED): it counts as running.
bool ProcessMayRun(DWORD processId) {
    KernelHandle process(::OpenProcess(SYNCHRONIZE, FALSE, processId));
    if (!process) return ::GetLastError() != ERROR_INVALID_PARAMETER;
    return ::WaitForSingleObject(process.Get(), 0) == WAIT_TIMEOUT;
}

// The process id and serial in a temporary file's name ("<process
// id>.<serial>.tmp" after the file's own name and a dot).
std::optional<std::pair<DWORD, uint64_t>> OwnerOfTemporaryName(std::string_view rest) {
    constexpr std::string_view kSuffix = ".tmp";
    if (rest.size() <= kSuffix.size() || rest.substr(rest.size() - kSuffix.size()) != kSuffix) return std::nullopt;
    rest.remove_suffix(kSuffix.size());
    const size_t dot = rest.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const auto number = [](std::string_view digits) -> std::optional<uint64_t> {
        if (digits.empty() || digits.size() > 19 || digits.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        uint64_t value = 0;
        for (const char c : digits) value = value * 10 + static_cast<uint64_t>(c - '0');
        return value;
    };
    const auto processId = number(rest.substr(0, dot));
    const auto serial = number(rest.substr(dot + 1));
    if (!processId || !serial || *processId > 0xFFFFFFFFu) return std::nullopt;
    return std::pair{static_cast<DWORD>(*processId), *serial};
}

// File names compare without regard to case (of ASCII letters: the names
// here are the program's own).
bool SameAsciiName(std::string_view a, std::string_view b) {
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
               return fold(x) == fold(y);
           });
}

// A temporary file this old is a leftover whoever's it was: no write takes
// that long, and a process id is used again once its process has ended.
constexpr uint64_t kLeftoverAge = 3600ull * 10000000ull;  // an hour in 100 ns

uint64_t FileTimeValue(const FILETIME& time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Removes the temporary files beside `path` that crashed writes left: those
// of processes that have ended, of this process's writes that are over, and
// any an hour old (also the one name that earlier versions used, "<path>.tmp").
// One that can't be removed (held open, read-only, another user's) stays
// and stops nothing. FindFirstFileA lists the names beside the file.
void RemoveLeftoversOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/:");
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string prefix = path.substr(dir.size()) + ".";
    WIN32_FIND_DATAA found{};
    FindHandle find(::FindFirstFileA((path + ".*").c_str(), &found));
    if (!find) return;
    FILETIME nowTime{};
    ::GetSystemTimeAsFileTime(&nowTime);
    const uint64_t now = FileTimeValue(nowTime);
    const DWORD self = ::GetCurrentProcessId();
    do {
        const std::string_view name = found.cFileName;
        // The pattern also matches short names and other files: only the
        // exact form of a temporary name counts.
        if (name.size() <= prefix.size() || !SameAsciiName(name.substr(0, prefix.size()), prefix))
            continue;
        const std::string_view rest = name.substr(prefix.size());
        const uint64_t written = FileTimeValue(found.ftLastWriteTime);
        const bool old = now > written && now - written >= kLeftoverAge;
        bool leftover = old && SameAsciiName(rest, "tmp");
        if (const auto owner = OwnerOfTemporaryName(rest)) {
            leftover = old || (owner->first == self ? !LiveSerials::Live(owner->second) : !ProcessMayRun(owner->first));
        }
        if (!leftover) continue;
        const std::string candidate = dir + std::string(name);
        // Asked right before the deletion: a directory or a link (which
        // another program may have put there meanwhile) is never removed.
        // Nothing here changes attributes, which would act through a link;
        // DeleteFileA on a link put in later removes the link alone.
        const uint32_t attributes = AttributesOfLeftover(candidate);
        if (attributes == INVALID_FILE_ATTRIBUTES ||
            (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
            continue;
        ::DeleteFileA(candidate.c_str());
    } while (::FindNextFileA(find.Get(), &found));
}

}  // namespace

std::string TemporaryPathOf(const std::string& path, uint32_t processId, uint64_t serial) {
    return path + "." + std::to_string(processId) + "." + std::to_string(serial) + ".tmp";
}

void SetLeftoverAttributesQuery(FileAttributesQuery query) { leftoverAttributes = query; }

void WriteWholeFile(const std::string& path, const std::string& data) {
    const auto fail = [&] { return EFCreateError(FormatText(texts::FileCreateError, path)); };

    const DWORD oldAttributes = ::GetFileAttributesA(path.c_str());
    if (oldAttributes != INVALID_FILE_ATTRIBUTES &&
        (oldAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0)
        throw fail();
    // The new file keeps the old one's hidden, system and archive flags.
    DWORD flags = oldAttributes == INVALID_FILE_ATTRIBUTES
                      ? 0
                      : oldAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
    if (flags == 0) flags = FILE_ATTRIBUTE_NORMAL;

    FileWrites& writes = WritesOf(path);
    RemoveLeftoversOf(path);
    std::optional<TempFile> temp;
    {
        FileHandle file;
        // Made anew, never opened as found. A leftover that could not be
        // removed may hold this name (a process id used again): the next
        // serial is free.
        for (int attempt = 0; attempt < 100 && !file; ++attempt) {
            temp.emplace(path);
            file.Attach(::CreateFileA(temp->Path().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, flags, nullptr));
            if (!file) {
                temp->Release();  // what is there is not this write's
                if (::GetLastError() != ERROR_FILE_EXISTS) break;
            }
        }
        if (!file) throw fail();
        size_t done = 0;
        while (done < data.size()) {
            DWORD written = 0;
            if (!::WriteFile(file.Get(), data.data() + done, static_cast<DWORD>(data.size() - done), &written,
                             nullptr) ||
                written == 0)
                throw fail();
            done += written;
        }
        if (!::FlushFileBuffers(file.Get())) throw fail();
    }
    // Another program that reads the file at this moment (a virus scanner, a
    // backup, a viewer), or another process that replaces it at the same
    // time, can make the replacement fail for a moment: Wine refuses to
    // replace a file open anywhere. Only a lasting refusal is an error.
    if (!Retried([&] {
            return ::MoveFileExA(temp->Path().c_str(), path.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        }))
        throw fail();
    temp->Release();
    ++writes.succeeded;
}

uint64_t SuccessfulWritesOf(const std::string& path) { return WritesOf(path).succeeded; }

}  // namespace sw
