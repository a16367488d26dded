// Changes made through the trade stores' setters travel to another process
// and are applied there: every change recorded from one store state is
// delivered through ITallyhouse::OnIPCSetData into a fresh state, which must
// then read back the same bytes, padding included.
#include "TradeTestSupport.h"

#include <Tallyhouse/IQVData_Trd_Acc.h>
#include <Tallyhouse/IQVData_Trd_AccList.h>
#include <Tallyhouse/IQVData_Trd_CN_BankTrans.h>
#include <Tallyhouse/IQVData_Trd_CN_SecuAcc.h>
#include <Tallyhouse/IQVData_Trd_Deal.h>
#include <Tallyhouse/IQVData_Trd_DottingOrder.h>
#include <Tallyhouse/IQVData_Trd_DottingOrderFill.h>
#include <Tallyhouse/IQVData_Trd_Order.h>
#include <Tallyhouse/IQVData_Trd_Statistics.h>

#include <Bedrock/OMTime.h>

#include <functional>

using namespace trade_test;

namespace {

constexpr std::uint64_t kAcc = 5005;
constexpr std::uint64_t kOther = 6006;

// A record whose every byte (padding included) carries a pattern.
template <class T>
T Patterned(std::uint8_t seed) {
    T record;
    auto* bytes = reinterpret_cast<std::uint8_t*>(&record);
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    return record;
}

Qdt_Trd_AccPosition PatternedPosition(std::uint64_t id, std::uint8_t seed) {
    auto p = Patterned<Qdt_Trd_AccPosition>(seed);
    p.positionId = id;
    p.isMainlandMarket = true;
    return p;
}

Qdt_Trd_Deal PatternedDeal(std::uint64_t id, std::uint8_t seed) {
    auto d = Patterned<Qdt_Trd_Deal>(seed);
    d.dealId = id;
    SetText(d.dealIdText, "deal-" + std::to_string(id));
    d.extFlag1 = d.extFlag2 = false;
    return d;
}

Qdt_Trd_Order PatternedOrder(std::uint64_t hash, std::uint8_t seed) {
    auto o = Patterned<Qdt_Trd_Order>(seed);
    o.nOrderIDHash = hash;
    return o;
}

template <class T>
std::string Bytes(const T* records, int n) {
    std::string out(reinterpret_cast<const char*>(records), sizeof(T) * static_cast<std::size_t>(n > 0 ? n : 0));
    ITallyhouse::DeleteArr(const_cast<T*>(records));
    return out;
}

template <class T>
std::string Bytes(const T& record) {
    return std::string(reinterpret_cast<const char*>(&record), sizeof(T));
}

// What an account holds in every trade store, as bytes.
std::string Snapshot(std::uint64_t acc) {
    std::string s;
    Qdt_Trd_AccPosition* positions = nullptr;
    s += Bytes(positions, IQVData_Trd_Acc::GetPositionList(acc, &positions)) + "|";
    Qdt_Trd_AccFund fund;
    s += IQVData_Trd_Acc::GetAccFund(acc, &fund) ? Bytes(fund) + "|" : "no fund|";
    Qdt_Trd_Deal* deals = nullptr;
    s += Bytes(deals, IQVData_Trd_Deal::GetDealList(acc, &deals)) + "|";
    Qdt_Trd_Order* orders = nullptr;
    s += Bytes(orders, IQVData_Trd_Order::GetOrderList(acc, &orders)) + "|";
    orders = nullptr;
    s += Bytes(orders, IQVData_Trd_Order::GetCondOrderList(acc, &orders)) + "|";
    Qdt_Trd_Statistics statistics;
    s += IQVData_Trd_Statistics::GetStatistics(acc, &statistics) ? Bytes(statistics) + "|" : "no statistics|";
    Qdt_Trd_CN_BankTransAction* transfers = nullptr;
    s += Bytes(transfers, IQVData_Trd_CN_BankTrans::GetTransActionList(acc, &transfers)) + "|";
    Qdt_Trd_CN_BankTransAcc* banks = nullptr;
    s += Bytes(banks, IQVData_Trd_CN_BankTrans::GetBankAccList(acc, &banks)) + "|";
    Qdt_Trd_CN_SecuAcc* secu = nullptr;
    s += Bytes(secu, IQVData_Trd_CN_SecuAcc::GetSecuAccList(acc, &secu)) + "|";
    Qdt_Trd_LoginRetInfo_PingAn login;
    if (IQVData_Trd_AccList::GetLoginRetInfoPingAn(acc, &login))
        s += login.loginToken + "," + login.userCode + "," + login.branch + "," + login.mainFundId;
    return s;
}

// Every kind of change, for both accounts (the other account shows that a
// change stays with its account).
void ChangeEverything() {
    for (std::uint64_t acc : {kAcc, kOther}) {
        const auto seed = static_cast<std::uint8_t>(acc);
        IQVData_Trd_Acc::SetPositionList(acc, {PatternedPosition(1, seed), PatternedPosition(2, seed + 1)});
        bool isNew = false;
        IQVData_Trd_Acc::SetPosition(acc, PatternedPosition(3, seed + 2), &isNew);
        IQVData_Trd_Acc::SetPosition(acc, PatternedPosition(1, seed + 3), &isNew);
        IQVData_Trd_Acc::SetAccFund(acc, Patterned<Qdt_Trd_AccFund>(seed + 4));

        IQVData_Trd_Deal::SetDealList(acc, {PatternedDeal(1, seed), PatternedDeal(2, seed + 1)});
        IQVData_Trd_Deal::SetDeal(acc, PatternedDeal(2, seed + 5), &isNew);

        IQVData_Trd_Order::SetOrderList(acc, {PatternedOrder(11, seed), PatternedOrder(12, seed + 1)});
        IQVData_Trd_Order::SetOrder(acc, PatternedOrder(13, seed + 2), &isNew);
        IQVData_Trd_Order::DeleteOrder(acc, 11);
        IQVData_Trd_Order::SetCondOrderList(acc, {PatternedOrder(21, seed + 3), PatternedOrder(22, seed + 4)});
        IQVData_Trd_Order::SetCondOrder(acc, PatternedOrder(21, seed + 5), &isNew);
        IQVData_Trd_Order::DeleteCondOrder(acc, 22);

        IQVData_Trd_Statistics::SetStatistics(acc, Patterned<Qdt_Trd_Statistics>(seed + 6));
        IQVData_Trd_CN_BankTrans::SetTransActionList(acc, {Patterned<Qdt_Trd_CN_BankTransAction>(seed),
                                                           Patterned<Qdt_Trd_CN_BankTransAction>(seed + 1)});
        IQVData_Trd_CN_BankTrans::SetBankAccList(acc, {Patterned<Qdt_Trd_CN_BankTransAcc>(seed + 2)});
        IQVData_Trd_CN_SecuAcc::SetSecuAccList(acc, {Patterned<Qdt_Trd_CN_SecuAcc>(seed + 3),
                                                     Patterned<Qdt_Trd_CN_SecuAcc>(seed + 4)});
        IQVData_Trd_AccList::SetLoginRetInfoPingAn(acc, {"tok-" + std::to_string(acc), "user \"1\"", "branch\n7",
                                                         "fund-" + std::to_string(acc)});
    }
}

}  // namespace

