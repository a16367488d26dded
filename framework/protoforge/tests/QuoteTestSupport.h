// Builders of quote server messages and the environment every quote module
// test shares: the real data center, a stock table, the connection layer's
// fakes and the protocol center started as the main process.
#pragma once

#include <Protoforge/IProtoforge.h>
#include <Tallyhouse/ITallyhouse.h>
#include <gtest/gtest.h>
#include <testing/FakeClock.h>
#include <vltesting_switchboard/FakeProtoSenders.h>
#include <vltesting_switchboard/FakeStockHooks.h>
#include <vltesting_switchboard/SwitchboardProbe.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "VLCmdStockQuoteSub.pb.h"
#include "VLCmdStockQuoteSubData.pb.h"

namespace qtest {

// Securities of the stock table.
constexpr std::uint64_t kHK1 = 1001, kHK2 = 1002, kUS1 = 2001, kSH1 = 3001, kHKOpt = 9001;

template <typename Msg>
std::string Bytes(const Msg& msg) {
    std::string out;
    msg.SerializePartialToString(&out);
    return out;
}

// One push of (security, bit, block bytes) triples, securities in first-seen order.
inline std::string Push(const std::vector<std::tuple<std::uint64_t, std::uint32_t, std::string>>& blocks) {
    VLCmdStockQuoteSub::QuotePush push;
    for (const auto& [id, bit, data] : blocks) {
        VLCmdStockQuoteSubData::SecurityQuote* pSec = nullptr;
        for (auto& s : *push.mutable_quote_list())
            if (s.stock_id() == id) pSec = &s;
        if (!pSec) {
            pSec = push.add_quote_list();
            pSec->set_stock_id(id);
        }
        auto* pBit = pSec->add_bit_quote_list();
        pBit->set_bit(bit);
        pBit->set_data(data);
    }
    return Bytes(push);
}

inline std::string SubRsp(int nResult) {
    VLCmdStockQuoteSub::SubscribeSetRsp rsp;
    rsp.set_result(nResult);
    return Bytes(rsp);
}

// The market byte and the (security -> sorted bit list with prob) of a 6211.
struct ParsedSub {
    int nMarket = 0;
    std::vector<std::pair<std::uint64_t, std::vector<std::pair<std::uint32_t, std::int64_t>>>> stocks;
};
inline ParsedSub ParseSub(const vltest::SentPacket& p) {
    ParsedSub out;
    out.nMarket = p.extra.empty() ? -1 : static_cast<unsigned char>(p.extra[0]);
    VLCmdStockQuoteSub::SubscribeSetReq req;
    EXPECT_TRUE(req.ParseFromString(p.body));
    for (const auto& s : req.security_list()) {
        std::vector<std::pair<std::uint32_t, std::int64_t>> bits;
        for (const auto& b : s.bit_info_list()) bits.emplace_back(b.bit(), b.has_prob() ? b.prob() : -1);
        out.stocks.emplace_back(s.stock_id(), bits);
    }
    return out;
}

class QuoteEnv : public ::testing::Test {
protected:
    void SetUp() override {
        ITallyhouse::InitAll();
        m_stocks.Add(kHK1, u"00700", QV_QuoteMktType_HK)
            .Add(kHK2, u"00005", QV_QuoteMktType_HK)
            .Add(kUS1, u"AAPL", QV_QuoteMktType_US)
            .Add(kSH1, u"600000", QV_QuoteMktType_SH)
            .Add(kHKOpt, u"TCH", QV_QuoteMktType_HK_OPTIONS);
        IProtoforge::SetMain(true);
        IProtoforge::InitAll();
    }
    void TearDown() override {
        IProtoforge::UnInitAll();
        ITallyhouse::UnInitAll();
        vltest::SwitchboardProbe::ResetNetStatus();
    }
    std::vector<vltest::SentPacket> Subs() { return m_layer.Quote().SentWithCmd(6211); }

    // Timers run only when a test moves this clock.
    vltest::FakeClock m_clock;
    vltest::FakeConnectionLayer m_layer;
    vltest::TableStockInfo m_stocks;
};

}  // namespace qtest
