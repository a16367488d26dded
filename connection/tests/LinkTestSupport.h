// Shared pieces of the connection tests: a fake clock, the bus, settings in a
// temporary folder that point every connection at the loopback server, and
// recorders of bus announcements and listener calls.
#pragma once

#include <Common/CommSettings.h>
#include <Common/IMessageDispatch.h>
#include <Linkhouse/CBaseSenderProtocol.h>
#include <gtest/gtest.h>
#include <platform/windows.h>
#include <testing/FakeClock.h>
#include <testing/LoopDriver.h>
#include <vltesting_broker/BrokerServer.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "vlqv_msg.pb.h"

namespace linktest {

using brokertest::Bytes;

// Dispatches what the calling thread's queue holds now, due timers included.
inline void RunQueued() {
    MSG msg;
    for (int i = 0; i < 10000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        if (msg.message == WM_QUIT) continue;
        DispatchMessageW(&msg);
    }
}

struct BusMsg {
    unsigned channel;
    unsigned code;
    std::int64_t p1, p2, p3, p4;
    std::uint64_t p5;
};

// Everything announced on channels 2, 3 and 4.
class BusRecorder {
public:
    BusRecorder() {
        for (unsigned ch : {2u, 3u, 4u}) {
            qv_common::IMessageDispatch::Bind(
                ch,
                [this](unsigned channel, unsigned code, qv_common::MsgBodyPtr b) {
                    BusMsg m{channel, code, 0, 0, 0, 0, 0};
                    if (b) {
                        m.p1 = std::int64_t(b->p1());
                        m.p2 = std::int64_t(b->p2());
                        m.p3 = std::int64_t(b->p3());
                        m.p4 = std::int64_t(b->p4());
                        m.p5 = b->p5();
                    }
                    seen.push_back(m);
                },
                this);
        }
    }
    ~BusRecorder() { qv_common::IMessageDispatch::UnBind(this); }
    std::vector<BusMsg> On(unsigned channel) const {
        std::vector<BusMsg> out;
        for (const auto& m : seen)
            if (m.channel == channel) out.push_back(m);
        return out;
    }
    std::vector<BusMsg> seen;
};

struct Answer {
    std::uint32_t session;
    std::uint16_t cmd;
    qv_cs_error error;
    Bytes body;
    int packType;
};

// Collects callback answers; `Callback()` makes a CSCmdCallBack into it.
class Answers {
public:
    CSCmdCallBack Callback() {
        return [this](std::uint32_t s, std::uint16_t c, qv_cs_error e, const char* b,
                      std::uint32_t n, CallBackExtraParameter* x) {
            all.push_back({s, c, e, b ? Bytes(b, b + n) : Bytes(), x ? x->m_nPackType : 0});
        };
    }
    std::size_t CountFor(std::uint32_t session) const {
        std::size_t n = 0;
        for (const auto& a : all) n += a.session == session;
        return n;
    }
    std::vector<Answer> all;
};

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/linkhouse_testXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_folder = tmpl;
        CommSettings::UseFolder(m_folder);
        ASSERT_TRUE(qv_common::IMessageDispatch::Init());
        server = std::make_unique<brokertest::BrokerServer>();
        UsePort(server->Port());
    }
    void TearDown() override {
        server.reset();
        RunQueued();
        qv_common::IMessageDispatch::UnInit();
        CommSettings::UseFolder("");
        std::filesystem::remove_all(m_folder);
    }
    void UsePort(unsigned port) { CommSettings::SaveCommInt("Linkhouse", "ConnectPort", port); }

    // Advances the fake clock in steps, dispatching after each.
    void Advance(std::uint64_t ms, std::uint64_t step = 100) {
        while (ms) {
            const std::uint64_t d = std::min(ms, step);
            clock.Advance(d);
            ms -= d;
            RunQueued();
        }
    }
    // Pumps (real time) until the condition holds.
    ::testing::AssertionResult Until(const std::function<bool()>& done) {
        return vltest::PumpUntil(done);
    }

    vltest::FakeClock clock;
    std::unique_ptr<brokertest::BrokerServer> server;

private:
    std::string m_folder;
};

}  // namespace linktest
