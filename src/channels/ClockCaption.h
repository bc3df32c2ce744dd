#pragma once
#include <array>
#include <functional>
#include <string>

#include "channels/ControllerLink.h"

// Dates a printout from the controller's clock.

namespace kv {

// The genitive month names of the printout's date.
extern const std::array<const char*, 12> kMonthsGenitive;

// Reads the controller's date and time and appends its text to `subtitle` (CAN-BUS lines:
// replaces it with "dd.mm.yyyy hh:nn"); `timeRead` runs when the time of day came. The date
// (the date-time over CAN-BUS), 0 when it cannot be read or does not exist.
double clockCaption(ControllerLink& link, std::string& subtitle, const std::function<void()>& timeRead = {});

} // namespace kv
