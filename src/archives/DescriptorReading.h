#pragma once
#include <functional>

#include "archives/DescriptorReader.h"

// The descriptor read of one archive kind into `store` on the link's open line, as online work runs
// it: the switch channel first, the interval names behind the open password check, the table
// filled from the controller; a write failure on the port closes it.

namespace kv {

class ControllerLink;

DescriptorReader::Outcome readDescriptorsOnline(ControllerLink& link, ArchiveDescriptorStore& store, ArchiveKind kind,
                                                const std::function<void(int)>& progress = {});

} // namespace kv
