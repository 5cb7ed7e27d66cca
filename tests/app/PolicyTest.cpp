// Policies that set or lock the start page: what the guard says of them and
// when; it never writes them.
#include "GuardFixture.h"
#include "app/Policy.h"
#include "core/PolicyText.h"
#include "tests/core/PolicyValues.h"

using namespace sw;
using namespace sw::guard;
using namespace sw::test;

namespace {

// Fixture for the policy checks. After the guard has loaded settings that protect about:blank, it
// hands the guard's policy reader and clock to the two fields below, so each test decides what
// stands and at what time.
class PolicyCheck : public GuardFixture {
protected:
    void SetUp() override {
        GuardFixture::SetUp();
        // The settings are written before LoadAtStart, so that it reads them. The empty pages
        // block makes the file look like this version's own, so loading has nothing to add.
        WriteFileBytes(SettingsPath(), "about:blank\r\n11100\r\n" + std::string(kNoPagesBlock));
        guard.LoadAtStart();
        // LoadAtStart may already leave messages, so they are cleared and the tests count only
        // those of CheckPolicies.
        view.Messages.clear();
        // The lambda reads `standing` at each call, so changing the vector between two
        // CheckPolicies calls changes what the guard sees.
        guard.ReadPolicies = [this] { return standing; };
        guard.Milliseconds = [this] { return clock; };
        // A value the guard never writes: a later empty string proves that CheckPolicies set the
        // warning itself.
        view.Warning = "unset";
    }
    // What the guard's reader returns; an empty vector means no policy stands.
    std::vector<TPolicyValue> standing;
    // The value returned as the guard's millisecond counter; tests move it forward to space the
    // checks.
    uint32_t clock = 1000;
};

}  // namespace

TEST_F(PolicyCheck, EachPolicyThatAppearsOrChangesIsNotedOnceAndTheWarningFollowsWhatStands) {
    // With nothing standing, no line is logged and the warning goes from "unset" to empty.
    guard.CheckPolicies();
    EXPECT_EQ(view.LogList.Count(), 0);
    EXPECT_EQ(view.Warning, "");

    standing = {kUserPage};
    guard.CheckPolicies();
    guard.CheckPolicies();  // still the same: nothing new
    EXPECT_EQ(view.LogList.Lines(), std::vector<std::string>{"08.12.2026 21:40:05>>Eine Richtlinie (HKEY_CURRENT_USER) "
                                                             ">>Startpage:http://firma/"});
    // Exactly one message for the two checks: the report text of the user's page, in Cp1252.
    EXPECT_EQ(view.Messages, std::vector<std::string>{PolicyReport(kUserPage, Cp1252())});
    EXPECT_EQ(view.Warning, PolicyWarning({kUserPage}));
    // The log file on disk holds the same text as the view's list.
    EXPECT_EQ(ReadFileBytes(LogPath()), view.LogList.ToText());

    standing = {kUserPage, kMachineLock};
    // The user's page keeps its key and name but gets new data, which counts as a change. The
    // machine lock is new. Together they add two lines to the one already there.
    standing[0].data = "http://andere/";
    guard.CheckPolicies();
    EXPECT_EQ(view.LogList.Count(), 3) << "the changed address and the new lock";
    EXPECT_EQ(view.LogList[1], "08.12.2026 21:40:05>>Eine Richtlinie (HKEY_CURRENT_USER) >>Startpage:http://andere/");
    EXPECT_EQ(view.Warning, PolicyWarning(standing));

    EXPECT_TRUE(view.WatchSwitches.empty()) << "a policy's report holds no guard";

    // Removing every policy clears the warning but logs nothing.
    standing.clear();
    guard.CheckPolicies();
    EXPECT_EQ(view.Warning, "");
    EXPECT_EQ(view.LogList.Count(), 3) << "a policy that goes is no attempt";
    // From 1000 to 1800 ms: a policy that comes back this soon counts as the same one rewritten,
    // so no line is added.
    clock += 800;
    standing = {kMachineLock};
    guard.CheckPolicies();
    EXPECT_EQ(view.LogList.Count(), 3) << "a refresh deletes and writes it anew: nothing new";
    EXPECT_EQ(view.Warning, PolicyWarning(standing));
    standing.clear();
    guard.CheckPolicies();
    // Only after the clock has gone on to 7800, with a check in between that sees nothing
    // standing, does the returning lock count as new.
    clock += 6000;
    guard.CheckPolicies();
    standing = {kMachineLock};
    guard.CheckPolicies();
    EXPECT_EQ(view.LogList.Count(), 4) << "one that comes back later is said again";
    EXPECT_EQ(StartPageText(), "about:blank") << "the user's value is not touched";
}

