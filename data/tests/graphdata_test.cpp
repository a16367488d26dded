#include <Ledgerbank/IData_GraphData.h>
#include <VLCmdDataGraph.pb.h>

#include <string>
#include <vector>

#include "LedgerbankTestSupport.h"

namespace {

class GraphDataTest : public lbtest::StoresTest {
protected:
    void SetUp() override {
        StoresTest::SetUp();
        ILedgerbank::Init(true);
    }
};

VLData::VLGraphItem Item(std::int64_t id, std::int64_t stock, int klType, const std::string& text,
                         int value1 = 0) {
    VLData::VLGraphItem item;
    item.set_item_id(id);
    item.set_stock_id(stock);
    item.set_kl_type(klType);
    item.set_value_2(text);
    item.set_value_1(value1);
    return item;
}

std::vector<std::int64_t> Ids(std::uint64_t stock, int klType, const std::string& text) {
    std::vector<std::int64_t> ids;
    const auto items = IData_GraphData::GetVLCMDGraphData(stock, klType, text);
    for (const auto& item : *items) ids.push_back(item.item_id());
    return ids;
}

TEST_F(GraphDataTest, DownloadsKeepOneCopyPerDataIdAndRememberTheirRange) {
    std::uint64_t begin = 9, end = 9;
    bool none = false;
    IData_GraphData::GetCurTimeRange({7, 1}, begin, end, none);
    EXPECT_EQ(begin, 0u);
    EXPECT_EQ(end, 0u);
    EXPECT_TRUE(none);

    const std::vector<VLData::VLGraphItem> items{Item(1, 7, 1, "line"), Item(2, 7, 1, "text"),
                                                 Item(1, 7, 1, "line", 5)};
    IData_GraphData::UpdateVLCMDGraphData(7, 1, 100, 200, items);
    IData_GraphData::UpdateVLCMDGraphData(7, 1, 150, 300, items);  // nothing new
    EXPECT_EQ(Ids(7, 1, "line"), (std::vector<std::int64_t>{1}));
    EXPECT_EQ(Ids(7, 1, "text"), (std::vector<std::int64_t>{2}));
    EXPECT_TRUE(Ids(7, 1, "lin").empty());  // whole texts only
    EXPECT_TRUE(Ids(7, 2, "line").empty());
    EXPECT_EQ(IData_GraphData::GetVLCMDGraphData(7, 1, "line")->at(0).value_1(),
              0);  // not overwritten

    IData_GraphData::GetCurTimeRange({7, 1}, begin, end, none);
    EXPECT_EQ(begin, 150u);
    EXPECT_EQ(end, 300u);
    EXPECT_FALSE(none);

    IData_GraphData::DeleteItemWithStockID(7, 1);
    EXPECT_TRUE(Ids(7, 1, "line").empty());
    IData_GraphData::GetCurTimeRange({7, 1}, begin, end, none);  // the range stays
    EXPECT_EQ(end, 300u);
    EXPECT_FALSE(none);

    ILedgerbank::ClearAllData();
    IData_GraphData::GetCurTimeRange({7, 1}, begin, end, none);
    EXPECT_TRUE(none);
}

TEST_F(GraphDataTest, ConfirmedChangesApplyOnlyToWhatTheCacheHolds) {
    struct Step {
        VLData::VLGraphItem item;
        GrpahDataUpdateType type;
        std::vector<std::int64_t> idsAfter;
        int firstValueAfter;
    };
    const Step steps[] = {
        {Item(1, 7, 1, "k", 10), GrpahDataUpdateType_Create, {1}, 10},
        {Item(1, 7, 1, "k", 11), GrpahDataUpdateType_Create, {1}, 10},  // cached: unchanged
        {Item(2, 7, 1, "k", 20), GrpahDataUpdateType_Create, {1, 2}, 10},
        {Item(1, 7, 1, "k", 12), GrpahDataUpdateType_Change, {1, 2}, 12},
        {Item(3, 7, 1, "k", 30), GrpahDataUpdateType_Change, {1, 2}, 12},  // not cached
        {Item(1, 7, 1, "k"), GrpahDataUpdateType_Delete, {2}, 20},         // later ones move up
        {Item(1, 7, 1, "k"), GrpahDataUpdateType_Delete, {2}, 20},
    };
    for (const Step& s : steps) {
        ASSERT_TRUE(IData_GraphData::UpdateItemData(s.item, s.type));
        EXPECT_EQ(Ids(7, 1, "k"), s.idsAfter) << "type " << s.type << " id " << s.item.item_id();
        EXPECT_EQ(IData_GraphData::GetVLCMDGraphData(7, 1, "k")->at(0).value_1(),
                  s.firstValueAfter);
    }
    ILedgerbank::UnInit();
    EXPECT_FALSE(IData_GraphData::UpdateItemData(Item(1, 7, 1, "k"), GrpahDataUpdateType_Create));
    EXPECT_EQ(IData_GraphData::GetVLCMDGraphData(7, 1, "k"), nullptr);
}

}  // namespace
