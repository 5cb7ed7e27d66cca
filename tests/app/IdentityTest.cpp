// Which folder a copy takes its files from, for the rights it was started
// with, and what the system says about a running process.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "HungWindowProcess.h"
#include "app/Identity.h"
#include "support/TestSupport.h"

using namespace sw;
using namespace sw::test;

namespace {

std::string TempFolder() {
    char temp[MAX_PATH] = {};
    ::GetTempPathA(sizeof temp, temp);
    return temp;
}

void MakeFolders(const std::string& path) {
    for (size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1))
        ::CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
    ::CreateDirectoryA(path.c_str(), nullptr);
}

bool SameFolder(const std::string& a, const std::string& b) { return _stricmp(a.c_str(), b.c_str()) == 0; }

// The system directory's files and the user's VirtualStore beside a local
// application data folder of the test's own; the token's facts are the
// case's.
class FilesFolderTest : public testing::Test {
protected:
    void SetUp() override {
        SetLocalAppDataLookup([this] { return localAppData_; });
        Clear();
        MakeFolders(store_);
    }
    void TearDown() override {
        SetLocalAppDataLookup(nullptr);
        SetTokenFactsLookup(nullptr);
        Clear();
    }
    void Clear() {
        for (const std::string& folder : {SystemDir(), store_})
            for (const char* name : {"\\spurl.vxd", "\\tburl.vxd"}) RemoveFile(folder + name);
    }

    const std::string localAppData_ = TempFolder() + "Startwacht-LocalAppData";
    // Where Windows puts a redirected 32-bit program's files of the system
    // directory: the folder behind "System32" for such a program.
#ifdef _WIN64
    const std::string store_ = localAppData_ + "\\VirtualStore\\windows\\system32";
#else
    const std::string store_ = localAppData_ + "\\VirtualStore\\windows\\syswow64";
#endif
};

