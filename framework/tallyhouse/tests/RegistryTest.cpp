// The registry's order and life cycle, calls outside it, forwarding and the
// per-account clearing of A-share trade data.
#include "StoreTestSupport.h"

#include <Eventide/OMLParam.h>
#include <Tallyhouse/IQVData_AppInfo.h>
#include <Tallyhouse/IQVData_ErrDesc.h>
#include <Tallyhouse/IQVData_LoginUser.h>
#include <Tallyhouse/IQVData_Qot_Bulletin.h>
#include <Tallyhouse/IQVData_Qot_EventNotice.h>
#include <Tallyhouse/IQVData_Qot_Permission.h>
#include <Tallyhouse/IQVData_Qot_SecQot.h>
#include <Tallyhouse/IQVData_Qot_TickerStatistics.h>
#include <Tallyhouse/IQVData_Quote_Kline.h>
#include <Tallyhouse/IQVData_Trd_AccList.h>
#include <Tallyhouse/IQVData_UserProfile.h>
#include <Tallyhouse/QVData_Registry.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace {

std::vector<std::string> Registered() {
    const char* names[64] = {};
    const int n = QVData_GetRegisteredStores(names, 64);
    return std::vector<std::string>(names, names + n);
}

}  // namespace

TEST(Registry, RegistersEveryStoreInTheFixedOrderAndForgetsThemAtUnInit) {
    ITallyhouse::InitAll();
    EXPECT_EQ(Registered(), (std::vector<std::string>{
                                "IQVData_AppInfo", "IQVData_ErrDesc", "IQVData_LoginUser", "IQVData_UserProfile",
                                "IQVData_Trd_AccList", "IQVData_Trd_CN_SecuAcc", "IQVData_Trd_CN_BankTrans",
                                "IQVData_Trd_Deal", "IQVData_Trd_Order", "IQVData_Trd_Statistics", "IQVData_Trd_Acc",
                                "IQVData_Trd_DottingOrder", "IQVData_Trd_DottingOrderFill",
                                "IQVData_Quote_Kline", "IQVData_Qot_Permission", "IQVData_Qot_Bulletin",
                                "IQVData_Qot_EventNotice", "IQVData_Qot_SecQot", "IQVData_Qot_TickerStatistics"}));
    EXPECT_TRUE(IQVData_AppInfo::IsInited() && IQVData_ErrDesc::IsInited() && IQVData_LoginUser::IsInited() &&
                IQVData_UserProfile::IsInited() && IQVData_Quote_Kline::IsInited() &&
                IQVData_Qot_Permission::IsInited() && IQVData_Qot_Bulletin::IsInited() &&
                IQVData_Qot_EventNotice::IsInited() && IQVData_Qot_SecQot::IsInited() &&
                IQVData_Qot_TickerStatistics::IsInited());

    ITallyhouse::UnInitAll();
    EXPECT_TRUE(Registered().empty());
    EXPECT_FALSE(IQVData_AppInfo::IsInited() || IQVData_Qot_SecQot::IsInited() || IQVData_Quote_Kline::IsInited() ||
                 IQVData_Qot_TickerStatistics::IsInited());

    // Nothing is registered any more: ClearAll calls no Clear (each would
    // report a failed check on its absent store).
    vltest::FailedChecks checks;
    ITallyhouse::ClearAll();
    EXPECT_EQ(checks.Count(), 0);
}

