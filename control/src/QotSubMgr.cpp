#include <Conductor/QotSubMgr.h>

#include <Conductor/QotSubPull.h>

#include <Bedrock/OMWarn.h>
#include <Common/IMessageDispatch.h>
#include <Eventide/IMgr_Event.h>
#include <Eventide/OMLParam.h>
#include <Logbook/Logbook.h>
#include <Protoforge/IQVBiz_Qot_PushQot.h>
#include <Tabrelay/ITabIPCMgr.h>
#include <Tabrelay/ITabIPCMsgDispatch.h>
#include <Tallyhouse/IQVData_Qot_SecQot.h>

#include <json/json.h>

#include <unistd.h>

#include <cstring>
#include <sstream>
#include <type_traits>
#include <utility>
#include <vector>

#include "CC_ConductorTableInternal.h"
#include "vlqv_msg.pb.h"

namespace QotSub {
namespace {

std::function<bool()>& RelayIsMain() {
    static auto* fn = new std::function<bool()>();  // never destroyed
    return *fn;
}
std::function<bool(std::shared_ptr<vlqv_msg::msg_body>)>& RelaySend() {
    static auto* fn = new std::function<bool(std::shared_ptr<vlqv_msg::msg_body>)>();  // never destroyed
    return *fn;
}

bool IsMainProcess() { return RelayIsMain() ? RelayIsMain()() : ITabIPCMgr::IsMain(); }

ProcSubParam Param(bool sub, std::uint64_t owner, const std::uint64_t* stocks, int stockCount,
                   const std::uint64_t* types, int count, int probSet) {
    ProcSubParam p;
    p.bSub = sub;
    p.nOwner = owner;
    p.pStocks = stocks;
    p.nStockCount = stockCount;
    p.pTypes = types;
    p.nTypeCount = count;
    p.nProbSet = probSet;
    return p;
}

std::uint32_t Count(int n) { return n > 0 ? static_cast<std::uint32_t>(n) : 0u; }

// The server-time object's probe; skipped while its place is empty.
void Probe() {
    if (void (*probe)() = cc_table::ServerTimeProbePlace().fn) probe();
}

}  // namespace

std::uint64_t QotSubGlobalEventMgr::m_unPrintStockId = 0;
QVInter_StockInfo* QotSubStockInfoHelper::_gpInstance = nullptr;
CQotSubMgr* IQotSubMgr::sm_pSubMgrImp = nullptr;

// ---- global event manager ----

QotSubGlobalEventMgr::QotSubGlobalEventMgr() {
    IQVInter_StockInfo::SetImpl(this);
    IQVInter_MonitorReport::SetImpl(this);
    IMgr_Event::AddHandler(kEventId, this);
    qv_common::IMessageDispatch::Delay(
        kProbeStartMs, [this](qv_common::MsgBodyPtr) { StartMonitorReport(); }, this, nullptr);
}

QotSubGlobalEventMgr::~QotSubGlobalEventMgr() {
    IMgr_Event::RemoveHandler(kEventId, this);
    IQVInter_StockInfo::SetImpl(nullptr);
    IQVInter_MonitorReport::SetImpl(nullptr);
    qv_common::IMessageDispatch::UnBind(this);
}

void QotSubGlobalEventMgr::EventideProc(unsigned eventId, unsigned value, const OMLParam* param) {
    if (!param || value != 0 || param->P1 == 0) return;
    int length = 0;
    const char* data = param->GetExData(&length);
    // The announcement may come from another process: never read more ids
    // than its data holds, whatever its count says.
    const std::uint64_t held = data && length > 0 ? static_cast<std::uint64_t>(length) / sizeof(std::uint64_t) : 0;
    const std::uint64_t count = std::min(static_cast<std::uint64_t>(param->P1), held);
    const std::uint64_t pushType = static_cast<std::uint64_t>(param->P2);
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t stock = 0;
        std::memcpy(&stock, data + i * sizeof stock, sizeof stock);
        if (stock == m_unPrintStockId)
            Logbook(3, "QT_GRID", "QotSubMgr", "QotSubGlobalEventMgr::EventideProc", __LINE__)
                << "QotSubGlobalEventMgr::EventideProc" << ", StockID=" << std::to_string(stock)
                << ", Msg=" << std::to_string(eventId) << ", SubType=" << std::to_string(param->P2);
        InvokeEvent(0, pushType, stock);
    }
}

