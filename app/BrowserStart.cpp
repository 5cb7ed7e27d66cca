#include "BrowserStart.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "framework/Handles.h"
#include "framework/Registry.h"
#include "framework/SystemCodePage.h"

namespace sw::guard {

namespace {

constexpr const wchar_t* kAppPathsKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
constexpr const wchar_t* kWindowsKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

// A path given as "X:\..." or "\\server\...": not relative to anything.
bool IsAbsolutePath(const std::wstring& path) {
    if (path.size() >= 3 && ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
        path[1] == L':' && (path[2] == L'\\' || path[2] == L'/'))
        return true;
    return path.size() >= 3 && path[0] == L'\\' && path[1] == L'\\';
}

bool IsFile(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A string value of a key of HKEY_LOCAL_MACHINE, which only administrators
// write; `view` picks the 32- or 64-bit registry (0: this program's own).
std::optional<std::wstring> MachineString(const std::wstring& key, const wchar_t* name, REGSAM view, DWORD* type) {
    RegKey opened;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE | view, opened.Receive()) != ERROR_SUCCESS)
        return std::nullopt;
    const std::optional<std::u16string> value = QueryWideStringValue(opened.Get(), name, type);
    if (!value) return std::nullopt;
    return std::wstring(value->begin(), value->end());
}

// Where the machine's App Paths registration of `file` points, if it names
// a full path: quotes around it are taken off; a REG_EXPAND_SZ value with a
// variable is refused, since the variables would be the user's.
std::wstring RegisteredProgram(const std::wstring& file) {
    DWORD type = REG_NONE;
    std::wstring path = MachineString(kAppPathsKey + file, nullptr, 0, &type).value_or(L"");
    if (type == REG_EXPAND_SZ && path.find(L'%') != std::wstring::npos) return {};
    if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"') path = path.substr(1, path.size() - 2);
    return IsAbsolutePath(path) ? path : std::wstring();
}

// The Program Files folders that the machine names, this program's own
// first (the 32-bit one for the 32-bit build on a 64-bit Windows), each
// once. Windows without a 64-bit registry ignores KEY_WOW64_64KEY.
std::vector<std::wstring> ProgramFilesFolders() {
    const struct {
        const wchar_t* name;
        REGSAM view;
    } places[] = {{L"ProgramFilesDir", 0},
                  {L"ProgramFilesDir", KEY_WOW64_64KEY},
                  {L"ProgramFilesDir (x86)", KEY_WOW64_64KEY}};
    std::vector<std::wstring> folders;
    for (const auto& place : places) {
        DWORD type = REG_NONE;
        std::wstring folder = MachineString(kWindowsKey, place.name, place.view, &type).value_or(L"");
        while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
        if (type != REG_SZ || !IsAbsolutePath(folder)) continue;
        const bool known = std::any_of(folders.begin(), folders.end(), [&](const std::wstring& other) {
            return ::lstrcmpiW(other.c_str(), folder.c_str()) == 0;
        });
        if (!known) folders.push_back(folder);
    }
    return folders;
}

std::wstring Widened(const std::string& ansi) {
    const std::u16string wide = SystemAnsiCodePage().Decode(ansi);
    return std::wstring(wide.begin(), wide.end());
}

}  // namespace

std::wstring FindBrowserProgram(const std::wstring& name) {
    // A bare file name only: anything else would be a path of its own.
    if (name.empty() || name.find_first_of(L"\\/:\"") != std::wstring::npos) return {};
    const std::wstring file = name.find(L'.') == std::wstring::npos ? name + L".EXE" : name;
    if (const std::wstring registered = RegisteredProgram(file); !registered.empty() && IsFile(registered))
        return registered;
    for (const std::wstring& folder : ProgramFilesFolders()) {
        const std::wstring path = folder + L"\\" + BrowserFolder + L"\\" + file;
        if (IsFile(path)) return path;
    }
    return {};
}

bool StartBrowserProgram(const std::string& service, const std::string& topic) {
    const std::wstring program = FindBrowserProgram(Widened(service));
    if (program.empty()) return false;
    std::wstring commandLine = L"\"" + program + L"\" " + Widened(topic);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWMINNOACTIVE;
    // CreateProcessW gives it its own folder as the current one: the one it
    // would inherit (a download folder) is where older Windows look for its
    // libraries early.
    std::wstring folder = program.substr(0, program.find_last_of(L"\\/"));
    if (folder.size() == 2) folder += L'\\';  // "C:" alone would be drive C's current folder
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                          &startup, &started))
        return false;
    const KernelHandle process(started.hProcess);
    const KernelHandle thread(started.hThread);
    return true;
}

}  // namespace sw::guard