// A copy started with "Als Administrator ausführen" takes the store that
// the user's normal start uses, once that holds a file of the program; a
// file that the store lacks is taken over from the system directory, as
// the normal start reads that one. Every other copy takes the system
// directory: Windows redirects a normal start by itself, and where it does
// not redirect the user (UAC or its virtualization off, XP, the 64-bit
// program) the normal start reads the system directory's files as well.
TEST_F(FilesFolderTest, AnElevatedCopyTakesTheStoreOfTheUsersNormalStart) {
    const struct {
        const char* name;
        TElevation elevation;
        bool redirected;
        bool localAppDataKnown;
        bool settingsInStore;
        bool logInStore;
        bool store;
    } cases[] = {
        {"elevated, store holds both", TElevation::Full, true, true, true, true, true},
        {"elevated, store holds the settings", TElevation::Full, true, true, true, false, true},
        {"elevated, store holds the log", TElevation::Full, true, true, false, true, true},
        {"elevated, store holds nothing yet", TElevation::Full, true, true, false, false, false},
        {"elevated, the user is not redirected", TElevation::Full, false, true, true, true, false},
        {"elevated, no local application data folder", TElevation::Full, true, false, true, true, false},
        {"a normal start of an administrator", TElevation::Limited, true, true, true, true, false},
        {"no split token", TElevation::Default, true, true, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        WriteFileBytes(SystemDir() + "\\spurl.vxd", "about:system\r\n11100\r\n");
        WriteFileBytes(SystemDir() + "\\tburl.vxd", "System-Zeile\r\n");
        if (c.settingsInStore) WriteFileBytes(store_ + "\\spurl.vxd", "about:store\r\n10100\r\n");
        if (c.logInStore) WriteFileBytes(store_ + "\\tburl.vxd", "Store-Zeile\r\n");
        SetTokenFactsLookup([&] { return TTokenFacts{"S-1-5-21-1-2-3-1001", c.elevation, c.redirected}; });
        const std::string known = localAppData_;
        SetLocalAppDataLookup([&] { return c.localAppDataKnown ? known : std::string(); });

        const std::string folder = FilesFolder();
        EXPECT_TRUE(SameFolder(folder, c.store ? store_ : SystemDir())) << folder;
        EXPECT_EQ(ReadFileBytes(store_ + "\\spurl.vxd"),
                  c.settingsInStore ? std::optional<std::string>("about:store\r\n10100\r\n")
                  : c.store         ? std::optional<std::string>("about:system\r\n11100\r\n")
                                    : std::nullopt);
        EXPECT_EQ(ReadFileBytes(store_ + "\\tburl.vxd"),
                  c.logInStore ? std::optional<std::string>("Store-Zeile\r\n")
                  : c.store    ? std::optional<std::string>("System-Zeile\r\n")
                               : std::nullopt);
        EXPECT_EQ(ReadFileBytes(SystemDir() + "\\spurl.vxd"), "about:system\r\n11100\r\n");
    }
}

// What the token says, as each Windows and each way of starting gives it:
// XP knows no elevation; the full half of a split token ("Als Administrator
// ausführen") tells from its linked, normal half whether Windows redirects
// the user's normal start, which it does for a 32-bit program alone.
TEST(SystemTokenFacts, TellTheElevationAndWhetherTheNormalStartIsRedirected) {
#ifdef _WIN64
    constexpr bool k32Bit = false;
#else
    constexpr bool k32Bit = true;
#endif
    struct Token {
        std::optional<TOKEN_ELEVATION_TYPE> type;
        bool linked;
        std::optional<DWORD> virtualizationAllowed;
    };
    const struct {
        const char* name;
        Token token;
        TElevation elevation;
        bool redirected;
    } cases[] = {
        {"XP", {std::nullopt, false, std::nullopt}, TElevation::Default, false},
        {"UAC off", {TokenElevationTypeDefault, false, 1}, TElevation::Default, false},
        {"a normal start of an administrator", {TokenElevationTypeLimited, true, 1}, TElevation::Limited, false},
        {"elevated, the normal start redirected", {TokenElevationTypeFull, true, 1}, TElevation::Full, k32Bit},
        {"elevated, virtualization off", {TokenElevationTypeFull, true, 0}, TElevation::Full, false},
        {"elevated, virtualization unknown", {TokenElevationTypeFull, true, std::nullopt}, TElevation::Full, false},
        {"elevated, no linked token", {TokenElevationTypeFull, false, 1}, TElevation::Full, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE linked = nullptr;
        SetTokenInformationCall([&](HANDLE token, TOKEN_INFORMATION_CLASS kind, void* data, DWORD size,
                                    DWORD* returned) -> BOOL {
            switch (kind) {
                case TokenElevationType:
                    if (!c.token.type) return FALSE;
                    *static_cast<TOKEN_ELEVATION_TYPE*>(data) = *c.token.type;
                    return TRUE;
                case TokenLinkedToken:
                    // A real token, for the caller to close.
                    if (!c.token.linked || !::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &linked))
                        return FALSE;
                    static_cast<TOKEN_LINKED_TOKEN*>(data)->LinkedToken = linked;
                    return TRUE;
                case TokenVirtualizationAllowed:
                    EXPECT_EQ(token, linked) << "asked of the elevated token itself";
                    if (!c.token.virtualizationAllowed) return FALSE;
                    *static_cast<DWORD*>(data) = *c.token.virtualizationAllowed;
                    return TRUE;
                default:
                    return ::GetTokenInformation(token, kind, data, size, returned);
            }
        });
        const TTokenFacts facts = SystemTokenFacts();
        SetTokenInformationCall(nullptr);
        EXPECT_EQ(facts.elevation, c.elevation);
        EXPECT_EQ(facts.normalStartRedirected, c.redirected);
        EXPECT_FALSE(facts.user.empty());
    }
}

// One file under its name, a byte-for-byte copy of it, and files that
// differ in one byte or in length.
TEST(SameProgramFile, IsTheSameFileOrAByteForByteCopy) {
    const std::string folder = TempFolder();
    const std::string program = folder + "Programm-A.exe";
    std::string bytes(200000, 'x');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    std::string changed = bytes;
    changed[150000] ^= 1;
    const struct {
        const char* name;
        std::optional<std::string> content;
        bool same;
    } cases[] = {
        {"Programm-Kopie.exe", bytes, true},
        {"Programm-Anders.exe", changed, false},
        {"Programm-Kuerzer.exe", bytes.substr(0, bytes.size() - 1), false},
        {"Programm-Fehlt.exe", std::nullopt, false},
    };
    WriteFileBytes(program, bytes);
    EXPECT_TRUE(SameProgramFile(program, program));
    EXPECT_FALSE(SameProgramFile(program, ""));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string other = folder + c.name;
        RemoveFile(other);
        if (c.content) WriteFileBytes(other, *c.content);
        EXPECT_EQ(SameProgramFile(program, other), c.same);
        EXPECT_EQ(SameProgramFile(other, program), c.same);
        RemoveFile(other);
    }
    RemoveFile(program);
}

// Another process of this user: its user, its session and its program
// file, found also where kernel32 lacks QueryFullProcessImageNameA (XP);
// nothing for a process that isn't there.
TEST(SystemProcessFacts, NameTheUserSessionAndProgramOfAnotherProcess) {
    HungWindowProcess other;
    ASSERT_TRUE(other.Ready());
    const DWORD processId = ::GetProcessId(other.Handle());
    DWORD session = 0;
    ASSERT_TRUE(::ProcessIdToSessionId(::GetCurrentProcessId(), &session));
    const std::string user = SystemTokenFacts().user;
    ASSERT_FALSE(user.empty());
    for (const bool xp : {false, true}) {
        SCOPED_TRACE(xp ? "XP" : "Vista and later");
        if (xp)
            SetKernel32FunctionLookup([](const char* name) -> FARPROC {
                if (std::string(name) == "QueryFullProcessImageNameA") return nullptr;
                return ::GetProcAddress(::GetModuleHandleA("kernel32.dll"), name);
            });
        const std::optional<TProcessFacts> facts = SystemProcessFacts(processId);
        SetKernel32FunctionLookup(nullptr);
        ASSERT_TRUE(facts);
        EXPECT_EQ(facts->user, user);
        EXPECT_EQ(facts->session, session);
        EXPECT_TRUE(SameProgramFile(facts->programFile, ProgramDir() + "\\HungWindow.exe")) << facts->programFile;
        char own[MAX_PATH] = {};
        ::GetModuleFileNameA(nullptr, own, sizeof own);
        EXPECT_FALSE(SameProgramFile(facts->programFile, own));
    }
    EXPECT_FALSE(SystemProcessFacts(0x7FFFFFF0)) << "no such process";
}

}  // namespace
