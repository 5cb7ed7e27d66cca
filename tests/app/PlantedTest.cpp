// Startwacht is unpacked and started where it lands, often in a download
// folder, where anyone may have put files of their own. A copy of the real
// program starts beside such files: a library under the name of a system
// library, or a program under the name of the browser its fallback command
// runs. None of them may run, and the program guards as usual.
#include <gtest/gtest.h>

#include <windows.h>

#include <tlhelp32.h>

#include <cwchar>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "PlantedFiles.h"
#include "framework/Handles.h"
#include "framework/SystemLibraries.h"
#include "StartwachtProcess.h"
#include "support/TestSupport.h"

using namespace sw::test;
using namespace std::chrono_literals;

namespace {

// A case's name made fit for a file name: "--older --late" gives "older-late".
std::string FileNamePart(const std::string& text) {
    std::string part;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c))) part += c;
        else if (!part.empty() && part.back() != '-') part += '-';
    }
    while (!part.empty() && part.back() == '-') part.pop_back();
    return part;
}

// A library that a process holds: its name and the file it came from.
struct LoadedModule {
    std::string name;
    std::string path;
};

std::vector<LoadedModule> LoadedModules(DWORD process) {
    std::vector<LoadedModule> modules;
    // CreateToolhelp32Snapshot fails with INVALID_HANDLE_VALUE, as a file's open does.
    const sw::FileHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, process));
    if (!snapshot) {
        const DWORD error = ::GetLastError();
        ADD_FAILURE() << "CreateToolhelp32Snapshot failed, GetLastError " << error;
        return modules;
    }
    MODULEENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Module32First(snapshot.Get(), &entry); more; more = ::Module32Next(snapshot.Get(), &entry))
        modules.push_back({entry.szModule, entry.szExePath});
    return modules;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

class Planted : public testing::Test {
protected:
    void SetUp() override {
        EnsureKey(HKEY_CURRENT_USER, kMainKey);
        SetStartPage("about:test");
        ClearStartwachtFiles();
        // Logging on, no report: an attempt ends with the log written.
        WriteFileBytes(SettingsPath(), "about:test\r\n10100\r\n");
    }
    void TearDown() override {
        ClearStartwachtFiles();
        SetStartPage("about:blank");
    }

    // A copy of the program (or of another build of it) in a folder of its
    // own, under the file name `name`.
    static StartwachtCopy CopyInto(const ScopedFolder& folder, const std::string& name,
                                   const char* program = "Startwacht.exe") {
        EXPECT_TRUE(::CopyFileA((ProgramDir() + "\\" + program).c_str(), (folder / name).c_str(), FALSE));
        return {folder / name, folder.Path(), {}};
    }

