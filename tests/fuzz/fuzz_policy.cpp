// What the guard says of a policy whose value holds anything another program
// wrote: the shown value, the report and the remembered line stay one
// printable line each (the report's own line breaks aside), bounded in length.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/LogText.h"
#include "core/PolicyText.h"
#include "framework/CodePage.h"

using namespace sw::guard;

namespace {

bool HoldsControlBytes(std::string_view text) {
    for (const unsigned char byte : text)
        if (byte < 0x20 || byte == 0x7F) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    for (const TPolicyPlace& place : PolicyPlaces()) {
        const TPolicyValue policy{size % 2 == 1, place.key, place.value, place.lock, place.lock ? "1" : input};
        const std::string said = PolicySaidLine(policy);
        if (HoldsControlBytes(said) || said.size() > 200) std::abort();
        const std::string shown = Printable(PolicyShown(policy, sw::Cp1252()));
        if (HoldsControlBytes(shown) || shown.size() > kShownLimit + 64) std::abort();
        const std::string report = PolicyReport(policy, sw::Cp1252());
        size_t lineBreaks = 0;
        for (const char byte : report) lineBreaks += byte == '\r';
        if (lineBreaks != (policy.lock ? 2u : 3u)) std::abort();
    }
    return 0;
}
