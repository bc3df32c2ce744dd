#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/Clock.h"
#include "lists/ParamGroup.h"
#include "protocol/CanBus.h"
#include "protocol/Exchange.h"
#include "protocol/SerialPort.h"

// The one-off reading: every parameter of a group the operator has just assembled is read
// once and shown as name and value; the table can be read again and written to the data log.

namespace kv {

// A value text as the one-off table shows it: a text of at most 15 characters right-aligned
// in 13 places.
std::string oneOffValueText(const std::string& text);

struct OneOffLine {
    SerialPort& port;
    int channelType = 0;
    int switchChannel = 0;
    Exchange& exchange;
    CanLink& can;
    Clock& clock;
};

// Reads every entry of `group` in order and hands its row's text to `shown` (k, text); an
// exchange failure gives that entry its message and the reading goes on. `stopped` is asked
// after each entry ("Выход" stops the reading).
void readOneOff(ParamGroup& group, OneOffLine& line, const std::function<void(int, const std::string&)>& shown,
                const std::function<bool()>& stopped = {});

// The data log lines of "Save as Txt": one with a blank and nothing, then one per table row
// (name, value), 64 rows in all, also the empty ones.
std::vector<std::pair<std::string, std::string>> oneOffLogLines(const std::vector<std::pair<std::string, std::string>>& rows);

} // namespace kv
