// Stock-list messages, the stock record, the market table and the option list.
#include <Ledgerbank/CNewStockData.h>
#include <Ledgerbank/IData_NewMarketTransform.h>
#include <Ledgerbank/IData_OptionList.h>
#include <gtest/gtest.h>
#include <testing/WarnProbe.h>

#include "StockListTestSupport.h"

namespace {

using lbtest::Item;
using lbtest::MarketTableScope;

TEST(StockListMessagesTest, PageWithAnIncompleteItemDoesNotParse) {
    VLCMD6515::StockList_Rsp page;
    page.set_result(0);
    *page.add_stock_list() = Item(1, "00700", 1);
    auto* bad = page.add_stock_list();
    bad->set_stock_id(2);
    bad->set_sequence(1);  // no code
    const std::string bytes = page.SerializePartialAsString();
    VLCMD6515::StockList_Rsp parsed;
    EXPECT_FALSE(parsed.ParseFromString(bytes));
}

TEST(StockListMessagesTest, ItemSurvivesARoundTripWithCarriedFieldsInOrder) {
    auto item = Item(7, "AAPL", 10);
    item.add_carried_ids(3);
    item.add_carried_ids(1);
    item.set_sub_instrument_type(9);
    item.set_sell_short_flag(1);
    item.set_underlying_stock_id(5);
    const std::string bytes = item.SerializeAsString();
    // Field 30 goes out between 29 and 31: tags 0xE8 0x01 (29), 0xF0 0x01 (30), 0xF8 0x01 (31).
    const auto f29 = bytes.find("\xE8\x01");
    const auto f30 = bytes.find("\xF0\x01");
    const auto f31 = bytes.find("\xF8\x01");
    ASSERT_NE(std::string::npos, f30);
    EXPECT_LT(f29, f30);
    EXPECT_LT(f30, f31);
    VLCMD6515::CSStockItem back;
    ASSERT_TRUE(back.ParseFromString(bytes));
    EXPECT_EQ(bytes, back.SerializeAsString());
    ASSERT_EQ(2, back.carried_ids_size());
    EXPECT_EQ(3, back.carried_ids(0));
    EXPECT_EQ(1, back.carried_ids(1));
}

TEST(StockListMessagesTest, UnknownFieldsAreDropped) {
    std::string bytes = Item(1, "1", 1).SerializeAsString();
    bytes += std::string("\xC8\x06\x05", 3);  // field 105, varint 5
    VLCMD6515::CSStockItem item;
    ASSERT_TRUE(item.ParseFromString(bytes));
    EXPECT_EQ(1, item.stock_id());
}

TEST(MarketTableTest, MapsCodesKindsCountriesAndSuffixes) {
    MarketTableScope scope;
    vltest::WarnProbe probe;
    EXPECT_EQ(1u, IData_NewMarketTransform::GetCsMarket(1));  // the first of two entries
    EXPECT_EQ(u".HK", *IData_NewMarketTransform::GetMarketSuffix(1));
    EXPECT_EQ(8u, IData_NewMarketTransform::GetCsMarket(75));  // listed inside 60-109
    EXPECT_EQ(0u, IData_NewMarketTransform::GetCsMarket(76));  // not listed
    EXPECT_EQ(u"", *IData_NewMarketTransform::GetMarketSuffix(5));
    EXPECT_EQ(4u, IData_NewMarketTransform::GetCountry(3));
    EXPECT_EQ(0u, IData_NewMarketTransform::GetCountry(42));
    probe.Expect(0);
    EXPECT_EQ(3u, IData_NewMarketTransform::GetCountry(6));  // not a country value
    probe.Expect(1);
    EXPECT_EQ((std::set<e_cs_market>{3, 4}), *IData_NewMarketTransform::GetCsMarketsByCountry(4));
    EXPECT_EQ((std::set<e_cs_market>{2, 6, 8}),
              *IData_NewMarketTransform::GetCsMarketsByCountry(2));
}

TEST(MarketTableTest, WithoutAFileEverythingMapsToNothing) {
    IData_NewMarketTransform::UnInit();
    IData_NewMarketTransform::SetFileForTesting(u"/nonexistent/market.xml");
    EXPECT_EQ(0u, IData_NewMarketTransform::GetCsMarket(1));
    EXPECT_EQ(0u, IData_NewMarketTransform::GetCountry(1));
    EXPECT_TRUE(IData_NewMarketTransform::GetCsMarketsByCountry(7)->empty());
    EXPECT_EQ(u"", *IData_NewMarketTransform::GetMarketSuffix(1));
    IData_NewMarketTransform::UnInit();
    IData_NewMarketTransform::SetFileForTesting({});
}

TEST(MarketTableTest, BrokenFilesLeaveTheTablesEmptyOrPartial) {
    {
        MarketTableScope scope("<markets><market_config>");  // does not parse
        EXPECT_EQ(0u, IData_NewMarketTransform::GetCsMarket(1));
    }
    {
        vltest::WarnProbe probe;
        MarketTableScope scope(R"(<m><market_config><market value="1" cs="1"/></market_config></m>)");
        EXPECT_EQ(1u, IData_NewMarketTransform::GetCsMarket(1));  // no market_class: kinds stay
        EXPECT_EQ(0u, IData_NewMarketTransform::GetCountry(1));
        probe.Expect(1);
    }
}

TEST(StockRecordTest, CodeTextNamesAndFormats) {
    MarketTableScope scope;
    auto noCode = Item(42, "", 1);
    noCode.clear_code();
    CNewStockData a(noCode);
    EXPECT_EQ(u"00042", *a.GetCode());

    auto hk = Item(700, "00700", 1);
    hk.set_sc_name("腾讯控股");
    hk.set_eng_name("TENCENT");
    CNewStockData tencent(hk);
    EXPECT_EQ(u"腾讯控股", *tencent.GetName());  // no language store: simplified Chinese
    EXPECT_EQ(u"00700.HK", tencent.GetFmtCode(0));
    EXPECT_EQ(u"腾讯控股\uFF0800700\uFF09", tencent.GetFmtName(1, true));
    EXPECT_EQ(u"腾讯控股\uFF0800700.HK\uFF09", tencent.GetFmtName(4, true));

    CNewStockData sz(Item(2, "000001", 22));
    EXPECT_EQ(u"000001.SZ", sz.GetFmtCode(0));
    EXPECT_EQ(4u, sz.GetCountryMarket());
    auto us = Item(3, "AAPL", 10);
    us.set_eng_name("Apple");
    CNewStockData apple(us);
    EXPECT_EQ(u"AAPL", apple.GetFmtCode(0));
    EXPECT_EQ(u"Apple\uFF08AAPL\uFF09", apple.GetFmtName(3, true));
    EXPECT_EQ(u"Apple", apple.GetFmtName(2, true));

    auto plate = Item(9, "BK1", 1);
    plate.set_instrument_type(7);
    EXPECT_FALSE(CNewStockData(plate).IsCanTrade());
    EXPECT_TRUE(CNewStockData(plate).is_plate());
    EXPECT_FALSE(CNewStockData(Item(0, "X", 1)).IsCanTrade());
    EXPECT_TRUE(tencent.IsCanTrade());
}

TEST(StockRecordTest, NameFallsBackToEnglishThenSimplifiedChinese) {
    auto item = Item(1, "1", 1);
    item.set_tc_name("繁");
    item.set_eng_name("Eng");
    CNewStockData r(item);  // language 0, sc_name absent: English
    EXPECT_EQ(u"Eng", *r.GetName());
}

TEST(StockRecordTest, CopiesShareTheCachedTextsAndKeepTheItem) {
    CNewStockData a(Item(5, "00005", 1));
    const auto code = a.GetCode();
    CNewStockData b(a);
    EXPECT_EQ(code, b.GetCode());
    EXPECT_EQ(5, b.stock_id());
    CNewStockData c;
    c = a;
    EXPECT_EQ("00005", c.code());
}

TEST(StockRecordTest, OptionRecordsTakeTheirFieldsFromTheOptionInfo) {
    auto info = std::make_shared<option_list_svr::OptionInfo>();
    info->set_stock_id(20000005);
    info->set_code("AAPL230120C150000");
    info->set_owner_stock_id(3);
    info->set_lot_size(100);
    info->set_num12(77);
    info->set_market_code(99);
    info->set_spread_table_code(12);
    CNewStockData us;
    us.SetUSOptionInfo(info);
    EXPECT_EQ(7u, us.cs_market_type());  // without asking the market table
    EXPECT_EQ(2u, us.GetCountryMarket());
    EXPECT_EQ(41u, us.market_code());
    EXPECT_EQ(8u, us.instrument_type());
    EXPECT_EQ(3, us.warrnt_stock_owner());
    EXPECT_EQ(77u, us.u32_value());
    EXPECT_EQ(1, us.OptionFlag());
    EXPECT_EQ(info, us.GetOptionInfo());
    CNewStockData hk;
    hk.SetHKOptionInfo(info);
    EXPECT_EQ(9u, hk.cs_market_type());
    EXPECT_EQ(99u, hk.market_code());
    EXPECT_EQ(12u, hk.spread_table_code());
    CNewStockData none;
    none.SetUSOptionInfo(nullptr);
    EXPECT_EQ(0, none.OptionFlag());
}

TEST(OptionListTest, OptionCodeTexts) {
    struct Case {
        const char* code;
        bool option;
    } cases[] = {{"AB1234567", true}, {"ABCDEFG12", false}, {"A1234567", false}, {"ABCDEF123", true}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.option, IData_OptionList::IsOptionCode(std::string(c.code))) << c.code;
        const std::string s(c.code);
        EXPECT_EQ(c.option, IData_OptionList::IsOptionCode(std::u16string(s.begin(), s.end())));
    }
}

