#pragma once
#include <string>

namespace kv {

// The start-up check: a named shared-memory section "MyMap" of 32 bytes, one per user. A
// section that another copy of the program already made is fine (a second copy starts
// normally); only a refusal by the system fails the check. The section lives until the program ends.
bool runStartupCheck();

// The section's name for the user running the program ("MyMap." and the user's id; on Windows
// in the session's namespace, with the user's security identifier).
std::string startupSectionName();

} // namespace kv