bool QotSubGlobalEventMgr::GetBasicInfoByID(std::uint64_t stockId, Qdt_StockBasicInfo* out) {
    QVInter_StockInfo* provider = QotSubStockInfoHelper::GetInstance();
    return provider && provider->GetBasicInfoByID(stockId, out);
}

bool QotSubGlobalEventMgr::GetBasicInfoByCode(const WCHAR* code, QV_QuoteMktType market, Qdt_StockBasicInfo* out) {
    QVInter_StockInfo* provider = QotSubStockInfoHelper::GetInstance();
    return provider && provider->GetBasicInfoByCode(code, market, out);
}

bool QotSubGlobalEventMgr::Sub(std::uint64_t owner, std::uint64_t stockId, const std::uint64_t* types,
                               unsigned count, unsigned probSet) {
    return IQotSubMgr::Sub(owner, stockId, types, static_cast<int>(count), static_cast<int>(probSet));
}

bool QotSubGlobalEventMgr::UnSub(std::uint64_t owner, std::uint64_t stockId, const std::uint64_t* types,
                                 unsigned count, unsigned probSet) {
    return IQotSubMgr::UnSub(owner, stockId, types, static_cast<int>(count), static_cast<int>(probSet));
}

bool QotSubGlobalEventMgr::ReportQotPushMonitorInfo(QV_MonitorMktType market, const Qdt_QotPushMonitorInfo* infos,
                                                    int count) {
    static CQotSubReportCenter* center = new CQotSubReportCenter;  // never destroyed
    return center->ReportQotPushMonitorInfo(market, infos, count);
}

void QotSubGlobalEventMgr::StartMonitorReport() {
    if (ITabIPCMgr::IsTab()) return;
    Probe();
    qv_common::IMessageDispatch::SetTimer(
        kProbeTimerId, kProbePeriodMs, [this](unsigned id) { OnDetectiveTimer(id); }, this);
}

void QotSubGlobalEventMgr::OnDetectiveTimer(unsigned) { Probe(); }

QVInter_StockInfo* QotSubStockInfoHelper::SetInstance(QVInter_StockInfo* provider) {
    QVInter_StockInfo* previous = _gpInstance;
    _gpInstance = provider;
    return previous;
}

QVInter_StockInfo* QotSubStockInfoHelper::GetInstance() { return _gpInstance; }

// ---- JSON of a relayed request ----

const std::string& ProcSubParam2Json(const ProcSubParam& p) {
    static std::string& text = *new std::string;  // never destroyed; the next call overwrites it
    Json::Value root(Json::objectValue);
    if (p.pStocks) {
        Json::Value& list = root["ArrSecID"];
        for (int i = 0; i < p.nStockCount; ++i) {
            Json::Value item;
            item["SecID"] = Json::UInt64(p.pStocks[i]);
            list.append(item);
        }
    }
    if (p.nTypeCount != 0) {
        Json::Value& list = root["ArrTypeSet"];
        for (int i = 0; p.pTypes && i < p.nTypeCount; ++i) {
            Json::Value item;
            item["Type"] = Json::UInt64(p.pTypes[i]);
            list.append(item);
        }
    }
    if (p.pItems) {
        Json::Value& list = root["ArrUSLv2"];
        for (int i = 0; i < p.nItemCount; ++i) {
            Json::Value item;
            item["USLv2OrderType"] = Json::UInt(p.pItems[i].nOrderType);
            item["USLv2OrderLevel"] = Json::UInt(p.pItems[i].nLevelCount);
            list.append(item);
        }
    }
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "   ";
    text = Json::writeString(builder, root);
    return text;
}

// ---- diagnostic dump of one stock's quote blocks ----