class TradeForwarding : public TradeStoresTest {
protected:
    void SetUp() override {
        TradeStoresTest::SetUp();
        OM::SetSvrTimeStamp(1700000000);
    }

    // Delivers what the first state forwarded into a fresh one.
    void DeliverIntoAFreshState() {
        ITallyhouse::UnInitAll();
        ITallyhouse::InitAll();
        ASSERT_EQ(Snapshot(kAcc), Snapshot(0));  // nothing left of the first state
        EXPECT_TRUE(DeliverAll());
    }
};

TEST_F(TradeForwarding, EveryKindOfChangeArrivesWithTheSameBytes) {
    ChangeEverything();
    const std::string first = Snapshot(kAcc);
    const std::string other = Snapshot(kOther);
    ASSERT_NE(first, other);
    DeliverIntoAFreshState();
    EXPECT_EQ(Snapshot(kAcc), first);
    EXPECT_EQ(Snapshot(kOther), other);
}

TEST_F(TradeForwarding, ClearingAnAccountArrivesForThatAccountOnly) {
    ChangeEverything();
    IQVData_Trd_Acc::ClearAccData(kAcc);
    IQVData_Trd_Deal::ClearAccData(kAcc);
    IQVData_Trd_Order::ClearAccData(kAcc);
    IQVData_Trd_Statistics::ClearAccData(kAcc);
    IQVData_Trd_CN_BankTrans::ClearAccData(kAcc);
    IQVData_Trd_CN_SecuAcc::ClearAccData(kAcc);
    const std::string cleared = Snapshot(kAcc);
    const std::string other = Snapshot(kOther);
    DeliverIntoAFreshState();
    EXPECT_EQ(Snapshot(kAcc), cleared);
    EXPECT_EQ(Snapshot(kOther), other);
    Qdt_Trd_AccFund fund;
    ASSERT_TRUE(IQVData_Trd_Acc::GetAccFund(kAcc, &fund));  // a zeroed fund record stays
    EXPECT_TRUE(SameBytes(fund, Qdt_Trd_AccFund{}));
}

