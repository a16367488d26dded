#include "QVQuote_SubBitMgr.h"

#include <Bedrock/OMEncode.h>
#include <Bedrock/OMTime.h>
#include <Bedrock/OMWarn.h>
#include <Crossway/QVInter_StockInfo.h>
#include <Protoforge/IQVBiz_Qot_Permission.h>
#include <Protoforge/Protoforge_Inner_Inline.h>

#include "VLCmdStockQuoteSubData.pb.h"

bool QVQuote_IsParamBit(std::int32_t nBit) {
    return nBit == 6 || (nBit >= 21 && nBit <= 31) || nBit == 36 || nBit == 37;
}

bool QVQuote_IsLV2Bit(std::int32_t nBit) { return nBit == 17 || nBit == 19; }

namespace {

bool IsHKMarket(std::int32_t m) { return m == 1 || m == 5 || m == 6 || m == 9; }
bool IsUSMarket(std::int32_t m) { return m == 2 || m == 7; }
bool IsCNMarket(std::int32_t m) { return m == 3 || m == 4 || m == 10; }

}  // namespace

std::set<std::uint32_t> QVQuote_GetServerSubBits(std::int32_t nMarket, std::int32_t nBit) {
    const bool bKnown = (nBit >= 0 && nBit <= 32) || (nBit >= 35 && nBit <= 37);
    if (!bKnown) return {};
    if ((nBit >= 9 && nBit <= 11) && !IsHKMarket(nMarket)) return {};
    if ((nBit == 12 || nBit == 13) && !IsUSMarket(nMarket)) return {};
    if (nBit == 14 && !IsCNMarket(nMarket)) return {};
    return {static_cast<std::uint32_t>(nBit)};
}

const char* QVQuote_BitName(std::int32_t nBit) {
    static const std::map<std::int32_t, const char*> names = {
        {-1, "None"},
        {0, "Price"},
        {1, "StockState"},
        {2, "StockTypeSpecific"},
        {3, "OrderBook"},
        {4, "OrderBookSimple"},
        {5, "DealStatistics"},
        {6, "HistoryHighlowPrice"},
        {7, "HistoryClosePrice"},
        {8, "FinancialIndicator"},
        {9, "HKBrokerQueue"},
        {10, "HKCAS"},
        {11, "HKVCM"},
        {12, "USPreMarketAfterhours"},
        {13, "USPreMarketAfterhoursDetail"},
        {14, "OrderDetail"},
        {15, "Margin"},
        {16, "DepositoryReceipt"},
        {17, "US_LV2_Order"},
        {19, "USOpt_LV2_Order"},
        {20, "KLine_TimeShare"},
        {21, "KLine_1M"},
        {22, "KLine_3M"},
        {23, "KLine_5M"},
        {24, "KLine_15M"},
        {25, "KLine_30M"},
        {26, "KLine_60M"},
        {27, "KLine_Day"},
        {28, "KLine_Week"},
        {29, "KLine_Month"},
        {30, "KLine_Quarter"},
        {31, "KLine_Year"},
        {32, "PreAfterTimeTimeShare"},
        {35, "Tick"},
        {36, "KLine_120M"},
        {37, "KLine_240M"},
    };
    const auto it = names.find(nBit);
    return it == names.end() ? "" : it->second;
}

const char* QVQuote_MarketName(std::int32_t nMarket) {
    static const std::map<std::int32_t, const char*> names = {
        {-1, "未知(QV_QuoteMktType_UNKNOWN)"},
        {1, "港股(QV_QuoteMktType_HK)"},
        {2, "美股(QV_QuoteMktType_US)"},
        {3, "A股上海(QV_QuoteMktType_SH)"},
        {4, "A股深圳(QV_QuoteMktType_SZ)"},
        {5, "港股期货(QV_QuoteMktType_FUT_HK)"},
        {6, "港股期货(QV_QuoteMktType_FUT_HK_NEW)"},
        {7, "美股期权(QV_QuoteMktType_US_OPTIONS)"},
        {8, "美国期货(QV_QuoteMktType_US_FUTURE)"},
        {9, "港股期权(QV_QuoteMktType_HK_OPTIONS)"},
        {10, "科创板(QV_QuoteMktType_STIB)"},
    };
    const auto it = names.find(nMarket);
    return it == names.end() ? "" : it->second;
}

std::string QVQuote_MarketExtra(std::int32_t nMarket) {
    std::string extra(2, '\0');
    extra[0] = static_cast<char>(nMarket & 0xFF);
    return extra;
}

bool QVQuote_GetMarket(std::uint64_t nSecID, std::int32_t* pMarket) {
    Qdt_StockBasicInfo info{};
    if (!IQVInter_StockInfo::GetBasicInfoByIDEx(nSecID, &info)) return false;
    *pMarket = static_cast<std::int32_t>(info.nMarketType);
    return true;
}