namespace {

// One log line per block: "<record>:" then " name=value" per field; a
// sub-record opens with " <record>.<member>:". Wide entries (the price and
// status blocks, the index part) lead with two blanks.
class BlockLine {
public:
    explicit BlockLine(const char* block) : m_block(std::string("Qdt_Qot_SecQot_") + block) {
        m_text = m_block + ":";
    }
    BlockLine& Sub(const char* member) {
        m_text += " " + m_block + "." + member + ":";
        return *this;
    }
    template <class V>
    BlockLine& F(const char* name, V value, bool wide = false) {
        m_text += wide ? "  " : " ";
        m_text += name;
        m_text += '=';
        if constexpr (std::is_same_v<V, bool>)
            m_text += value ? "1" : "0";
        else if constexpr (std::is_signed_v<V>)
            m_text += std::to_string(static_cast<long long>(value));
        else
            m_text += std::to_string(static_cast<unsigned long long>(value));
        return *this;
    }
    void Log() const {
        if (!Logbook::IsLevelEnable(3)) return;
        Logbook(3, "QT_GRID", "QotSubMgr", "IQotSubMgr::SetPrintStockID", __LINE__) << m_text;
    }

private:
    std::string m_block;
    std::string m_text;
};

#define VL_F(rec, name) F(#name, rec.name)
#define VL_W(rec, name) F(#name, rec.name, true)

void DumpQuoteBlocks(std::uint64_t id) {
    if (Qdt_Qot_SecQot_Price r; IQVData_Qot_SecQot::GetPrice(id, &r))
        BlockLine("Price").VL_W(r, nPriceNominal).VL_W(r, nPriceLastClose).VL_W(r, nServerTime)
            .VL_W(r, nExchangeTime).VL_W(r, nRecvPushTime).Log();
    if (Qdt_Qot_SecQot_StockStatus r; IQVData_Qot_SecQot::GetStockStatus(id, &r))
        BlockLine("StockStatus").VL_W(r, enStockStateType).Log();
    if (Qdt_Qot_SecQot_StockTypeSpecific r; IQVData_Qot_SecQot::GetStockTypeSpecific(id, &r)) {
        BlockLine line("StockTypeSpecific");
        line.Sub("stIndex").VL_W(r.stIndex, nAllCount).VL_W(r.stIndex, nRaiseCount)
            .VL_W(r.stIndex, nFallCount).VL_W(r.stIndex, nEqualCount);
        line.Sub("stPlate").VL_F(r.stPlate, nAllCount).VL_F(r.stPlate, nRaiseCount)
            .VL_F(r.stPlate, nFallCount).VL_F(r.stPlate, nEqualCount).VL_F(r.stPlate, nLeaderStockId);
        const auto& w = r.stHKWarrantCBBC;
        line.Sub("stHKWarrantCBBC").VL_F(w, enType).VL_F(w, nIssuedShares).VL_F(w, nPriceUnderlying)
            .VL_F(w, nPriceStrike).VL_F(w, nPremium).VL_F(w, nRatioEntitlement).VL_F(w, nPriceEntitlement)
            .VL_F(w, nLeverage).VL_F(w, nVolumeStreet).VL_F(w, nRatioStreet).VL_F(w, nRatioItmOtm)
            .VL_F(w, nPriceBreakEvenPoint).VL_F(w, nDelta).VL_F(w, nExpiryDateTime_s)
            .VL_F(w, nLastTradingDateTime_s).VL_F(w, nScoreFaxing).VL_F(w, nPriceCall).VL_F(w, nRatioPriceCall)
            .VL_F(w, nImpliedVolatility).VL_F(w, nEffectiveLeverage);
        const auto& o = r.stUSOption;
        line.Sub("stUSOption").VL_F(o, nPriceStrike).VL_F(o, nContractSize).VL_F(o, nOpenInterest)
            .VL_F(o, nOpenInterestPreviousTradeDay).VL_F(o, nPremium).VL_F(o, nImpliedVolatility)
            .VL_F(o, nDelta).VL_F(o, nGamma).VL_F(o, nVega).VL_F(o, nTheta).VL_F(o, nRho);
        const auto& f = r.stUSFuture;
        line.Sub("stUSFuture").VL_F(f, nLastSettlementPrice).VL_F(f, nHoldVol).VL_F(f, nDiffHoldVol)
            .VL_F(f, nMainFlag);
        line.Log();
    }
    if (Qdt_Qot_SecQot_OrderBook r; IQVData_Qot_SecQot::GetOrderBook(id, &r))
        BlockLine("OrderBook").VL_F(r, nBidFlag).VL_F(r, nAskFlag).VL_F(r, nServerTimeMs)
            .VL_F(r, nExchangeTimeMs).Log();
    if (Qdt_Qot_SecQot_DealStatistics r; IQVData_Qot_SecQot::GetDealStatistics(id, &r))
        BlockLine("DealStatistics").VL_F(r, nPriceOpen).VL_F(r, nPriceHighest).VL_F(r, nPriceLowest)
            .VL_F(r, nVolume).VL_F(r, nVolumeSold).VL_F(r, nVolumeBought).VL_F(r, nTurnover)
            .VL_F(r, nRatioVolume).VL_F(r, nRatioTurnover).VL_F(r, nAmplitudePrice).VL_F(r, nPriceAverage)
            .VL_F(r, nChangeSpeedPrice).VL_F(r, nRatioBidAsk).Log();
    Qdt_Qot_SecQot_HistoryHighLowPrice highLow;
    highLow.enExType = 1;
    if (IQVData_Qot_SecQot::GetHistoryHighLowPrice(id, &highLow))
        BlockLine("HistoryHighLowPrice").VL_F(highLow, enExType).VL_F(highLow, nPriceHighestHistory)
            .VL_F(highLow, nPriceLowestHistory).VL_F(highLow, nPriceHighest52week)
            .VL_F(highLow, nPriceLowest52week).Log();
    if (Qdt_Qot_SecQot_HistoryClosePrice r; IQVData_Qot_SecQot::GetHistoryClosePrice(id, &r))
        BlockLine("HistoryClosePrice").VL_F(r, nPriceClose5min).VL_F(r, nPriceClose5day)
            .VL_F(r, nPriceClose10day).VL_F(r, nPriceClose20day).VL_F(r, nPriceClose60day)
            .VL_F(r, nPriceClose120day).VL_F(r, nPriceClose250day).VL_F(r, nPriceCloseYear).Log();
    if (Qdt_Qot_SecQot_FinacialIndicator r; IQVData_Qot_SecQot::GetFinacialIndicator(id, &r))
        BlockLine("FinacialIndicator").VL_F(r, nTotalShares).VL_F(r, nTotalMarketCap)
            .VL_F(r, nOutstandingShares).VL_F(r, nOutstandingMarketCap).VL_F(r, nPeLyr).VL_F(r, nPeTtm)
            .VL_F(r, nPbRatio).VL_F(r, nEpsLyr).VL_F(r, nEpsTtm).VL_F(r, nDividend).VL_F(r, nDividendRatio)
            .VL_F(r, nPriceLimitUp).VL_F(r, nPriceLimitDown).Log();
    if (Qdt_Qot_SecQot_HKBrokerQueue r; IQVData_Qot_SecQot::GetHKBrokerQueue(id, &r))
        BlockLine("HKBrokerQueue").VL_F(r, nBidFlag).VL_F(r, nAskFlag).VL_F(r, nServerTimeMs)
            .VL_F(r, nExchangeTimeMs).Log();
    if (Qdt_Qot_SecQot_HKCASInfo r; IQVData_Qot_SecQot::GetHKCASInfo(id, &r))
        BlockLine("HKCASInfo").VL_F(r, enStatus).VL_F(r, nPriceReference).VL_F(r, nPriceLower)
            .VL_F(r, nPriceUpper).Log();
    if (Qdt_Qot_SecQot_HKVCMInfo r; IQVData_Qot_SecQot::GetHKVCMInfo(id, &r))
        BlockLine("HKVCMInfo").VL_F(r, enStatus).VL_F(r, nPriceReference).VL_F(r, nPriceLower)
            .VL_F(r, nPriceUpper).VL_F(r, nTimeStart).VL_F(r, nTimeEnd).Log();
    if (Qdt_Qot_SecQot_USPreMarketAfterHours r; IQVData_Qot_SecQot::GetUSPreMarketAfterHours(id, &r))
        BlockLine("USPreMarketAfterHours").VL_F(r, enStatus).VL_F(r, nPriceCurrent).VL_F(r, nPriceLastClose)
            .VL_F(r, nExchangeTime_s).VL_F(r, nTimestamp).Log();
    if (Qdt_Qot_SecQot_USPreMarketAfterHoursDetail r; IQVData_Qot_SecQot::GetUSPreMarketAfterHoursDetail(id, &r)) {
        BlockLine line("USPreMarketAfterHoursDetail");
        for (const auto& [member, s] : {std::pair<const char*, const Qdt_Qot_SecQot_USPreMarketAfterHoursDetail::Session*>{
                                            "stPreMarket", &r.stPreMarket},
                                        {"stAfterHours", &r.stAfterHours}})
            line.Sub(member).VL_F((*s), nPrice).VL_F((*s), nPriceHighest).VL_F((*s), nPriceLowest)
                .VL_F((*s), nVolume).VL_F((*s), nTurnover).VL_F((*s), nPriceChange)
                .VL_F((*s), nRatioPriceChange).VL_F((*s), nAmplitudePrice);
        line.VL_F(r, nTimestamp).Log();
    }
    if (Qdt_Qot_SecQot_CNOrderBookDetail r; IQVData_Qot_SecQot::GetCNOrderBookDetail(id, &r))
        BlockLine("CNOrderBookDetail").VL_F(r, nBidFlag).VL_F(r, nAskFlag).Log();
    if (Qdt_Qot_SecQot_Margin_Info r; IQVData_Qot_SecQot::GetMargin_Info(id, &r))
        BlockLine("Margin_Info").VL_F(r, bEnableMargin).VL_F(r, nRatioMortgage).VL_F(r, nRatioLongMarginInitial)
            .VL_F(r, bEnableShortSell).VL_F(r, nShortSellRate).VL_F(r, nVolumeShortAvailable)
            .VL_F(r, nRatioShortMarginInitial).Log();
    if (Qdt_Qot_SecQot_DepositoryReceipt r; IQVData_Qot_SecQot::GetDepositoryReceipt(id, &r)) {
        BlockLine line("DepositoryReceipt");
        line.Sub("stAdr").VL_F(r.stAdr, nPriceConversion).VL_F(r.stAdr, nRatioConversion);
        line.Sub("stCdr").VL_F(r.stCdr, nPriceConversion).VL_F(r.stCdr, nRatioConversion);
        line.Log();
    }
}

#undef VL_F
#undef VL_W

}  // namespace

