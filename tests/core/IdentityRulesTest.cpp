/*
 * Checks three identity rules. The first is the name of the mark that a running copy holds, built
 * from the user's SID. The second is the virtual-store folder that stands for a given folder under
 * the user's local app-data path. The third is the choice whether a copy uses that store at all.
 * Each test checks its rule against fixed inputs, mostly through a table of cases.
 */
#include <gtest/gtest.h>

#include "core/IdentityRules.h"

using namespace sw;

// One mark per user: the SID follows the program's own name, in the
// session's namespace.
TEST(IdentityRules, TheMarkOfTheRunningCopyNamesTheUser) {
    // With a SID, the mark's name is the fixed name, a dash and then the SID.
    EXPECT_EQ(RunningCopyMarkName("S-1-5-21-1004336348-1177238915-682003330-1001"),
              "Local\\Startwacht-4014747b-d2f5-4e23-bc07-5f81ef6b899c-S-1-5-21-1004336348-1177238915-682003330-1001");
    // An empty SID leaves the fixed name alone, with no trailing dash.
    EXPECT_EQ(RunningCopyMarkName(""), "Local\\Startwacht-4014747b-d2f5-4e23-bc07-5f81ef6b899c");
}

TEST(IdentityRules, TheVirtualStoreHoldsTheFolderWithoutItsDrive) {
    const struct {
        const char* localAppData;
        const char* folder;
        const char* store;
    } cases[] = {
        {"C:\\Users\\Anna\\AppData\\Local", "C:\\Windows\\SysWOW64",
         "C:\\Users\\Anna\\AppData\\Local\\VirtualStore\\Windows\\SysWOW64"},
        {"D:\\Profile\\Anna\\AppData\\Local\\", "C:\\Windows\\System32\\",
         "D:\\Profile\\Anna\\AppData\\Local\\VirtualStore\\Windows\\System32"},
        {"C:\\Users\\Anna\\AppData\\Local", "C:\\", "C:\\Users\\Anna\\AppData\\Local\\VirtualStore"},
        // Unknown: no store.
        {"", "C:\\Windows\\System32", ""},
        {"C:\\Users\\Anna\\AppData\\Local", "", ""},
        {"C:\\Users\\Anna\\AppData\\Local", "\\\\server\\share\\Windows", ""},
        {"C:\\Users\\Anna\\AppData\\Local", "Windows\\System32", ""},
    };
    // In the second case the trailing backslashes of both inputs are dropped and the folder's
    // drive goes, so the store lands under the D: profile as VirtualStore\Windows\System32. A
    // drive root maps to the store folder itself. An empty input, a UNC folder or a relative
    // folder gives no store.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(VirtualStoreFolder(c.localAppData, c.folder), c.store);
    }
}

// Only an elevated copy whose user's normal start Windows redirects takes
// the store, and only once the store holds a file of the program.
TEST(IdentityRules, OnlyAnElevatedCopyOfARedirectedUserTakesTheStoreOnceItHoldsAFile) {
    const struct {
        TElevation elevation;
        bool redirected;
        bool storeHoldsAFile;
        bool store;
    } cases[] = {
        {TElevation::Full, true, true, true},
        {TElevation::Full, true, false, false},
        {TElevation::Full, false, true, false},
        {TElevation::Limited, true, true, false},
        {TElevation::Default, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.elevation) * 100 + c.redirected * 10 + c.storeHoldsAFile);
        EXPECT_EQ(UsesVirtualStore(c.elevation, c.redirected, c.storeHoldsAFile), c.store);
    }
}
