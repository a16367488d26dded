#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMEncode.h>
#include <Bedrock/OMString.h>
#include <Bedrock/OMTime.h>
#include <Eventide/OMLParam.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVProto_Trd_CN_Deal.h>
#include <Protoforge/Protoforge_Inner_Inline.h>
#include <Tallyhouse/IQVData_Trd_Deal.h>
#include <Tallyhouse/IQVData_Trd_Order.h>
#include <json/value.h>

#include <cstring>
#include <list>
#include <map>

#include "QVProto_Facade.h"
#include "QVProto_Trd_CN_Codes_PingAn.h"
#include "QVProto_Trd_CN_Comm.h"
#include "QVProto_Trd_CN_Comm_PingAn.h"
#include "QVProto_Trd_CN_Comm_Velnor.h"
#include "QVProto_Trd_CN_RecordList.h"

namespace {

constexpr unsigned kCmdList = 2631;
constexpr unsigned kCmdHistory = 2633;
constexpr unsigned kEventOne = 33367;
constexpr unsigned kEventList = 33369;
constexpr unsigned kEventChanged = 33370;
constexpr unsigned kEventHistory = 33372;
constexpr int kPageCount = 50;
constexpr int kOrderPageCount = 200;
constexpr int kMaxPages = 1000;

using DealReader = bool (*)(QVJsonReader&, Qdt_Trd_Deal&, bool*);

bool ReadDeal_Velnor(QVJsonReader& item, Qdt_Trd_Deal& rec, bool* pbListed) {
    rec = Qdt_Trd_Deal{};
    rec.side = CNTrd_Velnor_ReadSide(item);
    const std::string sideText = item.GetStringOpt("SideTxt");
    rec.marketType = CNTrd_Velnor_ReadMarket(item, true);
    std::string code, name;
    item.GetString("Symbol", code);
    item.GetString("StockName", name);
    rec.orderId = CNTrd_Velnor_ReadOrderID(item, rec.orderIdText, sizeof(rec.orderIdText));
    rec.dealId = CNTrd_Velnor_ReadOrderFillID(item, rec.dealIdText, sizeof(rec.dealIdText));
    item.GetInt64("ExecQty", rec.quantity);
    item.GetInt64("ExecPrice", rec.price);
    item.GetDouble("CreateTime", rec.time);
    const std::string matchType = item.GetStringOpt("MatchType");
    if (!item.IsValid()) return false;
    CNTrd_ToWide(code, rec.code, 32);
    CNTrd_ToWide(name, rec.name, 64);
    CNTrd_ToWide(sideText, rec.sideText, 64);
    *pbListed = matchType.empty() || matchType == "0";
    rec.isNormalMatch = *pbListed ? 1 : 0;
    rec.price *= 100;
    return true;
}

bool ReadDeal_PingAn(QVJsonReader& item, Qdt_Trd_Deal& rec, bool* pbListed) {
    rec = Qdt_Trd_Deal{};
    std::string trdId, code, name;
    item.GetString("TRD_ID", trdId);
    const CNTrd_PingAn_TradeID tid = CNTrd_PingAn_TradeIDFromSvr(trdId);
    rec.side = tid.nSide;
    rec.marketType = CNTrd_PingAn_ReadMarket(item);
    item.GetString("SECU_CODE", code);
    item.GetString("SECU_NAME", name);
    rec.orderId = CNTrd_PingAn_ReadOrderID(item, rec.orderIdText, sizeof(rec.orderIdText));
    rec.dealId = CNTrd_PingAn_ReadMatchedSN(item, rec.dealIdText, sizeof(rec.dealIdText));
    rec.quantity = CNTrd_PingAn_ReadIntText(item, "MATCHED_QTY");
    const std::int64_t nMilli = [&] {
        const double d = CNTrd_PingAn_ReadDecimalText(item, "MATCHED_PRICE");
        return static_cast<std::int64_t>(d * 1000.0 + (d >= 0 ? 1e-7 : -1e-7));
    }();
    rec.time = CNTrd_PingAn_ReadDealTime(item);
    if (!item.IsValid()) return false;
    CNTrd_ToWide(code, rec.code, 32);
    CNTrd_ToWide(name, rec.name, 64);
    CNTrd_ToWide(tid.strTypeText, rec.sideText, 64);
    *pbListed = rec.quantity > 0;
    rec.isNormalMatch = *pbListed ? 1 : 0;
    rec.price = nMilli * 100;
    return true;
}

// A deal repeated under the same id (or id text) is dropped.
bool ReadDealList(const Json::Value& list, DealReader lpRead, std::list<Qdt_Trd_Deal>& out) {
    return CNTrd_ReadRecordList(
        list, lpRead,
        [](const Qdt_Trd_Deal& a, const Qdt_Trd_Deal& b) {
            return a.dealId == b.dealId || std::strcmp(a.dealIdText, b.dealIdText) == 0;
        },
        out);
}

using HistoryNode = CNTrd_HistoryNode<Qdt_Trd_Deal>;

}  // namespace