// ---- implementation ----

CQotSubMgr::CQotSubMgr() { m_eventMgr.AttachDelegate(0, this, &CQotSubMgr::NotifyObservers); }

CQotSubMgr::~CQotSubMgr() {
    m_eventMgr.DettachDelegate(0, this, &CQotSubMgr::NotifyObservers);
    m_setObservers.clear();
    m_setSpecificObservers.clear();
}

bool CQotSubMgr::Sub(std::uint64_t owner, std::uint64_t stock, const std::uint64_t* types, int count, int probSet) {
    return IQVBiz_Qot_PushQot::Sub(owner, stock, types, Count(count), static_cast<std::uint32_t>(probSet));
}
bool CQotSubMgr::SubLot(std::uint64_t owner, const std::uint64_t* stocks, int stockCount, const std::uint64_t* types,
                        int count, int probSet) {
    return IQVBiz_Qot_PushQot::Sub_Lot(owner, stocks, Count(stockCount), types, Count(count),
                                       static_cast<std::uint32_t>(probSet));
}
bool CQotSubMgr::UnSub(std::uint64_t owner, std::uint64_t stock, const std::uint64_t* types, int count,
                       int probSet) {
    return IQVBiz_Qot_PushQot::UnSub(owner, stock, types, Count(count), static_cast<std::uint32_t>(probSet));
}
bool CQotSubMgr::UnSubLot(std::uint64_t owner, const std::uint64_t* stocks, int stockCount,
                          const std::uint64_t* types, int count, int probSet) {
    return IQVBiz_Qot_PushQot::UnSub_Lot(owner, stocks, Count(stockCount), types, Count(count),
                                         static_cast<std::uint32_t>(probSet));
}
bool CQotSubMgr::Sub(std::uint64_t owner, std::uint64_t stock, const std::uint64_t* types, int count,
                     const QV_USOptLV2OrderSubItem* items, int itemCount, int probSet) {
    return IQVBiz_Qot_PushQot::Sub(owner, stock, types, Count(count), items, itemCount,
                                   static_cast<std::uint32_t>(probSet));
}
bool CQotSubMgr::Sub(std::uint64_t owner, std::uint64_t stock, const std::uint64_t* types, int count,
                     const QV_USLV2OrderSubItem* items, int itemCount, int probSet) {
    return IQVBiz_Qot_PushQot::Sub(owner, stock, types, Count(count), items, itemCount,
                                   static_cast<std::uint32_t>(probSet));
}
bool CQotSubMgr::UnSub(std::uint64_t owner, std::uint64_t stock, const std::uint64_t* types, int count,
                       const QV_USOptLV2OrderSubItem* items, int itemCount, int probSet) {
    return IQVBiz_Qot_PushQot::UnSub(owner, stock, types, Count(count), items, itemCount,
                                     static_cast<std::uint32_t>(probSet));
}
bool CQotSubMgr::UnSub(std::uint64_t owner, std::uint64_t stock, const std::uint64_t* types, int count,
                       const QV_USLV2OrderSubItem* items, int itemCount, int probSet) {
    return IQVBiz_Qot_PushQot::UnSub(owner, stock, types, Count(count), items, itemCount,
                                     static_cast<std::uint32_t>(probSet));
}