// Every facade refuses while its store is absent: a failed check and the
// failure value, nothing created.
TEST(Registry, EveryStoreRefusesBeforeInit) {
    ASSERT_FALSE(IQVData_Qot_SecQot::IsInited());
    Qdt_Qot_SecQot_Price price;
    Qdt_Qot_SecQot_Ticker ticker;
    Qdt_Qot_SecQot_Ticker* tickers = nullptr;
    Qdt_Qot_Bulletin bulletin;
    Qdt_Qot_MarketTradeDate date;
    Qdt_Qot_MarketTradeDate* dates = nullptr;
    Qdt_AppInfo info{};
    Qdt_UserProfile profile;
    WCHAR text[IQVData_ErrDesc::kTextCapacity];
    struct Case {
        const char* what;
        std::function<bool()> refused;
    };
    const Case cases[] = {
        {"SecQot GetPrice", [&] { return !IQVData_Qot_SecQot::GetPrice(1, &price); }},
        {"SecQot AddTickerList", [&] { return !IQVData_Qot_SecQot::AddTickerList(1, nullptr, &ticker, 1); }},
        {"SecQot GetTickerList", [&] { return IQVData_Qot_SecQot::GetTickerList(1, &tickers) == 0 && !tickers; }},
        {"SecQot HasOlderTickerData", [&] { return IQVData_Qot_SecQot::HasOlderTickerData(1); }},
        {"SecQot OnIPCSetData", [&] { return !IQVData_Qot_SecQot::OnIPCSetData(OMLParam()); }},
        {"Bulletin AddItemList",
         [&] { return IQVData_Qot_Bulletin::AddItemList(1, QV_BulletinType_1, &bulletin, 1) == -1; }},
        {"EventNotice by market", [&] { return !IQVData_Qot_EventNotice::GetMarketTradeDate(QV_QuoteMktID(1), &date); }},
        {"EventNotice by type",
         [&] { return IQVData_Qot_EventNotice::GetMarketTradeDate(QV_QuoteMktType(1), &dates) == -1; }},
        {"Permission", [&] { return IQVData_Qot_Permission::GetHKQotStatus() == 0; }},
        {"AppInfo", [&] { return !IQVData_AppInfo::GetAppInfo(&info); }},
        {"AppInfo language", [&] { return IQVData_AppInfo::GetAppLanguage() == 0; }},
        {"LoginUser", [&] { return IQVData_LoginUser::GetUserID() == 0 && !IQVData_LoginUser::IsAdminUser(); }},
        {"UserProfile", [&] { return !IQVData_UserProfile::GetUserProfile(1, &profile); }},
        {"ErrDesc GetErrDesc", [&] { return !IQVData_ErrDesc::GetErrDesc(0, text); }},
    };
    vltest::FailedChecks checks;
    for (const auto& c : cases) {
        EXPECT_TRUE(c.refused()) << c.what;
        EXPECT_GE(checks.Count(), 1) << c.what;
    }
    IQVData_Qot_TickerStatistics::Clear();
    EXPECT_EQ(checks.Count(), 1);
    EXPECT_FALSE(IQVData_Qot_SecQot::IsInited() || IQVData_Qot_Bulletin::IsInited() || IQVData_AppInfo::IsInited());
}

