// The subscription bookkeeping: what one security's request carries (OR-ed
// parameters, 0 sent as 2, the A-share order detail behind its level, merged
// level-2 items) and how entries come and go.
#include <Protoforge/IQVBiz_Qot_Permission.h>
#include <Tallyhouse/IQVData_Qot_Permission.h>
#include <testing/WarnProbe.h>

#include "Quote/QVQuote_SubBitMgr.h"
#include "ProtoforgeTestSupport.h"
#include "QuoteTestSupport.h"

namespace {

using BitList = std::vector<std::pair<std::uint32_t, std::int64_t>>;

std::string LV2(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> items) {
    VLCmdStockQuoteSubData::USLV2OrderSubProb prob;
    for (const auto& [a, b] : items) {
        auto* p = prob.add_item_list();
        p->set_order_type(a);
        p->set_level_count(b);
    }
    return qtest::Bytes(prob);
}

BitList BuildBits(std::int32_t nMarket, const CQotSubBitMgr& mgr, std::uint64_t id,
                  std::string* pDetail17 = nullptr) {
    VLCmdStockQuoteSubData::SecuritySubscribe out;
    CQotSubBitMgr::BuildStockSubscribe(nMarket, id, mgr.GetMarket(nMarket).at(id), out);
    BitList bits;
    for (const auto& b : out.bit_info_list()) {
        bits.emplace_back(b.bit(), b.has_prob() ? b.prob() : -1);
        if (b.bit() == 17 && pDetail17) *pDetail17 = b.sub_prob();
    }
    return bits;
}

class SubBitMgrTest : public qtest::QuoteEnv {};

}  // namespace

TEST_F(SubBitMgrTest, RequestOfOneSecurity) {
    struct Case {
        const char* name;
        std::int32_t nMarket;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;  // (bit, param)
        int nCNLevel;
        BitList expected;
        int nReports;
    } cases[] = {
        {"parameters of one bit are OR-ed", 1, {{27, 1}, {27, 4}}, 0, {{27, 5}}, 0},
        {"parameter 0 goes out as 2", 1, {{27, 0}}, 0, {{27, 2}}, 1},
        {"plain bits carry no parameter", 1, {{0, 0}, {3, 0}}, 0, {{0, -1}, {3, -1}}, 0},
        {"order detail needs A-share level 2", 3, {{0, 0}, {14, 0}}, 1, {{0, -1}}, 1},
        {"order detail at level 2", 3, {{0, 0}, {14, 0}}, 2, {{0, -1}, {14, -1}}, 0},
        {"market-bound bits of another market", 2, {{9, 0}, {12, 0}}, 0, {{12, -1}}, 0},
        {"unknown bits go nowhere", 1, {{33, 0}, {35, 0}}, 0, {{35, -1}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IQVData_Qot_Permission::SetCNQotStatus(static_cast<QV_QotStatus_CN>(c.nCNLevel));
        CQotSubBitMgr mgr;
        for (const auto& [bit, param] : c.entries) mgr.AddSubBit(c.nMarket, 7, bit, param, "");
        vltest::WarnProbe warn;
        EXPECT_EQ(BuildBits(c.nMarket, mgr, 7), c.expected);
        EXPECT_TRUE(warn.Expect(c.nReports));
    }
}

TEST_F(SubBitMgrTest, LevelTwoItemsOfSeveralSubscribersMerge) {
    CQotSubBitMgr mgr;
    mgr.AddSubBit(2, 7, 17, 0, LV2({{1, 2}, {3, 4}}));
    mgr.AddSubBit(2, 7, 17, 0, LV2({{3, 4}, {5, 6}}));
    mgr.AddSubBit(2, 7, 17, 0, "not a message \xff");
    std::string detail;
    EXPECT_EQ(BuildBits(2, mgr, 7, &detail), (BitList{{17, -1}}));
    EXPECT_EQ(detail, LV2({{1, 2}, {3, 4}, {5, 6}}));
}

TEST_F(SubBitMgrTest, EntriesComeAndGoWithTheirSecurityAndMarket) {
    CQotSubBitMgr mgr;
    mgr.AddSubBit(1, 7, 3, 0, "");
    mgr.AddSubBit(1, 7, 27, 1, "");
    mgr.AddSubBit(1, 8, 35, 0, "");
    EXPECT_TRUE(mgr.HasSubBit(1, 7, 27, 1));
    EXPECT_FALSE(mgr.HasSubBit(1, 7, 27, 2));
    std::vector<std::uint64_t> ticks;
    mgr.CollectTickStocks(ticks);
    EXPECT_EQ(ticks, std::vector<std::uint64_t>{8});
    mgr.RemoveSubBit(1, 8, 35, 0, "");
    EXPECT_EQ(mgr.GetMarket(1).size(), 1u);
    mgr.RemoveSubBit(1, 7, 3, 0, "");
    mgr.RemoveSubBit(1, 7, 27, 1, "");
    EXPECT_TRUE(mgr.Empty());
    mgr.RemoveSubBit(4, 1, 1, 0, "");  // nothing there: no error
}

TEST_F(SubBitMgrTest, NamesOfBitsAndMarkets) {
    EXPECT_STREQ(QVQuote_BitName(27), "KLine_Day");
    EXPECT_STREQ(QVQuote_BitName(18), "");
    EXPECT_STREQ(QVQuote_BitName(-1), "None");
    EXPECT_STREQ(QVQuote_MarketName(1), "港股(QV_QuoteMktType_HK)");
    EXPECT_STREQ(QVQuote_MarketName(11), "");
}

TEST_F(SubBitMgrTest, ReportListsMarketsStocksAndTheTotal) {
    CQotSubBitMgr mgr;
    mgr.AddSubBit(1, qtest::kHK1, 27, 4, "");
    mgr.AddSubBit(11, 5, 0, 0, "");
    mgr.AddSubBit(2, qtest::kUS1, 0, 0, "");
    mgr.RemoveSubBit(2, qtest::kUS1, 0, 0, "");
    pftest::TakeLogLines();
    mgr.PrintSubBitInfo();
    const auto lines = pftest::WaitForLogLines([](const std::vector<pftest::LogLine>& l) {
        for (const auto& line : l)
            if (line.text.find("subTotalCount=") != std::string::npos) return true;
        return false;
    });
    std::string all;
    for (const auto& line : lines) all += line.text + "\n";
    EXPECT_NE(all.find("enMktType=1-港股(QV_QuoteMktType_HK) StockCount=1"), std::string::npos) << all;
    EXPECT_NE(all.find("StockID=1001 strStockCode=00700 strSub=KLine_Day(4)("), std::string::npos) << all;
    EXPECT_NE(all.find("enMktType=11- StockCount=1"), std::string::npos) << all;
    EXPECT_EQ(all.find("enMktType=2-"), std::string::npos) << all;
    EXPECT_NE(all.find("CQotSubBitMgr::PrintSubBitInfo subTotalCount=2"), std::string::npos) << all;
}
