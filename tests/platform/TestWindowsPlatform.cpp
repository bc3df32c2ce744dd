// Windows' own adapters, run under Wine by scripts/windows.sh --test: a COM port of the Wine
// prefix leads to a pseudo-terminal with tests/e2e/peers/com_pty_peer.py on its other side
// (KV_TEST_COM_PORT names the port), and a drive letter of the prefix is a removable drive
// (KV_TEST_REMOVABLE_DRIVE names it). The program runs with a console (the script gives it a
// terminal), so that the console's own output can be read back.
#ifdef _WIN32

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TempFolder.h"
#include "platform/Console.h"
#include "platform/PortList.h"
#include "platform/RemovableDrives.h"
#include "platform/StartupCheck.h"
#include "platform/WindowsSerialPort.h"
#include "platform/XlsxExport.h"
#include "text/Files.h"

namespace fs = std::filesystem;

namespace kv {
namespace {

std::string env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

// ---- serial ports -------------------------------------------------------------------------

TEST(WindowsSerialPort, EveryComNameFromOneTo256OpensInTheDeviceNamespace)
{
    const struct {
        const char* value;
        const char* device;
    } cases[] = {
        {"COM1", "\\\\.\\COM1"},       {"com12", "\\\\.\\COM12"},      {"Com256", "\\\\.\\COM256"},
        {"\\\\.\\COM7", "\\\\.\\COM7"}, {"\\\\.\\cncb0", "\\\\.\\cncb0"},
        {"COM0", ""},                  {"COM257", ""},                 {"COM01", ""},
        {"COM", ""},                   {"COM1a", ""},                  {"LPT1", ""},
        {"/dev/ttyS0", ""},            {"\\\\.\\COM300", ""},          {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowsSerialPort::deviceName(c.value), c.device) << c.value;
}

class ComPort : public ::testing::Test {
protected:
    void SetUp() override
    {
        name_ = env("KV_TEST_COM_PORT");
        ASSERT_FALSE(name_.empty()) << "KV_TEST_COM_PORT names the port with the peer on its other side";
        port_ = WindowsSerialPort::open(name_);
        ASSERT_TRUE(port_) << name_ << ": error " << GetLastError();
        port_->setTimeouts(2000, 100);
    }

    // Sends the request and reads what comes back within the read time-out.
    std::string ask(const std::string& request, int n)
    {
        EXPECT_EQ(port_->write(reinterpret_cast<const uint8_t*>(request.data()), int(request.size())),
                  int(request.size()));
        std::string answer(std::size_t(n), '\0');
        const int got = port_->read(reinterpret_cast<uint8_t*>(answer.data()), n);
        answer.resize(std::size_t(got > 0 ? got : 0));
        return answer;
    }
    // The line settings as the other side of the line holds them.
    std::string lineSettings()
    {
        std::string text;
        EXPECT_EQ(port_->write(reinterpret_cast<const uint8_t*>("L"), 1), 1);
        uint8_t c = 0;
        while (text.size() < 64 && port_->read(&c, 1) == 1 && c != '\n')
            text += char(c);
        return text;
    }

    std::string name_;
    std::unique_ptr<WindowsSerialPort> port_;
};

TEST_F(ComPort, EveryLineSettingReachesTheLine)
{
    // The pseudo-terminal shows the speed, the stop bits, the kind of stick or odd parity and
    // the CTS flow; it keeps no data size and no parity enable, so even parity looks like none.
    const struct {
        LineParams params;
        const char* seen;
    } cases[] = {
        {{9600, 8, Parity::Mark, 2, false}, "9600 2 mark -"},
        {{9600, 8, Parity::Space, 2, false}, "9600 2 space -"},
        {{1200, 7, Parity::Odd, 1, false}, "1200 1 odd -"},
        {{19200, 8, Parity::Even, 1, true}, "19200 1 - rtscts"},
        {{115200, 8, Parity::None, 1, false}, "115200 1 - -"},
        {{2400, 8, Parity::Mark, 1, false}, "2400 1 mark -"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(port_->setParams(c.params)) << c.seen;
        EXPECT_EQ(port_->params(), c.params) << c.seen;
        EXPECT_EQ(lineSettings(), c.seen);
    }
    const LineParams kept = port_->params();
    EXPECT_FALSE(port_->setParams({9600, 9, Parity::None, 1, false}));
    EXPECT_FALSE(port_->setParams({9600, 8, Parity::None, 3, false}));
    EXPECT_EQ(port_->params(), kept);
    EXPECT_EQ(lineSettings(), "2400 1 mark -");
}

TEST_F(ComPort, BytesGoBothWaysAndAReadEndsAtItsTimeOutWithWhatCame)
{
    const std::string bytes("\x00\xff\x05\x0d\x0a\x11\x13\x7f", 8);
    EXPECT_EQ(ask("E" + std::string(1, char(bytes.size())) + bytes, 8), bytes);

    port_->setTimeouts(300, 100);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ask("H", 10), "abc");
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(250));
    EXPECT_LT(waited, std::chrono::milliseconds(2500));

    // No time-out: what is there, at once.
    port_->setTimeouts(0, 100);
    uint8_t b[4];
    EXPECT_EQ(port_->read(b, 4), 0);
}

TEST_F(ComPort, DiscardedInputIsNeverRead)
{
    ASSERT_EQ(port_->write(reinterpret_cast<const uint8_t*>("S"), 1), 1);
    // Until the peer's five stale bytes wait in the port.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (port_->waitingInput() < 5 && std::chrono::steady_clock::now() < until)
        Sleep(10);
    ASSERT_EQ(port_->waitingInput(), 5);
    port_->discardInput();
    EXPECT_EQ(port_->waitingInput(), 0);
    EXPECT_EQ(ask(std::string("E\x02", 2) + "ok", 2), "ok");
}

TEST_F(ComPort, APortWithoutModemLinesStandsForAConnectedLineAndBreakIsSent)
{
    // A pseudo-terminal has no modem lines: the port says connected and powered.
    const ModemStatus m = port_->modemStatus();
    EXPECT_FALSE(m.cts);
    EXPECT_TRUE(m.dsr);
    EXPECT_TRUE(m.rlsd);
    EXPECT_TRUE(port_->setBreak(true));
    EXPECT_TRUE(port_->setBreak(false));
    // DTR and RTS have nothing to act on here; whatever the port says, the line works on.
    port_->setDtr(true);
    port_->setRts(false);
    EXPECT_EQ(ask(std::string("E\x01", 2) + "x", 1), "x");
}

TEST_F(ComPort, ASecondOpenIsRefused)
{
    EXPECT_FALSE(WindowsSerialPort::open(name_)) << "not shared with another program";
}

TEST_F(ComPort, AHungUpLineIsAPortGone)
{
    ASSERT_EQ(port_->write(reinterpret_cast<const uint8_t*>("Q"), 1), 1);
    uint8_t b[4];
    int r = 0;
    for (int i = 0; i < 5 && r >= 0; ++i)
        r = port_->read(b, 4);
    EXPECT_EQ(r, kPortGone);
    // The peer's new terminal is there for the next one to open.
    port_.reset();
    port_ = WindowsSerialPort::open(name_);
    ASSERT_TRUE(port_);
    port_->setTimeouts(2000, 100);
    EXPECT_EQ(ask(std::string("E\x01", 2) + "y", 1), "y");
}

TEST(WindowsPortList, TheSystemsComPortsAreListedByTheirNames)
{
    const std::string name = env("KV_TEST_COM_PORT");
    ASSERT_FALSE(name.empty());
    const std::vector<SerialPortEntry> ports = listSerialPorts();
    bool found = false;
    for (const SerialPortEntry& p : ports) {
        EXPECT_EQ(p.stableName, p.device) << "a COM number stays with its adapter";
        found = found || p.device == name;
    }
    EXPECT_TRUE(found) << name;
    for (std::size_t i = 1; i < ports.size(); ++i)
        EXPECT_LT(std::stoi(ports[i - 1].device.substr(3)), std::stoi(ports[i].device.substr(3)))
            << "COM2 before COM10";
}

// ---- drives, the start-up section, files ----------------------------------------------------

TEST(WindowsDrives, RemovableDrivesAreTheDriveLettersOfThatType)
{
    const std::string letter = env("KV_TEST_REMOVABLE_DRIVE");
    ASSERT_EQ(letter.size(), 1u) << "KV_TEST_REMOVABLE_DRIVE names the removable drive's letter";
    const std::vector<std::string> drives = removableDrives();
    EXPECT_EQ(drives, std::vector<std::string>{letter + ":\\"});
}

TEST(WindowsStartupCheck, TheSectionIsTheUsersAndASecondCopyStartsToo)
{
    const std::string name = startupSectionName();
    EXPECT_EQ(name.rfind("Local\\MyMap.S-1-", 0), 0u) << name;
    // Another copy made the section first.
    const HANDLE other = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 32,
                                            text::toUtf16(name).c_str());
    ASSERT_TRUE(other);
    EXPECT_TRUE(runStartupCheck());
    CloseHandle(other);
    // The section stays while this program runs.
    const HANDLE still = OpenFileMappingW(FILE_MAP_READ, FALSE, text::toUtf16(name).c_str());
    EXPECT_TRUE(still);
    if (still)
        CloseHandle(still);
    EXPECT_TRUE(runStartupCheck());
}

TEST(WindowsFiles, AWorkbookGetsItsCyrillicNameInACyrillicFolder)
{
    const test::TempFolder folder("kv_xlsx");
    const fs::path dir = folder / text::fsPath("Отчёты котельной");
    fs::create_directories(dir);
    XlsxSheet sheet;
    sheet.name = "Отчет";
    sheet.titleLines = {"Суточный отчет"};
    sheet.table.widths = {80, 60};
    sheet.table.heights = {20, 20};
    sheet.table.cells = {{"Дата", "Т1"}, {"01.03.26", "61,25"}};
    sheet.table.fixedRows = 1;
    const std::string path = text::pathText(dir / text::fsPath("Отчёт №1.xlsx"));
    std::string error;
    ASSERT_TRUE(writeXlsx(sheet, path, &error)) << error;
    std::string bytes;
    ASSERT_TRUE(text::readFileBytes(path, bytes));
    EXPECT_EQ(bytes.substr(0, 2), "PK");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::u8string n = e.path().filename().u8string();
        names.emplace_back(n.begin(), n.end());
    }
    EXPECT_EQ(names, std::vector<std::string>{"Отчёт №1.xlsx"});
}

