// The one registry of the library's stores: each row names a facade, its
// group, its place in the creation, destruction and clear-all orders and, once its store is built,
// the facade's life-cycle calls. Rows without calls are places kept for stores still to come.
#include <Ledgerbank/IData_AIMarketMionitor.h>
#include <Ledgerbank/IData_AppStatistics.h>
#include <Ledgerbank/IData_BrokerHold.h>
#include <Ledgerbank/IData_Chat_Expression.h>
#include <Ledgerbank/IData_Dim2Cfg.h>
#include <Ledgerbank/IData_ErrCode.h>
#include <Ledgerbank/IData_ForeignExchange.h>
#include <Ledgerbank/IData_FinancialPoint.h>
#include <Ledgerbank/IData_GraphData.h>
#include <Ledgerbank/IData_HKS_StockList.h>
#include <Ledgerbank/IData_HSGT_Hot.h>
#include <Ledgerbank/IData_HSGT_StockList.h>
#include <Ledgerbank/IData_HotStock.h>
#include <Ledgerbank/IData_HttpConfig.h>
#include <Ledgerbank/IData_Http_AccBrokerList.h>
#include <Ledgerbank/IData_IM.h>
#include <Ledgerbank/IData_ImportantMattersNotice.h>
#include <Ledgerbank/IData_K7R_Ex.h>
#include <Ledgerbank/IData_KL_NewsBulletin.h>
#include <Ledgerbank/IData_LinkURL.h>
#include <Ledgerbank/IData_ListSnapshots.h>
#include <Ledgerbank/IData_MarketTurnover.h>
#include <Ledgerbank/IData_Medal.h>
#include <Ledgerbank/IData_Message.h>
#include <Ledgerbank/IData_NationalCode.h>
#include <Ledgerbank/IData_NewBrokerList.h>
#include <Ledgerbank/IData_NewStockCalendar.h>
#include <Ledgerbank/IData_NewStockList.h>
#include <Ledgerbank/IData_OptionList.h>
#include <Ledgerbank/IData_OptionPushList.h>
#include <Ledgerbank/IData_OwnerPlate.h>
#include <Ledgerbank/IData_PersonalInfo.h>
#include <Ledgerbank/IData_PickingStrategy.h>
#include <Ledgerbank/IData_QTBrokerOrder.h>
#include <Ledgerbank/IData_QTCapitalInfo.h>
#include <Ledgerbank/IData_QTMarketENV.h>
#include <Ledgerbank/IData_QTPlate.h>
#include <Ledgerbank/IData_QTStockSNSInfo.h>
#include <Ledgerbank/IData_QT_NewsBulletin.h>
#include <Ledgerbank/IData_QuoteCards.h>
#include <Ledgerbank/IData_SNS_ZhiBo.h>
#include <Ledgerbank/IData_SNS_ZhiBo_FileCfg.h>
#include <Ledgerbank/IData_SecCapTrack.h>
#include <Ledgerbank/IData_ServerInfo.h>
#include <Ledgerbank/IData_SingleValues.h>
#include <Ledgerbank/IData_StockCaches.h>
#include <Ledgerbank/IData_StockRemind.h>
#include <Ledgerbank/IData_StockSnapshot.h>
#include <Ledgerbank/IData_StockSpread.h>
#include <Ledgerbank/IData_SvrTime.h>
#include <Ledgerbank/IData_TickerStatistic.h>
#include <Ledgerbank/IData_TradeAccList.h>
#include <Ledgerbank/IData_User.h>
#include <Ledgerbank/IData_UserSyncCfg.h>
#include <Ledgerbank/IData_WikiInfo.h>
#include <Ledgerbank/ILedgerbank.h>
#include <Ledgerbank/IQotSubDataMgr.h>

#include <algorithm>
#include <cstring>

bool ILedgerbank::ms_bClearCache = false;

ILedgerbank::~ILedgerbank() = default;

struct ILedgerbank::Row {
    int initStep;    // 0: not made by Init
    char group;      // 'A' always made, 'B' only by Init(true)
    int initStepA;   // a second creation step of group A (0: none)
    int unInitStep;  // 0: not destroyed by UnInit
    int clearStep;   // 0: not cleared by ClearAllData
    bool clearCreates;
    const char* facade;
    void (*init)();
    void (*unInit)();
    void (*clear)();
    bool (*exists)();
};

#define LB_CALLS(F) \
    [] { F::Init(); }, [] { F::UnInit(); }, [] { F::Clear(); }, [] { return F::ms_pImpl.Exists(); }
#define LB_PLACE nullptr, nullptr, nullptr, nullptr

