#include <Ledgerbank/IData_MarketTurnover.h>

#include "LedgerbankTestSupport.h"
#include "VLCmdMarketTurnover.pb.h"

namespace {

using lbtest::StoresTest;
using D = IData_Ledgerbank_DSCJTJ;

TEST_F(StoresTest, TurnoverRepliesConvertOnlyPresentFields) {
    D::Clear();  // makes the store
    std::shared_ptr<MarketTurnoverData> history;
    D::GetMarketTurnoverData(history);
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->result, 0);
    EXPECT_TRUE(history->rec_list.empty());

    MarketTurnover::MarketTurnoverDataRsp rsp;
    rsp.set_begin_time(10);
    rsp.set_update_time(30);
    auto* rec = rsp.add_rec_list();
    rec->set_close_price(7);
    rec->set_time(11);
    rsp.add_rec_list()->set_c_bear_turnover(5);
    D::SetMarketTurnoverData(rsp);
    D::GetMarketTurnoverData(history);
    EXPECT_EQ(history->begin_time, 10u);
    EXPECT_EQ(history->end_time, 0u);
    EXPECT_EQ(history->result, 0) << "absent result";
    EXPECT_EQ(history->update_time, 30u);
    ASSERT_EQ(history->rec_list.size(), 2u);
    EXPECT_EQ(history->rec_list[0].close_price, 7u);
    EXPECT_EQ(history->rec_list[0].time, 11u);
    EXPECT_EQ(history->rec_list[1].c_bear_turnover, 5u);
    history->rec_list.clear();

    std::shared_ptr<MarketTurnoverData> again;
    D::GetMarketTurnoverData(again);
    EXPECT_EQ(again->rec_list.size(), 2u) << "readers get their own copies";
    D::SetMarketTurnoverData(MarketTurnoverData{});
    D::GetMarketTurnoverData(again);
    EXPECT_TRUE(again->rec_list.empty()) << "a set replaces lists too";
}

TEST_F(StoresTest, RealTimeReplyKeepsFiveDashboardValues) {
    D::Clear();
    const struct {
        std::vector<int> values;
        std::vector<int> expected;
    } cases[] = {
        {{1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 5}},
        {{1, 2, 3}, {1, 2, 3, 0, 0}},
        {{}, {0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        MarketTurnover::MarketTurnoverRealTimeRsp rsp;
        for (int v : c.values) rsp.add_dash_board_values(v);
        D::SetMarketTurnoveRealTimeData(rsp);
        std::shared_ptr<MarketTurnoverRealTimeData> out;
        D::GetMarketTurnoveRealTimeData(out);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(std::vector<int>(out->dash_board_values, out->dash_board_values + 5), c.expected);
    }

    MarketTurnover::MarketTurnoverRealTimeRsp rsp;
    rsp.set_rsp_flag(3);
    rsp.mutable_over_all_rsp()->set_net_cap_flow(-9);
    rsp.mutable_over_all_rsp()->mutable_total_rec();  // present but empty
    auto* sec = rsp.mutable_top_list_rsp()->add_rec_list();
    sec->set_security_id(700);
    sec->set_underlying_turnover(8);
    sec->set_update_time(6);
    D::SetMarketTurnoveRealTimeData(rsp);
    ILedgerbank::ClearAllData();  // the data stays
    std::shared_ptr<MarketTurnoverRealTimeData> out;
    D::GetMarketTurnoveRealTimeData(out);
    EXPECT_EQ(out->rsp_flag, 3u);
    EXPECT_EQ(out->over_all_rsp.net_cap_flow, -9);
    EXPECT_EQ(out->over_all_rsp.total_rec.time, 0u);
    ASSERT_EQ(out->top_list_rsp.rec_list.size(), 1u);
    EXPECT_EQ(out->top_list_rsp.rec_list[0].security_id, 700u);
    EXPECT_EQ(out->top_list_rsp.rec_list[0].update_time, 6u);
    EXPECT_EQ(out->top_list_rsp.rec_list[0].underlying_turnover, 8u);
}

TEST_F(StoresTest, TurnoverStoreIsMadeByEitherInitGroup) {
    std::shared_ptr<MarketTurnoverData> out;
    D::SetMarketTurnoverData(MarketTurnoverData{1, 2, 3, 4, {}});  // no store: nothing
    D::GetMarketTurnoverData(out);
    EXPECT_EQ(out, nullptr);
    ILedgerbank::Init(false);
    D::SetMarketTurnoverData(MarketTurnoverData{1, 2, 3, 4, {}});
    D::GetMarketTurnoverData(out);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->result, 3);
}

}  // namespace
