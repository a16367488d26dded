#include <Conductor/IConductor.h>
#include <Conductor/QotSubMgr.h>

#include <Common/IMessageDispatch.h>
#include <Eventide/IEventide.h>
#include <Eventide/IMgr_Event.h>
#include <Eventide/OMLParam.h>
#include <Logbook/Logbook.h>
#include <QotSub/QotSubHelper.h>
#include <Tallyhouse/IQVData_Qot_SecQot.h>
#include <testing/LoopDriver.h>
#include <vltesting_conductor/ConductorStandIns.h>

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "vlqv_msg.pb.h"

namespace {

using QotSub::IQotSubMgr;
using QotSub::IQotSubObserver;
using QotSub::ProcSubParam;

struct Relayed {
    bool sub;
    std::uint64_t owner, prob;
    Json::Value json;
};

Json::Value Parse(const std::string& text) {
    Json::Value v;
    std::istringstream in(text);
    in >> v;
    return v;
}

std::vector<std::uint64_t> Ids(const Json::Value& arr, const char* key) {
    std::vector<std::uint64_t> out;
    for (const auto& item : arr) out.push_back(item[key].asUInt64());
    return out;
}

class QotSubMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qv_common::IMessageDispatch::Init());
        IEventide::Init();
        IQotSubMgr::SetRelayForTesting([this] { return m_main; },
                                       [this](std::shared_ptr<vlqv_msg::msg_body> body) {
                                           EXPECT_EQ(body->p2(), std::uint64_t(::getpid()));
                                           relayed.push_back({body->p5() == 1, body->p1(), body->p4(),
                                                              Parse(body->exdata())});
                                           return m_relayResult;
                                       });
    }
    void TearDown() override {
        IQotSubMgr::UnInit();
        IQotSubMgr::SetRelayForTesting({}, {});
        IEventide::UnInit();
        qv_common::IMessageDispatch::UnInit();
    }
    bool m_main = false;
    bool m_relayResult = true;
    std::vector<Relayed> relayed;
};

TEST_F(QotSubMgrTest, EveryCallIsRefusedBeforeInitAndAfterUnInit) {
    const std::uint64_t types[] = {1};
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(IQotSubMgr::Sub(1, 2, types, 1, 0));
        EXPECT_FALSE(IQotSubMgr::SubLot(1, types, 1, types, 1, 0));
        EXPECT_FALSE(IQotSubMgr::AddObserver(nullptr));
        EXPECT_FALSE(IQotSubMgr::SetPrintStockID(5));
        EXPECT_EQ(IQotSubMgr::GetPrintStockID(), 0u);
        EXPECT_TRUE(relayed.empty());
        IQotSubMgr::Init();
        IQotSubMgr::Init();
        EXPECT_NE(IQotSubMgr::Impl(), nullptr);
        IQotSubMgr::UnInit();
        EXPECT_EQ(IQotSubMgr::Impl(), nullptr);
    }
}