void CQotSubMgr::AddObserver(IQotSubObserver* observer) {
    if (observer) m_setObservers.insert(observer);
}
void CQotSubMgr::AddSpecificObserver(IQotSubObserver* observer) {
    if (observer) m_setSpecificObservers.insert(observer);
}
void CQotSubMgr::DelObserver(IQotSubObserver* observer) {
    m_setObservers.erase(observer);
    m_setSpecificObservers.erase(observer);
}

void CQotSubMgr::NotifyObservers(std::uint64_t pushType, std::uint64_t stockId) {
    // Walk copies, and ask the live set before each call: an observer may
    // leave, or be destroyed, inside another's OnQotSub.
    const int type = static_cast<int>(static_cast<std::uint32_t>(pushType));
    for (std::set<IQotSubObserver*>* live : {&m_setSpecificObservers, &m_setObservers}) {
        const std::vector<IQotSubObserver*> copy(live->begin(), live->end());
        for (IQotSubObserver* observer : copy)
            if (live->count(observer)) observer->OnQotSub(stockId, type);
    }
}

// ---- facade ----

void IQotSubMgr::Init() {
    if (!sm_pSubMgrImp) sm_pSubMgrImp = new CQotSubMgr;
}

void IQotSubMgr::UnInit() {
    CQotSubMgr* impl = sm_pSubMgrImp;
    sm_pSubMgrImp = nullptr;
    delete impl;
}

