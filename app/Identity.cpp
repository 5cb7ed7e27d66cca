/*
 * Gathers the facts that decide this copy's identity: its token's user SID and elevation, the
 * folder for its settings and log, and, for another process, its user, session and program file.
 * TCopiesOfThisProgram uses those facts to tell whether another process runs the same program for
 * the same user. Each system query goes through a std::function held in a function-local static;
 * while it is empty, the real Windows call runs, so tests can play other tokens, folders,
 * processes and kernel32 exports. FilesFolder builds on OwnTokenFacts, and IsCopy builds on
 * ProcessFacts and SameProgramFile.
 */
#include "Identity.h"

#include <sddl.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "core/Formats.h"
#include "framework/Handles.h"
#include "framework/TextFile.h"

namespace sw {

namespace {

// Vista's access right that opens a process of higher integrity for a few
// queries; XP refuses it.
constexpr DWORD kQueryLimitedInformation = 0x1000;

// The lookup is built on the first call and shared by OwnTokenFacts and SetTokenFactsLookup; while
// it is empty, OwnTokenFacts asks the system.
TTokenFactsLookup& TokenFactsLookup() {
    static TTokenFactsLookup lookup;
    return lookup;
}

TFolderLookup& LocalAppDataLookup() {
    static TFolderLookup lookup;
    return lookup;
}

TProcessFactsLookup& ProcessFactsLookup() {
    static TProcessFactsLookup lookup;
    return lookup;
}

TTokenInformationCall& TokenInformationCall() {
    static TTokenInformationCall call;
    return call;
}

// Only the elevation and linked-token queries of SystemTokenFacts come through here; UserOfToken
// calls GetTokenInformation directly, so a replaced call never changes the user SID.
BOOL TokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind, void* data, DWORD size, DWORD* returned) {
    if (const TTokenInformationCall& call = TokenInformationCall()) return call(token, kind, data, size, returned);
    return ::GetTokenInformation(token, kind, data, size, returned);
}

TKernel32Function& Kernel32FunctionLookup() {
    static TKernel32Function lookup;
    return lookup;
}

// A replaced lookup may return null to play a kernel32 that lacks the export; the default uses
// GetModuleHandleA, which loads nothing, and GetProcAddress, which gives null for a missing
// export.
FARPROC Kernel32Function(const char* name) {
    if (const TKernel32Function& lookup = Kernel32FunctionLookup()) return lookup(name);
    return ::GetProcAddress(::GetModuleHandleA("kernel32.dll"), name);
}

template <typename Function>
Function Kernel32Call(const char* name) {
    // FARPROC passes through void* to reach the wanted pointer type; a missing export gives a null
    // Function, which every caller tests before calling it.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(Kernel32Function(name)));
}

// The token's user as SID text; empty where it can't be read.
std::string UserOfToken(HANDLE token) {
    // The first call, with no buffer, only reports the size needed; a size of zero means the token
    // can't be queried, and the user stays empty.
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0) return {};
    std::vector<BYTE> user(size);
    if (!::GetTokenInformation(token, TokenUser, user.data(), size, &size)) return {};
    char* text = nullptr;
    if (!::ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text)) return {};
    // ConvertSidToStringSidA allocates the text with LocalAlloc, so the text is copied into the
    // string before LocalFree.
    std::string sid = text;
    ::LocalFree(text);
    return sid;
}

// The system directory as the file system sees it for this process: a
// 32-bit program on 64-bit Windows finds SysWOW64 behind "System32", and
// Windows redirects its files to the store under that name. Both calls
// are looked up: XP before SP2 lacks IsWow64Process.
std::string SystemFolderBehindRedirection() {
    using IsWow64Process = BOOL(WINAPI*)(HANDLE, PBOOL);
    using GetSystemWow64Directory = UINT(WINAPI*)(LPSTR, UINT);
    char folder[MAX_PATH + 1] = {};
    BOOL wow64 = FALSE;
    const auto isWow64 = Kernel32Call<IsWow64Process>("IsWow64Process");
    const auto wow64Folder = Kernel32Call<GetSystemWow64Directory>("GetSystemWow64DirectoryA");
    // The WOW64 folder is used only when both exports exist and report this process as 32-bit on
    // 64-bit Windows; otherwise the plain system directory is already what this process sees.
    if (isWow64 && wow64Folder && isWow64(::GetCurrentProcess(), &wow64) && wow64) {
        const UINT length = wow64Folder(folder, sizeof folder);
        // A length of zero means failure, and one of sizeof folder or more means the buffer was
        // too small; either case falls through to GetSystemDirectoryA.
        if (length > 0 && length < sizeof folder) return folder;
    }
    const UINT length = ::GetSystemDirectoryA(folder, sizeof folder);
    return length > 0 && length < sizeof folder ? folder : std::string();
}

