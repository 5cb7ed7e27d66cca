// Folders with planted files, the environment a test changes for a while, and
// the starts that the fake browser records when a command starts it.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace sw::test {

// A folder of the test, emptied and removed when the object goes.
class ScopedFolder {
public:
    explicit ScopedFolder(std::string path) : path_(std::move(path)) {
        RemoveTree(path_);
        ::CreateDirectoryA(path_.c_str(), nullptr);
    }
    ~ScopedFolder() { RemoveTree(path_); }
    ScopedFolder(const ScopedFolder&) = delete;
    ScopedFolder& operator=(const ScopedFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

private:
    static void RemoveTree(const std::string& folder) {
        WIN32_FIND_DATAA found{};
        HANDLE search = ::FindFirstFileA((folder + "\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::string name = found.cFileName;
                if (name == "." || name == "..") continue;
                const std::string path = folder + "\\" + name;
                ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(path);
                else ::DeleteFileA(path.c_str());
            } while (::FindNextFileA(search, &found));
            ::FindClose(search);
        }
        ::RemoveDirectoryA(folder.c_str());
    }

    std::string path_;
};

// The path of a folder for one case of a test, below the test programs of
// this build: named after the case and this test process, so that no other
// case, build or run ever uses it. A folder removed and made anew under one
// name for each of many process starts may still be held by the start
// before it.
inline std::string CaseFolderPath(const std::string& name) {
    return ProgramDir() + "\\" + name + "-" + std::to_string(::GetCurrentProcessId());
}

inline std::optional<std::string> EnvironmentValue(const std::string& name) {
    const DWORD size = ::GetEnvironmentVariableA(name.c_str(), nullptr, 0);
    if (size == 0) return std::nullopt;
    std::string value(size, '\0');
    value.resize(::GetEnvironmentVariableA(name.c_str(), value.data(), size));
    return value;
}

// An environment variable of this process set for a while (nothing: removed).
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::optional<std::string>& value)
        : name_(std::move(name)), old_(EnvironmentValue(name_)) {
        ::SetEnvironmentVariableA(name_.c_str(), value ? value->c_str() : nullptr);
    }
    ~ScopedEnvironment() { ::SetEnvironmentVariableA(name_.c_str(), old_ ? old_->c_str() : nullptr); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// This process's current folder, changed for a while.
class ScopedCurrentFolder {
public:
    explicit ScopedCurrentFolder(const std::string& folder) {
        char old[MAX_PATH] = {};
        ::GetCurrentDirectoryA(MAX_PATH, old);
        old_ = old;
        ::SetCurrentDirectoryA(folder.c_str());
    }
    ~ScopedCurrentFolder() { ::SetCurrentDirectoryA(old_.c_str()); }
    ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
    ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

private:
    std::string old_;
};

// Windows' search order for some libraries in the programs of one file
// name, while the object lives: Wine then takes such a library from the
// program's folder first, where there is one, as Windows does with a
// library that it does not protect. (Wine reads its overrides from the
// registry when a process starts; an environment block passed to
// CreateProcess is not consulted.) The key is the program's own and goes
// whole: give each case's program a file name of its own (ProgramName), or
// another case, or the other build's tests at the same time, would share it.
class ScopedWineNativeFirst {
public:
    ScopedWineNativeFirst(const std::string& program, const std::vector<std::string>& libraries)
        : key_("Software\\Wine\\AppDefaults\\" + program) {
        for (const std::string& library : libraries)
            WriteRawValue(HKEY_CURRENT_USER, key_ + "\\DllOverrides", library, REG_SZ,
                          std::string("native,builtin") + '\0');
    }
    ~ScopedWineNativeFirst() { DeleteKeyTree(HKEY_CURRENT_USER, key_); }
    ScopedWineNativeFirst(const ScopedWineNativeFirst&) = delete;
    ScopedWineNativeFirst& operator=(const ScopedWineNativeFirst&) = delete;

private:
    std::string key_;
};

// A program's file name for one case of a test: the stem, this build and the
// case, so that the program's settings in the registry (Wine's overrides
// above) are its own.
inline std::string ProgramName(const std::string& stem, const std::string& name) {
    return stem + "-" + BuildName() + "-" + name + ".exe";
}

// The libraries that the planted-library tests plant, one marker library
// each (tests/fakes/CMakeLists.txt builds them), by name without ".dll", in
// lower case.
inline std::vector<std::string> PlantedLibraries() {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found{};
    const HANDLE search = ::FindFirstFileA((ProgramDir() + "\\markers\\*.dll").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        std::string name = found.cFileName;
        name.resize(name.size() - 4);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        names.push_back(name);
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

// A copy of the fake browser under another name: a program that, started by
// a command with the argument "WWW_GetWindowInfo", records its start.
inline bool PlantFakeBrowser(const std::string& path) {
    return ::CopyFileA((ProgramDir() + "\\FakeBrowser.exe").c_str(), path.c_str(), FALSE) != FALSE;
}

// One start recorded by the fake browser (paths in UTF-8).
struct RecordedStart {
    std::string program;      // its own full path
    std::string show;         // the show mode it was given, "-" for none
    std::string folder;       // its current folder
    std::string commandLine;  // as it received it
};

inline std::vector<RecordedStart> RecordedStarts(const std::string& file) {
    std::vector<RecordedStart> starts;
    const std::string text = ReadFileBytes(file).value_or("");
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        // "started|program|show|folder|command line": the command line last,
        // since it may hold "|" itself.
        std::vector<std::string> fields;
        size_t from = 0;
        for (int i = 0; i < 4; ++i) {
            const size_t bar = line.find('|', from);
            if (bar == std::string::npos) break;
            fields.push_back(line.substr(from, bar - from));
            from = bar + 1;
        }
        if (fields.size() != 4) continue;
        starts.push_back({fields[1], fields[2], fields[3], line.substr(from)});
    }
    return starts;
}

// The folder of a path (without the last backslash).
inline std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of('\\')); }

