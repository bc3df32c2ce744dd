// The port holder: a port an exchange holds is neither closed nor replaced under it.
#include <gtest/gtest.h>

#include "protocol/PortHolder.h"

using namespace kv;

namespace {

// A port that only counts its own deletion.
class CountedPort final : public SerialPort {
public:
    explicit CountedPort(int& deleted) : deleted_(deleted) {}
    ~CountedPort() override { ++deleted_; }
    bool setParams(const LineParams& p) override { params_ = p; return true; }
    LineParams params() const override { return params_; }
    bool setDtr(bool) override { return true; }
    bool setRts(bool) override { return true; }
    bool setBreak(bool) override { return true; }
    ModemStatus modemStatus() override { return {}; }
    void setTimeouts(int, int) override {}
    int read(uint8_t*, int) override { return 0; }
    int write(const uint8_t*, int n) override { return n; }
    void discardInput() override {}

private:
    int& deleted_;
    LineParams params_;
};

} // namespace

TEST(PortHolder, CloseWaitsForTheLastLeaseAndReplacementIsRefusedMeanwhile)
{
    int deleted = 0, idle = 0;
    PortHolder h;
    h.setIdleHook([&] { ++idle; });
    ASSERT_TRUE(h.replace(std::make_unique<CountedPort>(deleted)));
    SerialPort* const port = h.get();
    {
        PortHolder::Lease outer = h.lease();
        {
            PortHolder::Lease inner = h.lease();
            h.close();
            EXPECT_TRUE(h.closePending());
            EXPECT_EQ(h.get(), port);   // the exchange goes on with its port
            int otherDeleted = 0;
            EXPECT_FALSE(h.replace(std::make_unique<CountedPort>(otherDeleted)));
            EXPECT_EQ(otherDeleted, 1);
        }
        EXPECT_EQ(deleted, 0);
        EXPECT_EQ(idle, 0);
        PortHolder::Lease moved = std::move(outer);
        EXPECT_TRUE(h.inUse());
    }
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(h.get(), nullptr);
    EXPECT_FALSE(h.inUse());
    EXPECT_EQ(idle, 1);

    // Idle, a close and a replacement take effect at once.
    ASSERT_TRUE(h.replace(std::make_unique<CountedPort>(deleted)));
    h.close();
    EXPECT_EQ(deleted, 2);
    EXPECT_FALSE(h.closePending());
}