class QVProto_Trd_CN_Deal {
public:
    explicit QVProto_Trd_CN_Deal(std::uint64_t nAccID) : m_nAccID(nAccID) {}

    std::uint64_t QueryDealList() {
        OMCriticalSectionAutoEL guard(&m_lock);
        m_deals.clear();
        m_nListKey = m_nPageKey = 0;
        m_nPages = 0;
        m_strLastPageFlag.clear();
        std::uint64_t nKey = 0;
        switch (CNTrd_GetChannel(m_nAccID)) {
            case CNTrd_Channel::Velnor:
                nKey = RequestPage_Velnor(kCmdList, "", kPageCount, 0, 0, false);
                m_nPageKey = nKey;
                CNTrd_LogRequest("CN_Deal_GetDealList_Velnor", nKey != 0, m_nAccID, nKey, {});
                break;
            case CNTrd_Channel::PingAn: {
                const std::string today = CNTrd_PingAn_DateText(OM::GetSvrTimeStamp());
                QVJsonWriter body;
                body.SetString("BEGIN_DATE", today);
                body.SetString("END_DATE", today);
                nKey = CNTrd_PingAn_Send(kCmdList, body, m_nAccID, true);
                CNTrd_LogRequest("CN_Deal_GetDealList_PingAn", nKey != 0, m_nAccID, nKey, {});
                break;
            }
            case CNTrd_Channel::None: break;
        }
        if (nKey == 0) OM_WARN();
        m_nListKey = nKey;
        return nKey;
    }

    std::uint64_t QueryHistoryDealList(std::int64_t nBegin, std::int64_t nEnd) {
        OMCriticalSectionAutoEL guard(&m_lock);
        std::uint64_t nKey = 0;
        switch (CNTrd_GetChannel(m_nAccID)) {
            case CNTrd_Channel::Velnor:
                nKey = RequestPage_Velnor(kCmdHistory, "", kPageCount, nBegin, nEnd, true);
                CNTrd_LogRequest("CN_Deal_GetHistoryDealList_Velnor", nKey != 0, m_nAccID, nKey, {});
                break;
            case CNTrd_Channel::PingAn: {
                QVJsonWriter body;
                body.SetString("BEGIN_DATE", CNTrd_PingAn_DateText(nBegin));
                body.SetString("END_DATE", CNTrd_PingAn_DateText(nEnd));
                nKey = CNTrd_PingAn_Send(kCmdHistory, body, m_nAccID, true);
                CNTrd_LogRequest("CN_Deal_GetHistoryDealList_PingAn", nKey != 0, m_nAccID, nKey, {});
                break;
            }
            case CNTrd_Channel::None: break;
        }
        if (nKey == 0) {
            OM_WARN();
            return 0;
        }
        HistoryNode node;
        node.nPageKey = node.nCallerKey = nKey;
        node.nBegin = nBegin;
        node.nEnd = nEnd;
        m_history.push_back(std::move(node));
        return nKey;
    }

