#include <Ledgerbank/IData_Http_AccBrokerList.h>
#include <testing/WarnProbe.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "LedgerbankTestSupport.h"

namespace {

using AccBrokerListTest = lbtest::StoresTest;

Dts_Acc_BrokerInfo Broker(QV_BrokerID id, const std::u16string& name) {
    Dts_Acc_BrokerInfo info{};
    info.brokerId = id;
    std::memcpy(info.name, name.data(), name.size() * sizeof(WCHAR));
    return info;
}

TEST_F(AccBrokerListTest, NameSpliceJoinsUpToTheMaximumThenTheTail) {
    struct Case {
        std::vector<std::u16string> names;
        int maxCount;
        const char16_t* tail;
        int capacity;
        std::u16string want;
        int warns;
    } cases[] = {
        {{u"A", u"B", u"C"}, 2, u"T", 64, u"A/BT", 0},
        {{u"A", u"B", u"C"}, 3, u"T", 64, u"A/B/C", 0},
        {{u"", u"B", u"C"}, 1, u"T", 64, u"BT", 0},
        {{u"", u"B", u"C"}, 0, u"T", 64, u"T", 0},
        {{u"A", u"B", u"C"}, 1, nullptr, 64, u"A", 0},
        {{u"Alpha", u"Beta"}, 2, nullptr, 4, u"Alp", 1},  // cut and terminated
        {{u""}, 2, u"T", 64, u"", 0},
    };
    vltest::WarnProbe warns;
    for (const Case& c : cases) {
        std::vector<Dts_Acc_BrokerInfo> list;
        for (const auto& name : c.names) list.push_back(Broker(1002, name));
        IData_Http_AccBrokerList::SetAccBrokerList(list);
        WCHAR out[72];
        std::fill(std::begin(out), std::end(out), u'#');
        IData_Http_AccBrokerList::GetAccBrokerNameSplice(out, c.capacity, u'/', c.maxCount, c.tail);
        EXPECT_EQ(std::u16string(out), c.want) << c.names.size() << " max " << c.maxCount;
        EXPECT_EQ(out[c.capacity], u'#');  // nothing past the buffer
        EXPECT_TRUE(warns.Expect(c.warns));
    }
    IData_Http_AccBrokerList::Clear();
    WCHAR out[8] = u"kept";
    IData_Http_AccBrokerList::GetAccBrokerNameSplice(out, 8, u'/', 2, u"T");  // empty list
    EXPECT_EQ(std::u16string(out), u"kept");
}

TEST_F(AccBrokerListTest, ListsAreCopiedOutAndClearKeepsTheUnderCarriageRecord) {
    vltest::WarnProbe warns;
    IData_Http_AccBrokerList::SetAccBrokerList({Broker(1002, u"Own"), Broker(1004, u"Partner")});
    EXPECT_EQ(IData_Http_AccBrokerList::GetAccBrokerCount(), 2);

    Dts_Acc_BrokerInfo* list = nullptr;
    ASSERT_EQ(IData_Http_AccBrokerList::GetAccBrokerList(list), 2);
    EXPECT_EQ(std::u16string(list[1].name), u"Partner");
    Dts_Acc_BrokerInfo* again = list;  // not null on entry: refused
    EXPECT_EQ(IData_Http_AccBrokerList::GetAccBrokerList(again), 0);
    EXPECT_EQ(again, list);
    EXPECT_TRUE(warns.Expect(1));
    IData_Http_AccBrokerList::GetAccBrokerList_Delete(list);

    auto info = std::make_unique<Dts_Acc_BrokerInfo>();
    EXPECT_TRUE(IData_Http_AccBrokerList::GetAccBrokerInfo(1004, info.get()));
    EXPECT_EQ(std::u16string(info->name), u"Partner");
    EXPECT_FALSE(IData_Http_AccBrokerList::GetAccBrokerInfo(1003, info.get()));
    EXPECT_TRUE(IData_Http_AccBrokerList::FindAccBrokerInfoByBrokerID(1002, nullptr));
    const std::vector<Dts_Acc_BrokerInfo> other{Broker(1003, u"X")};
    EXPECT_FALSE(IData_Http_AccBrokerList::FindAccBrokerInfoByBrokerID(1002, &other));
    EXPECT_TRUE(IData_Http_AccBrokerList::FindAccBrokerInfoByBrokerID(1003, &other));

    Dts_Broker_ForbidTradeInfo notice{1004, true, u"closed today"};
    IData_Http_AccBrokerList::SetBrokerForbidTradeList({notice});
    Dts_Broker_ForbidTradeInfo read{0, false, u"untouched"};
    IData_Http_AccBrokerList::GetBrokerForbidTradeInfo(1002, &read);
    EXPECT_EQ(std::u16string(read.notice), u"untouched");
    IData_Http_AccBrokerList::GetBrokerForbidTradeInfo(1004, &read);
    EXPECT_TRUE(read.forbidTrade);
    EXPECT_EQ(std::u16string(read.notice), u"closed today");

    DtsChangChenUnderCarriage record{u"a", u"b", 3};
    IData_Http_AccBrokerList::SetChangChenUnderCarriageInfo(record);
    ILedgerbank::ClearAllData();
    EXPECT_EQ(IData_Http_AccBrokerList::GetAccBrokerCount(), 0);
    Dts_Broker_ForbidTradeInfo* notices = nullptr;
    EXPECT_EQ(IData_Http_AccBrokerList::GetBrokerForbidTradeList(notices), 0);
    EXPECT_EQ(notices, nullptr);
    DtsChangChenUnderCarriage kept{};
    IData_Http_AccBrokerList::GetChangChenUnderCarriageInfo(&kept);
    EXPECT_EQ(kept.value, 3);
    EXPECT_EQ(std::u16string(kept.text2), u"b");
    EXPECT_TRUE(warns.Expect(0));
    IData_Http_AccBrokerList::GetChangChenUnderCarriageInfo(nullptr);
    EXPECT_FALSE(IData_Http_AccBrokerList::GetAccBrokerInfo(1004, nullptr));
    EXPECT_TRUE(warns.Expect(2));
}

TEST_F(AccBrokerListTest, BrokerIdsAndForgottenPasswordLinks) {
    vltest::WarnProbe warns;
    struct Case {
        int id;
        QV_BrokerID broker;
        LinkUrlID link;
    } cases[] = {{1002, 1002, 2030020}, {1003, 1003, 0}, {1004, 1004, 2030021}, {1005, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(IData_Http_AccBrokerList::GetBrokerIDByIntID(c.id), c.broker) << c.id;
        EXPECT_EQ(IData_Http_AccBrokerList::GetForgetPassLinkUrlIDByBrokerID(c.id), c.link) << c.id;
    }
    EXPECT_TRUE(warns.Expect(1));  // 1005
}

}  // namespace