// ---- the console ----------------------------------------------------------------------------

TEST(WindowsConsole, UnicodeTextReachesAConsoleWholeEvenWhenACharacterIsCut)
{
    const HANDLE screen = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                    nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    ASSERT_NE(screen, INVALID_HANDLE_VALUE) << "the test program runs with a console";
    const std::string text = "Котельная №1: 61,5 °C";
    {
        Utf8HandleBuffer buffer(screen);
        ASSERT_TRUE(buffer.console());
        std::ostream out(&buffer);
        out << text.substr(0, 3) << std::flush;   // "К" and the first byte of "о"
        out << text.substr(3) << std::flush;
    }
    const std::wstring expected = text::toUtf16(text);
    std::wstring back(expected.size(), L'\0');
    DWORD got = 0;
    ASSERT_TRUE(ReadConsoleOutputCharacterW(screen, back.data(), DWORD(back.size()), COORD{0, 0}, &got));
    EXPECT_EQ(text::fromUtf16(back.substr(0, got)), text);
    CloseHandle(screen);
}

TEST(WindowsConsole, ArgumentsAndRedirectedOutputAreUtf8)
{
    // The probe prints its arguments, a line each, to standard output and a Russian line to
    // standard error, both redirected to files here.
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const fs::path probe = fs::path(self).parent_path() / "console_probe.exe";
    const test::TempFolder dir("kv_console");
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE out = CreateFileW((dir / "out.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    const HANDLE err = CreateFileW((dir / "err.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    ASSERT_NE(err, INVALID_HANDLE_VALUE);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    std::wstring line = L"\"" + probe.wstring() + L"\" \"" + text::toUtf16("Котельная №1") + L"\" --store=" +
                        text::toUtf16("Архив.db") + L" plain";
    ASSERT_TRUE(CreateProcessW(probe.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
        << "error " << GetLastError();
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    CloseHandle(out);
    CloseHandle(err);
    std::string printed, complained;
    ASSERT_TRUE(text::readFileBytes(text::pathText(dir / "out.txt"), printed));
    ASSERT_TRUE(text::readFileBytes(text::pathText(dir / "err.txt"), complained));
    EXPECT_EQ(printed, "Котельная №1\n--store=Архив.db\nplain\n");
    EXPECT_EQ(complained, "нет связи с ЗЕНТАР\n");
}

} // namespace
} // namespace kv

#endif