TEST_F(QotSubMgrTest, ATabProcessRelaysEachRequestAndReturnsTheRelayResult) {
    IQotSubMgr::Init();
    const std::uint64_t types[] = {5, 0x100000001ull};
    const std::uint64_t stocks[] = {11, 22};
    const QV_USLV2OrderSubItem items[] = {{3, 10}};
    const QV_USOptLV2OrderSubItem optItems[] = {{3, 10}};
    EXPECT_TRUE(IQotSubMgr::Sub(77, 11, types, 2, -1));
    EXPECT_TRUE(IQotSubMgr::UnSubLot(77, stocks, 2, types, 1, 2));
    EXPECT_TRUE(IQotSubMgr::SubLot(78, stocks, 2, types, 0, 0));
    EXPECT_TRUE(IQotSubMgr::Sub(79, 22, types, 1, items, 1, 0));
    // The option level-2 forms stay local.
    IQotSubMgr::Sub(80, 22, types, 1, optItems, 1, 0);
    IQotSubMgr::UnSub(80, 22, types, 1, optItems, 1, 0);
    ASSERT_EQ(relayed.size(), 4u);

    EXPECT_TRUE(relayed[0].sub);
    EXPECT_EQ(relayed[0].owner, 77u);
    EXPECT_EQ(relayed[0].prob, ~std::uint64_t(0));  // sign-extended
    EXPECT_EQ(Ids(relayed[0].json["ArrSecID"], "SecID"), std::vector<std::uint64_t>{11});
    EXPECT_EQ(Ids(relayed[0].json["ArrTypeSet"], "Type"), std::vector<std::uint64_t>({5, 0x100000001ull}));
    EXPECT_FALSE(relayed[0].json.isMember("ArrUSLv2"));

    EXPECT_FALSE(relayed[1].sub);
    EXPECT_EQ(Ids(relayed[1].json["ArrSecID"], "SecID"), std::vector<std::uint64_t>({11, 22}));
    EXPECT_EQ(relayed[1].prob, 2u);

    EXPECT_TRUE(relayed[2].sub);
    EXPECT_FALSE(relayed[2].json.isMember("ArrTypeSet"));

    EXPECT_EQ(relayed[3].json["ArrUSLv2"][0]["USLv2OrderType"].asUInt(), 3u);
    EXPECT_EQ(relayed[3].json["ArrUSLv2"][0]["USLv2OrderLevel"].asUInt(), 10u);

    m_relayResult = false;
    EXPECT_FALSE(IQotSubMgr::UnSub(77, 11, types, 1, 0));
    // The main process relays nothing.
    m_main = true;
    IQotSubMgr::Sub(77, 11, types, 1, 0);
    EXPECT_EQ(relayed.size(), 5u);
}

TEST(ProcSubParamJson, EmptyAndNegativeCountsGiveNullArrays) {
    const std::uint64_t stocks[] = {9};
    const QV_USLV2OrderSubItem items[] = {{1, 2}};
    ProcSubParam p;
    p.pStocks = stocks;
    p.nStockCount = 0;
    p.nTypeCount = -1;
    p.pItems = items;
    p.nItemCount = 0;
    const Json::Value v = Parse(QotSub::ProcSubParam2Json(p));
    EXPECT_TRUE(v.isMember("ArrSecID") && v["ArrSecID"].isNull());
    EXPECT_TRUE(v.isMember("ArrTypeSet") && v["ArrTypeSet"].isNull());
    EXPECT_TRUE(v.isMember("ArrUSLv2") && v["ArrUSLv2"].isNull());
    EXPECT_EQ(Parse(QotSub::ProcSubParam2Json(ProcSubParam{})), Json::Value(Json::objectValue));
}

struct Recorder : IQotSubObserver {
    explicit Recorder(std::vector<std::pair<IQotSubObserver*, int>>* log) : log(log) {}
    void OnQotSub(std::uint64_t stock, int type) override {
        log->push_back({this, type});
        lastStock = stock;
        if (onCall) onCall();
    }
    std::vector<std::pair<IQotSubObserver*, int>>* log;
    std::uint64_t lastStock = 0;
    std::function<void()> onCall;
};

void Announce(std::int64_t count, std::int64_t type, const std::vector<std::uint64_t>& ids) {
    OMLParam param(count, type, 0, 0, 0);
    param.SetExData(reinterpret_cast<const char*>(ids.data()), int(ids.size() * sizeof(std::uint64_t)));
    IQotSubMgr::Impl()->EventMgr().EventideProc(QotSub::QotSubGlobalEventMgr::kEventId, 0, &param);
}

