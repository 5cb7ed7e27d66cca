// What the benchmarks that run Startwacht.exe from outside share: the clock,
// the guarded registry key, the program as a child process, its windows and
// the click on its tray icon.
#pragma once

#include <windows.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tray/TrayIcon.h"

namespace sw::bench {

inline constexpr char kMainKey[] = "Software\\Microsoft\\Internet Explorer\\Main";

using Clock = std::chrono::steady_clock;

inline double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline std::string Directory(const std::string& path) { return path.substr(0, path.find_last_of('\\')); }

inline std::string OwnPath() {
    char path[MAX_PATH + 1] = {};
    ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

inline std::string SystemDir() {
    char dir[MAX_PATH + 1] = {};
    ::GetSystemDirectoryA(dir, sizeof dir);
    return dir;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The guarded key, opened once by whoever writes or reads it.
class StartPageKey {
public:
    StartPageKey() {
        ::RegCreateKeyExA(HKEY_CURRENT_USER, kMainKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
    }
    ~StartPageKey() {
        if (key_) ::RegCloseKey(key_);
    }
    StartPageKey(const StartPageKey&) = delete;
    StartPageKey& operator=(const StartPageKey&) = delete;

    void Write(const std::string& url) const {
        ::RegSetValueExA(key_, "Start Page", 0, REG_SZ, reinterpret_cast<const BYTE*>(url.c_str()),
                         static_cast<DWORD>(url.size() + 1));
    }
    // The extra start pages: one page as a list (REG_MULTI_SZ).
    void WritePages(const std::string& page) const { WritePageList({page}); }
    void WritePageList(const std::vector<std::string>& pages) const {
        std::string data;
        for (const std::string& page : pages) data += page + '\0';
        data += '\0';
        ::RegSetValueExA(key_, "Secondary Start Pages", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                         static_cast<DWORD>(data.size()));
    }
    void DeletePages() const { ::RegDeleteValueA(key_, "Secondary Start Pages"); }
    // The first page; empty when the value is missing or no list.
    std::string ReadPages() const {
        const std::optional<std::vector<std::string>> pages = ReadPageList();
        return pages && !pages->empty() ? pages->front() : std::string();
    }
    // The pages of the list; nothing when the value is missing, and one
    // empty page when it is there with another type.
    std::optional<std::vector<std::string>> ReadPageList() const {
        char data[2048] = {};
        DWORD type = 0;
        DWORD size = sizeof data - 2;
        const LONG result =
            ::RegQueryValueExA(key_, "Secondary Start Pages", nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
        if (result == ERROR_FILE_NOT_FOUND) return std::nullopt;
        if (result != ERROR_SUCCESS || type != REG_MULTI_SZ) return std::vector<std::string>{std::string()};
        std::vector<std::string> pages;
        for (DWORD at = 0; at < size && data[at]; at += static_cast<DWORD>(pages.back().size()) + 1)
            pages.emplace_back(data + at);
        return pages;
    }
    std::string Read() const {
        char data[1024] = {};
        DWORD size = sizeof data - 1;
        if (::RegQueryValueExA(key_, "Start Page", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size) !=
            ERROR_SUCCESS)
            return {};
        return data;
    }

private:
    HKEY key_ = nullptr;
};

// Startwacht.exe, started as a user starts it, killed at the end unless it
// ended before.
class Program {
public:
    explicit Program(const std::string& exe, const std::string& arguments = "") {
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        std::string line = "\"" + exe + "\"" + (arguments.empty() ? "" : " " + arguments);
        if (::CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
            ::CloseHandle(pi.hThread);
            process_ = pi.hProcess;
            pid_ = pi.dwProcessId;
        }
    }
    ~Program() {
        if (!process_) return;
        ::TerminateProcess(process_, 0);
        ::WaitForSingleObject(process_, 5000);
        ::CloseHandle(process_);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Running() const { return process_ && ::WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }
    HANDLE Handle() const { return process_; }
    DWORD Id() const { return pid_; }
    // TerminateProcess: the end that no program can prepare for.
    void Kill() const {
        if (process_) ::TerminateProcess(process_, 1);
    }
    bool WaitForExit(DWORD ms) const { return !process_ || ::WaitForSingleObject(process_, ms) == WAIT_OBJECT_0; }

private:
    HANDLE process_ = nullptr;
    DWORD pid_ = 0;
};

// The first top-level (or message-only) window of that class that the
// process owns.
inline HWND WindowOf(DWORD pid, const char* windowClass) {
    for (HWND parent : {static_cast<HWND>(nullptr), HWND_MESSAGE})
        for (HWND w = ::FindWindowExA(parent, nullptr, windowClass, nullptr); w;
             w = ::FindWindowExA(parent, w, windowClass, nullptr)) {
            DWORD owner = 0;
            ::GetWindowThreadProcessId(w, &owner);
            if (owner == pid) return w;
        }
    return nullptr;
}

// A left click on the program's tray icon, as the shell hands it over: the
// icon's callback message to the tray handler's window. The program has one
// icon; its number is not known outside, so the first few are tried (a
// number of no icon reaches nothing).
inline void ClickTrayIcon(DWORD pid) {
    const HWND handler = WindowOf(pid, "TTrayIconHandler");
    for (WPARAM id = 0; id < 8; ++id) {
        ::PostMessageA(handler, sw::TrayCallbackMessage, id, WM_LBUTTONDOWN);
        ::PostMessageA(handler, sw::TrayCallbackMessage, id, WM_LBUTTONUP);
    }
}

}  // namespace sw::bench
