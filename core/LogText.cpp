/*
 * Turns text written by other programs into a bounded single-line form and joins it, with fixed
 * separators and the user's texts, into the log line, the report and the log line's date prefix.
 */
#include "LogText.h"

#include "Formats.h"
#include "Texts.h"

namespace sw::guard {

std::string Printable(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const bool cut = text.size() > kShownLimit;
    // The cut is counted in bytes before escaping, so the shown text can grow to four times
    // kShownLimit plus the cut marker when every byte is a control character.
    if (cut) text = text.substr(0, kShownLimit);
    std::string shown;
    shown.reserve(text.size() + (cut ? std::string_view(ShownCut).size() : 0));
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            shown += c;
            continue;
        }
        shown += "\\x";
        shown += kHex[byte >> 4];
        shown += kHex[byte & 0x0F];
    }
    if (cut) shown += ShownCut;
    return shown;
}

std::string ComposeLogLine(const std::string& dateTime, const std::string& offender, const std::string& rejected) {
    return dateTime + TimeSeparator + Printable(offender) + UrlSeparator + Printable(rejected);
}

std::string ComposeReport(const std::string& offender, const std::string& rejected) {
    return Printable(offender) + "\r" + ReportAttempted + "\r" + Printable(rejected) + "\r" + ReportCorrected;
}

std::string ComposeDateTime(const std::string& date, const std::string& time, bool midnight) {
    return midnight ? date : date + " " + time;
}

}  // namespace sw::guard