    std::uint64_t QueryOneOrderDeal(std::uint64_t nHash) {
        OMCriticalSectionAutoEL guard(&m_lock);
        std::uint64_t nKey = 0;
        Qdt_Trd_Order order{};
        switch (CNTrd_GetChannel(m_nAccID)) {
            case CNTrd_Channel::Velnor: {
                const std::uint64_t nOrderNo = CNTrd_Velnor_GetOrderItemByRealOrderIDHash(&order, m_nAccID, nHash);
                if (nOrderNo == 0) return 0;
                QVJsonWriter req;
                CNTrd_Velnor_AddHeader(m_nAccID, req);
                req.SetString("PageFlag", "");
                req.SetInt("PageCount", kOrderPageCount);
                req.SetUInt64("OrdersNo", nOrderNo);
                nKey = CNTrd_Velnor_Send(kCmdList, m_nAccID, req);
                CNTrd_LogRequest("CN_Deal_QueryOneOrderDeal_Velnor", nKey != 0, m_nAccID, nKey, {});
                break;
            }
            case CNTrd_Channel::PingAn: {
                if (!CNTrd_PingAn_GetOrderItemByRealOrderIDHash(&order, m_nAccID, nHash)) return 0;
                const std::string today = CNTrd_PingAn_DateText(OM::GetSvrTimeStamp());
                QVJsonWriter body;
                body.SetString("BEGIN_DATE", today);
                body.SetString("END_DATE", today);
                body.SetString("ORDER_ID", order.orderIdText);
                nKey = CNTrd_PingAn_Send(kCmdList, body, m_nAccID, true);
                CNTrd_LogRequest("CN_Deal_QueryOneOrderDeal_PingAn", nKey != 0, m_nAccID, nKey, {});
                break;
            }
            case CNTrd_Channel::None: break;
        }
        if (nKey) m_mapOne[nKey] = nHash;
        return nKey;
    }

    void OnReply_List(std::uint64_t nKey, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData, int nLen) {
        OMCriticalSectionAutoEL guard(&m_lock);
        const CNTrd_Channel channel = CNTrd_GetChannel(m_nAccID);
        if (channel == CNTrd_Channel::None) return;
        const bool bOwn = channel == CNTrd_Channel::Velnor;
        if (OnReply_One(bOwn, nKey, nSerialNo, enRet, pData, nLen)) return;
        CNTrd_ReplyInfo info = Begin(kCmdList, bOwn ? "CN_Deal_GetDealList_Velnor" : "CN_Deal_GetDealList_PingAn",
                                     nKey, nSerialNo, enRet);
        info.bRKMatch = nKey != 0 && nKey == (bOwn ? m_nPageKey : m_nListKey);
        if (!info.bRKMatch) return CNTrd_LogReply(info);
        info.nReqKey = m_nListKey;
        m_nPageKey = 0;
        bool bStore = false;
        QVJsonReader reader;
        if (bOwn) {
            if (CNTrd_Velnor_BeginReply(info, reader, pData, nLen)) {
                std::string strPageFlag;
                Json::Value list;
                const bool bOK = reader.GetString("PageFlag", strPageFlag) &&
                                 CNTrd_GetJsonArray(reader, "List", list, 0) &&
                                 ReadDealList(list, &ReadDeal_Velnor, m_deals);
                info.strExtra = "PageFlag=" + strPageFlag;
                if (!bOK) {
                    info.nProtoRet = QV_ProtoRet_DataErr;
                } else if (strPageFlag.empty() || static_cast<int>(list.size()) < kPageCount) {
                    bStore = true;
                } else if (++m_nPages >= kMaxPages || strPageFlag == m_strLastPageFlag) {
                    OM_WARN();
                    info.nProtoRet = QV_ProtoRet_DataErr;
                } else {
                    m_strLastPageFlag = strPageFlag;
                    m_nPageKey = RequestPage_Velnor(kCmdList, strPageFlag, kPageCount, 0, 0, false);
                    if (m_nPageKey != 0) {
                        CNTrd_LogReply(info);
                        return;
                    }
                    info.nProtoRet = QV_ProtoRet_NetErr;
                }
            }
        } else {
            switch (CNTrd_PingAn_BeginReply(info, reader, pData, nLen, true)) {
                case CNTrd_PingAn_Next::ReadBody: {
                    QVJsonReader body;
                    bStore = CNTrd_PingAn_ReadResBody(reader, body) && ReadDealList(body.Value(), &ReadDeal_PingAn, m_deals);
                    if (!bStore) info.nProtoRet = QV_ProtoRet_DataErr;
                    break;
                }
                case CNTrd_PingAn_Next::EmptyList: m_deals.clear(); bStore = true; break;
                case CNTrd_PingAn_Next::Done: break;
            }
        }
        if (bStore) IQVData_Trd_Deal::SetDealList(m_nAccID, m_deals);
        m_nListKey = 0;
        CNTrd_FinishReply(info, kEventList, pData, nLen);
    }

