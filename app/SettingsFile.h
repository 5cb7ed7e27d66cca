// Reading the settings file at start.
#pragma once

#include <functional>
#include <string>

#include "core/Switches.h"

namespace sw::guard {

// Reads at most kSettingsReadLimit bytes of the settings file and repairs
// what it holds (RepairSettings): a file of any size or content gives its
// lines at once. Raises EFOpenError when the file can't be read.
TSettingsRead ReadSettingsFile(const std::string& path, const std::function<std::string()>& registryStartPage);

}  // namespace sw::guard
