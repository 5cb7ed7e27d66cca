// The texts of one attempt: the log line and the report message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sw::guard {

// What another program wrote (an address, a browser's reply, a policy's
// value) as a log line and a report show it: one line of bounded length.
// Control characters (CR, LF, TAB, ...) show as \xHH, and a text longer than
// kShownLimit bytes is cut there and marked with ShownCut.
inline constexpr size_t kShownLimit = 2048;
std::string Printable(std::string_view text);

// Date and time, ">>", the offender, " >>Startpage:", the rejected address;
// offender and address as Printable shows them.
std::string ComposeLogLine(const std::string& dateTime, const std::string& offender, const std::string& rejected);

// Four lines separated by a single CR: offender, the attempt text, the
// rejected address, the correction text; offender and address as Printable
// shows them.
std::string ComposeReport(const std::string& offender, const std::string& rejected);

// Date and time as a log line starts: the date, a blank and the time; only
// the date when the time is exactly 00:00:00.
std::string ComposeDateTime(const std::string& date, const std::string& time, bool midnight);

}  // namespace sw::guard