TEST_F(StoresTest, ClearAllKeepsStartUpDataAndTheStaticIndicatorsAndEmptiesTheRest) {
    Qdt_AppInfo info{};
    std::strcpy(info.szLocalIP, "127.0.0.1");
    IQVData_AppInfo::SetAppInfo(info);
    IQVData_AppInfo::SetAppLanguage(QV_AppLanguage_2);
    IQVData_Qot_EventNotice::SetMarketTradeDate({QV_QuoteMktID(1), QV_QuoteMktType(1), 20260101});
    Qdt_Qot_MarketStateInfo state;
    state.enMarketID = QV_QuoteMktID(1);
    state.nState = 5;
    IQVData_Qot_EventNotice::SetMarketStateInfo(state);
    Qdt_Qot_SecQot_StaticFinancialIndicator statics;
    statics.nEY = 7;
    IQVData_Qot_SecQot::SetStaticFinancialIndicator(9, &statics);
    Qdt_Qot_SecQot_Price price;
    IQVData_Qot_SecQot::SetPrice(9, &price);
    Qdt_Qot_SecQot_Ticker ticker;
    ticker.nSequence = 1;
    IQVData_Qot_SecQot::AddTickerList(9, nullptr, &ticker, 1);
    IQVData_Qot_Permission::SetHKQotStatus(QV_QotStatus_HK(2));
    IQVData_Qot_Permission::SetHKOptionQotStatus(QV_QotStatus_HK(3));
    IQVData_Qot_Permission::SetUSOptionsQotAuth(true);
    IQVData_LoginUser::SetUserID(77);
    IQVData_LoginUser::SetAuthFlag(0x04);
    Qdt_Qot_Bulletin bulletin;
    IQVData_Qot_Bulletin::AddItemList(9, QV_BulletinType_1, &bulletin, 1);
    const std::int64_t errId = IQVData_ErrDesc::AddErrDesc("busy");
    IQVData_Trd_AccList::SetAccTrdLockState(31, false);
    IQVData_Trd_AccList::SetLoginRetInfoPingAn(31, {"token", "user", "branch", "fund"});
    Qdt_Qot_SecQot_OrderBook book;
    book.nBidFlag = 1;
    book.spBidList = std::make_shared<std::vector<Qdt_Qot_SecQot_OrderBookItem>>(1);
    IQVData_Qot_SecQot::SetOrderBook(9, &book);
    Qdt_Qot_SecQot_USLV2OrderList lv2;
    IQVData_Qot_SecQot::SetUSLV2OrderList(9, 1, &lv2);
    Qdt_UserProfile profile;
    const QV_UserProfileFlag byteFlag[] = {QV_UserProfileFlag_ProfileByte};
    IQVData_UserProfile::SetUserProfile(77, profile, byteFlag, 1);
    checks.Take();

    ITallyhouse::ClearAll();

    Qdt_AppInfo got{};
    EXPECT_TRUE(IQVData_AppInfo::GetAppInfo(&got));
    EXPECT_STREQ(got.szLocalIP, "127.0.0.1");
    EXPECT_EQ(IQVData_AppInfo::GetAppLanguage(), QV_AppLanguage_2);
    Qdt_Qot_MarketTradeDate date;
    EXPECT_TRUE(IQVData_Qot_EventNotice::GetMarketTradeDate(QV_QuoteMktID(1), &date));
    EXPECT_TRUE(IQVData_Qot_EventNotice::GetMarketStateInfo(QV_QuoteMktID(1), &state));
    Qdt_Qot_SecQot_StaticFinancialIndicator gotStatics;
    EXPECT_TRUE(IQVData_Qot_SecQot::GetStaticFinancialIndicator(9, &gotStatics));
    EXPECT_EQ(gotStatics.nEY, 7);

    EXPECT_FALSE(IQVData_Qot_SecQot::GetPrice(9, &price));
    EXPECT_FALSE(IQVData_Qot_SecQot::GetOrderBook(9, &book));
    EXPECT_FALSE(IQVData_Qot_SecQot::GetUSLV2OrderList(9, 1, &lv2));
    EXPECT_EQ(IQVData_Qot_SecQot::GetTickerCount(9), 0);
    EXPECT_FALSE(IQVData_Qot_SecQot::GetTickerPullInfo(9, nullptr, false));
    EXPECT_FALSE(IQVData_UserProfile::GetUserProfile(77, &profile));
    EXPECT_EQ(IQVData_Qot_Permission::GetHKQotStatus(), 0);
    EXPECT_FALSE(IQVData_Qot_Permission::HasUSOptionsQotAuth());
    // The next user inherits no entitlement of the last one, HK options
    // included.
    EXPECT_EQ(IQVData_Qot_Permission::GetHKOptionQotStatus(), 0);
    EXPECT_EQ(IQVData_LoginUser::GetUserID(), 0u);
    EXPECT_FALSE(IQVData_LoginUser::IsAdminUser());
    EXPECT_FALSE(IQVData_Qot_Bulletin::GetItemNewest(9, QV_BulletinType_1, &bulletin));
    WCHAR text[IQVData_ErrDesc::kTextCapacity];
    EXPECT_FALSE(IQVData_ErrDesc::GetErrDesc(errId, text));
    EXPECT_TRUE(IQVData_Trd_AccList::GetAccTrdLockState(31));  // locked again
    Qdt_Trd_LoginRetInfo_PingAn login;
    EXPECT_FALSE(IQVData_Trd_AccList::GetLoginRetInfoPingAn(31, &login));
}

// InitAll twice used to register every store twice: ClearAll and UnInitAll
// then ran each store two times.
TEST(Registry, ASecondInitAllRegistersNothingTwice) {
    ITallyhouse::InitAll();
    const std::vector<std::string> once = Registered();
    ITallyhouse::InitAll();
    EXPECT_EQ(Registered(), once);
    EXPECT_EQ(once.size(), 19u);

    // A store taken down alone comes back with the next InitAll.
    IQVData_ErrDesc::UnInit();
    ITallyhouse::InitAll();
    EXPECT_TRUE(IQVData_ErrDesc::IsInited());
    EXPECT_EQ(Registered(), once);

    ITallyhouse::UnInitAll();
    EXPECT_TRUE(Registered().empty());
    EXPECT_FALSE(IQVData_ErrDesc::IsInited());
    vltest::FailedChecks checks;
    ITallyhouse::UnInitAll();
    ITallyhouse::ClearAll();
    EXPECT_EQ(checks.Count(), 0);
}