TEST_F(QotSubMgrTest, EventsReachSpecificObserversFirstThenOthersInAddressOrder) {
    IQotSubMgr::Init();
    std::vector<std::pair<IQotSubObserver*, int>> log;
    std::vector<std::unique_ptr<Recorder>> recs;
    for (int i = 0; i < 3; ++i) recs.push_back(std::make_unique<Recorder>(&log));
    std::vector<Recorder*> ordinary = {recs[1].get(), recs[2].get()};
    std::sort(ordinary.begin(), ordinary.end());
    IQotSubMgr::AddObserver(ordinary[1]);
    IQotSubMgr::AddObserver(ordinary[0]);
    IQotSubMgr::AddObserver(ordinary[0]);
    IQotSubMgr::AddObserver(nullptr);
    IQotSubMgr::AddSpecificObserver(recs[0].get());
    Announce(2, 0x100000007ll, {500, 600});
    const std::vector<std::pair<IQotSubObserver*, int>> expected = {
        {recs[0].get(), 7}, {ordinary[0], 7}, {ordinary[1], 7},
        {recs[0].get(), 7}, {ordinary[0], 7}, {ordinary[1], 7}};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(recs[0]->lastStock, 600u);

    // In both sets: told twice; DelObserver removes it from both.
    log.clear();
    IQotSubMgr::AddObserver(recs[0].get());
    Announce(1, 3, {1});
    EXPECT_EQ(log.size(), 4u);
    IQotSubMgr::DelObserver(recs[0].get());
    log.clear();
    Announce(1, 3, {1});
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(QotSubMgrTest, AnnouncementsReadNoMoreIdsThanTheirDataHolds) {
    IQotSubMgr::Init();
    std::vector<std::pair<IQotSubObserver*, int>> log;
    Recorder r(&log);
    IQotSubMgr::AddObserver(&r);
    const struct {
        std::int64_t count;
        unsigned value;
        std::vector<std::uint64_t> ids;
        std::size_t calls;
    } cases[] = {
        {5, 0, {1, 2}, 2}, {-1, 0, {1, 2, 3}, 3}, {0, 0, {1}, 0}, {2, 1, {1, 2}, 0}, {3, 0, {}, 0},
    };
    for (const auto& c : cases) {
        log.clear();
        OMLParam param(c.count, 4, 0, 0, 0);
        if (!c.ids.empty())
            param.SetExData(reinterpret_cast<const char*>(c.ids.data()), int(c.ids.size() * 8));
        IQotSubMgr::Impl()->EventMgr().EventideProc(QotSub::QotSubGlobalEventMgr::kEventId, c.value, &param);
        EXPECT_EQ(log.size(), c.calls) << c.count;
    }
    IQotSubMgr::Impl()->EventMgr().EventideProc(QotSub::QotSubGlobalEventMgr::kEventId, 0, nullptr);
}

TEST_F(QotSubMgrTest, AnObserverMayRemoveOrDestroyAnotherInsideItsCall) {
    IQotSubMgr::Init();
    std::vector<std::pair<IQotSubObserver*, int>> log;
    auto a = std::make_unique<Recorder>(&log);
    auto b = std::make_unique<Recorder>(&log);
    Recorder* first = std::min(a.get(), b.get());
    Recorder* second = std::max(a.get(), b.get());
    std::unique_ptr<Recorder>& secondOwner = second == a.get() ? a : b;
    IQotSubMgr::AddObserver(first);
    IQotSubMgr::AddObserver(second);
    first->onCall = [&] {
        IQotSubMgr::DelObserver(second);
        secondOwner.reset();  // destroyed while the walk is under way
    };
    Announce(1, 2, {9});
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].first, first);
}

TEST_F(QotSubMgrTest, AnEventRaisedOnTheBusReachesObserversOncePerStock) {
    IQotSubMgr::Init();
    std::vector<std::pair<IQotSubObserver*, int>> log;
    Recorder r(&log);
    IQotSubMgr::AddObserver(&r);
    const std::uint64_t ids[] = {31, 32};
    OMLParam param(2, 6, 0, 0, 0);
    param.SetExData(reinterpret_cast<const char*>(ids), sizeof ids);
    IMgr_Event::NotifyEvent(QotSub::QotSubGlobalEventMgr::kEventId, 0, param, true);
    ASSERT_TRUE(vltest::PumpUntil([&] { return log.size() == 2; }));
    EXPECT_EQ(r.lastStock, 32u);
}

// The quote handler's helper replaces its stock list: the new list is
// subscribed first, then what left it is unsubscribed.
struct Owner {
    void OnQotSubEvent(const QotSub::QotSubEventType& e) { events.push_back(e); }
    std::vector<QotSub::QotSubEventType> events;
};

