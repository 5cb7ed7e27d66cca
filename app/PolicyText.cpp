/*
 * Turns standing start-page policies into the texts the user reads and into lines for the settings
 * file. PolicyPlaces fixes the registry places that ReadPolicies visits. The other functions take
 * TPolicyValue entries from there and build its hive name, its short display, a full report, a
 * one-line digest record and an overall warning.
 */
#include "PolicyText.h"

#include "LogText.h"
#include "StoredAddress.h"

#include <cstdint>

namespace sw::guard {

namespace {

constexpr const char* kAdministratorOnly = "Nur ein Administrator kann diese Richtlinie entfernen; Startwacht "
                                           "ändert sie nicht.";

}  // namespace

const std::vector<TPolicyPlace>& PolicyPlaces() {
    // One start page value, read as text, and two locks, read as DWORDs; this order is the order
    // within each hive of ReadPolicies's result.
    static const std::vector<TPolicyPlace> places = {
        {"Software\\Policies\\Microsoft\\Internet Explorer\\Main", "Start Page", false},
        {"Software\\Policies\\Microsoft\\Internet Explorer\\Control Panel", "HomePage", true},
        {"Software\\Policies\\Microsoft\\Internet Explorer\\Restrictions", "NoSetHomePage", true},
    };
    return places;
}

std::string PolicyHive(const TPolicyValue& policy) {
    return policy.machine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

std::string PolicyOffender(const TPolicyValue& policy) { return "Eine Richtlinie (" + PolicyHive(policy) + ")"; }

std::string PolicyShown(const TPolicyValue& policy, const AnsiCodePage& codePage) {
    // A lock shows its value name and data, such as "NoSetHomePage = 1"; a start page shows its
    // address through DisplayedAddress.
    if (policy.lock) return "Sperre der Startseite (" + policy.value + " = " + policy.data + ")";
    return DisplayedAddress(policy.data, codePage);
}

std::string PolicyReport(const TPolicyValue& policy, const AnsiCodePage& codePage) {
    // The data is appended to the value name only for a lock; \r separates the report's lines.
    const std::string where = "Wert \"" + policy.value + "\"" + (policy.lock ? " = " + policy.data : "") +
                              " unter " + PolicyHive(policy) + "\\" + policy.key;
    if (policy.lock)
        return "Eine Richtlinie sperrt die Startseite des Internet Explorers:\r" + where + "\r" + kAdministratorOnly;
    return "Eine Richtlinie setzt die Startseite des Internet Explorers auf:\r" +
           Printable(DisplayedAddress(policy.data, codePage)) + "\r" + where + "\r" + kAdministratorOnly;
}

std::string PolicySaidLine(const TPolicyValue& policy) {
    // The data as a 64-bit FNV-1a digest: a value of any length and content
    // stays one short line of the settings file.
    uint64_t digest = 14695981039346656037ull;
    // Each byte is XORed into the digest, which is then multiplied modulo 2^64, so the same data
    // always gives the same digest.
    for (const unsigned char byte : policy.data) digest = (digest ^ byte) * 1099511628211ull;
    char hex[17] = {};
    // The loop fills sixteen hex digits from the last: the low nibble goes to index 15, so a
    // digest ending in 0x2f ends in "2f", and hex[16] stays the terminating null.
    for (int index = 15; index >= 0; --index, digest >>= 4) hex[index] = "0123456789abcdef"[digest & 0xF];
    // The result reads like "HKCU <key>\Start Page S <16 hex digits>", with L for a lock and S for
    // a start page.
    return std::string(policy.machine ? "HKLM" : "HKCU") + " " + policy.key + "\\" + policy.value + " " +
           (policy.lock ? "L " : "S ") + hex;
}

std::string PolicyWarning(const std::vector<TPolicyValue>& standing) {
    if (standing.empty()) return {};
    bool sets = false, locks = false;
    // Each lock sets locks and each start page sets sets, so the flags record which kinds stand.
    for (const TPolicyValue& policy : standing) (policy.lock ? locks : sets) = true;
    if (standing.size() == 1)
        return std::string("Achtung: Eine Richtlinie ") + (sets ? "setzt" : "sperrt") +
               " die Startseite. Nur ein Administrator kann sie entfernen.";
    // With two or more policies, a start page and a lock together give "setzen und sperren", and
    // locks alone give "sperren".
    const char* verb = sets && locks ? "setzen und sperren" : sets ? "setzen" : "sperren";
    return std::string("Achtung: Richtlinien ") + verb + " die Startseite. Nur ein Administrator kann sie entfernen.";
}

}  // namespace sw::guard