const std::vector<ILedgerbank::Row>& ILedgerbank::Rows() {
    static const std::vector<Row> rows{
        // init group initA unInit clear creates facade
        {1, 'A', 0, 1, 2, true, "IData_User", LB_CALLS(IData_User)},
        {2, 'A', 0, 2, 3, true, "IData_ServerInfo", LB_CALLS(IData_ServerInfo)},
        {3, 'A', 0, 3, 0, false, "IData_ErrCode", LB_CALLS(IData_ErrCode)},
        {4, 'A', 0, 4, 1, true, "IData_HttpConfig", LB_CALLS(IData_HttpConfig)},
        {5, 'A', 0, 5, 0, false, "IData_LinkURL", LB_CALLS(IData_LinkURL)},
        {6, 'A', 0, 6, 4, true, "IData_AppStatistics", LB_CALLS(IData_AppStatistics)},
        {7, 'A', 0, 7, 0, false, "IData_UserSyncCfg", LB_CALLS(IData_UserSyncCfg)},
        {8, 'A', 0, 8, 5, true, "IData_Message", LB_CALLS(IData_Message)},
        {9, 'A', 0, 9, 6, true, "IData_PersonalInfo", LB_CALLS(IData_PersonalInfo)},
        {10, 'A', 0, 10, 7, true, "IData_Http_AccBrokerList", LB_CALLS(IData_Http_AccBrokerList)},
        {11, 'A', 0, 11, 0, false, "IData_HKS_StockList", LB_CALLS(IData_HKS_StockList)},
        {12, 'A', 0, 12, 8, true, "IData_HKS_StockRTInfo", LB_CALLS(IData_HKS_StockRTInfo)},
        {13, 'A', 0, 13, 9, true, "IData_TradeAccList", LB_CALLS(IData_TradeAccList)},
        {14, 'A', 0, 14, 10, true, "IDataUniteBuyPower", LB_CALLS(IDataUniteBuyPower)},
        {15, 'A', 0, 67, 0, false, "IData_SvrTime", [] { IData_SvrTime::Init(); },
         [] { IData_SvrTime::UnInit(); }, nullptr, [] { return IData_SvrTime::Exists(); }},
        {16, 'B', 0, 15, 11, true, "IData_QTCapitalInfo", LB_CALLS(IData_QTCapitalInfo)},
        {17, 'B', 0, 16, 12, true, "IData_QTStockSNSInfo", LB_CALLS(IData_QTStockSNSInfo)},
        {18, 'B', 0, 17, 13, false, "IData_QTPlateRSPData", LB_CALLS(IData_QTPlateRSPData)},
        {19, 'B', 0, 18, 0, false, "IData_QTPlateSetIDs", LB_CALLS(IData_QTPlateSetIDs)},
        {20, 'B', 0, 19, 0, false, "IData_QTPlateInfo", LB_CALLS(IData_QTPlateInfo)},
        {21, 'B', 0, 20, 14, false, "IData_QTBrokerOrder", LB_CALLS(IData_QTBrokerOrder)},
        {22, 'B', 0, 21, 15, true, "IData_ImportantMattersNotice",
         LB_CALLS(IData_ImportantMattersNotice)},
        {23, 'B', 0, 22, 16, false, "IData_PickingStrategy", LB_CALLS(IData_PickingStrategy)},
        {24, 'B', 0, 23, 17, true, "IData_OwnerPlate", LB_CALLS(IData_OwnerPlate)},
        {25, 'B', 0, 24, 18, true, "IData_QTMarketENV", LB_CALLS(IData_QTMarketENV)},
        {26, 'B', 0, 25, 0, false, "IData_StockSpread", LB_CALLS(IData_StockSpread)},
        {27, 'B', 0, 26, 0, false, "IData_NewStockList", [] { IData_NewStockList::Init(); },
         [] { IData_NewStockList::UnInit(); }, nullptr,
         [] { return IData_NewStockList::ms_pImpl.Exists(); }},
        {28, 'B', 0, 27, 0, false, "IData_NewBrokerList", [] { IData_NewBrokerList::Init(); },
         [] { IData_NewBrokerList::UnInit(); }, nullptr,
         [] { return IData_NewBrokerList::ms_pImpl.Exists(); }},
        {29, 'B', 0, 28, 19, true, "IData_HKShortInfo", LB_CALLS(IData_HKShortInfo)},
        {30, 'B', 0, 29, 20, true, "IData_HKBrokerHold", LB_CALLS(IData_HKBrokerHold)},
        {31, 'B', 0, 30, 21, true, "IDataHKBrokerHold", LB_CALLS(IDataHKBrokerHold)},
        {32, 'B', 0, 31, 22, true, "IDataTenBrokerHold", LB_CALLS(IDataTenBrokerHold)},
        {33, 'B', 0, 32, 0, false, "IData_HSGHoldRatio", LB_CALLS(IData_HSGHoldRatio)},
        {34, 'B', 0, 33, 0, false, "IData_HSGT_StockList", LB_CALLS(IData_HSGT_StockList)},
        {35, 'B', 0, 36, 0, false, "IData_HSGStockFlow", LB_CALLS(IData_HSGStockFlow)},
        {36, 'B', 0, 34, 0, false, "IData_SecCapTrack", LB_CALLS(IData_SecCapTrack)},
        {37, 'B', 0, 35, 0, false, "IDataETFInfo", LB_CALLS(IDataETFInfo)},
        {38, 'B', 0, 37, 23, true, "IData_USShortInfo", LB_CALLS(IData_USShortInfo)},
        {39, 'B', 0, 38, 24, true, "IData_TickerStatistic", LB_CALLS(IData_TickerStatistic)},
        {40, 'B', 0, 39, 25, true, "IData_ETF_Cons", LB_CALLS(IData_ETF_Cons)},
        {41, 'B', 0, 40, 26, true, "IData_Ledgerbank_NotifyInfo",
         LB_CALLS(IData_Ledgerbank_NotifyInfo)},
        {42, 'B', 0, 41, 27, true, "IData_Ledgerbank_BonusInfo",
         LB_CALLS(IData_Ledgerbank_BonusInfo)},
        {43, 'B', 0, 42, 28, true, "IData_StockRemind_Set", LB_CALLS(IData_StockRemind_Set)},
        {44, 'B', 0, 43, 29, true, "IData_StockRemind_Get", LB_CALLS(IData_StockRemind_Get)},
        {45, 'B', 0, 44, 30, true, "IData_Ledgerbank_NewStockCalendar",
         LB_CALLS(IData_Ledgerbank_NewStockCalendar)},
        {46, 'B', 0, 45, 31, false, "IData_FinancialPoint", LB_CALLS(IData_FinancialPoint)},
        {47, 'B', 0, 46, 32, false, "IData_CFGCardElemFutureInfo",
         LB_CALLS(IData_CFGCardElemFutureInfo)},
        {48, 'B', 0, 47, 33, false, "IDataPositionDistribution",
         LB_CALLS(IDataPositionDistribution)},
        {49, 'B', 0, 48, 34, false, "IData_IndexUnscramble", LB_CALLS(IData_IndexUnscramble)},
        {50, 'B', 0, 49, 0, false, "IData_OptionList", [] { IData_OptionList::Init(); },
         [] { IData_OptionList::Uninit(); }, nullptr, [] { return IData_OptionList::Exists(); }},
        {51, 'B', 0, 50, 0, false, "IData_OptionPushList", [] { IData_OptionPushList::Init(); },
         [] { IData_OptionPushList::Uninit(); }, nullptr,
         [] { return IData_OptionPushList::Exists(); }},
        // Made by Init(true) at step 52, else by step 69 of group A.
        {52, 'B', 69, 68, 48, true, "IData_Ledgerbank_DSCJTJ",
         LB_CALLS(IData_Ledgerbank_DSCJTJ)},
        {53, 'B', 0, 73, 53, false, "IData_GraphData", LB_CALLS(IData_GraphData)},
        {54, 'B', 0, 51, 35, true, "IData_IM_Roster", LB_CALLS(IData_IM_Roster)},
        {55, 'B', 0, 52, 36, true, "IData_IM_Chat_OneV1", LB_CALLS(IData_IM_Chat_OneV1)},
        {56, 'B', 0, 53, 37, true, "IData_IM_Chat_Room", LB_CALLS(IData_IM_Chat_Room)},
        {57, 'B', 0, 54, 43, true, "IData_AVUserSig", LB_CALLS(IData_AVUserSig)},
        {58, 'A', 0, 56, 39, true, "IData_Medal", LB_CALLS(IData_Medal)},
        {59, 'A', 0, 57, 40, false, "IData_ForeignExchange", LB_CALLS(IData_ForeignExchange)},
        {60, 'A', 0, 58, 41, true, "IData_SNS_Follow", LB_CALLS(IData_SNS_Follow)},
        {61, 'A', 0, 59, 0, false, "IData_HotStock", LB_CALLS(IData_HotStock)},
        {62, 'A', 0, 60, 42, true, "IData_SNS_ZhiBo", LB_CALLS(IData_SNS_ZhiBo)},
        {63, 'A', 0, 61, 0, false, "IData_SNS_ZhiBo_FileCfg",
         [] { IData_SNS_ZhiBo_FileCfg::Init(); }, [] { IData_SNS_ZhiBo_FileCfg::UnInit(); },
         nullptr, [] { return IData_SNS_ZhiBo_FileCfg::ms_pImpl.Exists(); }},
        {64, 'A', 0, 62, 44, false, "IData_Dim2Cfg", LB_CALLS(IData_Dim2Cfg)},
        {65, 'A', 0, 63, 45, false, "IData_PlateSummary", LB_CALLS(IData_PlateSummary)},
        {66, 'A', 0, 64, 46, false, "IData_ConnectLimit", LB_CALLS(IData_ConnectLimit)},
        {67, 'B', 0, 65, 0, false, "IData_NationalCode", LB_CALLS(IData_NationalCode)},
        {68, 'A', 0, 66, 47, true, "IData_WikiInfo", LB_CALLS(IData_WikiInfo)},
        {70, 'A', 0, 69, 49, true, "IData_HSGT_Hot", [] { IData_HSGT_Hot::Init(); },
         [] { IData_HSGT_Hot::UnInit(); }, [] { IData_HSGT_Hot::Clear(); },
         [] { return IData_HSGT_Hot::Exists(); }},
        {71, 'A', 0, 70, 50, true, "IData_QT_NewsBulletin", [] { IData_QT_NewsBulletin::Init(); },
         [] { IData_QT_NewsBulletin::UnInit(); }, [] { IData_QT_NewsBulletin::ClearAll(); },
         [] { return IData_QT_NewsBulletin::ms_pNewsImpl != nullptr; }},
        {72, 'A', 0, 71, 51, true, "IData_KL_NewsBulletin", [] { IData_KL_NewsBulletin::Init(); },
         [] { IData_KL_NewsBulletin::UnInit(); }, [] { IData_KL_NewsBulletin::ClearAll(); },
         [] { return IData_KL_NewsBulletin::ms_pNewsImpl != nullptr; }},
        {73, 'A', 0, 72, 52, true, "IData_BMPDelayPrice", LB_CALLS(IData_BMPDelayPrice)},
        {74, 'A', 0, 74, 54, true, "IData_K7R_Ex", LB_CALLS(IData_K7R_Ex)},
        {75, 'A', 0, 75, 55, true, "IData_AIMarketMionitor",
         LB_CALLS(IData_AIMarketMionitor)},
        // Made by its own facade on first use; destroyed only when made.
        {0, 'A', 0, 55, 38, true, "IData_Chat_Expression",
         LB_CALLS(IData_Chat_Expression)},
    };
    return rows;
}

