// The browser's start when no browser answers the query: its program where
// the machine keeps it, started minimised and not activated, with the
// query's topic as its command line. Only places that a user's programs
// can't write count: the machine's App Paths registration of the program
// and the browser's folder in the system's Program Files folders. PATH, the
// user's own registrations, this program's folder and the current folder
// (a download folder, say) hold whatever anyone put there. Paths go through
// the wide calls: a folder under a name that the ANSI code page lacks is
// found and started as it is.
#pragma once

#include <string>

namespace sw::guard {

// The browser's folder under each Program Files folder.
inline constexpr const wchar_t* BrowserFolder = L"Internet Explorer";

// The full path of the browser's program `name` (".EXE" added when it has no
// extension): the default value of the key "<name>" under
// HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths
// where it names an existing file by a full path (REG_SZ, or REG_EXPAND_SZ
// without variables: those would come from the user's environment); else
// "<Program Files>\Internet Explorer\<name>" in the first Program Files
// folder that the machine names (its ProgramFilesDir, then those of the
// 64-bit registry) where that file exists. Empty when neither holds it, or
// when `name` holds a path.
std::wstring FindBrowserProgram(const std::wstring& name);

// Runs "<program of service> <topic>" as FindBrowserProgram finds the
// program, minimised and not activated (SW_SHOWMINNOACTIVE). True when it
// started; where no program is found, nothing starts.
bool StartBrowserProgram(const std::string& service, const std::string& topic);

}  // namespace sw::guard