void CQotSubBitMgr::AddSubBit(std::int32_t nMarket, std::uint64_t nSecID, std::uint32_t nBit,
                              std::uint32_t nParam, const std::string& strDetail) {
    QVQuote_SubEntry entry;
    entry.nBit = nBit;
    entry.nParam = nParam;
    entry.strDetail = strDetail;
    entry.nAddTime = OM::GetTimeStamp();
    m_map[nMarket][nSecID].insert(std::move(entry));
}

void CQotSubBitMgr::RemoveSubBit(std::int32_t nMarket, std::uint64_t nSecID, std::uint32_t nBit,
                                 std::uint32_t nParam, const std::string& strDetail) {
    const auto itMarket = m_map.find(nMarket);
    if (itMarket == m_map.end()) return;
    const auto itStock = itMarket->second.find(nSecID);
    if (itStock == itMarket->second.end()) return;
    QVQuote_SubEntry key;
    key.nBit = nBit;
    key.nParam = nParam;
    key.strDetail = strDetail;
    itStock->second.erase(key);
    if (itStock->second.empty()) itMarket->second.erase(itStock);
    if (itMarket->second.empty()) m_map.erase(itMarket);
}

bool CQotSubBitMgr::HasSubBit(std::int32_t nMarket, std::uint64_t nSecID, std::uint32_t nBit,
                              std::uint32_t nParam) const {
    const auto itMarket = m_map.find(nMarket);
    if (itMarket == m_map.end()) return false;
    const auto itStock = itMarket->second.find(nSecID);
    if (itStock == itMarket->second.end()) return false;
    for (const QVQuote_SubEntry& e : itStock->second)
        if (e.nBit == nBit && e.nParam == nParam) return true;
    return false;
}

bool CQotSubBitMgr::HasSubBitDetail(std::int32_t nMarket, std::uint64_t nSecID,
                                    std::uint32_t nBit, std::uint32_t nParam,
                                    const std::string& strDetail) const {
    const auto itMarket = m_map.find(nMarket);
    if (itMarket == m_map.end()) return false;
    const auto itStock = itMarket->second.find(nSecID);
    if (itStock == itMarket->second.end()) return false;
    QVQuote_SubEntry key;
    key.nBit = nBit;
    key.nParam = nParam;
    key.strDetail = strDetail;
    return itStock->second.count(key) != 0;
}

bool CQotSubBitMgr::BuildMarketSubscribe(
    std::int32_t nMarket, bool bPermitted,
    google::protobuf::RepeatedPtrField<VLCmdStockQuoteSubData::SecuritySubscribe>& out) const {
    const auto itMarket = m_map.find(nMarket);
    if (itMarket == m_map.end() || itMarket->second.empty()) return false;
    bool bAppended = false;
    for (const auto& [nSecID, entries] : itMarket->second) {
        if (nMarket == -1) {
            OM_WARN();
            continue;
        }
        if (!bPermitted) continue;
        BuildStockSubscribe(nMarket, nSecID, entries, *out.Add());
        bAppended = true;
    }
    return bAppended;
}

void CQotSubBitMgr::BuildStockSubscribe(std::int32_t nMarket, std::uint64_t nSecID,
                                        const EntrySet& entries,
                                        VLCmdStockQuoteSubData::SecuritySubscribe& out) {
    out.set_stock_id(nSecID);
    std::map<std::uint32_t, std::string> details;
    MergeLV2Detail(entries, details);
    std::map<std::uint32_t, std::uint32_t> params;
    for (const QVQuote_SubEntry& e : entries) params[e.nBit] |= e.nParam;
    for (const auto& [nBit, nParamIn] : params) {
        if (nBit == 14 && IQVBiz_Qot_Permission::GetCNQotStatus() != 2) {
            OM_WARN();
            continue;
        }
        for (const std::uint32_t nServerBit :
             QVQuote_GetServerSubBits(nMarket, static_cast<std::int32_t>(nBit))) {
            VLCmdStockQuoteSubData::BitInfo* pInfo = out.add_bit_info_list();
            pInfo->set_bit(nServerBit);
            if (QVQuote_IsParamBit(static_cast<std::int32_t>(nServerBit))) {
                std::uint32_t nParam = nParamIn;
                if (nParam == 0) {
                    OM_WARN();
                    nParam = 2;
                }
                pInfo->set_prob(nParam);
            }
            if (QVQuote_IsLV2Bit(static_cast<std::int32_t>(nServerBit))) {
                const auto it = details.find(nBit);
                if (it != details.end()) pInfo->set_sub_prob(it->second);
            }
        }
    }
}