void IQotSubMgr::SetRelayForTesting(std::function<bool()> isMain,
                                    std::function<bool(std::shared_ptr<vlqv_msg::msg_body>)> sendToMain) {
    RelayIsMain() = std::move(isMain);
    RelaySend() = std::move(sendToMain);
}

bool IQotSubMgr::Finish(bool local, const ProcSubParam& param) {
    if (IsMainProcess()) return local;
    return SendSubMsg2MainProc(param);
}

bool IQotSubMgr::SendSubMsg2MainProc(const ProcSubParam& param) {
    if (IsMainProcess()) return false;
    auto body = std::make_shared<vlqv_msg::msg_body>();
    body->set_p1(param.nOwner);
    body->set_p2(static_cast<std::uint64_t>(::getpid()));
    body->set_p4(static_cast<std::uint64_t>(static_cast<std::int64_t>(param.nProbSet)));
    body->set_p5(param.bSub ? 1 : 0);
    body->set_exdata(ProcSubParam2Json(param));
    Logbook(3, "QT_GRID", "QotSubMgr", "IQotSubMgr::SendSubMsg2MainProc", __LINE__)
        << "SendSubMsg2MainProc, " << "StockCount=" << std::to_string(param.nStockCount)
        << " TypeCount=" << std::to_string(param.nTypeCount) << " ProbSet=" << std::to_string(param.nProbSet);
    Logbook(3, "QT_GRID", "QotSubMgr", "IQotSubMgr::SendSubMsg2MainProc", __LINE__)
        << "SendSubMsg2MainProc, " << body->exdata();
    if (RelaySend()) return RelaySend()(body);
    return ITabIPCMsgDispatch::SendToMain(kTabMessage, body, false, nullptr);
}

bool IQotSubMgr::Sub(std::uint64_t owner, std::uint64_t stock, const std::uint64_t* types, int count, int probSet) {
    if (!sm_pSubMgrImp) return false;
    const bool local = sm_pSubMgrImp->Sub(owner, stock, types, count, probSet);
    return Finish(local, Param(true, owner, &stock, 1, types, count, probSet));
}

bool IQotSubMgr::Sub(std::uint64_t owner, std::uint64_t stock, const std::uint64_t* types, int count,
                     const QV_USLV2OrderSubItem* items, int itemCount, int probSet) {
    if (!sm_pSubMgrImp) return false;
    const bool local = sm_pSubMgrImp->Sub(owner, stock, types, count, items, itemCount, probSet);
    ProcSubParam p = Param(true, owner, &stock, 1, types, count, probSet);
    p.pItems = items;
    p.nItemCount = itemCount;
    return Finish(local, p);
}

