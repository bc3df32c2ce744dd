#pragma once
#include <string>

namespace kv {
class BlankList;
namespace sim {
class Archives;
}

// The demo folder's report blanks, made to fit the simulated controller's archives: each column
// names the archive of its quantity at pipeline 0 and the total an engineer expects of it (the
// mean of temperatures, pressures and flows in t/h, the sum of what each hour's flow and heat
// add, the increments of a counter). False with the reason when the controller keeps no such
// archive (a model with fewer archives).
bool makeDemoBlanks(const sim::Archives& archives, BlankList& out, std::string& error);

} // namespace kv
