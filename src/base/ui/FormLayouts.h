#pragma once
#include <initializer_list>

class QFormLayout;

namespace kv {

// Several boxes of one window line their fields up on one column: every label of the forms
// gets the width of the widest.
void alignFormLabels(std::initializer_list<QFormLayout*> forms);

} // namespace kv