namespace {

// Each runs in a child process: the forwarding callback, once installed,
// stays for the process. Exit code 0 means every check held.
int ForwardWithoutCallback() {
    ITallyhouse::InitAll();
    vltest::FailedChecks checks;
    const bool forwarded = ITallyhouse::IPCSetData(QV_IPCSetDataModule_ErrDesc, OMLParam(), 0);
    const bool reported = checks.Count() == 1;
    const std::int64_t id = IQVData_ErrDesc::AddErrDesc("offline");
    WCHAR text[IQVData_ErrDesc::kTextCapacity];
    const bool applied = IQVData_ErrDesc::GetErrDesc(id, text) && std::u16string(text) == u"offline";
    const bool nullRefused = !ITallyhouse::RegisterCallBack_IPCSetData(nullptr) && checks.Count() == 2;
    return !forwarded && reported && applied && nullRefused ? 0 : 1;
}

int g_nFirstCalls = 0;
int g_nSecondCalls = 0;
bool FirstCallback(const QV_IPCSetDataModule&, const OMLParam&, std::uint64_t) { return ++g_nFirstCalls > 0; }
bool SecondCallback(const QV_IPCSetDataModule&, const OMLParam&, std::uint64_t) { return ++g_nSecondCalls > 0; }

int ReplaceCallback() {
    ITallyhouse::RegisterCallBack_IPCSetData(&FirstCallback);
    vltest::FailedChecks checks;
    const bool replaced = ITallyhouse::RegisterCallBack_IPCSetData(&SecondCallback);
    const bool reported = checks.Count() == 1;
    const bool called = ITallyhouse::IPCSetData(QV_IPCSetDataModule_ErrDesc, OMLParam(), 0);
    return replaced && reported && called && g_nFirstCalls == 0 && g_nSecondCalls == 1 ? 0 : 1;
}

}  // namespace

TEST(Forwarding, WithoutACallbackNothingIsForwardedAndTheLocalChangeStillApplies) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, not a fork
    EXPECT_EXIT(std::_Exit(ForwardWithoutCallback()), ::testing::ExitedWithCode(0), "");
}

TEST(Forwarding, ASecondCallbackReplacesTheFirstWithAReport) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(ReplaceCallback()), ::testing::ExitedWithCode(0), "");
}

TEST_F(StoresTest, OnIPCSetDataRefusesModulesOutsideTheTable) {
    const OMLParam param(1, 5, 0, 0, 0);
    for (int module : {0, 12, -1}) {
        EXPECT_FALSE(ITallyhouse::OnIPCSetData(QV_IPCSetDataModule(module), param)) << module;
    }
    EXPECT_EQ(checks.Count(), 0);
}

TEST_F(StoresTest, ClearingAnAShareAccountForwardsSixClearOperationsInOrder) {
    vltest::IPCRecorder recorder;
    ITallyhouse::ClearCNTradeAccAllData(4242);
    const std::vector<QV_IPCSetDataModule> expected = {
        QV_IPCSetDataModule_TrdAcc,   QV_IPCSetDataModule_TrdOrder,       QV_IPCSetDataModule_TrdStatistics,
        QV_IPCSetDataModule_TrdDeal, QV_IPCSetDataModule_TrdCNBankTrans, QV_IPCSetDataModule_TrdCNSecuAcc};
    ASSERT_EQ(recorder.Changes().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& change = recorder.Changes()[i];
        EXPECT_EQ(change.module, expected[i]) << i;
        EXPECT_EQ(change.p[0], 4242);
        EXPECT_EQ(change.p[1], QV_IPCSetDataOperation_ClearAcc);
        EXPECT_EQ(change.p[2] | change.p[3] | change.p[4], 0);
        EXPECT_TRUE(change.exData.empty());
        EXPECT_EQ(change.target, 0u);
    }
}

TEST(Registry, DeleteArrFreesArraysAndIgnoresNull) {
    ITallyhouse::DeleteArr(static_cast<void*>(nullptr));
    ITallyhouse::DeleteArr(static_cast<void*>(new Qdt_Qot_MarketTradeDate[3]));
    ITallyhouse::DeleteArr(new Qdt_Qot_SecQot_Ticker[2]);
}
