// The settings reader at start: what is read of the file (bounded) and its
// repair. The input is the registry's start page, a NUL, then the settings
// file; an odd-sized input reads the file with a bound of half its size, so
// that files cut by the bound are tried too. Whatever the file holds, the
// repaired lines have an address that is one (or the registry's) and a
// usable switches line; a damaged file's empty or binary address line gives
// way to the registry's start page; a whole file with sound lines keeps its
// lines; a cut file is damaged; the registry is read at most once; and every
// switches edit keeps the line usable.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "core/StoredAddress.h"
#include "core/Switches.h"
#include "framework/StrUtils.h"
#include "framework/TextLines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t nul = input.find('\0');
    const std::string registry(nul == std::string_view::npos ? std::string_view() : input.substr(0, nul));
    const std::string_view file = nul == std::string_view::npos ? input : input.substr(nul + 1);
    const size_t bound = size % 2 == 0 ? sw::guard::kSettingsReadLimit : file.size() / 2;

    sw::TLeadingLines read = sw::SplitLeadingLines(file, std::numeric_limits<size_t>::max(), bound);
    const auto before = read.lines;
    const bool cut = read.more;
    int reads = 0;
    const sw::guard::TSettingsRead settings = sw::guard::RepairSettings(std::move(read), [&] {
        ++reads;
        return registry;
    });
    const auto& lines = settings.lines;
    const bool damaged = settings.damaged;
    if (reads > 1) std::abort();
    if (lines.size() < 2 || !sw::guard::IsUsableSwitchesLine(lines[1])) std::abort();
    if (cut && !damaged) std::abort();
    if (!sw::guard::FitsAsStoredAddress(lines[0]) && lines[0] != registry) std::abort();
    const bool soundAddress = !before.empty() && sw::guard::FitsAsStoredAddress(before[0]);
    const bool soundSwitches = before.size() >= 2 && sw::guard::IsUsableSwitchesLine(before[1]);
    if (soundAddress && soundSwitches && (lines != before || reads != 0 || damaged != cut)) std::abort();
    if (!damaged && before.size() >= 2 && lines != before) std::abort();
    if (before.size() > 2 && !std::equal(before.begin() + 2, before.end(), lines.begin() + 2)) std::abort();
    // Only the user's own choice (sound switches) or the registry itself can
    // leave an empty or binary address to guard.
    const bool unsoundAddress = lines[0].empty() || sw::guard::HoldsControlCharacters(lines[0]);
    if (unsoundAddress && !soundSwitches && lines[0] != registry) std::abort();
    if (!before.empty() && lines[0] != before[0] && lines[0] != registry) std::abort();

    std::string line = lines[1];
    (void)sw::guard::SwitchIsOn(line, 1);
    (void)sw::guard::SwitchIsOn(line, 2);
    const int32_t maximum = sw::StrToInt(line.substr(2));
    line = sw::guard::WithLogSwitch(line, maximum % 2 == 0);
    line = sw::guard::WithReportSwitch(line, maximum % 3 == 0);
    line = sw::guard::WithMaximum(line, maximum);
    if (!sw::guard::IsUsableSwitchesLine(line)) std::abort();
    if (sw::guard::LinesToTrim(static_cast<int>(size), maximum) < 0) std::abort();
    return 0;
}
