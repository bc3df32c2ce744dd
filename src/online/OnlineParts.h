#pragma once
#include "archives/DescriptorFiles.h"
#include "channels/ControllerLink.h"
#include "online/FailureTexts.h"

// What online work uses of the run's state: the link to the controller, the descriptor files
// its descriptor windows read and write, and the failure texts and records. Whoever owns the
// run's state hands these out; online work never sees more.

namespace kv {

struct OnlineParts {
    ControllerLink& link;
    DescriptorFiles& descriptors;
    Failures& failures;
};

} // namespace kv