// What was said is remembered in the settings file: the next start (a logon
// on a managed PC) says nothing new, shows the warning from the start on and
// says only what changed meanwhile. An earlier version's file gains the block
// and keeps its lines.
TEST_F(PolicyCheck, APolicyIsSaidOnceAcrossStarts) {
    // One check at the first start writes what it reported into the settings file.
    standing = {kUserPage, kMachineLock};
    guard.CheckPolicies();
    ASSERT_EQ(view.LogList.Count(), 2);
    const std::string settings = ReadFileBytes(SettingsPath()).value_or("");
    EXPECT_NE(settings.find("[Gemeldete Richtlinien] 2\r\n"), std::string::npos) << settings;
    // rfind at position 0 tests that the file still starts with the old lines and the empty pages
    // block, so the reported block comes after them.
    EXPECT_EQ(settings.rfind("about:blank\r\n11100\r\n" + std::string(kNoPagesBlock), 0), 0u) << settings;

    // Simulates a new start. A fresh view and guard load the same settings file, the old log file
    // is removed so only new lines count, and the date is fixed. `now` is read by reference at
    // each policy read.
    const auto nextStart = [&](const std::vector<TPolicyValue>& now) {
        RemoveFile(LogPath());
        FakeView fresh;
        guard::TGuard g(fresh);
        fresh.Guard = &g;
        g.IsOnline = [] { return false; };
        g.CurrentDateTime = [] { return std::string("09.12.2026 08:00:00"); };
        g.ReadPolicies = [&] { return now; };
        g.LoadAtStart();
        g.CheckPolicies();
        return std::make_pair(fresh.LogList.Lines(), fresh.Warning);
    };
    // The same policies at the next start: no line, but the warning is shown at once.
    EXPECT_EQ(nextStart(standing), std::make_pair(std::vector<std::string>{}, PolicyWarning(standing)));
    std::vector<TPolicyValue> changed = standing;
    changed[0].data = "http://neu/";
    const auto [lines, warning] = nextStart(changed);
    EXPECT_EQ(lines, std::vector<std::string>{"09.12.2026 08:00:00>>Eine Richtlinie (HKEY_CURRENT_USER) "
                                              ">>Startpage:http://neu/"});
    // The start before this one stored the changed address, so a third start with the same values
    // says nothing.
    EXPECT_EQ(nextStart(changed).first, std::vector<std::string>{}) << "and then no more";
}

// The real reader: the values as a program of an administrator writes them
// under both hives; read only, never changed.
TEST_F(PolicyCheck, TheReaderFindsTheValuesThatSetOrLockAndOnlyThose) {
    const std::string ie = "Software\\Policies\\Microsoft\\Internet Explorer";
    // The DWORD's bytes in memory order, used as raw registry data and compared against what is
    // read back.
    const auto dword = [](DWORD value) { return std::string(reinterpret_cast<const char*>(&value), sizeof value); };
    // Both trees are removed so that only the values written below exist, and the reader first
    // finds none.
    for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) DeleteKeyTree(hive, ie);
    EXPECT_TRUE(ReadPolicies().empty());
    EnsureKey(HKEY_CURRENT_USER, ie + "\\Main");
    EnsureKey(HKEY_CURRENT_USER, ie + "\\Control Panel");
    EnsureKey(HKEY_LOCAL_MACHINE, ie + "\\Restrictions");
    EnsureKey(HKEY_LOCAL_MACHINE, ie + "\\Main");
    // A UTF-16 address with a non-ASCII character; the reader returns it as UTF-8 with a BOM.
    WriteWideString(HKEY_CURRENT_USER, ie + "\\Main", "Start Page", u"http://\u4F8B/");
    WriteRawValue(HKEY_CURRENT_USER, ie + "\\Control Panel", "HomePage", REG_DWORD, dword(0));
    WriteRawValue(HKEY_LOCAL_MACHINE, ie + "\\Restrictions", "NoSetHomePage", REG_DWORD, dword(1));
    // A REG_SZ holding only its terminator is an empty address, which the reader leaves out, as it
    // does the DWORD 0 above.
    WriteRawValue(HKEY_LOCAL_MACHINE, ie + "\\Main", "Start Page", REG_SZ, std::string(1, '\0'));
    const std::vector<TPolicyValue> expected = {
        {false, ie + "\\Main", "Start Page", false, "\xEF\xBB\xBFhttp://\xE4\xBE\x8B/"},
        {true, ie + "\\Restrictions", "NoSetHomePage", true, "1"},
    };
    EXPECT_EQ(ReadPolicies(), expected) << "a lock of 0 and an empty address stand for nothing";
    // From here on the guard uses the real registry reader instead of the fixture's vector.
    guard.ReadPolicies = ReadPolicies;
    guard.CheckPolicies();
    EXPECT_EQ(view.LogList.Count(), 2);
    // After the check both values are unchanged: the guard only read them.
    EXPECT_EQ(ReadWideString(HKEY_CURRENT_USER, ie + "\\Main", "Start Page"), u"http://\u4F8B/");
    EXPECT_EQ(ReadRawValue(HKEY_LOCAL_MACHINE, ie + "\\Restrictions", "NoSetHomePage")->data, dword(1));
    for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) DeleteKeyTree(hive, ie);
}
