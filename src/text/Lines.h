#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace kv::text {

// The lines of a cp1251 text file in UTF-8: CR LF, CR or LF ends a line; a last line without
// an end is kept.
std::vector<std::string> cp1251Lines(std::string_view bytes);

} // namespace kv::text