    void OnReply_History(std::uint64_t nKey, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData, int nLen) {
        OMCriticalSectionAutoEL guard(&m_lock);
        const CNTrd_Channel channel = CNTrd_GetChannel(m_nAccID);
        if (channel == CNTrd_Channel::None) return;
        const bool bOwn = channel == CNTrd_Channel::Velnor;
        CNTrd_ReplyInfo info = Begin(kCmdHistory, bOwn ? "CN_Deal_GetHistoryDealList_Velnor"
                                                       : "CN_Deal_HistoryDealList_PingAn",
                                     nKey, nSerialNo, enRet);
        auto it = m_history.begin();
        while (it != m_history.end() && !(nKey != 0 && it->nPageKey == nKey)) ++it;
        info.bRKMatch = it != m_history.end();
        if (!info.bRKMatch) return CNTrd_LogReply(info);
        HistoryNode& node = *it;
        info.nReqKey = node.nCallerKey;
        bool bComplete = false;
        QVJsonReader reader;
        if (bOwn) {
            if (CNTrd_Velnor_BeginReply(info, reader, pData, nLen)) {
                std::string strPageFlag;
                Json::Value list;
                const bool bOK = reader.GetString("PageFlag", strPageFlag) &&
                                 CNTrd_GetJsonArray(reader, "List", list, 0) &&
                                 ReadDealList(list, &ReadDeal_Velnor, node.records);
                if (!bOK) {
                    info.nProtoRet = QV_ProtoRet_DataErr;
                } else if (strPageFlag.empty() || static_cast<int>(list.size()) < kPageCount) {
                    bComplete = true;
                } else if (++node.nPages >= kMaxPages || strPageFlag == node.strLastPageFlag) {
                    OM_WARN();
                    info.nProtoRet = QV_ProtoRet_DataErr;
                } else {
                    node.strLastPageFlag = strPageFlag;
                    const std::uint64_t nNext =
                        RequestPage_Velnor(kCmdHistory, strPageFlag, kPageCount, node.nBegin, node.nEnd, true);
                    if (nNext != 0) {
                        node.nPageKey = nNext;
                        CNTrd_LogReply(info);
                        return;
                    }
                    info.nProtoRet = QV_ProtoRet_NetErr;
                }
            }
        } else {
            switch (CNTrd_PingAn_BeginReply(info, reader, pData, nLen, true)) {
                case CNTrd_PingAn_Next::ReadBody: {
                    QVJsonReader body;
                    bComplete = CNTrd_PingAn_ReadResBody(reader, body) &&
                                ReadDealList(body.Value(), &ReadDeal_PingAn, node.records);
                    if (!bComplete) info.nProtoRet = QV_ProtoRet_DataErr;
                    break;
                }
                case CNTrd_PingAn_Next::EmptyList: bComplete = true; break;
                case CNTrd_PingAn_Next::Done: break;
            }
        }
        std::string exData;
        std::int64_t nCount = 0;
        if (bComplete && info.nProtoRet == QV_ProtoRet_Succeed) {
            nCount = static_cast<std::int64_t>(node.records.size());
            for (const auto& d : node.records) exData.append(reinterpret_cast<const char*>(&d), sizeof(Qdt_Trd_Deal));
        }
        info.strExtra = "Count=" + std::to_string(nCount);
        m_history.erase(it);
        CNTrd_FinishReply(info, kEventHistory, pData, nLen, nCount, 0, exData);
    }

private:
    CNTrd_ReplyInfo Begin(unsigned nCmd, const char* pszLabel, std::uint64_t nKey, unsigned nSerialNo,
                          QV_ProtoRet enRet) const {
        CNTrd_ReplyInfo info;
        info.nCmd = nCmd;
        info.pszLabel = pszLabel;
        info.nReqKey = nKey;
        info.nAccID = m_nAccID;
        info.nSerialNo = nSerialNo;
        info.nProtoRet = enRet;
        return info;
    }

