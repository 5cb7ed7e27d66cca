/*
 * Checks the rules around the settings file's switches line. These cover edits of single
 * positions, the start-up repair of the first two lines, and the rule for a file cut by the read
 * bound. They also cover how many log lines a trim drops, and the composed log line, date-time and
 * report. Repair is checked with a registry reader that records whether it was called.
 */
#include <gtest/gtest.h>

#include "core/LogText.h"
#include "core/StoredAddress.h"
#include "core/Switches.h"

using namespace sw;
using namespace sw::guard;
using namespace std::string_literals;
using Lines = std::vector<std::string>;

// Position 1 is the log switch and position 2 the report switch, counted from 1. The maximum is
// everything after them, so WithMaximum("11100", 5) keeps "11" and gives "115". An edit writes
// only its own position, replacing even a non-digit, and extends a line that is too short.
TEST(Switches, EditsChangeOnlyTheirOwnPositions) {
    EXPECT_EQ(WithReportSwitch("11100", false), "10100");
    EXPECT_EQ(WithLogSwitch("10100", false), "00100");
    EXPECT_EQ(WithLogSwitch("00100", true), "10100");
    EXPECT_EQ(WithReportSwitch("0x250", true), "01250");
    EXPECT_EQ(WithMaximum("11100", 5), "115");
    EXPECT_EQ(WithMaximum("1120000", 10000), "1110000");
    EXPECT_EQ(WithMaximum("0", 7), "07");
    EXPECT_EQ(WithLogSwitch("", true), "1");
    EXPECT_TRUE(SwitchIsOn("10", 1));
    EXPECT_FALSE(SwitchIsOn("10", 2));
    EXPECT_FALSE(SwitchIsOn("1", 2));
}

// The first line holds the address and the second the switches. A missing or unsound address line
// is replaced by the registry's address, and an unsound switches line by the default "11100".
TEST(Switches, StartupRepairOfSettingsLines) {
    const struct {
        Lines in;
        Lines out;
        bool damaged;
        bool readsRegistry;
    } cases[] = {
        {{}, {"registry", "11100"}, true, true},
        {{"x"}, {"x", "11100"}, false, false},
        {{"x", "00250"}, {"x", "00250"}, false, false},
        {{"x", "11100", "third"}, {"x", "11100", "third"}, false, false},
        {{"x", "1"}, {"x", "11100"}, true, false},
        {{"x", "11"}, {"x", "11100"}, true, false},
        {{"x", "11abc"}, {"x", "11100"}, true, false},
        {{"x", "11 99999999999"}, {"x", "11100"}, true, false},
        {{"x", "11-0"}, {"x", "11-0"}, false, false},
        {{"x", "11$10"}, {"x", "11$10"}, false, false},
        // A damaged file's empty or binary address line is no address.
        {{"", ""}, {"registry", "11100"}, true, true},
        {{""}, {"registry", "11100"}, true, true},
        {{"\x01\x02\xFFgarbage", "\x7F"}, {"registry", "11100"}, true, true},
        {{"about:x\t", "", "third"}, {"registry", "11100", "third"}, true, true},
        {{"about:\x7F\xE4", "1"}, {"about:\x7F\xE4", "11100"}, true, false},
        // With sound switches the first line is the user's, even empty.
        {{"", "00250"}, {"", "00250"}, false, false},
        {{"\x01", "11100"}, {"\x01", "11100"}, false, false},
        // An address line that no address can be is damage whatever the
        // switches say: too long to be one, or holding a NUL.
        {{std::string(kStoredAddressLimit, 'a'), "00250"}, {std::string(kStoredAddressLimit, 'a'), "00250"}, false,
         false},
        {{std::string(kStoredAddressLimit + 1, 'a'), "00250", "third"}, {"registry", "00250", "third"}, true, true},
        {{std::string(kStoredAddressLimit + 1, 'a')}, {"registry", "11100"}, true, true},
        {{"about:a\0b"s, "00250"}, {"registry", "00250"}, true, true},
        {{"\0"s, "11100"}, {"registry", "11100"}, true, true},
        {{"x", "0\0" "250"s}, {"x", "11100"}, true, false},
        {{"x", "00250\0"s}, {"x", "11100"}, true, false},
    };
    for (const auto& c : cases) {
        Lines lines = c.in;
        bool read = false;
        // The reader only sets read, so each case also checks that the registry is read exactly
        // when the address line is replaced.
        const auto registry = [&read] {
            read = true;
            return std::string("registry");
        };
        EXPECT_EQ(RepairSettingsLines(lines, registry), c.damaged) << testing::PrintToString(c.in);
        EXPECT_EQ(lines, c.out) << testing::PrintToString(c.in);
        EXPECT_EQ(read, c.readsRegistry) << testing::PrintToString(c.in);
    }
}

// What the start read of the settings file: a file that went on past the
// bound of the read is damaged, whatever its lines hold.
TEST(Switches, ASettingsFileCutByTheReadBoundIsDamaged) {
    const auto registry = [] { return std::string("registry"); };
    // The true flag marks a read that stopped at its bound. The file then counts as damaged even
    // when its lines are sound and kept as they are.
    TSettingsRead read = RepairSettings(TLeadingLines{{"x", "00250", "third"}, true}, registry);
    EXPECT_EQ(read.lines, (Lines{"x", "00250", "third"}));
    EXPECT_TRUE(read.damaged);
    read = RepairSettings(TLeadingLines{{"x"}, true}, registry);
    EXPECT_EQ(read.lines, (Lines{"x", "11100"}));
    EXPECT_TRUE(read.damaged) << "a switches line cut by the bound is damage, not a missing one";
    read = RepairSettings(TLeadingLines{{}, true}, registry);
    EXPECT_EQ(read.lines, (Lines{"registry", "11100"}));
    EXPECT_TRUE(read.damaged);
    // Without the flag, a one-line file just lacks its switches, and adding the default counts as
    // no damage.
    read = RepairSettings(TLeadingLines{{"x"}, false}, registry);
    EXPECT_EQ(read.lines, (Lines{"x", "11100"}));
    EXPECT_FALSE(read.damaged);
}

// LinesToTrim(count, maximum) drops the oldest lines beyond the maximum: 8 lines with a maximum of
// 5 drop 3. A maximum of zero or below drops every line.
TEST(Switches, TrimKeepsTheNewestMaximumLines) {
    EXPECT_EQ(LinesToTrim(8, 5), 3);
    EXPECT_EQ(LinesToTrim(5, 5), 0);
    EXPECT_EQ(LinesToTrim(0, 1), 0);
    EXPECT_EQ(LinesToTrim(3, 0), 3);
    EXPECT_EQ(LinesToTrim(3, -4), 3);
}

TEST(LogText, LineReportAndMidnightRule) {
    EXPECT_EQ(ComposeLogLine(ComposeDateTime("08.12.2026", "21:40:05", false), "Ein Offline-B\xF6sewicht", "about:test"),
              "08.12.2026 21:40:05>>Ein Offline-B\xF6sewicht >>Startpage:about:test");
    // With the midnight flag the time is left out and only the date remains.
    EXPECT_EQ(ComposeDateTime("09.12.2026", "00:00:00", true), "09.12.2026");
    EXPECT_EQ(ComposeReport("Wer", "about:x"),
              "Wer\rhat versucht, folgende Start-URL einzutragen:\rabout:x\r...URL korrigiert");
}