constexpr char kAppPathsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

// A program's App Paths registration (the default value of its key, written
// through the wide call so that any path holds) in HKEY_LOCAL_MACHINE (the
// machine's) or HKEY_CURRENT_USER (the user's own) for a while; the key as
// it was afterwards. Wine keeps one App Paths for both builds, so their
// tests share the machine's keys: register a name that the other build's
// tests never use, or change a shared one only in tests that hold the
// desktop's lock.
class ScopedAppPath {
public:
    ScopedAppPath(HKEY root, const std::wstring& file, const std::wstring& path, DWORD type = REG_SZ)
        : root_(root), key_(Widened(kAppPathsKey) + file) {
        HKEY key = nullptr;
        if (::RegOpenKeyExW(root_, key_.c_str(), 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
            existed_ = true;
            DWORD size = 0;
            if (::RegQueryValueExW(key, nullptr, nullptr, &oldType_, nullptr, &size) == ERROR_SUCCESS) {
                old_.emplace(size, '\0');
                ::RegQueryValueExW(key, nullptr, nullptr, &oldType_, reinterpret_cast<BYTE*>(old_->data()), &size);
            }
            ::RegCloseKey(key);
        }
        if (::RegCreateKeyExW(root_, key_.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
            ERROR_SUCCESS) {
            ADD_FAILURE() << "App Paths key not made: " << Utf8(key_);
            return;
        }
        ::RegSetValueExW(key, nullptr, 0, type, reinterpret_cast<const BYTE*>(path.c_str()),
                         static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
        ::RegCloseKey(key);
    }
    ~ScopedAppPath() {
        if (!existed_) {
            ::RegDeleteKeyW(root_, key_.c_str());
            return;
        }
        HKEY key = nullptr;
        if (::RegOpenKeyExW(root_, key_.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
        if (old_)
            ::RegSetValueExW(key, nullptr, 0, oldType_, reinterpret_cast<const BYTE*>(old_->data()),
                             static_cast<DWORD>(old_->size()));
        else
            ::RegDeleteValueW(key, nullptr);
        ::RegCloseKey(key);
    }
    ScopedAppPath(const ScopedAppPath&) = delete;
    ScopedAppPath& operator=(const ScopedAppPath&) = delete;

private:
    HKEY root_;
    std::wstring key_;
    bool existed_ = false;
    DWORD oldType_ = REG_NONE;
    std::optional<std::string> old_;
};

// The system's Program Files folders as this build's programs see them: the
// one of its own (the 32-bit one for the 32-bit build) and the other one.
inline std::string OwnProgramFiles() { return EnvironmentValue("ProgramFiles").value_or(""); }
inline std::string OtherProgramFiles() {
    return EnvironmentValue(sizeof(void*) == 8 ? "ProgramFiles(x86)" : "ProgramW6432").value_or("");
}
// The browser's folder in one of them.
inline std::string BrowserFolderIn(const std::string& programFiles) { return programFiles + "\\Internet Explorer"; }

// A copy of the fake browser in the browser's folder of a Program Files
// folder for a while (the folder made where it is missing, and then
// removed again).
class ScopedInstalledBrowser {
public:
    ScopedInstalledBrowser(const std::string& programFiles, const std::string& file)
        : folder_(BrowserFolderIn(programFiles)), path_(folder_ + "\\" + file) {
        made_ = ::CreateDirectoryA(folder_.c_str(), nullptr) != FALSE;
        ok_ = PlantFakeBrowser(path_);
    }
    // A start that is still ending holds the file a moment: any later test
    // that lets the program run its browser would find it.
    ~ScopedInstalledBrowser() {
        EXPECT_TRUE(WaitFor([&] {
            return ::DeleteFileA(path_.c_str()) || ::GetFileAttributesA(path_.c_str()) == INVALID_FILE_ATTRIBUTES;
        })) << "left behind: " << path_;
        if (made_) ::RemoveDirectoryA(folder_.c_str());
    }
    ScopedInstalledBrowser(const ScopedInstalledBrowser&) = delete;
    ScopedInstalledBrowser& operator=(const ScopedInstalledBrowser&) = delete;

    bool Installed() const { return ok_; }
    const std::string& Path() const { return path_; }

private:
    std::string folder_;
    std::string path_;
    bool made_ = false;
    bool ok_ = false;
};

inline bool SamePath(const std::string& a, const std::string& b) { return ::lstrcmpiA(a.c_str(), b.c_str()) == 0; }

}  // namespace sw::test
