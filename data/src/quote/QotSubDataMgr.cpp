// The quote readers keep no state: every value is one copy of one record of
// the framework data center (or one stock-list entry), one field, one
// conversion. Members of both generations live in IQotSubDataMgrCommon.
#include <Bedrock/OMEncode.h>
#include <Bedrock/OMWarn.h>
#include <Crossway/QVInter_StockInfo.h>
#include <Ledgerbank/CNewStockData.h>
#include <Ledgerbank/IData_NewStockList.h>
#include <Ledgerbank/IQotSubDataMgr.h>
#include <Tallyhouse/IQVData_Qot_SecQot.h>

#include <atomic>
#include <cmath>
#include <optional>

#include "../stocklist/StockText.h"

namespace QotSub {

namespace {

using Opt = std::optional<std::int64_t>;

std::atomic<MarketStatusReader> g_marketStatus{nullptr};

#define QOT_FETCH(Name)                                                          \
    bool Fetch(std::uint64_t id, Qdt_Qot_SecQot_##Name& record) {               \
        return IQVData_Qot_SecQot::Get##Name(id, &record);                       \
    }
QV_SECQOT_BLOCKS(QOT_FETCH)
#undef QOT_FETCH

// One 64-bit field of a fresh copy of the record; empty when the record or
// the value is absent.
template <class Record, class Field>
Opt Read(std::uint64_t id, Field field) {
    Record record;
    if (!Fetch(id, record)) return std::nullopt;
    const std::int64_t value = field(record);
    if (value == QV_NoValue64) return std::nullopt;
    return value;
}

#define R64(Name, expr) \
    Read<Qdt_Qot_SecQot_##Name>(id, [](const Qdt_Qot_SecQot_##Name& r) -> std::int64_t { return r.expr; })

std::int64_t AsIs(Opt v) {
    return v.value_or(0);
}
double ToDouble(Opt v) {
    return v ? static_cast<double>(*v) : 0.0;
}
double Times(Opt v, double k) {
    return v ? static_cast<double>(*v) * k : 0.0;
}
double Over(Opt v, double k) {
    return v ? static_cast<double>(*v) / k : 0.0;
}
// The product in 64-bit integers (wrapping like the hardware), then a double.
double TimesInt(Opt v, std::int64_t k) {
    return v ? static_cast<double>(static_cast<std::int64_t>(static_cast<std::uint64_t>(*v) *
                                                             static_cast<std::uint64_t>(k)))
             : 0.0;
}
// Thousandths from 1e-9 units, cut toward zero.
std::int64_t Milli(Opt v) {
    return v ? *v / 1000000 : 0;
}

// 32-bit counters absent at -1, enums absent at 2147483647.
int Counter(std::int32_t v) {
    return v == -1 ? 0 : v;
}
int Enum32(std::int32_t v) {
    return v == QV_NoValue32 ? 0 : v;
}

template <class Record, class Field>
std::int32_t Read32(std::uint64_t id, Field field, std::int32_t neutral) {
    Record record;
    if (!Fetch(id, record)) return neutral;
    return field(record);
}
#define R32(Name, expr, neutral)                                                               \
    Read32<Qdt_Qot_SecQot_##Name>(                                                              \
        id, [](const Qdt_Qot_SecQot_##Name& r) -> std::int32_t { return r.expr; }, neutral)

CNewStockDataPtr Entry(std::uint64_t id) {
    return IData_NewStockList::GetStock(id);
}

// Volumes of the order book are in lots on the mainland markets.
std::int64_t LotDivisor(std::uint64_t id) {
    Qdt_StockBasicInfo info{};
    if (!IQVInter_StockInfo::GetBasicInfoByID(id, &info)) return 1;
    if (info.nMarketType != 3 && info.nMarketType != 4 && info.nMarketType != 10) return 1;
    const std::int64_t lot = IQotSubDataMgrCommon::GetLotSize(id);
    return lot == 0 ? 1 : lot;
}

// The best level of one side of the order book.
std::optional<Qdt_Qot_SecQot_OrderBookItem> Best(std::uint64_t id, bool bid) {
    Qdt_Qot_SecQot_OrderBook book;
    if (!Fetch(id, book)) return std::nullopt;
    const auto& list = bid ? book.spBidList : book.spAskList;
    if (!list || list->empty()) return std::nullopt;
    return list->front();
}

std::int64_t BestPrice(std::uint64_t id, bool bid) {
    const auto best = Best(id, bid);
    return best && best->nPrice != QV_NoValue64 ? best->nPrice : 0;
}

std::int64_t BestVolume(std::uint64_t id, bool bid) {
    const std::int64_t lot = LotDivisor(id);
    const auto best = Best(id, bid);
    return best && best->nVolume != QV_NoValue64 ? best->nVolume / lot : 0;
}

int BestCount(std::uint64_t id, bool bid) {
    const auto best = Best(id, bid);
    return best ? Counter(static_cast<std::int32_t>(best->nOrderCount)) : 0;
}

int Gear(std::uint64_t id, int index, Qdt_Qot_SecQot_OrderBookItem& item, std::int64_t def,
         bool bid, QotGeneration gen) {
    if (gen == QotGeneration::Current) {
        const auto low = static_cast<std::uint32_t>(def);
        item.nPrice = low;
        item.nVolume = low;
        item.nOrderCount = low;
        item.nVolumeChange = def;
    }
    const std::int64_t lot = LotDivisor(id);
    if (index < 0) return -1;
    if (index > 10) index = 10;
    Qdt_Qot_SecQot_OrderBook book;
    if (!Fetch(id, book)) return -1;
    const auto& list = bid ? book.spBidList : book.spAskList;
    if (!list || list->empty()) return -1;
    const int n = static_cast<int>(list->size());
    if (index < n) {
        item = (*list)[static_cast<std::size_t>(index)];
        item.nVolume /= lot;
        if (gen == QotGeneration::Current) item.nVolumeChange /= lot;
    } else if (n >= 2) {
        const std::int64_t p0 = (*list)[0].nPrice, p1 = (*list)[1].nPrice;
        const std::int64_t price = static_cast<std::int64_t>(
            static_cast<std::uint64_t>(p0) +
            static_cast<std::uint64_t>(index) * static_cast<std::uint64_t>(p1 - p0));
        item.nPrice = price < 0 ? 0 : price;
    }
    return n;
}

int Gears(std::uint64_t id, Qdt_Qot_SecQot_OrderBookItem (&items)[10], std::int64_t def, bool bid) {
    for (auto& item : items) item = {def, def, static_cast<std::uint32_t>(def), def};
    const std::int64_t lot = LotDivisor(id);
    Qdt_Qot_SecQot_OrderBook book;
    if (!Fetch(id, book)) return -1;
    const auto& list = bid ? book.spBidList : book.spAskList;
    if (!list || list->empty()) return -1;
    const int n = static_cast<int>(list->size());
    if (n > 10) return n;
    for (int i = 0; i < n; ++i) {
        items[i] = (*list)[static_cast<std::size_t>(i)];
        items[i].nVolume /= lot;
        items[i].nVolumeChange /= lot;
    }
    return n;
}

std::int64_t DoorVolume(std::uint64_t id, bool bid) {
    const std::int64_t lot = LotDivisor(id);
    Qdt_Qot_SecQot_OrderBook book;
    if (!Fetch(id, book)) return 0;
    const auto& list = bid ? book.spBidList : book.spAskList;
    if (!list || list->empty()) return 0;
    return list->front().nVolume / lot;
}

QotBrokerRows BrokerRows(std::uint64_t id, bool bid) {
    Qdt_Qot_SecQot_HKBrokerQueue queue;
    if (!Fetch(id, queue)) return nullptr;
    return bid ? queue.spBidList : queue.spAskList;
}

int BrokerCount(std::uint64_t id, bool bid) {
    const QotBrokerRows rows = BrokerRows(id, bid);
    if (!rows || rows->empty() || !rows->front().spBrokerIDs) return 0;
    return static_cast<int>(rows->front().spBrokerIDs->size());
}

QV_SharedList<Qdt_Qot_SecQot_CNOrderBookDetailItem> DetailSide(std::uint64_t id, bool bid) {
    Qdt_Qot_SecQot_CNOrderBookDetail detail;
    if (!Fetch(id, detail)) return nullptr;
    return bid ? detail.spBidList : detail.spAskList;
}

int FirstDetailCount(std::uint64_t id, bool bid) {
    const auto list = DetailSide(id, bid);
    return list && !list->empty() ? static_cast<int>(list->front().nOrderCount) : 0;
}

int CopyFirstDetail(std::uint64_t id, bool bid, Qdt_Qot_SecQot_CNOrderBookDetailItem& item) {
    const auto list = DetailSide(id, bid);
    if (!list || list->empty()) return 0;
    item = list->front();
    return static_cast<int>(item.nOrderCount);
}

const QotOrderList Lv2Side(std::uint64_t id, int kind, bool bid) {
    if (id >= 20000001 && id <= 49999999) kind = 1;  // US options have one list
    Qdt_Qot_SecQot_USLV2OrderList list;
    if (!IQVData_Qot_SecQot::GetUSLV2OrderList(id, kind, &list))
        return std::make_shared<std::vector<Qdt_Qot_SecQot_USLV2Order>>();
    return bid ? list.spBidList : list.spAskList;
}

bool Lv2At(std::uint64_t id, int kind, int index, bool bid, Qdt_Qot_SecQot_USLV2Order& order) {
    if (index < 0) return false;
    Qdt_Qot_SecQot_USLV2OrderList list;
    if (!IQVData_Qot_SecQot::GetUSLV2OrderList(id, kind, &list)) return false;
    const auto& side = bid ? list.spBidList : list.spAskList;
    if (!side || static_cast<std::size_t>(index) >= side->size()) return false;
    order = (*side)[static_cast<std::size_t>(index)];
    return true;
}

// The stock-list name of one language, or nothing.
enum class NameKind { ZH, HK, EN };
std::optional<std::string> EntryName(std::uint64_t id, NameKind kind) {
    const CNewStockDataPtr entry = Entry(id);
    if (!entry) return std::nullopt;
    const auto& item = entry->Item();
    switch (kind) {
    case NameKind::ZH:
        if (item.has_sc_name()) return item.sc_name();
        break;
    case NameKind::HK:
        if (item.has_tc_name()) return item.tc_name();
        break;
    case NameKind::EN:
        if (item.has_eng_name()) return item.eng_name();
        break;
    }
    return std::nullopt;
}

QotText OwnedName(std::uint64_t id, NameKind kind) {
    const auto name = EntryName(id, kind);
    return std::make_unique<std::u16string>(name ? stocklist::Wide(*name) : u"--");
}

void CopyCut(const WCHAR* text, WCHAR* buffer, int capacity) {
    int i = 0;
    for (; i + 1 < capacity && text[i]; ++i) buffer[i] = text[i];
    buffer[i] = 0;
}

bool BufferName(std::uint64_t id, NameKind kind, WCHAR* buffer, int capacity) {
    const auto name = EntryName(id, kind);
    if (!name || !buffer || capacity <= 0) return false;
    // Names go through a 64-character buffer: a longer one comes out empty.
    WCHAR work[64] = {};
    OM::UTF8ToUnicode(name->c_str(), work, 64);
    CopyCut(work, buffer, capacity);
    return true;
}

QotText OwnedCasTime(std::uint64_t id, bool start) {
    Qdt_Qot_SecQot_HKCASInfo cas;
    if (!Fetch(id, cas)) return std::make_unique<std::u16string>(u"--");
    return std::make_unique<std::u16string>(start ? cas.szCloseTimeStart : cas.szCloseTimeEnd);
}

bool BufferCasTime(std::uint64_t id, bool start, WCHAR* buffer, int capacity) {
    Qdt_Qot_SecQot_HKCASInfo cas;
    if (!buffer || capacity <= 0 || !Fetch(id, cas)) return false;
    CopyCut(start ? cas.szCloseTimeStart : cas.szCloseTimeEnd, buffer, capacity);
    return true;
}

// Current price and last close of one copy of the price record.
struct PricePair {
    Opt cur, last;
};
PricePair Prices(std::uint64_t id) {
    Qdt_Qot_SecQot_Price price;
    if (!Fetch(id, price)) return {};
    auto opt = [](std::int64_t v) { return v == QV_NoValue64 ? Opt() : Opt(v); };
    return {opt(price.nPriceNominal), opt(price.nPriceLastClose)};
}
PricePair BAPrices(std::uint64_t id) {
    Qdt_Qot_SecQot_USPreMarketAfterHours pa;
    if (!Fetch(id, pa)) return {};
    auto opt = [](std::int64_t v) { return v == QV_NoValue64 ? Opt() : Opt(v); };
    return {opt(pa.nPriceCurrent), opt(pa.nPriceLastClose)};
}
std::int64_t Change(const PricePair& p) {
    return p.cur && p.last ? *p.cur - *p.last : 0;
}
double ChangeRatio(const PricePair& p, double scale) {
    if (!p.cur || !p.last || *p.last == 0) return 0.0;
    return (static_cast<double>(*p.cur) - static_cast<double>(*p.last)) /
           static_cast<double>(*p.last) * scale;
}

bool IsRecordPresent(std::uint64_t id, int type) {
    switch (type) {
#define QOT_PRESENT(n, Name)          \
    case n: {                         \
        Qdt_Qot_SecQot_##Name record; \
        return Fetch(id, record);     \
    }
        QOT_PRESENT(0, Price)
        QOT_PRESENT(1, StockStatus)
        QOT_PRESENT(2, StockTypeSpecific)
        QOT_PRESENT(3, OrderBook)
        QOT_PRESENT(4, OrderBookSimple)
        QOT_PRESENT(5, DealStatistics)
        QOT_PRESENT(6, HistoryHighLowPrice)
        QOT_PRESENT(7, HistoryClosePrice)
        QOT_PRESENT(8, FinacialIndicator)
        QOT_PRESENT(9, HKBrokerQueue)
        QOT_PRESENT(10, HKCASInfo)
        QOT_PRESENT(11, HKVCMInfo)
        QOT_PRESENT(12, USPreMarketAfterHours)
        QOT_PRESENT(13, USPreMarketAfterHoursDetail)
        QOT_PRESENT(14, CNOrderBookDetail)
        QOT_PRESENT(15, Margin_Info)
        QOT_PRESENT(16, DepositoryReceipt)
        QOT_PRESENT(18, StaticFinancialIndicator)
#undef QOT_PRESENT
    case 35: {
        Qdt_Qot_SecQot_Ticker* tickers = nullptr;
        const int count = IQVData_Qot_SecQot::GetTickerList(id, &tickers);
        if (count > 0) IQVData_Qot_SecQot::DeleteTickerList(tickers);
        return count > 0;
    }
    default:
        return false;
    }
}

bool IsKnownType(int type) {
    return (type >= 0 && type <= 16) || type == 18 || type == 35;
}

int Tickers(std::uint64_t id, Qdt_Qot_SecQot_Ticker** out, std::uint64_t sequence, bool latest) {
    return latest ? IQVData_Qot_SecQot::GetTickerList_Latest(id, out, sequence)
                  : IQVData_Qot_SecQot::GetTickerList_Old(id, out, sequence);
}

// The legacy screens take the two price amounts of a ticker in thousandths.
int ToLegacyTickers(int count, Qdt_Qot_SecQot_Ticker* tickers) {
    for (int i = 0; tickers && i < count; ++i) {
        auto cut = [](std::int64_t& v) { v = v == QV_NoValue64 ? 0 : v / 1000000; };
        cut(tickers[i].nTickValue4);
        cut(tickers[i].nBlockValue1);
    }
    return count;
}

}  // namespace

void SetMarketStatusReader(MarketStatusReader reader) {
    g_marketStatus.store(reader);
}

// ---- both generations ---------------------------------------------------

using C = IQotSubDataMgrCommon;

QV_QuoteStockStatusType C::GetStockStatus(std::uint64_t id) {
    return static_cast<QV_QuoteStockStatusType>(R32(StockStatus, enStockStateType, -1));
}
double C::GetChangeRatio(std::uint64_t id) { return ChangeRatio(Prices(id), 100.0); }
std::int64_t C::GetTimestamp(std::uint64_t id) { return AsIs(R64(Price, nRecvPushTime)); }
std::int64_t C::GetTradeMoney(std::uint64_t id) { return AsIs(R64(DealStatistics, nTurnover)); }
std::int64_t C::GetBuyVols(std::uint64_t id) { return AsIs(R64(OrderBookSimple, nBidVolume)); }
std::int64_t C::GetSellVols(std::uint64_t id) { return AsIs(R64(OrderBookSimple, nAskVolume)); }
std::int64_t C::GetLotSize(std::uint64_t id) {
    const CNewStockDataPtr entry = Entry(id);
    return entry && entry->Item().has_lot_size() ? entry->Item().lot_size() : 0;
}
std::int64_t C::GetMarketCapital(std::uint64_t id) { return AsIs(R64(FinacialIndicator, nTotalShares)); }
std::int64_t C::GetMarketMoney(std::uint64_t id) { return AsIs(R64(FinacialIndicator, nTotalMarketCap)); }
std::int64_t C::GetCirculationCap(std::uint64_t id) { return AsIs(R64(FinacialIndicator, nOutstandingShares)); }
std::int64_t C::GetCirculationMoney(std::uint64_t id) {
    return AsIs(R64(FinacialIndicator, nOutstandingMarketCap));
}
double C::GetEY(std::uint64_t id) {
    const std::int32_t ey = R32(StaticFinancialIndicator, nEY, QV_NoValue32);
    return ey == QV_NoValue32 ? 0.0 : static_cast<double>(ey);
}
double C::GetPEVal(std::uint64_t id) { return ToDouble(R64(FinacialIndicator, nPeTtm)); }
double C::GetTTMPEVal(std::uint64_t id) { return GetPEVal(id); }
std::int64_t C::GetWaiPan(std::uint64_t id) { return AsIs(R64(DealStatistics, nVolumeBought)); }
std::int64_t C::GetNeiPan(std::uint64_t id) { return AsIs(R64(DealStatistics, nVolumeSold)); }
int C::GetIndexRaise(std::uint64_t id) { return Counter(R32(StockTypeSpecific, stIndex.nRaiseCount, -1)); }
int C::GetIndexFall(std::uint64_t id) { return Counter(R32(StockTypeSpecific, stIndex.nFallCount, -1)); }
int C::GetIndexEqual(std::uint64_t id) { return Counter(R32(StockTypeSpecific, stIndex.nEqualCount, -1)); }
int C::GetPlatenAll(std::uint64_t id) { return Counter(R32(StockTypeSpecific, stPlate.nAllCount, -1)); }
int C::GetPlateRaise(std::uint64_t id) { return Counter(R32(StockTypeSpecific, stPlate.nRaiseCount, -1)); }
int C::GetPlateFall(std::uint64_t id) { return Counter(R32(StockTypeSpecific, stPlate.nFallCount, -1)); }
int C::GetPlateEqual(std::uint64_t id) { return Counter(R32(StockTypeSpecific, stPlate.nEqualCount, -1)); }
QV_QuoteHKWarrantCBBCType C::GetWarrantType(std::uint64_t id) {
    return static_cast<QV_QuoteHKWarrantCBBCType>(
        Enum32(R32(StockTypeSpecific, stHKWarrantCBBC.enType, QV_NoValue32)));
}
std::int64_t C::GetWarrantCirculation(std::uint64_t id) {
    return AsIs(R64(StockTypeSpecific, stHKWarrantCBBC.nIssuedShares));
}
double C::GetPremiumRate(std::uint64_t id) { return Times(R64(StockTypeSpecific, stHKWarrantCBBC.nPremium), 100.0); }
double C::GetWarrantCallPriceDiff(std::uint64_t id) {
    return Over(R64(StockTypeSpecific, stHKWarrantCBBC.nRatioPriceCall), 1000.0);
}
double C::GetWarrantGearingRatio(std::uint64_t id) {
    return Over(R64(StockTypeSpecific, stHKWarrantCBBC.nLeverage), 1000.0);
}
double C::GetWarrantEffectiveGearing(std::uint64_t id) {
    return Over(R64(StockTypeSpecific, stHKWarrantCBBC.nEffectiveLeverage), 1000.0);
}
double C::GetWarrantPriceInOut(std::uint64_t id) {
    return Over(R64(StockTypeSpecific, stHKWarrantCBBC.nRatioItmOtm), 100.0);
}
double C::GetImpliedRate(std::uint64_t id) {
    return ToDouble(R64(StockTypeSpecific, stHKWarrantCBBC.nImpliedVolatility));
}
std::int64_t C::GetWarrantLastTradingDayTime(std::uint64_t id) {
    return AsIs(R64(StockTypeSpecific, stHKWarrantCBBC.nLastTradingDateTime_s));
}
std::int64_t C::GetWarrantExpiryDateTime(std::uint64_t id) {
    return AsIs(R64(StockTypeSpecific, stHKWarrantCBBC.nExpiryDateTime_s));
}
QV_QotCurrencyCode C::GetWarrantCurrencyCode(std::uint64_t id) {
    const CNewStockDataPtr entry = Entry(id);
    return static_cast<QV_QotCurrencyCode>(
        entry && entry->Item().has_currency_code() ? entry->Item().currency_code() : 0);
}
QotText C::GetWarrantIssuerNameZH(std::uint64_t id) { return OwnedName(id, NameKind::ZH); }
QotText C::GetWarrantIssuerNameHK(std::uint64_t id) { return OwnedName(id, NameKind::HK); }
QotText C::GetWarrantIssuerNameEN(std::uint64_t id) { return OwnedName(id, NameKind::EN); }
bool C::GetWarrantIssuerNameZH(std::uint64_t id, WCHAR* buffer, int capacity) {
    return BufferName(id, NameKind::ZH, buffer, capacity);
}
bool C::GetWarrantIssuerNameHK(std::uint64_t id, WCHAR* buffer, int capacity) {
    return BufferName(id, NameKind::HK, buffer, capacity);
}
bool C::GetWarrantIssuerNameEN(std::uint64_t id, WCHAR* buffer, int capacity) {
    return BufferName(id, NameKind::EN, buffer, capacity);
}
std::int64_t C::GetOptUSInterstSize(std::uint64_t id) { return AsIs(R64(StockTypeSpecific, stUSOption.nContractSize)); }
std::int64_t C::GetOpenInterest(std::uint64_t id) { return AsIs(R64(StockTypeSpecific, stUSOption.nOpenInterest)); }
std::int64_t C::GetOptPreOpenInterest(std::uint64_t id) {
    return AsIs(R64(StockTypeSpecific, stUSOption.nOpenInterestPreviousTradeDay));
}
std::int64_t C::GetADRDeviation(std::uint64_t) { return 0; }
double C::GetADRDeviationRatio(std::uint64_t) { return 0.0; }
QV_QuoteHKCASStatus C::GetCasStatus(std::uint64_t id) {
    return static_cast<QV_QuoteHKCASStatus>(R32(HKCASInfo, enStatus, 0));
}
QotText C::GetCasCloseTimeStart(std::uint64_t id) { return OwnedCasTime(id, true); }
QotText C::GetCasCloseTimeEnd(std::uint64_t id) { return OwnedCasTime(id, false); }
bool C::GetCasCloseTimeStart(std::uint64_t id, WCHAR* buffer, int capacity) {
    return BufferCasTime(id, true, buffer, capacity);
}
bool C::GetCasCloseTimeEnd(std::uint64_t id, WCHAR* buffer, int capacity) {
    return BufferCasTime(id, false, buffer, capacity);
}
QV_QuoteHKVCMStatus C::GetVcmStatus(std::uint64_t id) {
    return static_cast<QV_QuoteHKVCMStatus>(R32(HKVCMInfo, enStatus, 0));
}
std::int64_t C::GetVcmStartTime(std::uint64_t id) { return AsIs(R64(HKVCMInfo, nTimeStart)); }
std::int64_t C::GetVcmEndTime(std::uint64_t id) { return AsIs(R64(HKVCMInfo, nTimeEnd)); }

int C::GetStockMktStatus(std::uint64_t id) {
    const CNewStockDataPtr entry = Entry(id);
    if (!entry || !entry->Item().has_market_code()) return 0;
    const MarketStatusReader reader = g_marketStatus.load();
    return reader ? reader(entry->Item().market_code()) : 0;
}

bool C::IsSameUSPreMarketAfterHoursStatusOrNotPreAfterHours(
    int marketStatus, const Qdt_Qot_SecQot_USPreMarketAfterHours& record) {
    switch (record.enStatus) {
    case -1:
    case 0:
        return true;
    case 1:
        return marketStatus == 8;
    case 2:
        return marketStatus == 10 || marketStatus == 11;
    default:
        return false;
    }
}

QV_QuoteUSPreMarketAfterHoursStatus C::GetUsPAStatus(std::uint64_t id) {
    Qdt_Qot_SecQot_USPreMarketAfterHours pa;
    if (!Fetch(id, pa)) return QV_QuoteUSPreMarketAfterHoursStatus{};
    if (pa.enStatus == -1 || pa.enStatus == 0)
        return static_cast<QV_QuoteUSPreMarketAfterHoursStatus>(pa.enStatus);
    return static_cast<QV_QuoteUSPreMarketAfterHoursStatus>(
        IsSameUSPreMarketAfterHoursStatusOrNotPreAfterHours(GetStockMktStatus(id), pa) ? pa.enStatus
                                                                                        : 0);
}

std::int64_t C::GetBAPriceUpdateTime(std::uint64_t id) {
    return AsIs(R64(USPreMarketAfterHours, nExchangeTime_s));
}
std::int64_t C::GetBeforeTradeMoney(std::uint64_t id) {
    return AsIs(R64(USPreMarketAfterHoursDetail, stPreMarket.nTurnover));
}
std::int64_t C::GetPreVolume(std::uint64_t id) { return AsIs(R64(USPreMarketAfterHoursDetail, stPreMarket.nVolume)); }
std::int64_t C::GetAfterTradeMoney(std::uint64_t id) {
    return AsIs(R64(USPreMarketAfterHoursDetail, stAfterHours.nTurnover));
}
std::int64_t C::GetAferVolume(std::uint64_t id) { return AsIs(R64(USPreMarketAfterHoursDetail, stAfterHours.nVolume)); }
std::int64_t C::GetPreMarketAfterHoursUpdateTime(std::uint64_t id) {
    return AsIs(R64(USPreMarketAfterHoursDetail, nTimestamp));
}
bool C::IsCanMargin(std::uint64_t id) {
    Qdt_Qot_SecQot_Margin_Info margin;
    return Fetch(id, margin) && margin.bEnableMargin;
}
bool C::IsCanShortSell(std::uint64_t id) {
    Qdt_Qot_SecQot_Margin_Info margin;
    return Fetch(id, margin) && margin.bEnableShortSell;
}
std::int64_t C::GetShortSellAvailableNum(std::uint64_t id) {
    return AsIs(R64(Margin_Info, nVolumeShortAvailable));
}
std::int64_t C::GetOrderVolume_Bid(std::uint64_t id, QV_QuoteBidAskStall) { return BestVolume(id, true); }
std::int64_t C::GetOrderVolume_Ask(std::uint64_t id, QV_QuoteBidAskStall) { return BestVolume(id, false); }
int C::GetOrderOrderCount_Bid(std::uint64_t id, QV_QuoteBidAskStall) { return BestCount(id, true); }
int C::GetOrderOrderCount_Ask(std::uint64_t id, QV_QuoteBidAskStall) { return BestCount(id, false); }
QotBrokerRows C::GetBrokerIDs_Bid(std::uint64_t id) { return BrokerRows(id, true); }
QotBrokerRows C::GetBrokerIDs_Ask(std::uint64_t id) { return BrokerRows(id, false); }
void C::ClearTickerList(std::uint64_t id) { IQVData_Qot_SecQot::ClearTickerList(id); }
bool C::GetTickerPullInfo(std::uint64_t id, Qdt_Qot_SecQot_PullTickerInfo* info, bool latest) {
    return IQVData_Qot_SecQot::GetTickerPullInfo(id, info, latest);
}
void C::DeleteTickerList(Qdt_Qot_SecQot_Ticker* tickers) { IQVData_Qot_SecQot::DeleteTickerList(tickers); }
bool C::HasOlderTickerData(std::uint64_t id) { return IQVData_Qot_SecQot::HasOlderTickerData(id); }
std::uint64_t C::GetNextPullKey(std::uint64_t id, bool latest) {
    Qdt_Qot_SecQot_PullTickerInfo info{};
    if (!IQVData_Qot_SecQot::GetTickerPullInfo(id, &info, latest)) return 0;
    return info.nOlderDataPos == ~std::uint64_t{0} ? 0 : info.nOlderDataPos;
}

// ---- both generations, each in its units --------------------------------

namespace {

constexpr QotGeneration kCur = QotGeneration::Current;

// A price in the generation's units: as stored, or in thousandths cut toward
// zero.
template <QotGeneration G>
std::int64_t Px(std::int64_t v) {
    return G == kCur ? v : v / 1000000;
}
template <QotGeneration G>
std::int64_t Px(Opt v) {
    return v ? Px<G>(*v) : 0;
}
// The generation's factor of a value: the current one's, or 1 (legacy values
// come unscaled).
template <QotGeneration G, class T>
T Scale(T current) {
    return G == kCur ? current : T(1);
}

// An option value into the caller's double, only when present; the result is
// whether the record exists.
template <class Convert>
bool OptionOut(std::uint64_t id, std::int64_t Qdt_Qot_SecQot_StockTypeSpecific::USOption::*field,
               double& value, Convert convert) {
    Qdt_Qot_SecQot_StockTypeSpecific r;
    if (!Fetch(id, r)) return false;
    const std::int64_t v = r.stUSOption.*field;
    if (v != QV_NoValue64) value = convert(v);
    return true;
}
double Times100000(std::int64_t v) {
    return static_cast<double>(v) * 100000.0;
}
double TimesInt1000(std::int64_t v) {
    return TimesInt(v, 1000);
}
double TimesInt100(std::int64_t v) {
    return TimesInt(v, 100);
}
double Plain(std::int64_t v) {
    return static_cast<double>(v);
}
using USOpt = Qdt_Qot_SecQot_StockTypeSpecific::USOption;
// Implied volatility and premium; the Greeks.
template <QotGeneration G>
double (*const kOptRatio)(std::int64_t) = G == kCur ? Times100000 : TimesInt100;
template <QotGeneration G>
double (*const kOptGreek)(std::int64_t) = G == kCur ? TimesInt1000 : Plain;

// A price of the pre-market and after-hours record when its status fits the
// market's.
std::int64_t BAPrice(std::uint64_t id, bool current) {
    Qdt_Qot_SecQot_USPreMarketAfterHours pa;
    if (!Fetch(id, pa)) return 0;
    const std::int64_t v = current ? pa.nPriceCurrent : pa.nPriceLastClose;
    if (v == QV_NoValue64) return 0;
    struct Access : IQotSubDataMgrCommon {
        using IQotSubDataMgrCommon::GetStockMktStatus;
        using IQotSubDataMgrCommon::IsSameUSPreMarketAfterHoursStatusOrNotPreAfterHours;
    };
    return Access::IsSameUSPreMarketAfterHoursStatusOrNotPreAfterHours(
               Access::GetStockMktStatus(id), pa)
               ? v
               : 0;
}

}  // namespace

template <QotGeneration G>
bool IQotSubDataMgrUnits<G>::IsQotSubExist(std::uint64_t id, QV_PushQot_Type_HighAccuracy type) {
    if (!IsKnownType(type)) {
        if (G == kCur) OM_WARN();
        return false;
    }
    return IsRecordPresent(id, type);
}

template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetCurPrice(std::uint64_t id) {
    return Px<G>(R64(Price, nPriceNominal));
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetLastClosePrice(std::uint64_t id) {
    return Px<G>(R64(Price, nPriceLastClose));
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetChangePrice(std::uint64_t id) {
    return Px<G>(Change(Prices(id)));
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetCurPriceUpdateTime(std::uint64_t id) {
    if (G != kCur) return AsIs(R64(Price, nServerTime));
    Qdt_Qot_SecQot_Price price;
    if (!Fetch(id, price) || price.nServerTime == QV_NoValue64 ||
        price.nExchangeTime == QV_NoValue64)
        return 0;
    return price.nExchangeTime;
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetOpenPrice(std::uint64_t id) {
    return Px<G>(R64(DealStatistics, nPriceOpen));
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetHighestPrice(std::uint64_t id) {
    return Px<G>(R64(DealStatistics, nPriceHighest));
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetLowestPrice(std::uint64_t id) {
    return Px<G>(R64(DealStatistics, nPriceLowest));
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetAvgPrice(std::uint64_t id) {
    return Px<G>(R64(DealStatistics, nPriceAverage));
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetTradeVol(std::uint64_t id) {
    const Opt v = R64(DealStatistics, nVolume);
    if (!v) return 0;
    Qdt_StockBasicInfo info{};
    if (G != kCur && IQVInter_StockInfo::GetBasicInfoByID(id, &info) && info.nSecurityType == 7 &&
        (info.nMarketType == 3 || info.nMarketType == 4 || info.nMarketType == 10))
        return *v / 100;
    return *v;
}
template <QotGeneration G>
double IQotSubDataMgrUnits<G>::GetAmplitudeVal(std::uint64_t id) {
    const Opt v = R64(DealStatistics, nAmplitudePrice);
    if (G == kCur || !v) return Over(v, 1000.0);
    // The legacy screens took it through a float, rounded half away from zero.
    const float narrowed = static_cast<float>(static_cast<double>(*v) / 1000.0) * 1000.0f;
    const float rounded = narrowed >= 0 ? narrowed + 0.5f : narrowed - 0.5f;
    return static_cast<double>(static_cast<std::int64_t>(rounded));
}
template <QotGeneration G>
double IQotSubDataMgrUnits<G>::GetVolRate(std::uint64_t id) {
    return TimesInt(R64(DealStatistics, nRatioVolume), Scale<G>(1000));
}
template <QotGeneration G>
double IQotSubDataMgrUnits<G>::GetEntrustPercent(std::uint64_t id) {
    return Times(R64(DealStatistics, nRatioBidAsk), Scale<G>(1000.0));
}
template <QotGeneration G>
double IQotSubDataMgrUnits<G>::GetRaiseFallSpeed(std::uint64_t id) {
    return Times(R64(DealStatistics, nChangeSpeedPrice), Scale<G>(1000.0));
}
template <QotGeneration G>
double IQotSubDataMgrUnits<G>::GetTurnoverRate(std::uint64_t id) {
    return Times(R64(DealStatistics, nRatioTurnover), Scale<G>(1000.0));
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetBuyPrice(std::uint64_t id) {
    return Px<G>(R64(OrderBookSimple, nBidPrice));
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetSellPrice(std::uint64_t id) {
    return Px<G>(R64(OrderBookSimple, nAskPrice));
}
template <QotGeneration G>
double IQotSubDataMgrUnits<G>::GetAnnualPEVal(std::uint64_t id) {
    return TimesInt(R64(FinacialIndicator, nPeLyr), Scale<G>(1000));
}
template <QotGeneration G>
double IQotSubDataMgrUnits<G>::GetPBRatio(std::uint64_t id) {
    return TimesInt(R64(FinacialIndicator, nPbRatio), Scale<G>(1000));
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetMoreEPSFY10(std::uint64_t id) {
    return Px<G>(R64(FinacialIndicator, nEpsLyr));
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetMoreEPSTTM(std::uint64_t id) {
    return Px<G>(R64(FinacialIndicator, nEpsTtm));
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetDividendVal(std::uint64_t id) {
    return Px<G>(R64(FinacialIndicator, nDividend));
}
template <QotGeneration G>
double IQotSubDataMgrUnits<G>::GetDividendRatioVal(std::uint64_t id) {
    return TimesInt(R64(FinacialIndicator, nDividendRatio), G == kCur ? 1000000 : 100);
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetRaiseLimitPrice(std::uint64_t id) {
    return Px<G>(R64(FinacialIndicator, nPriceLimitUp));
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetFallLimitPrice(std::uint64_t id) {
    return Px<G>(R64(FinacialIndicator, nPriceLimitDown));
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetHistoryHigh(std::uint64_t id) {
    return Px<G>(R64(HistoryHighLowPrice, nPriceHighestHistory));
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetHistoryLow(std::uint64_t id) {
    return Px<G>(R64(HistoryHighLowPrice, nPriceLowestHistory));
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetWeek52High(std::uint64_t id) {
    return Px<G>(R64(HistoryHighLowPrice, nPriceHighest52week));
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetWeek52Low(std::uint64_t id) {
    return Px<G>(R64(HistoryHighLowPrice, nPriceLowest52week));
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetWarrantPrice_Stock(std::uint64_t id) {
    return Px<G>(R64(StockTypeSpecific, stHKWarrantCBBC.nPriceUnderlying));
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetStrikePrice(std::uint64_t id) {
    return Px<G>(R64(StockTypeSpecific, stHKWarrantCBBC.nPriceStrike));
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetWarrantConPrice(std::uint64_t id) {
    return Px<G>(R64(StockTypeSpecific, stHKWarrantCBBC.nPriceEntitlement));
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetWarrantBrokePointPrice(std::uint64_t id) {
    return Px<G>(R64(StockTypeSpecific, stHKWarrantCBBC.nPriceBreakEvenPoint));
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetWarrantCallPrice(std::uint64_t id) {
    return Px<G>(R64(StockTypeSpecific, stHKWarrantCBBC.nPriceCall));
}
template <QotGeneration G>
double IQotSubDataMgrUnits<G>::GetExChangeRate(std::uint64_t id) {
    return Times(R64(StockTypeSpecific, stHKWarrantCBBC.nRatioEntitlement), Scale<G>(1000.0));
}
template <QotGeneration G>
double IQotSubDataMgrUnits<G>::GetStreetRate(std::uint64_t id) {
    return Times(R64(StockTypeSpecific, stHKWarrantCBBC.nRatioStreet), Scale<G>(1000.0));
}
template <QotGeneration G>
double IQotSubDataMgrUnits<G>::GetDeltaVal(std::uint64_t id) {
    return Times(R64(StockTypeSpecific, stHKWarrantCBBC.nDelta), Scale<G>(1000.0));
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetStreetVol(std::uint64_t id) {
    const Opt v = R64(StockTypeSpecific, stHKWarrantCBBC.nVolumeStreet);
    return v ? static_cast<std::int64_t>(static_cast<std::uint64_t>(*v) * Scale<G>(100u)) : 0;
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetOptUSStrikePrice(std::uint64_t id) {
    return Px<G>(R64(StockTypeSpecific, stUSOption.nPriceStrike));
}
template <QotGeneration G>
bool IQotSubDataMgrUnits<G>::GetOptImpVolValue(std::uint64_t id, double& v) {
    return OptionOut(id, &USOpt::nImpliedVolatility, v, kOptRatio<G>);
}
template <QotGeneration G>
bool IQotSubDataMgrUnits<G>::GetOptPreminum_RatioValue(std::uint64_t id, double& v) {
    return OptionOut(id, &USOpt::nPremium, v, kOptRatio<G>);
}
template <QotGeneration G>
bool IQotSubDataMgrUnits<G>::GetOptDeltaValue(std::uint64_t id, double& v) {
    return OptionOut(id, &USOpt::nDelta, v, kOptGreek<G>);
}
template <QotGeneration G>
bool IQotSubDataMgrUnits<G>::GetOptGammaValue(std::uint64_t id, double& v) {
    return OptionOut(id, &USOpt::nGamma, v, kOptGreek<G>);
}
template <QotGeneration G>
bool IQotSubDataMgrUnits<G>::GetOptVegaValue(std::uint64_t id, double& v) {
    return OptionOut(id, &USOpt::nVega, v, kOptGreek<G>);
}
template <QotGeneration G>
bool IQotSubDataMgrUnits<G>::GetOptThetaValue(std::uint64_t id, double& v) {
    return OptionOut(id, &USOpt::nTheta, v, kOptGreek<G>);
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetADRHKDPriceVal(std::uint64_t id) {
    return Px<G>(R64(DepositoryReceipt, stAdr.nPriceConversion));
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetCDRPriceVal(std::uint64_t id) {
    return Px<G>(R64(DepositoryReceipt, stCdr.nPriceConversion));
}
template <QotGeneration G>
double IQotSubDataMgrUnits<G>::GetADRConvertionRatioVal(std::uint64_t id) {
    const Opt v = R64(DepositoryReceipt, stAdr.nRatioConversion);
    return G == kCur ? Times(v, 1000.0) : Over(v, 1000.0);
}
template <QotGeneration G>
double IQotSubDataMgrUnits<G>::GetCDRConvertionRatioVal(std::uint64_t id) {
    return Over(R64(DepositoryReceipt, stCdr.nRatioConversion), G == kCur ? 1.0 : 1000.0);
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetCasRefPrice(std::uint64_t id) {
    return Px<G>(R64(HKCASInfo, nPriceReference));
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetCasLowerPrice(std::uint64_t id) {
    return Px<G>(R64(HKCASInfo, nPriceLower));
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetCasUpperPrice(std::uint64_t id) {
    return Px<G>(R64(HKCASInfo, nPriceUpper));
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetVcmRefPrice(std::uint64_t id) {
    return Px<G>(R64(HKVCMInfo, nPriceReference));
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetVcmLowerPrice(std::uint64_t id) {
    return Px<G>(R64(HKVCMInfo, nPriceLower));
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetVcmUpperPrice(std::uint64_t id) {
    return Px<G>(R64(HKVCMInfo, nPriceUpper));
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetBACurPrice(std::uint64_t id) {
    return Px<G>(BAPrice(id, true));
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetBALastClosePrice(std::uint64_t id) {
    return Px<G>(BAPrice(id, false));
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetBAChangePrice(std::uint64_t id) {
    return Px<G>(Change(BAPrices(id)));
}
template <QotGeneration G>
double IQotSubDataMgrUnits<G>::GetBAChangeRatio(std::uint64_t id) {
    return ChangeRatio(BAPrices(id), G == kCur ? 1000.0 : 100.0);
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetBeforePrice(std::uint64_t id) {
    return Px<G>(R64(USPreMarketAfterHoursDetail, stPreMarket.nPrice));
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetPreHighestPrice(std::uint64_t id) {
    return Px<G>(R64(USPreMarketAfterHoursDetail, stPreMarket.nPriceHighest));
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetPreLowestPrice(std::uint64_t id) {
    return Px<G>(R64(USPreMarketAfterHoursDetail, stPreMarket.nPriceLowest));
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetBeforePriceRaise(std::uint64_t id) {
    return Px<G>(R64(USPreMarketAfterHoursDetail, stPreMarket.nPriceChange));
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetAfterPrice(std::uint64_t id) {
    return Px<G>(R64(USPreMarketAfterHoursDetail, stAfterHours.nPrice));
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetAfterHighestPrice(std::uint64_t id) {
    return Px<G>(R64(USPreMarketAfterHoursDetail, stAfterHours.nPriceHighest));
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetAfterLowestPrice(std::uint64_t id) {
    return Px<G>(R64(USPreMarketAfterHoursDetail, stAfterHours.nPriceLowest));
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetAfterPriceRaise(std::uint64_t id) {
    return Px<G>(R64(USPreMarketAfterHoursDetail, stAfterHours.nPriceChange));
}
template <QotGeneration G>
double IQotSubDataMgrUnits<G>::GetBeforePriceRaisePercent(std::uint64_t id) {
    return TimesInt(R64(USPreMarketAfterHoursDetail, stPreMarket.nRatioPriceChange),
                    Scale<G>(1000));
}
template <QotGeneration G>
double IQotSubDataMgrUnits<G>::GetAfterPriceRaisePercent(std::uint64_t id) {
    return TimesInt(R64(USPreMarketAfterHoursDetail, stAfterHours.nRatioPriceChange),
                    Scale<G>(1000));
}
template <QotGeneration G>
double IQotSubDataMgrUnits<G>::GetBeforeAmplitude(std::uint64_t id) {
    return Times(R64(USPreMarketAfterHoursDetail, stPreMarket.nAmplitudePrice), Scale<G>(10000.0));
}
template <QotGeneration G>
double IQotSubDataMgrUnits<G>::GetAfterAmplitude(std::uint64_t id) {
    return Times(R64(USPreMarketAfterHoursDetail, stAfterHours.nAmplitudePrice), Scale<G>(10000.0));
}
template <QotGeneration G>
double IQotSubDataMgrUnits<G>::GetfMortgageRatio(std::uint64_t id) {
    const Opt v = R64(Margin_Info, nRatioMortgage);
    return G == kCur ? Times(v, 10.0) : Over(v, 100.0);
}
template <QotGeneration G>
double IQotSubDataMgrUnits<G>::GetMarginRate(std::uint64_t id) {
    return Times(R64(Margin_Info, nRatioLongMarginInitial), Scale<G>(1000.0));
}
template <QotGeneration G>
double IQotSubDataMgrUnits<G>::GetShortMarginRate(std::uint64_t id) {
    return Times(R64(Margin_Info, nRatioShortMarginInitial), Scale<G>(1000.0));
}
template <QotGeneration G>
double IQotSubDataMgrUnits<G>::GetShortSellFeeRatio(std::uint64_t id) {
    return Over(R64(Margin_Info, nShortSellRate), Scale<G>(10000.0));
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetOrderPrice_Bid(std::uint64_t id, QV_QuoteBidAskStall) {
    return Px<G>(BestPrice(id, true));
}
template <QotGeneration G>
std::int64_t IQotSubDataMgrUnits<G>::GetOrderPrice_Ask(std::uint64_t id, QV_QuoteBidAskStall) {
    return Px<G>(BestPrice(id, false));
}
template <QotGeneration G>
int IQotSubDataMgrUnits<G>::GetGearSell(std::uint64_t id, int index,
                                        Qdt_Qot_SecQot_OrderBookItem& item, std::int64_t def) {
    return Gear(id, index, item, def, false, G);
}
template <QotGeneration G>
int IQotSubDataMgrUnits<G>::GetGearBuy(std::uint64_t id, int index,
                                       Qdt_Qot_SecQot_OrderBookItem& item, std::int64_t def) {
    return Gear(id, index, item, def, true, G);
}
template <QotGeneration G>
int IQotSubDataMgrUnits<G>::GetOrderCount_Ask(std::uint64_t id) {
    if (G == kCur) return FirstDetailCount(id, false);
    const auto list = DetailSide(id, false);
    return list ? static_cast<int>(list->size()) : 0;
}
template <QotGeneration G>
int IQotSubDataMgrUnits<G>::GetOrderCount_Bid(std::uint64_t id) {
    if (G == kCur) return FirstDetailCount(id, true);
    const auto list = DetailSide(id, true);
    return list ? static_cast<int>(list->size()) : 0;
}
template <QotGeneration G>
int IQotSubDataMgrUnits<G>::GetTickerList(std::uint64_t id, Qdt_Qot_SecQot_Ticker** tickers) {
    const int count = IQVData_Qot_SecQot::GetTickerList(id, tickers);
    return G == kCur ? count : ToLegacyTickers(count, count > 0 && tickers ? *tickers : nullptr);
}
template <QotGeneration G>
int IQotSubDataMgrUnits<G>::GetTickerList(std::uint64_t id, Qdt_Qot_SecQot_Ticker** tickers,
                                          std::uint64_t sequence, bool latest) {
    const int count = Tickers(id, tickers, sequence, latest);
    return G == kCur ? count : ToLegacyTickers(count, count > 0 && tickers ? *tickers : nullptr);
}

template class IQotSubDataMgrUnits<QotGeneration::Current>;
template class IQotSubDataMgrUnits<QotGeneration::Legacy>;

// ---- current generation only --------------------------------------------

using N = IQotSubDataMgr;

bool N::IsQotSubExist(std::uint64_t id, QV_PushQot_Type_HighAccuracy type, int kind) {
    if (type != 17 && type != 19) return false;
    Qdt_Qot_SecQot_USLV2OrderList list;
    return IQVData_Qot_SecQot::GetUSLV2OrderList(id, kind, &list);
}
std::int64_t N::GetKcbVolume(std::uint64_t id) {
    return AsIs(R64(DealStatistics, nKcbAfterVolume));
}
std::int64_t N::GetKcbTurnover(std::uint64_t id) {
    return AsIs(R64(DealStatistics, nKcbAfterTurnover));
}
std::int64_t N::GetLFYDividendVal(std::uint64_t id) {
    return AsIs(R64(FinacialIndicator, nDividendLfy));
}
double N::GetLFYDividendRatioVal(std::uint64_t id) {
    return TimesInt(R64(FinacialIndicator, nDividendRatioLfy), 1000000);
}
double N::GetFXScore(std::uint64_t id) {
    const std::int32_t score = R32(StockTypeSpecific, stHKWarrantCBBC.nScoreFaxing, QV_NoValue32);
    return score == QV_NoValue32 ? 0.0 : static_cast<double>(score) / 1000.0;
}
std::int64_t N::GetOpenInterestNet(std::uint64_t id) {
    return AsIs(R64(StockTypeSpecific, stUSOption.nOpenInterestNet));
}
std::int64_t N::GetDistanceDueDate(std::uint64_t id) {
    return AsIs(R64(StockTypeSpecific, stUSOption.nDistanceDueDate));
}
std::int64_t N::GetPositiveNumberOfHand(std::uint64_t id) {
    return AsIs(R64(StockTypeSpecific, stUSOption.nPositiveNumberOfHand));
}
std::uint64_t N::GetContractNominalAmmount(std::uint64_t id) {
    Qdt_Qot_SecQot_StockTypeSpecific r;
    if (!Fetch(id, r)) return 0;
    const auto v = static_cast<std::uint64_t>(r.stUSOption.nContractNominalAmount);
    return v == ~std::uint64_t{0} ? 0 : v;
}
int N::GetOptionType(std::uint64_t id) {
    return Enum32(R32(StockTypeSpecific, stUSOption.enOptionType, QV_NoValue32));
}
unsigned N::GetMultiPlier(std::uint64_t id) {
    return static_cast<unsigned>(Counter(R32(StockTypeSpecific, stUSOption.nMultiplier, -1)));
}
std::int64_t N::GetLastSettlementPrice(std::uint64_t id) {
    return AsIs(R64(StockTypeSpecific, stUSFuture.nLastSettlementPrice));
}
std::int64_t N::GetHoldVol(std::uint64_t id) {
    return AsIs(R64(StockTypeSpecific, stUSFuture.nHoldVol));
}
std::int64_t N::GetDiffHoldVol(std::uint64_t id) {
    return AsIs(R64(StockTypeSpecific, stUSFuture.nDiffHoldVol));
}
int N::GetMainFlag(std::uint64_t id) {
    return Enum32(R32(StockTypeSpecific, stUSFuture.nMainFlag, QV_NoValue32));
}
std::int64_t N::GetLimitedDateTime(std::uint64_t id) {
    const CNewStockDataPtr entry = Entry(id);
    return entry && entry->Item().has_limited_date_time() ? entry->Item().limited_date_time() : 0;
}
int N::GetArryGearSell(std::uint64_t id, Qdt_Qot_SecQot_OrderBookItem (&items)[10],
                       std::int64_t def) {
    return Gears(id, items, def, false);
}
int N::GetArryGearBuy(std::uint64_t id, Qdt_Qot_SecQot_OrderBookItem (&items)[10],
                      std::int64_t def) {
    return Gears(id, items, def, true);
}
std::int64_t N::GetGearBuyDoorVol(std::uint64_t id, std::int64_t) {
    return DoorVolume(id, true);
}
std::int64_t N::GetGearSellDoorVol(std::uint64_t id, std::int64_t) {
    return DoorVolume(id, false);
}
int N::GetBrokerCount_Bid(std::uint64_t id, QV_QuoteBrokerRow) {
    return BrokerCount(id, true);
}
int N::GetBrokerCount_Ask(std::uint64_t id, QV_QuoteBrokerRow) {
    return BrokerCount(id, false);
}
int N::GetOrderDeatil_Ask(std::int64_t id, Qdt_Qot_SecQot_CNOrderBookDetailItem& item) {
    return CopyFirstDetail(static_cast<std::uint64_t>(id), false, item);
}
int N::GetOrderDeatil_Bid(std::int64_t id, Qdt_Qot_SecQot_CNOrderBookDetailItem& item) {
    return CopyFirstDetail(static_cast<std::uint64_t>(id), true, item);
}
std::int64_t N::GetUSLV2OrderListType(std::uint64_t id, int kind) {
    Qdt_Qot_SecQot_USLV2OrderList list;
    if (!IQVData_Qot_SecQot::GetUSLV2OrderList(id, kind, &list) || list.nLv2Type == QV_NoValue32)
        return 0;
    return list.nLv2Type;
}
const QotOrderList N::GetUSLV2Order_Ask(std::uint64_t id, int kind) {
    return Lv2Side(id, kind, false);
}
const QotOrderList N::GetUSLV2Order_Bid(std::uint64_t id, int kind) {
    return Lv2Side(id, kind, true);
}
bool N::GetUSLV2OrderAskByIndex(std::uint64_t id, int kind, int index,
                                Qdt_Qot_SecQot_USLV2Order& order) {
    return Lv2At(id, kind, index, false, order);
}
bool N::GetUSLV2OrderBidByIndex(std::uint64_t id, int kind, int index,
                                Qdt_Qot_SecQot_USLV2Order& order) {
    return Lv2At(id, kind, index, true, order);
}
int N::GetTickerCount(std::uint64_t id) {
    return IQVData_Qot_SecQot::GetTickerCount(id);
}
bool N::GetTickerByIndex(std::uint64_t id, unsigned index, Qdt_Qot_SecQot_Ticker* ticker) {
    return IQVData_Qot_SecQot::GetTickerByIndex(id, index, ticker);
}
void N::RemoveOldTickerData(std::uint64_t id, int keep) {
    IQVData_Qot_SecQot::RemoveOldTickerData(id, keep);
}

// ---- legacy generation only ---------------------------------------------

using L = IQotSubDataMgrOld;

bool L::IsPriceSubExist(std::uint64_t id) {
    return IsRecordPresent(id, 0);
}
bool L::IsPreMarketAfterHoursSubExist(std::uint64_t id) {
    return IsRecordPresent(id, 13);
}
std::int64_t L::GetPrice5mins(std::uint64_t id) {
    return Milli(R64(HistoryClosePrice, nPriceClose5min));
}
std::int64_t L::GetPrice5days(std::uint64_t id) {
    return Milli(R64(HistoryClosePrice, nPriceClose5day));
}
std::int64_t L::GetPrice10days(std::uint64_t id) {
    return Milli(R64(HistoryClosePrice, nPriceClose10day));
}
std::int64_t L::GetPrice20days(std::uint64_t id) {
    return Milli(R64(HistoryClosePrice, nPriceClose20day));
}
std::int64_t L::GetPrice60days(std::uint64_t id) {
    return Milli(R64(HistoryClosePrice, nPriceClose60day));
}
std::int64_t L::GetPrice120days(std::uint64_t id) {
    return Milli(R64(HistoryClosePrice, nPriceClose120day));
}
std::int64_t L::GetPrice250days(std::uint64_t id) {
    return Milli(R64(HistoryClosePrice, nPriceClose250day));
}
std::int64_t L::GetPriceyear(std::uint64_t id) {
    return Milli(R64(HistoryClosePrice, nPriceCloseYear));
}
bool L::GetOptRhoValue(std::uint64_t id, double& v) {
    return OptionOut(id, &USOpt::nRho, v, Plain);
}
std::int64_t L::GetGearBuyDoorVol(std::uint32_t, std::int64_t) {
    return 0;
}
std::int64_t L::GetGearSellDoorVol(std::uint32_t, std::int64_t) {
    return 0;
}

}  // namespace QotSub