    // The program starts, restores a foreign write, logs the attempt (which
    // asks whether the machine is online and runs the browser's start, as
    // no browser answers), and opens and draws its window (the theme's
    // drawing loads a library of its own only then).
    static void GuardsAsUsual(Startwacht& program, const std::string& foreign) {
        ASSERT_TRUE(program.WaitUntilStarted());
        ForeignWrite(foreign);
        EXPECT_TRUE(WaitFor([] { return StartPage() == "about:test"; }, 30s)) << StartPage();
        EXPECT_TRUE(WaitFor([&] { return ReadFileBytes(LogPath()).value_or("").find(foreign) != std::string::npos; },
                            30s))
            << "the attempt was not logged";
        ASSERT_TRUE(program.Open()) << "the window did not open";
        // RedrawWindow with RDW_UPDATENOW has the program paint it at once.
        ::RedrawWindow(program.Form(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        Send(program.Form(), WM_NULL);
    }
    static void Ends(Startwacht& program) {
        Send(program.Form(), WM_CLOSE);
        EXPECT_EQ(program.ExitCode(30s), std::optional<DWORD>(0));
    }

    // Each library that the program, or a system library it loads, would
    // take from the program's folder when the loader searches there first,
    // planted in turn beside a copy of `build` (a case of its own: folder,
    // program file name and override).
    static void NoPlantedLibraryRuns(const char* build, const std::string& variant) {
        const std::vector<std::string> libraries = PlantedLibraries();
        ASSERT_FALSE(libraries.empty()) << "no marker libraries in " << ProgramDir() << "\\markers";
        for (const std::string& library : libraries) {
            SCOPED_TRACE(library);
            const std::string name = variant + "-" + library;
            ScopedFolder folder(CaseFolderPath("planted-" + name));
            const std::string exe = ProgramName("Startwacht", name);
            StartwachtCopy copy = CopyInto(folder, exe, build);
            const std::string planted = folder / (library + ".dll");
            ASSERT_TRUE(
                ::CopyFileA((ProgramDir() + "\\markers\\" + library + ".dll").c_str(), planted.c_str(), FALSE));
            // Windows' search order for this library: the program's folder first.
            ScopedWineNativeFirst nativeFirst(exe, {library});
            {
                Startwacht program(copy);
                GuardsAsUsual(program, "about:fremd-" + library);
                EXPECT_FALSE(ReadFileBytes(planted + ".ran")) << "the planted library ran";
                Ends(program);
            }
            EXPECT_FALSE(ReadFileBytes(planted + ".ran")) << "the planted library ran";
            ClearStartwachtFiles();
            WriteFileBytes(SettingsPath(), "about:test\r\n10100\r\n");
        }
    }
};

TEST_F(Planted, ALibraryBesideTheProgramNeverRuns) { NoPlantedLibraryRuns("Startwacht.exe", "restricted"); }

// The same on a Windows without SetDefaultDllDirectories (XP; Vista and 7
// without their update), which the program's build for the tests plays.
TEST_F(Planted, ALibraryBesideTheProgramNeverRunsWhereTheSearchCantBeRestricted) {
    NoPlantedLibraryRuns("StartwachtOnOlderWindows.exe", "older");
}

// The libraries planted above are all that the program's process holds once
// it has guarded as usual and drawn its window, but those that the loader
// maps before the program's first step and Wine's display driver: a library
// that the program, or the system's code for it, loads only later (the
// theme's drawing library, say) is planted too. Every one of them came from
// the system directory.
TEST_F(Planted, EveryLibraryOfTheProgramsProcessIsOneThatTheTestsPlant) {
    // Mapped with the program's own two imports before its first step runs
    // (Wine's msvcrt imports ucrtbase), and Wine's display driver, which
    // Windows lacks.
    const std::vector<std::string> beforeTheProgram = {"ntdll",  "kernel32", "kernelbase",
                                                       "msvcrt", "ucrtbase", "winex11.drv"};
    const std::vector<std::string> planted = PlantedLibraries();
    ScopedFolder folder(CaseFolderPath("planted-modules"));
    StartwachtCopy copy = CopyInto(folder, ProgramName("Startwacht", "modules"));
    std::vector<LoadedModule> modules;
    {
        Startwacht program(copy);
        GuardsAsUsual(program, "about:fremd-modules");
        modules = LoadedModules(program.Id());
        Ends(program);
    }
    ASSERT_FALSE(modules.empty());
    std::vector<std::string> notPlanted;
    for (const LoadedModule& module : modules) {
        if (SamePath(module.path, copy.exe)) continue;
        EXPECT_TRUE(SamePath(FolderOf(module.path), SystemDir())) << module.path;
        std::string name = Lower(module.name);
        if (name.size() > 4 && name.substr(name.size() - 4) == ".dll") name.resize(name.size() - 4);
        if (std::find(beforeTheProgram.begin(), beforeTheProgram.end(), name) != beforeTheProgram.end()) continue;
        if (!std::binary_search(planted.begin(), planted.end(), name)) notPlanted.push_back(name);
    }
    EXPECT_EQ(notPlanted, std::vector<std::string>{})
        << "loaded, but never planted: add them to SW_PLANTED_LIBRARIES (tests/fakes/CMakeLists.txt)";
}

// The browser's start runs the IEXPLORE.EXE that the machine registers (its
// App Paths), else the one in Internet Explorer's folder under Program
// Files: never one that the user's programs could put anywhere, beside the
// program, in the current folder, in a folder of PATH or in the user's own
// App Paths. It starts once, minimised and not activated, in its own folder.
TEST_F(Planted, TheBrowsersStartRunsOnlyTheIexploreThatTheMachineKeeps) {
    ScopedFolder folder(CaseFolderPath("planted-iexplore"));
    ScopedFolder current(CaseFolderPath("planted-current"));
    ScopedFolder onPath(CaseFolderPath("planted-path"));
    ScopedFolder usersOwn(CaseFolderPath("planted-users-own"));
    ScopedFolder registered(CaseFolderPath("planted-registered"));
    for (const ScopedFolder* planted : {&folder, &current, &onPath, &usersOwn, &registered})
        ASSERT_TRUE(PlantFakeBrowser(*planted / "IEXPLORE.EXE"));
    ScopedAppPath usersRegistration(HKEY_CURRENT_USER, L"IEXPLORE.EXE", Widened(usersOwn / "IEXPLORE.EXE"));
    StartwachtCopy copy = CopyInto(folder, ProgramName("Startwacht", "iexplore"));
    copy.directory = current.Path();
    const std::string starts = folder / "starts.txt";
    copy.environment = {{"FAKEBROWSER_STARTS", starts},
                        {"PATH", onPath.Path() + ";" + EnvironmentValue("PATH").value_or("")}};
    const struct {
        const char* name;
        bool registeredThere;  // else the machine's registration names a file that is not there
    } cases[] = {{"registered for the machine", true}, {"in Program Files", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedAppPath machinesRegistration(
            HKEY_LOCAL_MACHINE, L"IEXPLORE.EXE",
            Widened(registered / (c.registeredThere ? "IEXPLORE.EXE" : "GONE.EXE")));
        ScopedInstalledBrowser installed(OwnProgramFiles(), "IEXPLORE.EXE");
        ASSERT_TRUE(installed.Installed()) << installed.Path();
        const std::string expected = c.registeredThere ? registered / "IEXPLORE.EXE" : installed.Path();
        RemoveFile(starts);
        {
            Startwacht program(copy);
            GuardsAsUsual(program, std::string("about:fremd-iexplore-") + (c.registeredThere ? "1" : "2"));
            ASSERT_TRUE(WaitFor([&] { return !RecordedStarts(starts).empty(); }, 30s)) << "nothing started";
            const std::vector<RecordedStart> recorded = RecordedStarts(starts);
            ASSERT_EQ(recorded.size(), 1u);
            EXPECT_TRUE(SamePath(recorded[0].program, expected)) << "started: " << recorded[0].program;
            EXPECT_EQ(recorded[0].show, std::to_string(SW_SHOWMINNOACTIVE)) << "minimised, not activated";
            EXPECT_TRUE(SamePath(recorded[0].folder, FolderOf(expected))) << "in " << recorded[0].folder;
            EXPECT_TRUE(SamePath(recorded[0].commandLine, "\"" + expected + "\" WWW_GetWindowInfo"))
                << recorded[0].commandLine;
            Ends(program);
        }
        ClearStartwachtFiles();
        WriteFileBytes(SettingsPath(), "about:test\r\n10100\r\n");
    }
}

namespace {

// This process's environment as a wide block, with the fake browser's
// record file set.
std::wstring WideEnvironment(const std::wstring& starts) {
    std::wstring block;
    if (wchar_t* strings = ::GetEnvironmentStringsW()) {
        for (const wchar_t* entry = strings; *entry; entry += std::wcslen(entry) + 1) {
            const std::wstring text = entry;
            if (_wcsnicmp(text.c_str(), L"FAKEBROWSER_STARTS=", 19) != 0) block += text + L'\0';
        }
        ::FreeEnvironmentStringsW(strings);
    }
    return block + L"FAKEBROWSER_STARTS=" + starts + L'\0' + L'\0';
}

}  // namespace

// Installed for a user whose name the ANSI code page lacks (a Cyrillic one
// on a German Windows), the program runs from a folder under that name and
// guards as usual; the browser's program that the machine registers in such
// a folder is what the browser's start runs, its path whole.
TEST_F(Planted, FromAFolderOutsideTheCodePageTheProgramGuardsAndStartsTheBrowserRegisteredThere) {
    const std::wstring home =
        Widened(CaseFolderPath("planted")) + L"-\x0418\x0432\x0430\x043D";
    const std::wstring programs = home + L"\\Programs";
    const std::wstring browsers = home + L"\\\x0411\x0440\x0430\x0443\x0437\x0435\x0440";
    for (const std::wstring& folder : {home, programs, browsers}) ::CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring exe = programs + L"\\" + Widened(ProgramName("Startwacht", "cyrillic"));
    const std::wstring browser = browsers + L"\\IEXPLORE.EXE";
    ASSERT_TRUE(::CopyFileW(Widened(ProgramDir() + "\\Startwacht.exe").c_str(), exe.c_str(), FALSE));
    ASSERT_TRUE(::CopyFileW(Widened(ProgramDir() + "\\FakeBrowser.exe").c_str(), browser.c_str(), FALSE));
    const std::string starts = CaseFolderPath("planted-starts") + ".txt";
    RemoveFile(starts);
    {
        ScopedAppPath machinesRegistration(HKEY_LOCAL_MACHINE, L"IEXPLORE.EXE", browser);
        Startwacht program(exe, programs, WideEnvironment(Widened(starts)));
        GuardsAsUsual(program, "about:fremd-kyrillisch");
        ASSERT_TRUE(WaitFor([&] { return !RecordedStarts(starts).empty(); }, 30s)) << "nothing started";
        const std::vector<RecordedStart> recorded = RecordedStarts(starts);
        ASSERT_EQ(recorded.size(), 1u);
        EXPECT_EQ(recorded[0].program, Utf8(browser));
        EXPECT_EQ(recorded[0].folder, Utf8(browsers));
        EXPECT_EQ(recorded[0].commandLine, "\"" + Utf8(browser) + "\" WWW_GetWindowInfo");
        Ends(program);
    }
    RemoveFile(starts);
    ::Sleep(300);  // the fake's start has ended before its file goes
    for (const std::wstring& file : {exe, browser}) ::DeleteFileW(file.c_str());
    for (const std::wstring& folder : {programs, browsers, home}) ::RemoveDirectoryW(folder.c_str());
}

}  // namespace

namespace {

// The program's file as the loader reads it.
struct ImageHeaders {
    std::vector<std::string> imports;    // the libraries loaded before the program runs
    std::optional<uint32_t> loadFlags;   // the load configuration's DependentLoadFlags
};

ImageHeaders ReadImageHeaders(const std::string& path) {
    ImageHeaders headers;
    const std::string file = ReadFileBytes(path).value_or("");
    const auto at = [&](size_t offset, size_t size) -> uint32_t {
        if (offset + size > file.size()) return 0;
        uint32_t value = 0;
        std::memcpy(&value, file.data() + offset, size);
        return value;
    };
    const size_t pe = at(0x3C, 4);
    if (at(pe, 4) != IMAGE_NT_SIGNATURE) return headers;
    const size_t optional = pe + 24;
    const size_t sections = optional + at(pe + 20, 2);
    const bool wide = at(optional, 2) == IMAGE_NT_OPTIONAL_HDR64_MAGIC;
    const size_t directories = optional + (wide ? 112 : 96);
    // A virtual address to its offset in the file.
    const auto offsetOf = [&](uint32_t rva) -> size_t {
        for (size_t i = 0, n = at(pe + 6, 2); i < n; ++i) {
            const size_t section = sections + 40 * i;
            const uint32_t start = at(section + 12, 4);
            if (rva >= start && rva < start + at(section + 16, 4)) return rva - start + at(section + 20, 4);
        }
        return file.size();
    };
    for (size_t d = offsetOf(at(directories + 8 * IMAGE_DIRECTORY_ENTRY_IMPORT, 4)); at(d + 12, 4); d += 20)
        headers.imports.push_back(file.c_str() + std::min(offsetOf(at(d + 12, 4)), file.size()));
    if (const uint32_t config = at(directories + 8 * IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG, 4))
        headers.loadFlags = at(offsetOf(config) + (wide ? 0x4E : 0x36), 2);
    return headers;
}

}  // namespace

// Only libraries that Windows itself protects are loaded before the program
// runs; the loader is asked to take what libraries import from the system
// directory only.
TEST(PlantedImage, TheProgramImportsOnlyProtectedLibrariesAndAsksForTheSystemDirectory) {
    const ImageHeaders headers = ReadImageHeaders(ProgramDir() + "\\Startwacht.exe");
    std::vector<std::string> imports;
    for (std::string name : headers.imports) {
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        imports.push_back(name);
    }
    std::sort(imports.begin(), imports.end());
    EXPECT_EQ(imports, (std::vector<std::string>{"kernel32.dll", "msvcrt.dll"}));
    EXPECT_EQ(headers.loadFlags, std::optional<uint32_t>(LOAD_LIBRARY_SEARCH_SYSTEM32));
}

// Each of the program's two steps alone keeps a planted library from
// running: the restricted search that the program sets up first, for every
// later load by name, and the late imports' own load from the system
// directory. So also on a Windows without SetDefaultDllDirectories, whose
// LoadLibraryEx ignores the search flags (XP): there the flag alone lets
// the planted library run, and the program passes none. An ordinary load
// shows that the planted library would run.
TEST(PlantedLibraryLoad, TheRestrictedSearchAndTheLateImportsEachTakeTheSystemsLibrary) {
    const struct {
        const char* mode;
        bool plantedRuns;
    } modes[] = {{"--restricted", false},        {"--late", false},         {"--plain", true},
                 {"--older --restricted", false}, {"--older --late", false}, {"--older --flags", true}};
    for (const auto& m : modes) {
        for (const std::string library : {"version", "comctl32", "winmm", "wininet"}) {
            SCOPED_TRACE(std::string(m.mode) + " " + library);
            // A folder, a probe's file name and so an override of its own.
            const std::string name = FileNamePart(m.mode) + "-" + library;
            ScopedFolder folder(CaseFolderPath("planted-probe-" + name));
            const std::string probe = ProgramName("LibraryLoadProbe", name);
            ASSERT_TRUE(
                ::CopyFileA((ProgramDir() + "\\LibraryLoadProbe.exe").c_str(), (folder / probe).c_str(), FALSE));
            const std::string planted = folder / (library + ".dll");
            ASSERT_TRUE(::CopyFileA((ProgramDir() + "\\markers\\" + library + ".dll").c_str(), planted.c_str(), FALSE));
            ScopedWineNativeFirst nativeFirst(probe, {library});
            std::string line = "\"" + folder / probe + "\" " + m.mode + " " + library + ".dll";
            STARTUPINFOA startup{};
            startup.cb = sizeof startup;
            PROCESS_INFORMATION started{};
            const BOOL ok = ::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                             folder.Path().c_str(), &startup, &started);
            const DWORD error = ::GetLastError();
            ASSERT_TRUE(ok) << StartFailure("CreateProcessA", error, line);
            const sw::KernelHandle process(started.hProcess);
            const sw::KernelHandle thread(started.hThread);
            ASSERT_EQ(::WaitForSingleObject(process.Get(), 60000), WAIT_OBJECT_0);
            DWORD code = 99;
            ::GetExitCodeProcess(process.Get(), &code);
            EXPECT_EQ(code, 0u) << "the library did not load";
            EXPECT_EQ(ReadFileBytes(planted + ".ran").has_value(), m.plantedRuns);
        }
    }
}

// The late imports take each function of a system library by its name; the
// window subclass functions of a comctl32 before version 6 may be there by
// ordinal alone, and are then found by their documented ordinals.
TEST(SystemLibraryFunction, FindsTheSubclassFunctionsOfAnOlderComctl32ByTheirOrdinals) {
    const HMODULE ordinalOnly = ::LoadLibraryA((ProgramDir() + "\\OrdinalOnly.dll").c_str());
    ASSERT_NE(ordinalOnly, nullptr);
    struct Case {
        const char* library;
        const char* name;
        int ordinal;  // 0: nothing is to be found
    };
    const Case cases[] = {
        {"comctl32.dll", "SetWindowSubclass", 410},    {"comctl32.dll", "GetWindowSubclass", 411},
        {"comctl32.dll", "RemoveWindowSubclass", 412}, {"COMCTL32.DLL", "DefSubclassProc", 413},
        {"comctl32.dll", "ImageList_Create", 0},       {"user32.dll", "DefSubclassProc", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.library) + " " + c.name);
        const auto function = reinterpret_cast<int (*)()>(
            reinterpret_cast<void*>(sw::SystemLibraryFunction(ordinalOnly, c.library, c.name)));
        if (c.ordinal == 0) {
            EXPECT_EQ(function, nullptr);
        } else {
            ASSERT_NE(function, nullptr);
            EXPECT_EQ(function(), c.ordinal);
        }
    }
    ::FreeLibrary(ordinalOnly);

    // Where the name is there, the name is taken.
    const HMODULE comctl = sw::LoadSystemLibrary("comctl32.dll");
    ASSERT_NE(comctl, nullptr);
    EXPECT_EQ(sw::SystemLibraryFunction(comctl, "comctl32.dll", "DefSubclassProc"),
              ::GetProcAddress(comctl, "DefSubclassProc"));
}