namespace {

template <typename Rows, typename Key>
std::vector<const typename Rows::value_type*> InOrder(const Rows& rows, Key key) {
    std::vector<const typename Rows::value_type*> ordered;
    for (const auto& row : rows)
        if (key(row) > 0) ordered.push_back(&row);
    std::sort(ordered.begin(), ordered.end(), [&](auto* a, auto* b) { return key(*a) < key(*b); });
    return ordered;
}

}  // namespace

void ILedgerbank::Init(bool all) {
    struct Step {
        int step;
        const Row* row;
    };
    std::vector<Step> steps;
    for (const Row& row : Rows()) {
        if (row.initStep > 0 && (row.group == 'A' || all)) steps.push_back({row.initStep, &row});
        if (row.initStepA > 0) steps.push_back({row.initStepA, &row});
    }
    std::sort(steps.begin(), steps.end(),
              [](const Step& a, const Step& b) { return a.step < b.step; });
    for (const Step& step : steps)
        if (step.row->init) step.row->init();  // a no-op for a store that exists
    // The quote readers take each market's status from the market environment.
    QotSub::SetMarketStatusReader([](std::uint32_t market) -> std::int32_t {
        return IData_QTMarketENV::GetMarketStatus(static_cast<VL_MKT_TYPE>(market));
    });
}