TEST_F(QotSubMgrTest, ListReplacementSubscribesTheNewListThenDropsWhatLeft) {
    Owner early;
    QotSub::CQotSubMultiHelper<Owner, IQotSubMgr> unregistered(&early);
    const std::uint64_t a[] = {1, 2};
    EXPECT_FALSE(unregistered.SubLot(a, 2));  // no implementation yet
    IQotSubMgr::Init();
    Owner owner;
    QotSub::CQotSubMultiHelper<Owner, IQotSubMgr> helper(&owner);
    const std::uint64_t types[] = {6};
    helper.SetSubTypes(types, 1, 0);
    const struct {
        std::vector<std::uint64_t> next;
        std::vector<std::uint64_t> sub, unsub;
    } steps[] = {
        {{1, 2}, {1, 2}, {}},
        {{2, 3}, {2, 3}, {1}},
        {{}, {}, {2, 3}},
        {{4}, {4}, {}},
        {{4}, {4}, {}},
    };
    for (const auto& s : steps) {
        relayed.clear();
        helper.SubLot(s.next.data(), int(s.next.size()));
        ASSERT_EQ(relayed.size(), 2u);
        EXPECT_TRUE(relayed[0].sub);
        EXPECT_FALSE(relayed[1].sub);
        const auto subIds = relayed[0].json["ArrSecID"].isNull() ? std::vector<std::uint64_t>{}
                                                                  : Ids(relayed[0].json["ArrSecID"], "SecID");
        EXPECT_EQ(subIds, s.sub);
        const Json::Value& gone = relayed[1].json["ArrSecID"];
        EXPECT_EQ(gone.isNull() ? std::vector<std::uint64_t>{} : Ids(gone, "SecID"), s.unsub);
    }
    // Only its own stocks and types reach the owner; the early helper hears nothing.
    Announce(1, 6, {4});
    Announce(1, 7, {4});
    Announce(1, 6, {5});
    ASSERT_EQ(owner.events.size(), 1u);
    EXPECT_EQ(owner.events[0], QotSub::QotSubEventType(6, 4));
    EXPECT_TRUE(early.events.empty());
}

TEST_F(QotSubMgrTest, ServerTimeProbeRunsOnlyWhileTheServerTimeObjectExists) {
    vltest::ConductorStandIns standIns;
    const auto probes = [&] {
        int n = 0;
        for (const std::string& line : standIns.Log()) n += line == "probe ICCDetectiveServerTime::DetectiveServerTime";
        return n;
    };
    QotSub::QotSubGlobalEventMgr events;
    events.StartMonitorReport();  // this is no tab: it probes, but nothing exists yet
    EXPECT_EQ(probes(), 0);
    IConductor::Init();
    events.StartMonitorReport();
    events.OnDetectiveTimer(QotSub::QotSubGlobalEventMgr::kProbeTimerId);
    EXPECT_EQ(probes(), 2);
    IConductor::UnInit();
    events.OnDetectiveTimer(QotSub::QotSubGlobalEventMgr::kProbeTimerId);
    EXPECT_EQ(probes(), 2);
}

// The QT_GRID lines of the log file, message part only.
std::vector<std::string> GridLines(const std::u16string& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
        const auto bar = line.find(" | ");
        if (line.find(" QT_GRID ") != std::string::npos && bar != std::string::npos) out.push_back(line.substr(bar + 3));
    }
    return out;
}

