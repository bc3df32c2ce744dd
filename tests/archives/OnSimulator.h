/*
 * Shared fixture for archive reads on the simulator: SetUp copies the demo folder and builds and
 * activates a workspace on it. A test then calls connect() with a protocol and line type before
 * reading, and reaches the simulated controller through controller() to set its clock, archives or
 * faults. TearDown destroys the workspace before turning the operator's problems into failures.
 */
#pragma once
// Archive reads against the simulated controller: a workspace on a fresh copy of the demo
// folder, connected over one kind of line to the simulator on virtual time.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "DemoFolder.h"
#include "LineKinds.h"
#include "ScriptedOperator.h"
#include "TempFolder.h"
#include "app/Workspace.h"
#include "sim/SimPort.h"
#include "sim/VirtualClock.h"
#include "text/DateTime.h"

namespace kv::test {

class NoPump final : public EventPump {
public:
    void processEvents() override {}
};

class OnSimulator : public ::testing::Test {
protected:
    void SetUp() override
    {
        copyDemoFolder(dir_);
        ws_ = std::make_unique<Workspace>(dir_.string(), clock_, pump_, op_);
        ws_->activate();
    }
    void TearDown() override
    {
        ws_.reset();
        for (const auto& p : op_.problems())
            ADD_FAILURE() << p;
    }
    void connect(int protocol, int type)
    {
        // The settings change first, since the station options below are built from them.
        useLineKind(ws_->settings(), protocol, type);
        ws_->modemLinkUp = false;
        const auto& s = ws_->settings();
        // A new opener each connect(); replacing sim_ destroys any earlier one.
        sim_ = std::make_unique<sim::SimPortOpener>(
            sim::stationOptionsFromSettings(s.blok1, s.setNumber, s.prot, s.crc, s.channel, s.channelType, s.multNumb,
                                            (dir_ / "Sprav.txt").string()),
            &clock_);
        ws_->setPortOpener(sim_.get());
        ASSERT_TRUE(ws_->openPort());
        ASSERT_TRUE(ws_->connect());
    }
    sim::Controller& controller() { return sim_->station().controller(); }

    const TempFolder dir_ = TempFolder::forTest("kv_arch");
    sim::VirtualClock clock_{text::encodeDate(2026, 12, 11) + 0.5};
    NoPump pump_;
    ScriptedOperator op_;
    std::unique_ptr<Workspace> ws_;
    std::unique_ptr<sim::SimPortOpener> sim_;
};

} // namespace kv::test
