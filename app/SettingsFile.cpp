/*
 * Reads the settings file, at most kSettingsReadLimit bytes of it, and hands its lines to
 * RepairSettings for repair.
 */
#include "SettingsFile.h"

#include <limits>

#include "framework/TextFile.h"

namespace sw::guard {

TSettingsRead ReadSettingsFile(const std::string& path, const std::function<std::string()>& registryStartPage) {
    return RepairSettings(ReadLeadingLines(path, std::numeric_limits<size_t>::max(), kSettingsReadLimit),
                          registryStartPage);
}

}  // namespace sw::guard
