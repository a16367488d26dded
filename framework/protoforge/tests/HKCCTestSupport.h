// What the HK/US trade module tests share: the data center and the protocol
// center started, two known accounts (HK and US) of the logged-in user with a
// cipher each, the connection layer's fakes, the scripted trade server and
// the host's event callback recorded.
#pragma once

#include <Protoforge/IProtoforge.h>
#include <Tallyhouse/IQVData_LoginUser.h>
#include <Tallyhouse/IQVData_Trd_AccList.h>
#include <Tallyhouse/ITallyhouse.h>
#include <gtest/gtest.h>
#include <vltesting_protoforge/ProtoforgeDoubles.h>
#include <vltesting_switchboard/FakeProtoSenders.h>
#include <vltesting_tallyhouse/IPCRecorder.h>
#include <vltesting_switchboard/SwitchboardProbe.h>
#include <vltesting_trade/TradeServerDouble.h>

#include <list>
#include <string>
#include <vector>

#include "ProtoforgeTestSupport.h"

namespace hkcctest {

constexpr std::uint64_t kUser = 7001;
constexpr std::uint64_t kAccHK = 281756455983328ULL;
constexpr std::uint64_t kAccUS = 281756455983329ULL;
constexpr std::uint64_t kAccCN = 281756455983330ULL;
// Sixteen bytes that must never appear in a log line.
inline const std::string kCipher = "SECRETCIPHER\x01\x02\x03\x04";

class HKCCTest : public ::testing::Test {
protected:
    void SetUp() override {
        ITallyhouse::InitAll();
        IProtoforge::SetMain(true);
        IProtoforge::InitAll();
        IQVData_LoginUser::SetUserID(kUser);
        std::list<Qdt_Trd_AccItem> accounts;
        for (auto [nAccID, enMarket] : {std::pair{kAccHK, QV_AccMarket_HK},
                                        std::pair{kAccUS, QV_AccMarket_US},
                                        std::pair{kAccCN, QV_AccMarket_CN}}) {
            Qdt_Trd_AccItem item;
            item.accountId = nAccID;
            item.tradeMarket = enMarket;
            item.ownerUserId = kUser;
            accounts.push_back(item);
        }
        IQVData_Trd_AccList::SetAccList(kUser, accounts);
        IQVData_Trd_AccList::SetAccCipher(kAccHK, kCipher.data(), static_cast<int>(kCipher.size()));
        pftest::TakeLogLines();
    }
    void TearDown() override {
        IProtoforge::UnInitAll();
        ITallyhouse::UnInitAll();
        IProtoforge::SetMain(false);
        vltest::SwitchboardProbe::ResetNetStatus();
    }

    // The calls of the event callback with the event id.
    std::vector<vltest::RecordedEvent> Events(unsigned nEventID) const {
        std::vector<vltest::RecordedEvent> out;
        for (const vltest::RecordedEvent& e : m_notify.Calls())
            if (e.nEventID == nEventID) out.push_back(e);
        return out;
    }

    // No line written since the last take holds the cipher, raw or in hex.
    static void ExpectNoCipherInLog() {
        for (const pftest::LogLine& line : pftest::TakeLogLines()) {
            EXPECT_EQ(line.text.find("SECRETCIPHER"), std::string::npos) << line.text;
            EXPECT_EQ(line.text.find("534543524554"), std::string::npos) << line.text;
            EXPECT_EQ(line.text.find("53 45 43 52 45 54"), std::string::npos) << line.text;
        }
    }

    // The stores forward every change; here the forwarding is recorded.
    vltest::IPCRecorder m_ipc;
    vltest::FakeConnectionLayer m_layer;
    vltest::TradeServerDouble m_server{m_layer.Trade()};
    vltest::NotifyEventDouble m_notify;
};

}  // namespace hkcctest