    bool OnReply_One(bool bOwn, std::uint64_t nKey, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData, int nLen) {
        const auto it = m_mapOne.find(nKey);
        if (nKey == 0 || it == m_mapOne.end()) return false;
        const std::uint64_t nHash = it->second;
        m_mapOne.erase(it);
        CNTrd_ReplyInfo info = Begin(kCmdList, bOwn ? "CN_Deal_QueryOneOrderDeal_Velnor" : "CN_Deal_QueryOneOrderDeal_PingAn",
                                     nKey, nSerialNo, enRet);
        info.bRKMatch = true;
        std::list<Qdt_Trd_Deal> got;
        QVJsonReader reader;
        bool bOK = false;
        if (bOwn) {
            if (CNTrd_Velnor_BeginReply(info, reader, pData, nLen)) {
                Json::Value list;
                bOK = CNTrd_GetJsonArray(reader, "List", list, 1) && ReadDealList(list, &ReadDeal_Velnor, got);
                if (!bOK) info.nProtoRet = QV_ProtoRet_DataErr;
            }
        } else if (CNTrd_PingAn_BeginReply(info, reader, pData, nLen, false) == CNTrd_PingAn_Next::ReadBody) {
            QVJsonReader body;
            bOK = CNTrd_PingAn_ReadResBody(reader, body) && ReadDealList(body.Value(), &ReadDeal_PingAn, got);
            if (!bOK) info.nProtoRet = QV_ProtoRet_DataErr;
        }
        if (bOK) {
            for (const auto& d : got) {
                bool bNew = false;
                IQVData_Trd_Deal::SetDeal(m_nAccID, d, &bNew);
            }
        }
        CNTrd_FinishReply(info, kEventOne, pData, nLen, static_cast<std::int64_t>(nHash));
        IProtoforge::NotifyEventideent(kEventChanged, 0, OMLParam(static_cast<std::int64_t>(m_nAccID), 0, 0, 0, 0), true);
        return true;
    }

    std::uint64_t RequestPage_Velnor(unsigned nCmd, const std::string& strPageFlag, int nCount, std::int64_t nBegin,
                                     std::int64_t nEnd, bool bDates) {
        QVJsonWriter req;
        CNTrd_Velnor_AddHeader(m_nAccID, req);
        if (bDates) {
            req.SetUInt("TimeBegin", CNTrd_Velnor_DateOf(nBegin));
            req.SetUInt("TimeEnd", CNTrd_Velnor_DateOf(nEnd));
        }
        req.SetString("PageFlag", strPageFlag);
        req.SetInt("PageCount", nCount);
        return CNTrd_Velnor_Send(nCmd, m_nAccID, req);
    }

    const std::uint64_t m_nAccID;
    OMCriticalSection m_lock;
    // All under m_lock.
    std::map<std::uint64_t, std::uint64_t> m_mapOne;  // key -> order hash
    std::uint64_t m_nListKey = 0;
    std::uint64_t m_nPageKey = 0;
    int m_nPages = 0;
    std::string m_strLastPageFlag;
    std::list<Qdt_Trd_Deal> m_deals;
    std::list<HistoryNode> m_history;
};

QV_PROTO_FACADE_PER_ACCOUNT(IQVProto_Trd_CN_Deal, QVProto_Trd_CN_Deal)

void IQVProto_Trd_CN_Deal::RegisterCallBack() {
    IProtoforge::RegisterCallBack_OnReply(kCmdList, &IQVProto_Trd_CN_Deal::OnReply_QueryDealList);
    IProtoforge::RegisterCallBack_OnReply(kCmdHistory, &IQVProto_Trd_CN_Deal::OnReply_QueryHistoryDealList);
}

std::uint64_t IQVProto_Trd_CN_Deal::QueryDealList(std::uint64_t nAccID) {
    if (!ms_bInited) {
        OM_WARN();
        return 0;
    }
    return GetImpl(nAccID)->QueryDealList();
}

std::uint64_t IQVProto_Trd_CN_Deal::QueryHistoryDealList(std::uint64_t nAccID, std::int64_t nBegin, std::int64_t nEnd) {
    if (!ms_bInited || nBegin == 0 || nEnd == 0 || nBegin > nEnd) {
        OM_WARN();
        return 0;
    }
    return GetImpl(nAccID)->QueryHistoryDealList(nBegin, nEnd);
}

std::uint64_t IQVProto_Trd_CN_Deal::QueryOneOrderDeal(std::uint64_t nAccID, std::uint64_t nOrderIDHash) {
    if (!ms_bInited || nOrderIDHash == 0) {
        OM_WARN();
        return 0;
    }
    return GetImpl(nAccID)->QueryOneOrderDeal(nOrderIDHash);
}

void IQVProto_Trd_CN_Deal::OnReply_QueryDealList(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                                 const char* pData, int nLen) {
    CN_TRD_ROUTE_REPLY(OnReply_List);
}

void IQVProto_Trd_CN_Deal::OnReply_QueryHistoryDealList(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                                        const char* pData, int nLen) {
    CN_TRD_ROUTE_REPLY(OnReply_History);
}
