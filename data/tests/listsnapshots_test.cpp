#include <Ledgerbank/IData_ListSnapshots.h>

#include "LedgerbankTestSupport.h"

namespace {

using lbtest::StoresTest;

TEST_F(StoresTest, SnapshotStoresReplaceOrKeepTheirListsAsEachPromises) {
    ILedgerbank::Init(true);
    // Futures card: every set empties first.
    Dts_CFGCardElemFutureInfo cards[3];
    cards[2].strLink = "link";
    IData_CFGCardElemFutureInfo::AddCFGCardElemFutureInfo(cards, 3);
    Dts_CFGCardElemFutureInfo* cardView = nullptr;
    int count = 0;
    ASSERT_TRUE(IData_CFGCardElemFutureInfo::GetCFGCardElemFutureInfo(cardView, count));
    ASSERT_EQ(count, 3);
    EXPECT_EQ(cardView[2].strLink, "link");
    IData_CFGCardElemFutureInfo::AddCFGCardElemFutureInfo(nullptr, 3);
    count = -1;
    EXPECT_FALSE(IData_CFGCardElemFutureInfo::GetCFGCardElemFutureInfo(cardView, count));
    EXPECT_EQ(count, -1) << "an empty list leaves the outputs";

    // Dividends: no records keep the list.
    tagLedgerbankBonusInfoItem bonus[2] = {};
    bonus[1].value1 = 8;
    IData_Ledgerbank_BonusInfo::SetLedgerbankBonusInfoData(bonus, 2);
    IData_Ledgerbank_BonusInfo::SetLedgerbankBonusInfoData(bonus, 0);
    IData_Ledgerbank_BonusInfo::SetLedgerbankBonusInfoData(nullptr, 2);
    tagLedgerbankBonusInfoItem* bonusView = nullptr;
    ASSERT_EQ(IData_Ledgerbank_BonusInfo::GetLedgerbankBonusInfoData(bonusView, count), 1);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(bonusView[1].value1, 8u);
    EXPECT_NE(bonusView, bonus);

    // Bulletins: no records empty the list.
    tagLedgerbankNotifyInfoItem notice[1] = {};
    notice[0].stock_id = 4;
    IData_Ledgerbank_NotifyInfo::SetLedgerbankNotifyInfoData(notice, 1);
    tagLedgerbankNotifyInfoItem* noticeView = nullptr;
    ASSERT_EQ(IData_Ledgerbank_NotifyInfo::GetLedgerbankNotifyInfoData(noticeView, count), 1);
    EXPECT_EQ(noticeView[0].stock_id, 4u);
    IData_Ledgerbank_NotifyInfo::SetLedgerbankNotifyInfoData(notice, -1);
    EXPECT_EQ(IData_Ledgerbank_NotifyInfo::GetLedgerbankNotifyInfoData(noticeView, count), 0);

    IData_CFGCardElemFutureInfo::AddCFGCardElemFutureInfo(cards, 1);
    IData_Ledgerbank_NotifyInfo::SetLedgerbankNotifyInfoData(notice, 1);
    ILedgerbank::ClearAllData();
    EXPECT_FALSE(IData_CFGCardElemFutureInfo::GetCFGCardElemFutureInfo(cardView, count));
    EXPECT_EQ(IData_Ledgerbank_BonusInfo::GetLedgerbankBonusInfoData(bonusView, count), 0);
    EXPECT_EQ(IData_Ledgerbank_NotifyInfo::GetLedgerbankNotifyInfoData(noticeView, count), 0);
}

TEST_F(StoresTest, SnapshotStoresNeedTheirStore) {
    tagLedgerbankBonusInfoItem bonus[1] = {};
    IData_Ledgerbank_BonusInfo::SetLedgerbankBonusInfoData(bonus, 1);
    tagLedgerbankBonusInfoItem* view = nullptr;
    int count = 0;
    EXPECT_EQ(IData_Ledgerbank_BonusInfo::GetLedgerbankBonusInfoData(view, count), 0);
    IData_Ledgerbank_BonusInfo::Clear();  // makes it, empty
    IData_Ledgerbank_BonusInfo::SetLedgerbankBonusInfoData(bonus, 1);
    EXPECT_EQ(IData_Ledgerbank_BonusInfo::GetLedgerbankBonusInfoData(view, count), 1);
}

}  // namespace