void ILedgerbank::UnInit() {
    // The clock's ticks write the server information (made on use), which
    // goes long before the clock: stop them first.
    IData_SvrTime::StopTimer();
    QotSub::SetMarketStatusReader(nullptr);
    for (const Row* row : InOrder(Rows(), [](const Row& r) { return r.unInitStep; }))
        if (row->unInit) row->unInit();
}

void ILedgerbank::ClearAllData() {
    for (const Row* row : InOrder(Rows(), [](const Row& r) { return r.clearStep; }))
        if (row->clear) row->clear();
}

void ILedgerbank::ClearIMData() {
    for (const char* name : {"IData_IM_Roster", "IData_IM_Chat_OneV1", "IData_IM_Chat_Room"})
        for (const Row& row : Rows())
            if (row.clear && std::strcmp(row.facade, name) == 0) row.clear();
}

std::vector<LedgerbankRowForTesting> LedgerbankRowsForTesting() {
    std::vector<LedgerbankRowForTesting> out;
    for (const auto& row : ILedgerbank::Rows()) {
        LedgerbankRowForTesting r;
        r.initStep = row.initStep;
        r.unInitStep = row.unInitStep;
        r.clearStep = row.clearStep;
        r.facade = row.facade;
        r.group = row.group;
        r.clearCreates = row.clearCreates;
        r.built = row.init != nullptr;
        r.present = row.exists && row.exists();
        out.push_back(r);
    }
    return out;
}
