// Two policies as the tests use them: a user's policy that sets the start
// page, and a machine's lock of it.
#pragma once

#include "core/PolicyText.h"

namespace sw::test {

inline const guard::TPolicyValue kUserPage{false, "Software\\Policies\\Microsoft\\Internet Explorer\\Main",
                                           "Start Page", false, "http://firma/"};
inline const guard::TPolicyValue kMachineLock{
    true, "Software\\Policies\\Microsoft\\Internet Explorer\\Control Panel", "HomePage", true, "1"};

}  // namespace sw::test
