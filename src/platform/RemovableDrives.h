#pragma once
#include <string>
#include <vector>

namespace kv {

// The removable drives of the computer as roots to look for a controller's flash files in:
// on Linux the mounted media under /media and /run/media (where the desktop mounts a USB
// stick), on Windows the removable drives other than A: and B:.
std::vector<std::string> removableDrives();

} // namespace kv
