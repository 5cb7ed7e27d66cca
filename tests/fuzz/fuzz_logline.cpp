// The log line and the report of an attempt. The input is the offender, a
// NUL, then the rejected address. Whatever they hold, the line is one line of
// bounded length, starts with the time, and a text within the bound without
// control characters is shown as it is.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/LogText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t nul = input.find('\0');
    const std::string offender(nul == std::string_view::npos ? input : input.substr(0, nul));
    const std::string rejected(nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1));

    const std::string line = sw::guard::ComposeLogLine("08.12.2026 21:40:05", offender, rejected);
    if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) std::abort();
    if (line.rfind("08.12.2026 21:40:05>>", 0) != 0) std::abort();
    if (line.size() > 64 + 2 * (4 * sw::guard::kShownLimit + 32)) std::abort();
    const std::string report = sw::guard::ComposeReport(offender, rejected);
    size_t breaks = 0;
    for (const char c : report) breaks += c == '\r' || c == '\n';
    if (breaks != 3) std::abort();
    for (const std::string* text : {&offender, &rejected}) {
        bool plain = text->size() <= sw::guard::kShownLimit;
        for (const unsigned char c : *text) plain = plain && c >= 0x20 && c != 0x7F;
        if (plain && sw::guard::Printable(*text) != *text) std::abort();
    }
    return 0;
}
