// The settings' switches line and the start-up repair of the settings lines.
// Position 1: log switch, position 2: report switch ("1" = on), from
// position 3: the maximum number of log entries in decimal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/TextLines.h"

namespace sw::guard {

bool SwitchIsOn(const std::string& line, size_t position);  // position counts from 1

std::string WithLogSwitch(const std::string& line, bool on);
std::string WithReportSwitch(const std::string& line, bool on);
std::string WithMaximum(const std::string& line, int32_t maximum);

// A switches line the start can use: at least three characters, no NUL,
// the part from position 3 an integer.
bool IsUsableSwitchesLine(const std::string& line);

// The start-up repair of lines read from the settings file. With no line,
// the registry's start page becomes line 1. An address line that no address
// can be (longer than kStoredAddressLimit, or holding a NUL) is damage: the
// registry's start page takes its place, whatever the switches say. A file
// without a usable switches line is damaged: its switches line becomes
// "11100" (appended when missing), and an address line that is empty or
// holds control characters is no address the user chose: the registry's
// start page takes its place too. A file with a usable switches line keeps
// a sound first line as it is, empty or not. A file of one sound address
// line only gets "11100" silently. Returns true when the file counts as
// damaged. The registry is read only when a line needs it.
bool RepairSettingsLines(std::vector<std::string>& lines, const std::function<std::string()>& registryStartPage);

// The most of the settings file that the start reads. What the program
// writes there takes kilobytes (a little more with many extra pages); a file
// that goes on past this is damaged, and what follows its last whole line
// within the bound is dropped.
inline constexpr size_t kSettingsReadLimit = 16u << 20;

struct TSettingsRead {
    std::vector<std::string> lines;  // at least two, the second usable
    bool damaged = false;
};

// The start-up repair (RepairSettingsLines) of what was read of the
// settings file (at most kSettingsReadLimit bytes): a file that went on past
// it is damaged too.
TSettingsRead RepairSettings(TLeadingLines read, const std::function<std::string()>& registryStartPage);

// Log trim: how many of `count` lines go so that the newest `maximum` stay.
int LinesToTrim(int count, int32_t maximum);

}  // namespace sw::guard
