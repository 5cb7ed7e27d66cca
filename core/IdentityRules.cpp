/*
 * Builds the per-user name of the running copy's mark and the path of a folder's VirtualStore
 * counterpart, and decides from the elevation and two facts about the store whether the files come
 * from there.
 */
#include "IdentityRules.h"

namespace sw {

namespace {

// The rest of the name belongs to this program alone.
constexpr const char* kMarkPrefix = "Local\\Startwacht-4014747b-d2f5-4e23-bc07-5f81ef6b899c";

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string RunningCopyMarkName(const std::string& userSid) {
    std::string name = kMarkPrefix;
    if (!userSid.empty()) name += "-" + userSid;
    return name;
}

std::string VirtualStoreFolder(const std::string& localAppData, const std::string& folder) {
    if (localAppData.empty() || folder.size() < 3 || !IsLetter(folder[0]) || folder[1] != ':' || folder[2] != '\\')
        return {};
    std::string store = localAppData;
    if (store.back() != '\\') store += '\\';
    store += "VirtualStore";
    std::string rest = folder.substr(2);
    while (rest.size() > 1 && rest.back() == '\\') rest.pop_back();
    return rest == "\\" ? store : store + rest;
}

bool UsesVirtualStore(TElevation elevation, bool normalStartRedirected, bool storeHoldsAFile) {
    return elevation == TElevation::Full && normalStartRedirected && storeHoldsAFile;
}

}  // namespace sw