bool IQotSubMgr::Sub(std::uint64_t owner, std::uint64_t stock, const std::uint64_t* types, int count,
                     const QV_USOptLV2OrderSubItem* items, int itemCount, int probSet) {
    if (!sm_pSubMgrImp) return false;
    return sm_pSubMgrImp->Sub(owner, stock, types, count, items, itemCount, probSet);
}

bool IQotSubMgr::UnSub(std::uint64_t owner, std::uint64_t stock, const std::uint64_t* types, int count,
                       int probSet) {
    if (!sm_pSubMgrImp) return false;
    const bool local = sm_pSubMgrImp->UnSub(owner, stock, types, count, probSet);
    return Finish(local, Param(false, owner, &stock, 1, types, count, probSet));
}

bool IQotSubMgr::UnSub(std::uint64_t owner, std::uint64_t stock, const std::uint64_t* types, int count,
                       const QV_USLV2OrderSubItem* items, int itemCount, int probSet) {
    if (!sm_pSubMgrImp) return false;
    const bool local = sm_pSubMgrImp->UnSub(owner, stock, types, count, items, itemCount, probSet);
    ProcSubParam p = Param(false, owner, &stock, 1, types, count, probSet);
    p.pItems = items;
    p.nItemCount = itemCount;
    return Finish(local, p);
}

bool IQotSubMgr::UnSub(std::uint64_t owner, std::uint64_t stock, const std::uint64_t* types, int count,
                       const QV_USOptLV2OrderSubItem* items, int itemCount, int probSet) {
    if (!sm_pSubMgrImp) return false;
    return sm_pSubMgrImp->UnSub(owner, stock, types, count, items, itemCount, probSet);
}

bool IQotSubMgr::SubLot(std::uint64_t owner, const std::uint64_t* stocks, int stockCount,
                        const std::uint64_t* types, int count, int probSet) {
    if (!sm_pSubMgrImp) return false;
    const bool local = sm_pSubMgrImp->SubLot(owner, stocks, stockCount, types, count, probSet);
    return Finish(local, Param(true, owner, stocks, stockCount, types, count, probSet));
}

bool IQotSubMgr::UnSubLot(std::uint64_t owner, const std::uint64_t* stocks, int stockCount,
                          const std::uint64_t* types, int count, int probSet) {
    if (!sm_pSubMgrImp) return false;
    const bool local = sm_pSubMgrImp->UnSubLot(owner, stocks, stockCount, types, count, probSet);
    return Finish(local, Param(false, owner, stocks, stockCount, types, count, probSet));
}

bool IQotSubMgr::ReSubAll() { return sm_pSubMgrImp && IQVBiz_Qot_PushQot::ReSubAll(); }
bool IQotSubMgr::UnSubAll() { return sm_pSubMgrImp && IQVBiz_Qot_PushQot::UnSubAll(); }

bool IQotSubMgr::AddObserver(IQotSubObserver* observer) {
    if (!sm_pSubMgrImp) return false;
    sm_pSubMgrImp->AddObserver(observer);
    return true;
}
bool IQotSubMgr::AddSpecificObserver(IQotSubObserver* observer) {
    if (!sm_pSubMgrImp) return false;
    sm_pSubMgrImp->AddSpecificObserver(observer);
    return true;
}
bool IQotSubMgr::DelObserver(IQotSubObserver* observer) {
    if (!sm_pSubMgrImp) return false;
    sm_pSubMgrImp->DelObserver(observer);
    return true;
}

bool IQotSubMgr::SetPushEventInterval(unsigned milliseconds) {
    if (!sm_pSubMgrImp) return false;
    IQVBiz_Qot_PushQot::SetPushEventInterval(milliseconds);
    return true;
}

std::uint64_t IQotSubMgr::GetPrintStockID() { return sm_pSubMgrImp ? QotSubGlobalEventMgr::m_unPrintStockId : 0; }

bool IQotSubMgr::SetPrintStockID(std::uint64_t stockId) {
    if (!sm_pSubMgrImp) return false;
    QotSubGlobalEventMgr::m_unPrintStockId = stockId;
    DumpQuoteBlocks(stockId);
    return true;
}

bool IQotSubMgr::PrintSubBit() {
    if (!sm_pSubMgrImp) return false;
    IQVBiz_Qot_PushQot::PrintSubBit();
    return true;
}

}  // namespace QotSub
