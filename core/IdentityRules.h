// Which mark of the running copy and which folder of files a copy of the
// program takes, from what its token says. Free of Windows calls.
#pragma once

#include <string>

namespace sw {

// The kind of a token's elevation (TOKEN_ELEVATION_TYPE): Default where the
// user has no split token (XP, UAC off, the built-in Administrator),
// Full for "Als Administrator ausführen", Limited for a normal start of an
// administrator with UAC on.
enum class TElevation { Default, Full, Limited };

// The name of the mark of the running copy: one per user ("Local\" makes it
// one per session), so that a copy running under another account in this
// session (started with that account's password) is not this user's copy.
// An unknown user (empty SID) gets the name without one.
std::string RunningCopyMarkName(const std::string& userSid);

// Where Windows keeps a redirected program's copies of the files of
// `folder` for the user whose local application data folder is
// `localAppData`: that folder's "VirtualStore", then `folder` without its
// drive. Empty where either is unknown or `folder` names no drive.
std::string VirtualStoreFolder(const std::string& localAppData, const std::string& folder);

// Whether a copy takes its files from the user's VirtualStore rather than
// from the system directory: only a copy started with "Als Administrator
// ausführen" whose user's normal start Windows redirects there, and only
// once the store holds a file of the program (until then the normal start
// reads the system directory's files as well).
bool UsesVirtualStore(TElevation elevation, bool normalStartRedirected, bool storeHoldsAFile);

}  // namespace sw
