// Who this copy of the program runs as, and whether another process is a
// copy of it: the facts that decide which files a copy takes, which mark of
// the running copy it makes and which running program it may ask to open
// its window. Each fact comes through a lookup that tests replace to play
// other accounts, rights and Windows versions.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "core/IdentityRules.h"

namespace sw {

// What this process's token says.
struct TTokenFacts {
    // The user's SID as text ("S-1-5-21-..."); empty where it can't be read.
    std::string user;
    TElevation elevation = TElevation::Default;
    // A normal start of this user would have its files redirected to the
    // VirtualStore: the token has a linked, unelevated one (UAC is on) that
    // allows virtualization, and this is the 32-bit program (Windows never
    // redirects a 64-bit one).
    bool normalStartRedirected = false;
};

// This process's token facts, through the lookup in use.
TTokenFacts OwnTokenFacts();
// What the system says: GetTokenInformation on the process's token (its
// elevation type, and on its linked token whether that allows
// virtualization), through the call in use.
TTokenFacts SystemTokenFacts();
// GetTokenInformation for the elevation queries; tests put another call in
// to play the tokens of each Windows and each way of starting. Null puts the
// system's call back.
using TTokenInformationCall =
    std::function<BOOL(HANDLE token, TOKEN_INFORMATION_CLASS kind, void* data, DWORD size, DWORD* returned)>;
void SetTokenInformationCall(TTokenInformationCall call);
// Null puts the system's lookup back.
using TTokenFactsLookup = std::function<TTokenFacts()>;
void SetTokenFactsLookup(TTokenFactsLookup lookup);

// The user's local application data folder (SHGetFolderPathA,
// CSIDL_LOCAL_APPDATA), through the lookup in use; empty where unknown.
std::string LocalAppDataFolder();
using TFolderLookup = std::function<std::string()>;
void SetLocalAppDataLookup(TFolderLookup lookup);

// The folder that holds the settings and the log file: the system directory
// (GetSystemDirectoryA), where Windows redirects a standard user's files to
// the user's VirtualStore by itself; for a copy started with "Als
// Administrator ausführen", which Windows does not redirect, the store that
// the same user's normal start uses, once it holds a file of the program
// (UsesVirtualStore). A file that the store lacks is then copied into it
// from the system directory, as the normal start reads that one.
std::string FilesFolder();

// What the system says about a running process.
struct TProcessFacts {
    // Its user's SID as text; empty where its token can't be read (a
    // process of another account, or with more rights).
    std::string user;
    DWORD session = 0;
    // The full path of its program file; empty where unknown.
    std::string programFile;
};

// A process's facts, through the lookup in use; none where the process
// can't be opened at all.
std::optional<TProcessFacts> ProcessFacts(DWORD processId);
// What the system says: ProcessIdToSessionId, the process's token, and its
// program file (QueryFullProcessImageNameA, found at run time; where
// kernel32 lacks it, as on XP, the first module of a Toolhelp snapshot).
std::optional<TProcessFacts> SystemProcessFacts(DWORD processId);
using TProcessFactsLookup = std::function<std::optional<TProcessFacts>(DWORD processId)>;
void SetProcessFactsLookup(TProcessFactsLookup lookup);

// Finds a function of kernel32 by name for the calls that not every Windows
// has; null where the system lacks it. Null puts the system's lookup back.
using TKernel32Function = std::function<FARPROC(const char* name)>;
void SetKernel32FunctionLookup(TKernel32Function lookup);

// Whether two program files are the same program: one file (under two
// names, say), or byte-for-byte copies of each other.
bool SameProgramFile(const std::string& a, const std::string& b);

// The copies of this program that a start looks for while it waits for the
// running copy. A copy is another process of this user (its token can be
// read and names this process's user), in this session, that runs this
// program file or a byte-for-byte copy of it. Each process is judged once.
class TCopiesOfThisProgram {
public:
    bool IsCopy(DWORD processId);
    // Whether any other process of the system is a copy
    // (CreateToolhelp32Snapshot's list of processes).
    bool AnyRunning();

private:
    std::optional<std::optional<TProcessFacts>> own_;
    std::map<DWORD, bool> judged_;
};

}  // namespace sw
