#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Clock.h"
#include "protocol/Commands.h"
#include "protocol/SerialPort.h"

// Sensors with entered values: sensors whose value the controller does not measure but takes
// over the line. The operator names them in the sensor list file ("DatUsl" + suffix + ".txt",
// one line per sensor: the sensor number, " = ", the name), views their values during online
// work and changes them.
//
// Controller parameters of sensor n (class 0x00, index n): 0x00 the descriptor (an
// entered-value sensor has bit 7 set in both of its first two bytes), 0x11 the value (real),
// 0x0F the entered value (real, written).

namespace kv {

inline constexpr int kMaxSensorNumber = 63;
inline constexpr uint8_t kSensorDescriptorCode = 0x00;
inline constexpr uint8_t kSensorValueCode = 0x11;
inline constexpr uint8_t kSensorEntryCode = 0x0F;

inline constexpr const char* kSensorListCaption = "Список датчиков, с вводимым по последовательному каналу, значением";
inline constexpr const char* kSensorRangeMessage = "Номер датчика должен быть в     диапазоне    от 0 до 63";
inline constexpr const char* kSensorDoneMessage = "Выполнено";

struct NamedSensor {
    std::string key;    // the sensor number as written in the file (no blanks around it)
    std::string name;   // without leading blanks
    int line = 0;       // the line of the file it came from (1-based; 0: not from a file)
};

// The lines of the sensor list file: key before the first "=", name after it (blanks around
// both dropped); lines without "=" are skipped.
std::vector<NamedSensor> parseSensorLines(const std::vector<std::string>& lines);

// The sensor a key names: decimal digits only, 0..63. Nothing for any other key, so that a
// damaged line never reaches sensor 0 or, cut to a byte, another controller parameter.
std::optional<int> sensorNumber(std::string_view key);
// Why the value view leaves a line of the file alone (its number is no sensor), naming the line.
std::string sensorLineRefusal(const NamedSensor& s);
std::vector<NamedSensor> loadSensorList(const std::string& path);
// Writes "key = name" lines (cp1251, CR LF), atomically.
bool saveSensorList(const std::string& path, const std::vector<NamedSensor>& list, std::string* error = nullptr);

// What "Сохранить" of the name entry found. `row` and `column` are 0-based grid rows below the
// header and 0 name / 1 number; the message names the row 1-based as the grid shows it.
struct SensorRowsCheck {
    bool ok = false;
    int row = -1;
    int column = 0;
    std::string message;
    std::vector<NamedSensor> list;   // when ok: the rows with both a name and a number
};
SensorRowsCheck checkSensorRows(const std::vector<std::pair<std::string, std::string>>& rows);

// Whether a descriptor marks an entered-value sensor (bit 7 of bytes 0 and 1).
bool isEnteredValueSensor(std::span<const uint8_t> descriptor);

// "%10.3f" of a value.
std::string sensorValueText(double v);

// The access to one sensor's parameters over the open line. A sensor number outside 0..63 is
// refused before anything is sent (xr::NotInCatalog; change() says kSensorRangeMessage).
class SensorAccess {
public:
    SensorAccess(Commands& commands, Clock& clock, SerialPort& port, int channelType)
        : commands_(commands), clock_(clock), port_(port), type_(channelType) {}

    ExchangeResult readDescriptor(int sensor, std::vector<uint8_t>& descriptor);
    ExchangeResult readValue(int sensor, double& value);
    ExchangeResult writeValue(int sensor, double value);

    // The change window's "Изменить" after the field was read: reads the old value, writes
    // the new one when it differs and waits up to 15 seconds, reading once a second, for the
    // value to change. `step` is told before each wait (progress). The result text is what
    // the window shows; `shown` the value the list row then shows (when one was read).
    struct Change {
        std::string message;
        std::optional<double> shown;
    };
    Change change(int sensor, double newValue, const std::function<void(int)>& step = {});

private:
    Commands& commands_;
    Clock& clock_;
    SerialPort& port_;
    int type_;
};

} // namespace kv
