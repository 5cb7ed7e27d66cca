/*
 * Builds everything said about a standing policy value: its hive name, its log offender, its shown
 * value, its report and the compact line that remembers it in the settings file. Report texts and
 * the shown lock are filled from the user's texts by Filled, which puts the parts in place of each
 * %s in order. PolicyWarning picks one of five warning texts by the number and kind of the
 * standing values.
 */
#include "PolicyText.h"

#include "LogText.h"
#include "StoredAddress.h"
#include "Texts.h"

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace sw::guard {

namespace {

// The text with each "%s" replaced by the next of the parts, in order.
std::string Filled(std::string_view text, std::initializer_list<std::string_view> parts) {
    std::string filled;
    auto part = parts.begin();
    for (size_t at = 0; at < text.size(); ++at) {
        // A %s beyond the given parts stays as written, and leftover parts are dropped; the extra
        // ++at skips the s.
        if (text.compare(at, 2, "%s") == 0 && part != parts.end()) {
            filled += *part++;
            ++at;
        } else {
            filled += text[at];
        }
    }
    return filled;
}

}  // namespace

const std::vector<TPolicyPlace>& PolicyPlaces() {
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

std::string PolicyOffender(const TPolicyValue& policy) {
    return policy.machine ? PolicyOffenderMachine : PolicyOffenderUser;
}

std::string PolicyShown(const TPolicyValue& policy, const AnsiCodePage& codePage) {
    if (policy.lock) return Filled(PolicyLockShown, {policy.value, policy.data});
    return DisplayedAddress(policy.data, codePage);
}

std::string PolicyReport(const TPolicyValue& policy, const AnsiCodePage& codePage) {
    const std::string where = Filled(PolicyReportPlace, {policy.value, policy.lock ? " = " + policy.data : "",
                                                         PolicyHive(policy), policy.key});
    if (policy.lock) return std::string(PolicyReportLocks) + "\r" + where + "\r" + PolicyReportAdministrator;
    return std::string(PolicyReportSets) + "\r" + Printable(DisplayedAddress(policy.data, codePage)) + "\r" + where +
           "\r" + PolicyReportAdministrator;
}

std::string PolicySaidLine(const TPolicyValue& policy) {
    // The data as a 64-bit FNV-1a digest: a value of any length and content
    // stays one short line of the settings file.
    uint64_t digest = 14695981039346656037ull;
    for (const unsigned char byte : policy.data) digest = (digest ^ byte) * 1099511628211ull;
    char hex[17] = {};
    // Nibbles are written from the last position backwards, giving 16 lowercase hex digits padded
    // with leading zeros.
    for (int index = 15; index >= 0; --index, digest >>= 4) hex[index] = "0123456789abcdef"[digest & 0xF];
    // A user lock gives, for example, HKCU followed by the Restrictions key, \NoSetHomePage, "L "
    // and the 16 digits.
    return std::string(policy.machine ? "HKLM" : "HKCU") + " " + policy.key + "\\" + policy.value + " " +
           (policy.lock ? "L " : "S ") + hex;
}

std::string PolicyWarning(const std::vector<TPolicyValue>& standing) {
    if (standing.empty()) return {};
    bool sets = false, locks = false;
    // The conditional picks which flag to set, so one pass records whether any setting value and
    // any lock stand.
    for (const TPolicyValue& policy : standing) (policy.lock ? locks : sets) = true;
    // With a single value, exactly one of the two flags is true.
    if (standing.size() == 1) return sets ? PolicyWarningOneSets : PolicyWarningOneLocks;
    return sets && locks ? PolicyWarningManySetAndLock : sets ? PolicyWarningManySet : PolicyWarningManyLock;
}

}  // namespace sw::guard