TEST_F(TradeForwarding, ClearingAnAShareAccountEverywhereClearsItHere) {
    ChangeEverything();
    ITallyhouse::ClearCNTradeAccAllData(kAcc);
    // A zeroed fund record and the login result are all that is left.
    const std::string cleared = Snapshot(kAcc);
    EXPECT_EQ(cleared, "|" + Bytes(Qdt_Trd_AccFund{}) + "||||no statistics||||tok-5005,user \"1\",branch\n7,fund-5005");
    const std::string other = Snapshot(kOther);
    DeliverIntoAFreshState();
    EXPECT_EQ(Snapshot(kAcc), cleared);
    EXPECT_EQ(Snapshot(kOther), other);
}

// Logout leaves the next user no partner login token either.
TEST_F(TradeForwarding, ClearAllEmptiesEveryTradeStore) {
    ChangeEverything();
    ITallyhouse::ClearAll();
    EXPECT_EQ(Snapshot(kAcc), "|no fund||||no statistics||||");
}

// Each setter forwards exactly one change of the documented form.
TEST_F(TradeForwarding, ForwardedChangesHaveTheDocumentedForm) {
    struct Case {
        const char* name;
        std::function<void()> change;
        QV_IPCSetDataModule module;
        std::int64_t p2, p3, p4;
        std::size_t exData;
    };
    bool isNew = false;
    const Case cases[] = {
        {"position list", [] { IQVData_Trd_Acc::SetPositionList(kAcc, {{}, {}, {}}); }, QV_IPCSetDataModule_TrdAcc, 1,
         528, 0, 3 * 528},
        {"position", [&] { IQVData_Trd_Acc::SetPosition(kAcc, {}, &isNew); }, QV_IPCSetDataModule_TrdAcc, 3, 528, 0,
         528},
        {"fund", [] { IQVData_Trd_Acc::SetAccFund(kAcc, {}); }, QV_IPCSetDataModule_TrdAcc, 3, 248, 1, 248},
        {"positions clear", [] { IQVData_Trd_Acc::ClearAccData(kAcc); }, QV_IPCSetDataModule_TrdAcc, 5, 0, 0, 0},
        {"deal list", [] { IQVData_Trd_Deal::SetDealList(kAcc, {{}, {}}); }, QV_IPCSetDataModule_TrdDeal, 1, 1104, 0,
         2 * 1104},
        {"deal", [&] { IQVData_Trd_Deal::SetDeal(kAcc, {}, &isNew); }, QV_IPCSetDataModule_TrdDeal, 3, 1104, 0, 1104},
        {"deals clear", [] { IQVData_Trd_Deal::ClearAccData(kAcc); }, QV_IPCSetDataModule_TrdDeal, 5, 0, 0, 0},
        {"order list", [] { IQVData_Trd_Order::SetOrderList(kAcc, {{}}); }, QV_IPCSetDataModule_TrdOrder, 1, 832, 0,
         832},
        {"conditional list", [] { IQVData_Trd_Order::SetCondOrderList(kAcc, {{}}); }, QV_IPCSetDataModule_TrdOrder,
         1, 832, 1, 832},
        {"order", [&] { IQVData_Trd_Order::SetOrder(kAcc, {}, &isNew); }, QV_IPCSetDataModule_TrdOrder, 3, 832, 0,
         832},
        {"conditional order", [&] { IQVData_Trd_Order::SetCondOrder(kAcc, {}, &isNew); },
         QV_IPCSetDataModule_TrdOrder, 3, 832, 1, 832},
        {"order delete", [] { IQVData_Trd_Order::DeleteOrder(kAcc, 9); }, QV_IPCSetDataModule_TrdOrder, 4, 8, 0, 8},
        {"conditional delete", [] { IQVData_Trd_Order::DeleteCondOrder(kAcc, 9); }, QV_IPCSetDataModule_TrdOrder, 4,
         8, 1, 8},
        {"orders clear", [] { IQVData_Trd_Order::ClearAccData(kAcc); }, QV_IPCSetDataModule_TrdOrder, 5, 0, 0, 0},
        {"statistics", [] { IQVData_Trd_Statistics::SetStatistics(kAcc, {}); }, QV_IPCSetDataModule_TrdStatistics, 3,
         56, 0, 56},
        {"statistics clear", [] { IQVData_Trd_Statistics::ClearAccData(kAcc); }, QV_IPCSetDataModule_TrdStatistics, 5,
         0, 0, 0},
        {"transfers", [] { IQVData_Trd_CN_BankTrans::SetTransActionList(kAcc, {{}}); },
         QV_IPCSetDataModule_TrdCNBankTrans, 1, 584, 0, 584},
        {"bank accounts", [] { IQVData_Trd_CN_BankTrans::SetBankAccList(kAcc, {{}, {}}); },
         QV_IPCSetDataModule_TrdCNBankTrans, 1, 324, 1, 648},
        {"bank clear", [] { IQVData_Trd_CN_BankTrans::ClearAccData(kAcc); }, QV_IPCSetDataModule_TrdCNBankTrans, 5, 0,
         0, 0},
        {"securities accounts", [] { IQVData_Trd_CN_SecuAcc::SetSecuAccList(kAcc, {{}}); },
         QV_IPCSetDataModule_TrdCNSecuAcc, 1, 132, 0, 132},
        {"securities clear", [] { IQVData_Trd_CN_SecuAcc::ClearAccData(kAcc); }, QV_IPCSetDataModule_TrdCNSecuAcc, 5,
         0, 0, 0},
        {"order markers clear", [] { IQVData_Trd_DottingOrder::ClearAccData(kAcc); },
         QV_IPCSetDataModule_TrdDottingOrder, 5, 0, 0, 0},
        {"fill markers clear", [] { IQVData_Trd_DottingOrderFill::ClearAccData(kAcc); },
         QV_IPCSetDataModule_TrdDottingOrderFill, 5, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.Reset();
        c.change();
        ASSERT_EQ(recorder.Changes().size(), 1u);
        const vltest::RecordedChange& got = recorder.Changes()[0];
        EXPECT_EQ(got.module, c.module);
        EXPECT_EQ(got.p[0], static_cast<std::int64_t>(kAcc));
        EXPECT_EQ(got.p[1], c.p2);
        EXPECT_EQ(got.p[2], c.p3);
        EXPECT_EQ(got.p[3], c.p4);
        EXPECT_EQ(got.p[4], 0);
        EXPECT_EQ(got.exData.size(), c.exData);
        EXPECT_EQ(got.target, 0u);
    }
}

TEST_F(TradeForwarding, TheLoginResultTravelsAsCompactJsonWithoutTerminator) {
    IQVData_Trd_AccList::SetLoginRetInfoPingAn(kAcc, {"T", "U", "B", "M"});
    ASSERT_EQ(recorder.Changes().size(), 1u);
    const vltest::RecordedChange& got = recorder.Changes()[0];
    const std::string json = R"({"Branch":"B","LoginToken":"T","MainFundID":"M","UserCode":"U"})"
                             "\n";
    EXPECT_EQ(got.module, QV_IPCSetDataModule_TrdAccList);
    EXPECT_EQ(got.exData, json);
    EXPECT_EQ(got.p[0], static_cast<std::int64_t>(kAcc));
    EXPECT_EQ(got.p[1], 0);
    EXPECT_EQ(got.p[2], static_cast<std::int64_t>(json.size()));
}

// A change another process sent is refused when it names no account or holds
// no whole record, and an unknown operation is answered with false.
TEST_F(TradeForwarding, ReceivedChangesAreCheckedBeforeTheyApply) {
    auto param = [](std::int64_t p1, std::int64_t p2, std::int64_t p4, std::size_t bytes) {
        OMLParam p(p1, p2, 0, p4, 0);
        const std::string data(bytes, '\0');
        p.SetExData(data.data(), static_cast<int>(bytes));
        return p;
    };
    struct Case {
        const char* name;
        QV_IPCSetDataModule module;
        OMLParam param;
        bool applied;
        int reports;
    };
    const Case cases[] = {
        {"no account", QV_IPCSetDataModule_TrdAcc, param(0, 5, 0, 0), false, 1},
        {"partial position", QV_IPCSetDataModule_TrdAcc, param(kAcc, 1, 0, 527), false, 1},
        {"fund and a partial one", QV_IPCSetDataModule_TrdAcc, param(kAcc, 3, 1, 300), true, 0},
        {"fund flagged by another non-zero P4", QV_IPCSetDataModule_TrdAcc, param(kAcc, 3, 2, 248), true, 0},
        // A set that holds no whole record is reported, and its failure again.
        {"partial fund", QV_IPCSetDataModule_TrdAcc, param(kAcc, 3, 1, 247), false, 2},
        {"partial position set", QV_IPCSetDataModule_TrdAcc, param(kAcc, 3, 0, 527), false, 2},
        {"unknown operation", QV_IPCSetDataModule_TrdAcc, param(kAcc, 2, 0, 528), false, 0},
        {"partial deal", QV_IPCSetDataModule_TrdDeal, param(kAcc, 3, 0, 1000), false, 1},
        {"deal without account", QV_IPCSetDataModule_TrdDeal, param(0, 3, 0, 1104), false, 1},
        {"order list", QV_IPCSetDataModule_TrdOrder, param(kAcc, 1, 0, 832), true, 0},
        {"16-byte delete", QV_IPCSetDataModule_TrdOrder, param(kAcc, 4, 0, 16), false, 1},
        {"7-byte delete", QV_IPCSetDataModule_TrdOrder, param(kAcc, 4, 0, 7), false, 1},
        {"statistics, nothing whole", QV_IPCSetDataModule_TrdStatistics, param(kAcc, 3, 0, 55), false, 1},
        {"transfers set one", QV_IPCSetDataModule_TrdCNBankTrans, param(kAcc, 3, 0, 584), false, 0},
        {"securities list", QV_IPCSetDataModule_TrdCNSecuAcc, param(kAcc, 1, 0, 140), true, 0},
        {"marker list", QV_IPCSetDataModule_TrdDottingOrder, param(kAcc, 1, 0, 416), false, 0},
        {"markers without account", QV_IPCSetDataModule_TrdDottingOrderFill, param(0, 5, 0, 0), false, 1},
        {"login result not JSON", QV_IPCSetDataModule_TrdAccList, param(kAcc, 0, 0, 3), false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        checks.Take();
        EXPECT_EQ(ITallyhouse::OnIPCSetData(c.module, c.param), c.applied);
        EXPECT_EQ(checks.Count(), c.reports);
    }
    Qdt_Trd_AccFund fund;
    EXPECT_TRUE(IQVData_Trd_Acc::GetAccFund(kAcc, &fund));
    EXPECT_TRUE(recorder.Changes().empty());  // applying never forwards
}

TEST_F(TradeForwarding, AReceivedOrderDeleteReadsOnlyTheFirstEightBytes) {
    const Qdt_Trd_Order order = MakeOrder("X", 0);
    bool isNew = false;
    IQVData_Trd_Order::SetOrder(kAcc, order, &isNew);
    char payload[12] = {};
    std::memcpy(payload, &order.nOrderIDHash, 8);
    OMLParam param(kAcc, 4, 8, 0, 0);
    param.SetExData(payload, sizeof payload);
    EXPECT_TRUE(ITallyhouse::OnIPCSetData(QV_IPCSetDataModule_TrdOrder, param));
    EXPECT_FALSE(IQVData_Trd_Order::IsExistOrder(kAcc, order.nOrderIDHash));
    checks.Take();
    EXPECT_FALSE(ITallyhouse::OnIPCSetData(QV_IPCSetDataModule_TrdOrder, param));  // nothing left to delete
    EXPECT_EQ(checks.Count(), 1);
}

TEST_F(TradeForwarding, NullFlagsAreRefusedBeforeAnythingIsForwarded) {
    IQVData_Trd_Acc::SetPosition(kAcc, {}, nullptr);
    IQVData_Trd_Deal::SetDeal(kAcc, {}, nullptr);
    IQVData_Trd_Order::SetOrder(kAcc, {}, nullptr);
    IQVData_Trd_Order::SetCondOrder(kAcc, {}, nullptr);
    EXPECT_EQ(checks.Count(), 4);
    EXPECT_TRUE(recorder.Changes().empty());
    EXPECT_EQ(Snapshot(kAcc), Snapshot(0));
}