TEST(OptionListTest, UpdatesAndLookups) {
    IData_OptionList::Uninit();
    EXPECT_EQ(0, IData_OptionList::UpdateItems("x", 1));  // no instance
    IData_OptionList::Init();
    option_list_svr::GetOptionInfoListRsp rsp;
    auto* us = rsp.add_option_list();
    us->set_stock_id(20000001);
    us->set_code("AAPL230120C150000");
    auto* hk = rsp.add_option_list();
    hk->set_stock_id(80000001);
    hk->set_code("TCH230120C400");
    const std::string bytes = rsp.SerializeAsString();
    EXPECT_EQ(0, IData_OptionList::UpdateItems(bytes.data(), 0));
    EXPECT_EQ(0, IData_OptionList::UpdateItems("\xFF\xFF", 2));
    EXPECT_EQ(nullptr, IData_OptionList::GetItem(20000001));
    EXPECT_NE(0, IData_OptionList::UpdateItems(bytes.data(), static_cast<unsigned>(bytes.size())));
    ASSERT_NE(nullptr, IData_OptionList::GetItem(20000001));
    EXPECT_EQ("AAPL230120C150000", IData_OptionList::GetItem(20000001)->code());
    EXPECT_NE(nullptr, IData_OptionList::GetItem("AAPL230120C150000", 2));
    EXPECT_EQ(nullptr, IData_OptionList::GetItem("AAPL230120C150000", 1));
    EXPECT_NE(nullptr, IData_OptionList::GetItem("TCH230120C400", 1));
    EXPECT_EQ(nullptr, IData_OptionList::GetItem(0));
    // A miss is told to the callback, which may ask the store again.
    static std::vector<std::uint64_t> missed;
    missed.clear();
    IData_OptionList::SetEmptyCallBack([](const std::vector<std::uint64_t>& ids,
                                          const std::vector<std::string>&, e_country_type) {
        missed.insert(missed.end(), ids.begin(), ids.end());
        IData_OptionList::GetItem(20000001);
    });
    EXPECT_EQ(nullptr, IData_OptionList::GetItem(20000009));
    EXPECT_EQ(std::vector<std::uint64_t>{20000009}, missed);
    IData_OptionList::Uninit();
    EXPECT_EQ(nullptr, IData_OptionList::GetItem(20000001));
}

}  // namespace