TEST_F(QotSubMgrTest, PrintStockIdDumpsTheStocksBlocksInOrder) {
    char tmpl[] = "/tmp/qotsub_dumpXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string folder = tmpl;
    CVLLogManager::SetLogFolder(std::u16string(folder.begin(), folder.end()).c_str());
    ASSERT_TRUE(CVLLogManager::Create());
    CVLLogManager::GetInstance(false)->SetLogLevel(3);
    IQVData_Qot_SecQot::Init();
    IQotSubMgr::Init();

    constexpr std::uint64_t kStock = 700;
    Qdt_Qot_SecQot_Price price;
    price.nPriceNominal = 123;
    price.nPriceLastClose = 120;
    price.nServerTime = 1;
    price.nExchangeTime = 2;
    price.nRecvPushTime = 3;
    IQVData_Qot_SecQot::SetPrice(kStock, &price);
    Qdt_Qot_SecQot_StockTypeSpecific specific;
    specific.stIndex = {10, 4, 5, 1};
    specific.stPlate.nLeaderStockId = 9;
    specific.stUSFuture.nMainFlag = 1;
    IQVData_Qot_SecQot::SetStockTypeSpecific(kStock, &specific);
    Qdt_Qot_SecQot_Margin_Info margin;
    margin.bEnableMargin = true;
    margin.nRatioMortgage = 50;
    IQVData_Qot_SecQot::SetMargin_Info(kStock, &margin);
    Qdt_Qot_SecQot_DepositoryReceipt receipt;
    receipt.stAdr = {11, 2};
    IQVData_Qot_SecQot::SetDepositoryReceipt(kStock, &receipt);
    // Another stock's block is not dumped.
    IQVData_Qot_SecQot::SetPrice(kStock + 1, &price);

    ASSERT_TRUE(IQotSubMgr::SetPrintStockID(kStock));
    EXPECT_EQ(IQotSubMgr::GetPrintStockID(), kStock);
    // No block exists for stock 0: the id is stored, nothing is logged.
    ASSERT_TRUE(IQotSubMgr::SetPrintStockID(0));
    EXPECT_EQ(IQotSubMgr::GetPrintStockID(), 0u);
    CVLLogManager::SyncFlushLog();
    const auto lines = GridLines(CVLLogManager::GetLogFilePath());

    const std::string nv = std::to_string(QV_NoValue64), nv32 = std::to_string(QV_NoValue32);
    std::string warrant = " Qdt_Qot_SecQot_StockTypeSpecific.stHKWarrantCBBC: enType=0";
    for (const char* f : {"nIssuedShares", "nPriceUnderlying", "nPriceStrike", "nPremium", "nRatioEntitlement",
                          "nPriceEntitlement", "nLeverage", "nVolumeStreet", "nRatioStreet", "nRatioItmOtm",
                          "nPriceBreakEvenPoint", "nDelta", "nExpiryDateTime_s", "nLastTradingDateTime_s"})
        warrant += std::string(" ") + f + "=" + nv;
    warrant += " nScoreFaxing=" + nv32;
    for (const char* f : {"nPriceCall", "nRatioPriceCall", "nImpliedVolatility", "nEffectiveLeverage"})
        warrant += std::string(" ") + f + "=" + nv;
    std::string option = " Qdt_Qot_SecQot_StockTypeSpecific.stUSOption:";
    for (const char* f : {"nPriceStrike", "nContractSize", "nOpenInterest", "nOpenInterestPreviousTradeDay", "nPremium",
                          "nImpliedVolatility", "nDelta", "nGamma", "nVega", "nTheta", "nRho"})
        option += std::string(" ") + f + "=" + nv;
    const std::vector<std::string> want = {
        "Qdt_Qot_SecQot_Price:  nPriceNominal=123  nPriceLastClose=120  nServerTime=1  nExchangeTime=2  nRecvPushTime=3",
        "Qdt_Qot_SecQot_StockTypeSpecific: Qdt_Qot_SecQot_StockTypeSpecific.stIndex:  nAllCount=10  nRaiseCount=4"
        "  nFallCount=5  nEqualCount=1 Qdt_Qot_SecQot_StockTypeSpecific.stPlate: nAllCount=-1 nRaiseCount=-1"
        " nFallCount=-1 nEqualCount=-1 nLeaderStockId=9" +
            warrant + option + " Qdt_Qot_SecQot_StockTypeSpecific.stUSFuture: nLastSettlementPrice=" + nv +
            " nHoldVol=" + nv + " nDiffHoldVol=" + nv + " nMainFlag=1",
        "Qdt_Qot_SecQot_Margin_Info: bEnableMargin=1 nRatioMortgage=50 nRatioLongMarginInitial=" + nv +
            " bEnableShortSell=0 nShortSellRate=" + nv + " nVolumeShortAvailable=" + nv +
            " nRatioShortMarginInitial=" + nv,
        "Qdt_Qot_SecQot_DepositoryReceipt: Qdt_Qot_SecQot_DepositoryReceipt.stAdr: nPriceConversion=11"
        " nRatioConversion=2 Qdt_Qot_SecQot_DepositoryReceipt.stCdr: nPriceConversion=" + nv +
            " nRatioConversion=" + nv,
    };
    EXPECT_EQ(lines, want);

    IQotSubMgr::UnInit();
    IQVData_Qot_SecQot::UnInit();
    CVLLogManager::Release();
    CVLLogManager::SetLogFolder(nullptr);
    std::filesystem::remove_all(folder);
}

}  // namespace