// The program file of a process opened for queries.
std::string ProgramFileOf(HANDLE process, DWORD processId) {
    using QueryFullProcessImageName = BOOL(WINAPI*)(HANDLE, DWORD, LPSTR, PDWORD);
    if (const auto query = Kernel32Call<QueryFullProcessImageName>("QueryFullProcessImageNameA")) {
        char path[MAX_PATH + 1] = {};
        DWORD length = sizeof path;
        // On entry, length holds the buffer size; on success, it holds the characters written
        // without the terminating null, so the string takes exactly the path.
        return query(process, 0, path, &length) ? std::string(path, length) : std::string();
    }
    // XP: the first module of the process is its program.
    const FileHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, processId));
    if (!snapshot) return {};
    MODULEENTRY32 module{};
    module.dwSize = sizeof module;
    return ::Module32First(snapshot.Get(), &module) ? module.szExePath : std::string();
}

FileHandle OpenForReading(const std::string& path) {
    // All three share modes let the file open while another process has it open, even for writing
    // or deleting.
    return FileHandle(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
}

}  // namespace

TTokenFacts SystemTokenFacts() {
    TTokenFacts facts;
    KernelHandle token;
    // Without a token, every field keeps its default: an empty user, Default elevation and no
    // redirection.
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.Receive())) return facts;
    facts.user = UserOfToken(token.Get());
    // XP knows none of these queries: no split token, no redirection.
    TOKEN_ELEVATION_TYPE type{};
    DWORD size = 0;
    // When this query fails, elevation stays Default, the same as a token without a split.
    if (!TokenInformation(token.Get(), TokenElevationType, &type, sizeof type, &size)) return facts;
    facts.elevation = type == TokenElevationTypeFull      ? TElevation::Full
                      : type == TokenElevationTypeLimited ? TElevation::Limited
                                                          : TElevation::Default;
    // Only a fully elevated 32-bit build (sizeof(void*) == 4) goes on to the linked token; every
    // other case returns with normalStartRedirected false.
    if (facts.elevation != TElevation::Full || sizeof(void*) != 4) return facts;
    TOKEN_LINKED_TOKEN linked{};
    if (!TokenInformation(token.Get(), TokenLinkedToken, &linked, sizeof linked, &size)) return facts;
    // The linked token's handle is this process's to close, and normal closes it when it goes out
    // of scope.
    const KernelHandle normal(linked.LinkedToken);
    DWORD allowed = 0;
    facts.normalStartRedirected =
        TokenInformation(normal.Get(), TokenVirtualizationAllowed, &allowed, sizeof allowed, &size) && allowed;
    return facts;
}

TTokenFacts OwnTokenFacts() {
    if (const TTokenFactsLookup& lookup = TokenFactsLookup()) return lookup();
    return SystemTokenFacts();
}

void SetTokenFactsLookup(TTokenFactsLookup lookup) { TokenFactsLookup() = std::move(lookup); }

void SetTokenInformationCall(TTokenInformationCall call) { TokenInformationCall() = std::move(call); }

std::string LocalAppDataFolder() {
    if (const TFolderLookup& lookup = LocalAppDataLookup()) return lookup();
    // Any result other than S_OK gives an empty string, which callers take as an unknown folder.
    char folder[MAX_PATH + 1] = {};
    return ::SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder) == S_OK ? folder
                                                                                                       : std::string();
}

void SetLocalAppDataLookup(TFolderLookup lookup) { LocalAppDataLookup() = std::move(lookup); }

std::string FilesFolder() {
    char directory[MAX_PATH + 1] = {};
    ::GetSystemDirectoryA(directory, sizeof directory);
    const std::string system = directory;
    const TTokenFacts token = OwnTokenFacts();
    std::string store;
    bool settings = false;
    bool log = false;
    // Only a fully elevated token whose normal start would be redirected looks into the store; for
    // every other token, store stays empty and both flags stay false.
    if (token.elevation == TElevation::Full && token.normalStartRedirected) {
        store = VirtualStoreFolder(LocalAppDataFolder(), SystemFolderBehindRedirection());
        settings = !store.empty() && FileExists(store + guard::SettingsFileName);
        log = !store.empty() && FileExists(store + guard::LogFileName);
    }
    // UsesVirtualStore decides from the elevation, the redirection and whether the store already
    // holds either file; when it says no, the system directory is the folder.
    if (!UsesVirtualStore(token.elevation, token.normalStartRedirected, settings || log)) return system;
    // Where the store lacks a file, the normal start reads the system
    // directory's. A copy that fails leaves this copy without that file,
    // which then starts anew as at a first start.
    for (const auto& [inStore, name] : {std::pair{settings, guard::SettingsFileName}, std::pair{log, guard::LogFileName}})
        if (!inStore) ::CopyFileA((system + name).c_str(), (store + name).c_str(), TRUE);
    return store;
}

