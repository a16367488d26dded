#include <Common/CommUtil.h>
#include <Ledgerbank/IData_AppStatistics.h>
#include <Ledgerbank/IData_HKS_StockList.h>
#include <Ledgerbank/IData_Message.h>
#include <Ledgerbank/IData_ServerInfo.h>
#include <testing/WarnProbe.h>

#include <cstring>
#include <memory>
#include <string>

#include "LedgerbankTestSupport.h"

namespace {

using SmallStoresTest = lbtest::StoresTest;

TEST_F(SmallStoresTest, CountersDisconnectsAndWhatClearKeeps) {
    IData_AppStatistics::PlusCount(9);
    IData_AppStatistics::PlusCount(9);
    EXPECT_EQ(IData_AppStatistics::GetItemMap().at(9), 2u);
    IData_AppStatistics::SetValue(9, 40);
    EXPECT_EQ(IData_AppStatistics::GetItemMap().at(9), 40u);

    const auto conn1 = static_cast<AppSts_Disconnect_ConnectNo>(1);
    IData_ServerInfo::SetServerTime(1000);
    IData_AppStatistics::SetDisconnectItem(conn1, static_cast<AppSts_Disconnect_Type>(2), 5);
    IData_ServerInfo::SetServerTime(2000);
    IData_AppStatistics::SetDisconnectItem(conn1, static_cast<AppSts_Disconnect_Type>(3), 6);
    AppSts_Disconnect_Item item;
    ASSERT_TRUE(IData_AppStatistics::GetDisconnectItem(conn1, &item));
    EXPECT_EQ(item.type, 3);
    EXPECT_EQ(item.time, 2000);
    std::memset(&item, 0x5a, sizeof item);
    EXPECT_FALSE(
        IData_AppStatistics::GetDisconnectItem(static_cast<AppSts_Disconnect_ConnectNo>(3), &item));
    EXPECT_EQ(item.time, 0);
    EXPECT_EQ(item.value, 0);

    IData_AppStatistics::CSResultMsgBoxWndCountPlus();
    AppSts_DeviceInfo before;
    IData_AppStatistics::GetDeviceInfo(&before);
    IData_AppStatistics::Clear();
    EXPECT_TRUE(IData_AppStatistics::GetItemMap().empty());
    EXPECT_FALSE(IData_AppStatistics::RemoveDisconnectItem(conn1));
    EXPECT_EQ(IData_AppStatistics::GetCSResultMsgBoxWndCount(), 1u);
    AppSts_DeviceInfo after;
    IData_AppStatistics::GetDeviceInfo(&after);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_STREQ(after.deviceKind, "Windows PC");
    EXPECT_GT(after.memoryMiB, 0);
    EXPECT_LE(after.displayCount, 128);
}

TEST_F(SmallStoresTest, ClientVersionForAddresses) {
    ICommConfig::SetCommBlob("App", "Version", "10 4 7 0 0");
    WCHAR text[32];
    IData_AppStatistics::GetUrlClientVer(text);
    EXPECT_EQ(std::u16string(text), u"10.4");
    ICommConfig::SetCommBlob("App", "Version", "3");
    IData_AppStatistics::GetUrlClientVer(text);
    EXPECT_EQ(std::u16string(text), u"3.0");
    ICommConfig::ResetForTesting();
}

TEST_F(SmallStoresTest, MessagesByTypeAndNumberOutliveTheUnreadCounts) {
    auto message = std::make_unique<Dts_Message>();
    std::memset(message.get(), 0, sizeof *message);
    message->type = 1;
    message->number = 7;
    std::strcpy(message->content, "first");
    IData_Message::AddMessage(*message);
    std::strcpy(message->content, "second");
    IData_Message::AddMessage(*message);
    message->type = 2;
    std::strcpy(message->content, "other type");
    IData_Message::AddMessage(*message);
    IData_Message::SetUnReadMsgCount(1, 4);
    EXPECT_EQ(IData_Message::GetUnReadMsgCount(1), 4);
    EXPECT_EQ(IData_Message::GetUnReadMsgCount(3), 0);

    ILedgerbank::ClearAllData();
    EXPECT_EQ(IData_Message::GetUnReadMsgCount(1), 0);
    auto out = std::make_unique<Dts_Message>();
    ASSERT_TRUE(IData_Message::GetMessageEx(1, 7, out.get()));
    EXPECT_STREQ(out->content, "second");
    ASSERT_TRUE(IData_Message::GetMessageEx(2, 7, out.get()));
    EXPECT_STREQ(out->content, "other type");
    vltest::WarnProbe probe;
    EXPECT_FALSE(IData_Message::GetMessageEx(1, 8, out.get()));
    EXPECT_EQ(out->content[0], 0);
    EXPECT_EQ(probe.Count(), 1);
}

// HK list data, little-endian, texts with a 1-byte character count.
class HKList {
public:
    explicit HKList(char digestByte) { m_bytes.assign(32, digestByte); }
    HKList& Groups(
        std::vector<std::pair<std::uint8_t, std::vector<std::pair<std::uint32_t, std::uint32_t>>>>
            groups) {
        m_bytes.push_back(static_cast<char>(groups.size()));
        for (const auto& [key, pairs] : groups) {
            m_bytes.push_back(static_cast<char>(key));
            m_bytes.push_back(static_cast<char>(pairs.size()));
            for (const auto& [a, b] : pairs) {
                Put(a, 4);
                Put(b, 4);
            }
        }
        return *this;
    }
    HKList& Stocks(int count) {
        Put(static_cast<std::uint32_t>(count), 4);
        return *this;
    }
    HKList& Stock(const std::u16string& code, std::vector<std::u16string> names,
                  std::vector<std::u16string> aliases = {}) {
        Text(code);
        Put(1, 4);
        Put(2, 4);
        m_bytes.push_back(3);
        names.resize(4);
        for (const auto& name : names) Text(name);
        m_bytes.push_back(static_cast<char>(aliases.size()));
        for (const auto& alias : aliases) Text(alias);
        return *this;
    }
    std::vector<char> Bytes() const { return m_bytes; }

private:
    void Put(std::uint32_t v, int width) {
        for (int i = 0; i < width; ++i) m_bytes.push_back(static_cast<char>(v >> (8 * i)));
    }
    void Text(const std::u16string& text) {
        m_bytes.push_back(static_cast<char>(text.size()));
        for (char16_t c : text) Put(c, 2);
    }
    std::vector<char> m_bytes;
};

std::vector<std::u16string> Names(int index) {
    WCHAR names[4][128];
    if (!IData_HKS_StockList::GetStockNamesForTesting(index, names)) return {};
    return {names[0], names[1], names[2], names[3]};
}

TEST_F(SmallStoresTest, HKListNamesFallBackToTheCode) {
    const auto list = HKList('a')
                          .Groups({{1, {{10, 100}, {10, 999}}}})
                          .Stocks(2)
                          .Stock(u"00700", {})
                          .Stock(u"00005", {u"HSBC"}, {u"alias"})
                          .Bytes();
    ASSERT_TRUE(IData_HKS_StockList::ReadFromBuf(list.data(), static_cast<int>(list.size())));
    EXPECT_EQ(Names(0), (std::vector<std::u16string>{u"00700", u"00700", u"00700", u""}));
    EXPECT_EQ(Names(1), (std::vector<std::u16string>{u"HSBC", u"00005", u"00005", u""}));
    char digest[32];
    IData_HKS_StockList::GetLocalVersionMD5(digest);
    EXPECT_EQ(std::string(digest, 32), std::string(32, 'a'));
}

TEST_F(SmallStoresTest, HKListRejectsBadDataAndKeepsTheLoadedList) {
    const std::vector<char> good = HKList('a').Groups({}).Stocks(1).Stock(u"00700", {}).Bytes();
    ASSERT_TRUE(IData_HKS_StockList::ReadFromBuf(good.data(), static_cast<int>(good.size())));
    std::vector<char> extra = HKList('b').Groups({}).Stocks(1).Stock(u"00005", {}).Bytes();
    extra.push_back(0);
    const std::vector<char> shortCount =
        HKList('b').Groups({}).Stocks(2).Stock(u"00005", {}).Bytes();
    const std::vector<char> hugeCount =
        HKList('b').Groups({}).Stocks(0x7fffffff).Stock(u"00005", {}).Bytes();
    const std::vector<char> negative = HKList('b').Groups({}).Stocks(-1).Bytes();
    for (const std::vector<char>* bad : std::initializer_list<const std::vector<char>*>{
             &extra, &shortCount, &hugeCount, &negative}) {
        EXPECT_FALSE(IData_HKS_StockList::ReadFromBuf(bad->data(), static_cast<int>(bad->size())));
        char digest[32];
        IData_HKS_StockList::GetLocalVersionMD5(digest);
        EXPECT_EQ(digest[0], 'a');
        EXPECT_EQ(IData_HKS_StockList::GetStockCountForTesting(), 1);
        EXPECT_EQ(Names(0)[0], u"00700");
    }
}

TEST_F(SmallStoresTest, RealTimeRecordsByStockNumber) {
    Dts_HKS_StockRTInfo info{};
    info.stockNumber = 700;
    info.data[0] = 1;
    IData_HKS_StockRTInfo::UpdateRTInfo(info);
    info.data[0] = 2;
    IData_HKS_StockRTInfo::UpdateRTInfo(info);
    Dts_HKS_StockRTInfo out;
    ASSERT_TRUE(IData_HKS_StockRTInfo::FindRTInfo(700, &out));
    EXPECT_EQ(out.data[0], 2);
    std::memset(&out, 0x5a, sizeof out);
    EXPECT_FALSE(IData_HKS_StockRTInfo::FindRTInfo(5, &out));
    EXPECT_EQ(out.stockNumber, 0);
    ILedgerbank::ClearAllData();
    EXPECT_FALSE(IData_HKS_StockRTInfo::FindRTInfo(700, &out));
}

}  // namespace
