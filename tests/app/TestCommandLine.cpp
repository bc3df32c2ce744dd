#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "app/CliFixture.h"

using namespace kv;

using Cli = test::CliFixture;

TEST_F(Cli, ReadsVersionStatusClockAndParametersFromTheController)
{
    ASSERT_EQ(run({"version"}), kCliOk) << err_.str();
    EXPECT_EQ(out_.str(), "model=2 version=7.1\n");   // the demo controller: a version with power-off values

    ASSERT_EQ(run({"status"}), kCliOk) << err_.str();
    EXPECT_EQ(out_.str(), "state=РАБОТА status=0x00\n");

    ASSERT_EQ(run({"clock"}), kCliOk) << err_.str();
    EXPECT_EQ(out_.str().substr(0, 14), "2026-12-11 10:");

    // The same parameter as raw bytes and as a real agree with the codec.
    ASSERT_EQ(run({"read", "80/01/00", "--raw"}), kCliOk) << err_.str();
    std::istringstream hex(out_.str());
    std::array<uint8_t, 4> bytes{};
    for (auto& b : bytes) {
        unsigned v = 0;
        hex >> std::hex >> v;
        b = uint8_t(v);
    }
    ASSERT_EQ(run({"read", "80/01/00", "--real"}), kCliOk) << err_.str();
    char expected[32];
    std::snprintf(expected, sizeof expected, "%.3f\n", decodeControllerReal(bytes));
    EXPECT_EQ(out_.str(), expected);
}

// Refuses every port: an open would show "Неверный номер СОМ-порта", which no test expects.
class NoPorts final : public PortOpener {
public:
    std::unique_ptr<SerialPort> open(const std::string&) override { return nullptr; }
};

TEST_F(Cli, UsageErrorsNeverTouchTheLine)
{
    NoPorts none;
    ws_->setPortOpener(&none);
    for (const auto& args : std::vector<std::vector<std::string>>{
             {}, {"frobnicate"}, {"read", "80/01"}, {"read", "80/01/zz"}, {"read", "80/01/00", "--float"},
             {"archive", "weekly", "0", "--from", "2026-12-01", "--to", "2026-12-02"},
             {"archive", "daily", "0", "--from", "2026-02-30", "--to", "2026-03-02"},
             {"archive", "daily", "0", "--from", "2026-12-02"},
             {"archive", "daily", "0", "--from", "2026-12-05", "--to", "2026-12-02"},
             {"version", "extra"}, {"--data-dir"}, {"--version", "status"}}) {
        EXPECT_EQ(run(args), kCliUsage) << (args.empty() ? "" : args[0]);
    }
    ws_->setPortOpener(sim_.get());

    // The program's own version needs no command; the work folder may still be given.
    CliOptions opts;
    std::string error;
    ASSERT_TRUE(parseCliOptions({"--data-dir", "/srv/w", "--version"}, opts, error)) << error;
    EXPECT_TRUE(opts.version);
    EXPECT_EQ(opts.dataDir, "/srv/w");
    EXPECT_TRUE(opts.command.empty());
}

TEST_F(Cli, ExchangeFailureGivesItsMessageAndStatusOne)
{
    ASSERT_EQ(run({"version"}), kCliOk);   // connected once, then the controller falls silent
    sim_->station().faults().always(sim::Fault::NoAnswer);
    EXPECT_EQ(run({"status"}), kCliExchangeFailed);
    EXPECT_FALSE(err_.str().empty());
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(ws_->port(), nullptr);   // closed again
}

TEST_F(Cli, StatsTellExchangesAttemptsResultsAndRoundTripsAtTheEnd)
{
    ASSERT_EQ(run({"version"}), kCliOk);
    EXPECT_EQ(err_.str(), "") << "counters only when asked for";

    // The first attempt goes unanswered, the second one succeeds.
    sim_->station().faults().arm(sim::Fault::NoAnswer, 1);
    ASSERT_EQ(run({"--stats", "version"}), kCliOk);
    const std::string e = err_.str();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(e, m, std::regex("Протокол Традиционный\n  Обменов: (\\d+), попыток: (\\d+)\n"))) << e;
    const int exchanges = std::stoi(m[1]);
    EXPECT_EQ(std::stoi(m[2]), exchanges + 1);
    EXPECT_NE(e.find("  Результат 0 (OK): " + std::to_string(exchanges) + "\n"), std::string::npos) << e;
    ASSERT_TRUE(std::regex_search(e, m, std::regex("Время ответа, мс: наименьшее (\\d+), медиана (\\d+), наибольшее (\\d+)\n"))) << e;
    EXPECT_GT(std::stoi(m[1]), 0);
    EXPECT_LE(std::stoi(m[1]), std::stoi(m[2]));
    EXPECT_LE(std::stoi(m[2]), std::stoi(m[3]));
    // The retry pause is not the controller's answer time.
    EXPECT_LT(std::stoi(m[3]), 3000);

    // Each command counts afresh; a failure is counted with its code.
    sim_->station().faults().always(sim::Fault::NoAnswer);
    EXPECT_EQ(run({"--stats", "status"}), kCliExchangeFailed);
    EXPECT_NE(err_.str().find("  Результат 1 (Нет ответа от ЗЕНТАР): "), std::string::npos) << err_.str();
    EXPECT_EQ(err_.str().find("Результат 0"), std::string::npos) << err_.str();
    EXPECT_EQ(err_.str().find("Время ответа"), std::string::npos) << err_.str();
}

TEST_F(Cli, UnknownParameterIsRefusedByTheCatalog)
{
    EXPECT_EQ(run({"read", "C0/7F/00"}), kCliExchangeFailed);
    EXPECT_EQ(err_.str(), exchangeMessage(14) + "\n");
}

TEST_F(Cli, EveryKindOfLineReachesTheControllerInEveryProtocol)
{
    // The demo controller has network number 1: addressed lines select it, a switch reaches it
    // through its channel, modems dial it, CAN-BUS lines take it as the adapter's node.
    for (int prot = 0; prot < test::kProtocols; ++prot) {
        for (int type = 0; type < test::kChannelTypes; ++type) {
            SCOPED_TRACE("protocol " + std::to_string(prot) + ", channel type " + std::to_string(type));
            ws_->settings().prot = uint8_t(prot);
            useLine(type);
            ASSERT_EQ(run({"version"}), kCliOk) << err_.str();
            // A controller on a CAN bus is always of model 3.
            EXPECT_EQ(out_.str().rfind(type > 10 ? "model=3 version=" : "model=2 version=", 0), 0u) << out_.str();
            ASSERT_EQ(run({"read", "80/01/00", "--real"}), kCliOk) << err_.str();
        }
    }
}

// The tool shows a start-up message only where it concerns the command that runs: the missing
// failure texts never do, the missing reference only for a read that needs its formats.
TEST(CliStartup, MessagesShownOnlyForTheCommandTheyConcern)
{
    struct Case {
        std::vector<std::string> command;
        const char* message;
        bool shown;
    };
    const Case cases[] = {
        {{"version"}, kNoFailureTextsMessage, false},
        {{"read", "80/01/00"}, kNoFailureTextsMessage, false},
        {{"failures"}, kNoFailureTextsMessage, true},
        {{"version"}, kNoReferenceMessage, false},
        {{"archive", "daily", "1"}, kNoReferenceMessage, false},
        {{"read", "80/01/00"}, kNoReferenceMessage, true},
        {{"clock"}, "Не удалось записать файл настроек kvarnik.ini: нет места", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(startupMessageConcerns(c.command, c.message), c.shown) << c.command[0] << " / " << c.message;
}