std::optional<TProcessFacts> SystemProcessFacts(DWORD processId) {
    TProcessFacts facts;
    // A process whose session can't be read yields no facts at all, as does one that can't be
    // opened.
    if (!::ProcessIdToSessionId(processId, &facts.session)) return std::nullopt;
    // The limited query right is tried first, as it also opens processes of higher integrity;
    // where it is refused, the full query right is tried.
    KernelHandle process(::OpenProcess(kQueryLimitedInformation, FALSE, processId));
    if (!process) process.Attach(::OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, processId));
    if (!process) return std::nullopt;
    KernelHandle token;
    // A token that can't be opened leaves user empty, yet the facts still come back with the
    // session and program file.
    if (::OpenProcessToken(process.Get(), TOKEN_QUERY, token.Receive())) facts.user = UserOfToken(token.Get());
    facts.programFile = ProgramFileOf(process.Get(), processId);
    return facts;
}

std::optional<TProcessFacts> ProcessFacts(DWORD processId) {
    if (const TProcessFactsLookup& lookup = ProcessFactsLookup()) return lookup(processId);
    return SystemProcessFacts(processId);
}

void SetProcessFactsLookup(TProcessFactsLookup lookup) { ProcessFactsLookup() = std::move(lookup); }

void SetKernel32FunctionLookup(TKernel32Function lookup) { Kernel32FunctionLookup() = std::move(lookup); }

bool SameProgramFile(const std::string& a, const std::string& b) {
    // An unknown path never names the same program, even when both paths are empty.
    if (a.empty() || b.empty()) return false;
    const FileHandle first = OpenForReading(a);
    const FileHandle second = OpenForReading(b);
    BY_HANDLE_FILE_INFORMATION one{};
    BY_HANDLE_FILE_INFORMATION other{};
    if (!first || !second || !::GetFileInformationByHandle(first.Get(), &one) ||
        !::GetFileInformationByHandle(second.Get(), &other))
        return false;
    // The volume serial and file index identify one file, so two paths to it match without any
    // reading.
    if (one.dwVolumeSerialNumber == other.dwVolumeSerialNumber && one.nFileIndexHigh == other.nFileIndexHigh &&
        one.nFileIndexLow == other.nFileIndexLow)
        return true;
    // Files of different sizes can't be copies; files of equal size are read side by side in 64
    // KiB blocks.
    if (one.nFileSizeHigh != other.nFileSizeHigh || one.nFileSizeLow != other.nFileSizeLow) return false;
    std::vector<char> left(64 * 1024);
    std::vector<char> right(left.size());
    for (;;) {
        DWORD leftRead = 0;
        DWORD rightRead = 0;
        if (!::ReadFile(first.Get(), left.data(), static_cast<DWORD>(left.size()), &leftRead, nullptr) ||
            !::ReadFile(second.Get(), right.data(), static_cast<DWORD>(right.size()), &rightRead, nullptr) ||
            leftRead != rightRead)
            return false;
        // Both reads reaching the end together means every block matched: a 102400-byte pair reads
        // 65536, then 36864, then 0 bytes each and returns true at the 0.
        if (leftRead == 0) return true;
        if (!std::equal(left.begin(), left.begin() + leftRead, right.begin())) return false;
    }
}

bool TCopiesOfThisProgram::IsCopy(DWORD processId) {
    // This process never counts as a copy of itself.
    if (processId == ::GetCurrentProcessId()) return false;
    if (const auto judged = judged_.find(processId); judged != judged_.end()) return judged->second;
    // own_ is looked up once per object: its outer optional says whether the lookup ran, its inner
    // one whether this process could be opened, and a failed own lookup is not retried.
    if (!own_) own_ = ProcessFacts(::GetCurrentProcessId());
    const std::optional<TProcessFacts> other = ProcessFacts(processId);
    // A process that can't be opened (yet) is judged again next time.
    if (!*own_ || !other) return false;
    const TProcessFacts& own = **own_;
    // An empty own user never matches, so two processes whose tokens both can't be read are never
    // copies.
    const bool copy = !own.user.empty() && other->user == own.user && other->session == own.session &&
                      SameProgramFile(own.programFile, other->programFile);
    // Each verdict, true or false, is kept, so later calls for the same id skip the lookups and
    // the file comparison.
    judged_[processId] = copy;
    return copy;
}

bool TCopiesOfThisProgram::AnyRunning() {
    // Where the list can't be had, a copy may run: this start never
    // guards beside it.
    const FileHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return true;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    // Process32First and Process32Next return FALSE at the end of the list or on failure, and both
    // end the loop with false.
    for (BOOL more = ::Process32First(snapshot.Get(), &entry); more; more = ::Process32Next(snapshot.Get(), &entry))
        if (IsCopy(entry.th32ProcessID)) return true;
    return false;
}

}  // namespace sw