void CQotSubBitMgr::MergeLV2Detail(const EntrySet& entries,
                                   std::map<std::uint32_t, std::string>& out) {
    for (const std::uint32_t nBit : {17u, 19u}) {
        std::set<std::pair<std::uint32_t, std::uint32_t>> pairs;
        for (const QVQuote_SubEntry& e : entries) {
            if (e.nBit != nBit) continue;
            VLCmdStockQuoteSubData::USLV2OrderSubProb prob;
            if (!QVProto_ParseFromArray(prob, e.strDetail.data(),
                                        static_cast<int>(e.strDetail.size())))
                continue;
            for (const auto& item : prob.item_list())
                pairs.emplace(item.order_type(), item.level_count());
        }
        VLCmdStockQuoteSubData::USLV2OrderSubProb merged;
        for (const auto& [a, b] : pairs) {
            auto* pItem = merged.add_item_list();
            pItem->set_order_type(a);
            pItem->set_level_count(b);
        }
        QVProto_SerializeToString(merged, out[nBit]);
    }
}

void CQotSubBitMgr::ForEachMarketEntry(
    std::int32_t nMarket,
    const std::function<void(std::uint64_t, std::uint32_t, std::uint32_t)>& fn) const {
    const auto itMarket = m_map.find(nMarket);
    if (itMarket == m_map.end()) return;
    for (const auto& [nSecID, entries] : itMarket->second)
        for (const QVQuote_SubEntry& e : entries) fn(nSecID, e.nBit, e.nParam);
}

void CQotSubBitMgr::CollectTickStocks(std::vector<std::uint64_t>& out) const {
    out.clear();
    std::set<std::uint64_t> seen;
    for (const auto& [nMarket, stocks] : m_map)
        for (const auto& [nSecID, entries] : stocks)
            for (const QVQuote_SubEntry& e : entries)
                if (e.nBit == 35 && seen.insert(nSecID).second) out.push_back(nSecID);
}

void CQotSubBitMgr::ClearCachedBits(
    const std::set<std::uint32_t>& bits,
    const std::function<void(std::uint32_t, std::uint64_t)>& fn) const {
    for (const auto& [nMarket, stocks] : m_map)
        for (const auto& [nSecID, entries] : stocks)
            for (const QVQuote_SubEntry& e : entries)
                if (bits.count(e.nBit)) fn(e.nBit, nSecID);
}

void CQotSubBitMgr::PrintSubBitInfo() const {
    std::size_t nTotal = 0;
    for (const auto& [nMarket, stocks] : m_map) {
        nTotal += stocks.size();
        QVBase_LogBegin(2, 4, "Quote", nullptr, 0)
            << "enMktType=" << nMarket << "-" << QVQuote_MarketName(nMarket)
            << " StockCount=" << static_cast<long long>(stocks.size()) << OMLog_End;
        for (const auto& [nSecID, entries] : stocks) {
            Qdt_StockBasicInfo info{};
            char code[128] = {};
            if (IQVInter_StockInfo::GetBasicInfoByID(nSecID, &info))
                OM::TCharToUTF8(info.szCode, code, static_cast<int>(sizeof(code)));
            std::string strSub;
            for (const QVQuote_SubEntry& e : entries) {
                char szTime[OM::OM_TIME_STR_CAPACITY] = {};
                OM::TimeStampToTimeStr(e.nAddTime, szTime, OM::OMTimeFmt_HMS, "-", 8);
                strSub += QVQuote_BitName(static_cast<std::int32_t>(e.nBit));
                strSub += '(';
                strSub += std::to_string(e.nParam);
                strSub += ")(";
                strSub += szTime;
                strSub += ") ";
            }
            QVBase_LogBegin(2, 4, "Quote", nullptr, 0)
                << "StockID=" << QVProto_UInt64Text(nSecID) << " strStockCode=" << code
                << " strSub=" << strSub << OMLog_End;
        }
    }
    QVBase_LogBegin(2, 4, "Quote", nullptr, 0)
        << "CQotSubBitMgr::PrintSubBitInfo" << " subTotalCount=" << static_cast<long long>(nTotal)
        << OMLog_End;
}

CQotSubBitMgr::StockMap CQotSubBitMgr::GetMarket(std::int32_t nMarket) const {
    const auto it = m_map.find(nMarket);
    return it == m_map.end() ? StockMap{} : it->second;
}

void CQotSubBitMgr::ReplaceMarket(std::int32_t nMarket, const StockMap& stocks) {
    if (stocks.empty())
        m_map.erase(nMarket);
    else
        m_map[nMarket] = stocks;
}

std::vector<std::int32_t> CQotSubBitMgr::Markets() const {
    std::vector<std::int32_t> out;
    for (const auto& item : m_map) out.push_back(item.first);
    return out;
}
