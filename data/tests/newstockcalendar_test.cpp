#include <Ledgerbank/IData_NewStockCalendar.h>

#include <string>

#include "LedgerbankTestSupport.h"

namespace {

using lbtest::StoresTest;
using N = IData_Ledgerbank_NewStockCalendar;

template <std::size_t W>
void Fill(WCHAR (&text)[W], WCHAR c) {
    std::fill(std::begin(text), std::end(text), c);  // no terminator at all
}

TEST_F(StoresTest, CalendarListsAreDeepCopiesKeptUnderTheFirstCookie) {
    ILedgerbank::Init(true);
    tagIPOListItemHK hk[2] = {};
    Fill(hk[0].t1, u'x');
    hk[1].n3 = 99;
    tagIPOListItem item{};
    item.header1 = 1;
    item.hk = hk;
    item.hkCount = 2;
    N::SetIPOListItem(5, &item);
    item.header1 = 2;
    N::SetIPOListItem(5, &item);  // cookie present: the first stays
    hk[1].n3 = 0;                 // the store has its own rows

    tagIPOListItem* got = nullptr;
    N::GetIPOListItem(5, got);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->header1, 1u);
    EXPECT_EQ(got->cn, nullptr);
    EXPECT_EQ(got->cnCount, 0);
    ASSERT_EQ(got->hkCount, 2);
    EXPECT_NE(got->hk, hk);
    EXPECT_EQ(got->hk[1].n3, 99u);
    EXPECT_EQ(std::u16string(got->hk[0].t1), std::u16string(29, u'x')) << "width - 1 and a zero";

    tagIPOListItem empty{};
    tagIPOListItemUS us[1] = {};
    empty.us = us;
    empty.usCount = 0;  // a zero count gives no array
    N::SetIPOListItem(6, &empty);
    tagIPOListItem* six = nullptr;
    N::GetIPOListItem(6, six);
    ASSERT_NE(six, nullptr);
    EXPECT_TRUE(six->cn == nullptr && six->hk == nullptr && six->us == nullptr);

    N::DeleteIPOListItem(5);
    tagIPOListItem* left = &empty;
    N::GetIPOListItem(5, left);
    EXPECT_EQ(left, &empty) << "an absent cookie leaves the pointer";
    N::DeleteIPOListItem(5);
    N::SetIPOListItem(7, nullptr);
}

TEST_F(StoresTest, CalendarDetailsCopyTheirListEntries) {
    ILedgerbank::Init(true);
    tagIPODetailListEntry entries[3] = {};
    Fill(entries[2].t2, u'e');
    tagIPODetailItem detail{};
    detail.value1 = 4;
    Fill(detail.hk.t8, u'h');
    detail.cn.sub.entries = entries;
    detail.cn.sub.entryCount = 3;
    N::SetIPODetailItem(1, &detail);
    detail.cn.sub.entryCount = -1;
    N::SetIPODetailItem(2, &detail);

    tagIPODetailItem* got = nullptr;
    N::GetIPODetailItem(1, got);
    ASSERT_NE(got, nullptr);
    ASSERT_EQ(got->cn.sub.entryCount, 3);
    EXPECT_NE(got->cn.sub.entries, entries);
    EXPECT_EQ(std::u16string(got->cn.sub.entries[2].t2), std::u16string(199, u'e'));
    EXPECT_EQ(std::u16string(got->hk.t8), std::u16string(19, u'h'));
    N::GetIPODetailItem(2, got);
    EXPECT_EQ(got->cn.sub.entries, nullptr);
    EXPECT_EQ(got->cn.sub.entryCount, 0);

    ILedgerbank::ClearAllData();  // frees everything (the leak checker watches)
    tagIPODetailItem* none = nullptr;
    N::GetIPODetailItem(1, none);
    EXPECT_EQ(none, nullptr);
    N::SetIPODetailItem(1, &detail);
    N::DeleteIPODetailItem(1);
    N::GetIPODetailItem(1, none);
    EXPECT_EQ(none, nullptr);
}

}  // namespace
