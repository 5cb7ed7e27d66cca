// The names and tokens that stored files, the registry and other programs
// depend on: the files' names, the settings' blocks, the log line's
// separators, the registry's names, the browser's DDE names. Never change
// them: a changed one loses the user's files or makes older versions read
// them wrong. The user's texts are in Texts.h.
#pragma once

namespace sw::guard {

// Files in the system directory.
inline constexpr const char* SettingsFileName = "\\spurl.vxd";
inline constexpr const char* LogFileName = "\\tburl.vxd";
inline constexpr const char* DefaultSwitches = "11100";

// Registry.
inline constexpr const char* StartPageKey = "Software\\Microsoft\\Internet Explorer\\Main";
inline constexpr const char* StartPageValue = "Start Page";
inline constexpr const char* SecondaryPagesValue = "Secondary Start Pages";

// The settings file's blocks after the two lines that every version reads:
// the extra start pages, and the policies already said.
inline constexpr const char* PagesMarker = "[Weitere Startseiten]";
inline constexpr const char* PoliciesMarker = "[Gemeldete Richtlinien]";

// A log line: time, offender and rejected value, and between the extra
// pages of a rejected list.
inline constexpr const char* TimeSeparator = ">>";
inline constexpr const char* UrlSeparator = " >>Startpage:";
inline constexpr const char* PagesShownSeparator = " | ";

// Browser query over DDE.
inline constexpr const char* BrowserService = "IEXPLORE";
inline constexpr const char* WindowInfoTopic = "WWW_GetWindowInfo";
inline constexpr const char* WindowInfoItem = "0xFFFFFFFF";

}  // namespace sw::guard
