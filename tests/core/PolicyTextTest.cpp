// What the guard says of a policy that sets or locks the start page: the
// offender, the shown value, the report and the warning line.
#include <gtest/gtest.h>

#include "core/PolicyText.h"
#include "tests/core/PolicyValues.h"

using namespace sw;
using namespace sw::guard;
using namespace sw::test;

TEST(PolicyText, SaysWhatThePolicyDoesWhereAndWhoCanRemoveIt) {
    // The offender names the hive from the value's machine flag alone.
    EXPECT_EQ(PolicyOffender(kUserPage), "Eine Richtlinie (HKEY_CURRENT_USER)");
    EXPECT_EQ(PolicyOffender(kMachineLock), "Eine Richtlinie (HKEY_LOCAL_MACHINE)");
    EXPECT_EQ(PolicyShown(kUserPage, Cp1252()), "http://firma/");
    // A lock shows a fixed description with its value, not the data as an address.
    EXPECT_EQ(PolicyShown(kMachineLock, Cp1252()), "Sperre der Startseite (HomePage = 1)");
    TPolicyValue lookAlike = kUserPage;
    lookAlike.data = "\xEF\xBB\xBFhttp://g\xC5\x8Dgle/";
    // Data in the marked UTF-8 form is shown percent-encoded, so a look-alike cannot pass for a
    // plain address.
    EXPECT_EQ(PolicyShown(lookAlike, Cp1252()), "http://g%C5%8Dgle/");
    // Both reports end with this line, whichever hive holds the policy.
    const std::string admin = "\rNur ein Administrator kann diese Richtlinie entfernen; Startwacht \xE4ndert sie nicht.";
    // The report gives the page, the value's name and the full key path under its hive.
    EXPECT_EQ(PolicyReport(kUserPage, Cp1252()),
              "Eine Richtlinie setzt die Startseite des Internet Explorers auf:\rhttp://firma/\rWert \"Start Page\" "
              "unter HKEY_CURRENT_USER\\Software\\Policies\\Microsoft\\Internet Explorer\\Main" + admin);
    EXPECT_EQ(PolicyReport(kMachineLock, Cp1252()),
              "Eine Richtlinie sperrt die Startseite des Internet Explorers:\rWert \"HomePage\" = 1 unter "
              "HKEY_LOCAL_MACHINE\\Software\\Policies\\Microsoft\\Internet Explorer\\Control Panel" + admin);

    const std::string tail = " die Startseite. Nur ein Administrator kann sie entfernen.";
    // The warning is empty with no policy, singular for one and plural for two. When a page and a
    // lock are mixed, it names both acts.
    EXPECT_EQ(PolicyWarning({}), "");
    EXPECT_EQ(PolicyWarning({kUserPage}), "Achtung: Eine Richtlinie setzt" + tail);
    EXPECT_EQ(PolicyWarning({kMachineLock}), "Achtung: Eine Richtlinie sperrt" + tail);
    EXPECT_EQ(PolicyWarning({kMachineLock, kMachineLock}), "Achtung: Richtlinien sperren" + tail);
    EXPECT_EQ(PolicyWarning({kUserPage, kMachineLock}), "Achtung: Richtlinien setzen und sperren" + tail);
}
