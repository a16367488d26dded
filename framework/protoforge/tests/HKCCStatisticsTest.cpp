// The day's trade statistics of an HK/US account: conversion, storage and
// the event of each reply.
#include <Protoforge/IQVProto_Trd_HKCC_Statistics.h>
#include <Tallyhouse/IQVData_Trd_Statistics.h>
#include <testing/WarnProbe.h>

#include <bit>

#include "HKCCTestSupport.h"
#include "user_asset_interface.pb.h"

namespace {

using hkcctest::kAccHK;
constexpr unsigned kCmd = 4714;

class HKCCStatisticsTest : public hkcctest::HKCCTest {
protected:
    user_asset_interface::TradeStatisticRsp Reply() {
        user_asset_interface::TradeStatisticRsp rsp;
        *rsp.mutable_header() = vltest::TradeServerDouble::ReplyHeader(kAccHK);
        rsp.set_result_code(0);
        auto* info = rsp.mutable_statistic_info();
        info->set_stat_value(2.5);
        info->set_amount_1("12.5");
        info->set_amount_2("-0.00001");
        info->set_deal_count("7.9");
        info->set_deal_amount("100");
        info->set_pl_amount("-3");
        info->set_pl_ratio("0.125");
        return rsp;
    }
};

}  // namespace

TEST_F(HKCCStatisticsTest, StoresTheConvertedRecordAndAnnouncesIt) {
    const std::uint64_t nKey = IQVProto_Trd_HKCC_Statistics::QueryStatistics(kAccHK, false);
    ASSERT_NE(nKey, 0u);
    user_asset_interface::TradeStatisticReq req;
    ASSERT_TRUE(m_server.LastRequest(kCmd, req));
    EXPECT_EQ(req.header().account_id(), kAccHK);
    ASSERT_TRUE(m_server.Answer(m_server.Last(kCmd), Reply()));
    Qdt_Trd_Statistics stat;
    ASSERT_TRUE(IQVData_Trd_Statistics::GetStatistics(kAccHK, &stat));
    EXPECT_EQ(std::bit_cast<double>(stat.value), 2.5);
    EXPECT_EQ(stat.amount1, 1250000);
    EXPECT_EQ(stat.amount2, -1);
    EXPECT_EQ(stat.count, 7);
    EXPECT_EQ(stat.amount4, 10000000);
    EXPECT_EQ(stat.amount5, -300000);
    EXPECT_DOUBLE_EQ(stat.value6, 0.125);
    const auto events = Events(33526);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].nValue, 0u);
    EXPECT_EQ(events[0].p[0], static_cast<std::int64_t>(nKey));
    EXPECT_EQ(events[0].p[1], static_cast<std::int64_t>(kAccHK));
}

TEST_F(HKCCStatisticsTest, EmptyOrMissingStatistics) {
    // All values absent: a zero record, one report per missing text.
    IQVProto_Trd_HKCC_Statistics::QueryStatistics(kAccHK, true);
    auto empty = Reply();
    empty.mutable_statistic_info()->Clear();
    {
        vltest::WarnProbe warn;
        ASSERT_TRUE(m_server.Answer(m_server.Last(kCmd), empty));
        EXPECT_EQ(warn.Count(), 6);
    }
    Qdt_Trd_Statistics stat;
    ASSERT_TRUE(IQVData_Trd_Statistics::GetStatistics(kAccHK, &stat));
    EXPECT_EQ(stat.amount1, 0);
    EXPECT_NE(pftest::WaitForLineWith(1, "OnHKCC_Statistics_QueryStatistics (push) RKMatch=1"), "");

    // No statistics at all: -2000 and the stored record stays.
    IQVProto_Trd_HKCC_Statistics::QueryStatistics(kAccHK, false);
    ASSERT_TRUE(m_server.Answer(m_server.Last(kCmd), Reply()));
    auto none = Reply();
    none.clear_statistic_info();
    IQVProto_Trd_HKCC_Statistics::QueryStatistics(kAccHK, false);
    const vltest::SentPacket stale = m_server.Last(kCmd);
    IQVProto_Trd_HKCC_Statistics::QueryStatistics(kAccHK, false);
    ASSERT_TRUE(m_server.Answer(stale, empty));  // older query: ignored
    ASSERT_TRUE(m_server.Answer(m_server.Last(kCmd), none));
    const auto events = Events(33526);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events.back().nValue, static_cast<unsigned>(-2000));
    ASSERT_TRUE(IQVData_Trd_Statistics::GetStatistics(kAccHK, &stat));
    EXPECT_EQ(stat.amount1, 1250000);
}
