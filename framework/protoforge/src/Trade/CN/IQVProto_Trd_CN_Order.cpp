#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMEncode.h>
#include <Bedrock/OMHash.h>
#include <Bedrock/OMString.h>
#include <Bedrock/OMTime.h>
#include <Eventide/OMLParam.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVProto_Trd_CN_Acc.h>
#include <Protoforge/IQVProto_Trd_CN_Deal.h>
#include <Protoforge/IQVProto_Trd_CN_Order.h>
#include <Protoforge/Protoforge_Inner_Inline.h>
#include <Tallyhouse/IQVData_AppInfo.h>
#include <Tallyhouse/IQVData_ErrDesc.h>
#include <Tallyhouse/IQVData_Trd_Order.h>
#include <json/value.h>

#include <cstring>
#include <list>
#include <map>

#include "QVProto_Facade.h"
#include "QVProto_Trd_CN_Comm.h"
#include "QVProto_Trd_CN_Codes_PingAn.h"
#include "QVProto_Trd_CN_Comm_PingAn.h"
#include "QVProto_Trd_CN_Comm_Velnor.h"
#include "QVProto_Trd_CN_RecordList.h"

namespace {

constexpr unsigned kCmdPlace = 2641;
constexpr unsigned kCmdCancel = 2642;
constexpr unsigned kCmdList = 2632;
constexpr unsigned kCmdHistory = 2634;
constexpr unsigned kEventPlace = 33355;
constexpr unsigned kEventCancel = 33356;
constexpr unsigned kEventOne = 33357;
constexpr unsigned kEventList = 33359;
constexpr unsigned kEventChanged = 33360;
constexpr unsigned kEventHistory = 33362;
constexpr int kPageCount = 50;
constexpr int kMaxPages = 1000;
// An order this client placed or cancelled is polled while it is in a
// transitional state, for this long after the action.
constexpr std::int64_t kFollowSeconds = 10;

std::string ToUTF8(const WCHAR* psz) {
    std::string out(std::char_traits<char16_t>::length(psz) * 4 + 1, '\0');
    const int n = OM::UnicodeToUTF8(psz, out.data(), static_cast<int>(out.size()));
    out.resize(n > 0 ? static_cast<std::size_t>(n - 1) : 0);
    return out;
}

void NotifyChanged(std::uint64_t nAccID) {
    IProtoforge::NotifyEventideent(kEventChanged, 0, OMLParam(static_cast<std::int64_t>(nAccID), 0, 0, 0, 0), true);
}

std::string LocalIDText(std::uint64_t nLocalID) {
    return QVProto_UInt64Text(nLocalID);
}

// One order object of the own broker; false when a required member failed.
// Records the broker marks as not listed (withdrawal entries) come back with
// *pbListed false.
bool ParseOrderItem_Velnor(QVJsonReader& item, Qdt_Trd_Order& rec, bool* pbListed) {
    rec = Qdt_Trd_Order{};
    rec.accMarket = 3;
    rec.secMarket = CNTrd_Velnor_ReadMarket(item, true);
    std::int32_t nType = 0;
    if (item.GetInt32("OrderType", nType)) rec.orderType = nType == 1 ? 1 : 0;
    rec.enStatus = CNTrd_Velnor_ReadOrderStatus(item);
    rec.nOrderIDHash = CNTrd_Velnor_ReadOrderID(item, rec.orderIdText, sizeof(rec.orderIdText));
    rec.side = CNTrd_Velnor_ReadSide(item);
    const std::string typeText = item.GetStringOpt("OrderTypeTxt");
    const std::int64_t nLocal = item.GetInt64Opt("LocalId");
    std::string code, name;
    item.GetString("Symbol", code);
    item.GetString("StockName", name);
    const std::string lastError = item.GetStringOpt("LastError");
    item.GetInt64("OrderQty", rec.quantity);
    rec.price = item.GetInt64Opt("Price");
    item.GetInt64("CumQty", rec.dealtQuantity);
    item.GetDouble("CumAvgPrice", rec.dealtAvgPrice);
    item.GetDouble("CreateTime", rec.createTime);
    item.GetDouble("UpdateTime", rec.updateTime);
    std::string cancelFlag;
    item.GetString("CancelFlag", cancelFlag);
    const Json::Value& v = item.Value();
    rec.tradeFlag = (v.isObject() && v.isMember("TradeFlag") && v["TradeFlag"].isBool() && v["TradeFlag"].asBool()) ? 1 : 0;
    if (!item.IsValid()) return false;
    rec.localId = static_cast<std::uint32_t>(nLocal);
    CNTrd_ToWide(code, rec.code, 32);
    CNTrd_ToWide(name, rec.name, 64);
    CNTrd_ToWide(typeText, rec.orderTypeText, 64);
    *pbListed = cancelFlag != "T";
    if ((rec.enStatus == 24 || rec.enStatus == 9) && !lastError.empty())
        rec.errDescId = static_cast<std::uint64_t>(IQVData_ErrDesc::AddErrDesc(lastError.c_str()));
    rec.price *= 100;
    return true;
}

// One order object of the partner; every value is text.
bool ParseOrderItem_PingAn(QVJsonReader& item, Qdt_Trd_Order& rec, bool* pbListed) {
    rec = Qdt_Trd_Order{};
    rec.accMarket = 3;
    rec.secMarket = CNTrd_PingAn_ReadMarket(item);
    rec.enStatus = CNTrd_PingAn_ReadOrderStatus(item);
    rec.nOrderIDHash = CNTrd_PingAn_ReadOrderID(item, rec.orderIdText, sizeof(rec.orderIdText));
    std::string trdId, code, name, isWithdraw;
    item.GetString("TRD_ID", trdId);
    const CNTrd_PingAn_TradeID tid = CNTrd_PingAn_TradeIDFromSvr(trdId);
    rec.side = tid.nSide;
    rec.orderType = CNTrd_PingAn_ReadPlainOrderFlag(item, !tid.strTypeText.empty()) ? 1 : 0;
    item.GetString("SECU_CODE", code);
    item.GetString("SECU_NAME", name);
    const std::string remark = item.GetStringOpt("OP_REMARK");
    rec.quantity = CNTrd_PingAn_ReadIntText(item, "QTY");
    rec.price = CNTrd_PingAn_ReadPrice(item) * 100;
    rec.dealtQuantity = CNTrd_PingAn_ReadIntText(item, "MATCHED_QTY");
    rec.dealtAvgPrice = CNTrd_PingAn_ReadDecimalText(item, "MATCHED_PRICE");
    rec.createTime = rec.updateTime = CNTrd_PingAn_ReadOrderTime(item);
    item.GetString("IS_WITHDRAW", isWithdraw);
    rec.tradeFlag = (rec.secMarket == 1 || rec.secMarket == 2) ? 1 : 0;
    if (!item.IsValid()) return false;
    CNTrd_ToWide(code, rec.code, 32);
    CNTrd_ToWide(name, rec.name, 64);
    CNTrd_ToWide(tid.strTypeText, rec.orderTypeText, 64);
    *pbListed = isWithdraw != "1";
    if ((rec.enStatus == 9 || rec.enStatus == 24) && remark.size() > 3)
        rec.errDescId = static_cast<std::uint64_t>(IQVData_ErrDesc::AddErrDesc(remark.c_str()));
    return true;
}

using ParseItemFunc = bool (*)(QVJsonReader&, Qdt_Trd_Order&, bool*);

// A repeated order is dropped.
bool ReadOrderList(const Json::Value& list, std::list<Qdt_Trd_Order>& out,
                   ParseItemFunc lpParse = &ParseOrderItem_Velnor) {
    return CNTrd_ReadRecordList(
        list, lpParse,
        [](const Qdt_Trd_Order& a, const Qdt_Trd_Order& b) { return a.nOrderIDHash == b.nOrderIDHash; },
        out);
}

using HistoryNode = CNTrd_HistoryNode<Qdt_Trd_Order>;

}  // namespace

class QVProto_Trd_CN_Order {
public:
    explicit QVProto_Trd_CN_Order(std::uint64_t nAccID) : m_nAccID(nAccID) {}

    std::uint64_t PlaceOrder(std::int32_t enSide, const char16_t* pszCode, std::int64_t nQty, std::int64_t nPrice,
                             const char16_t* pszSecuAcc) {
        OMCriticalSectionAutoEL guard(&m_lock);
        std::uint64_t nKey = 0;
        switch (Channel()) {
            case CNTrd_Channel::Velnor: nKey = PlaceOrder_Velnor(enSide, pszCode, nQty, nPrice, pszSecuAcc); break;
            case CNTrd_Channel::PingAn: nKey = PlaceOrder_PingAn(enSide, pszCode, nQty, nPrice, pszSecuAcc); break;
            case CNTrd_Channel::None: break;
        }
        if (nKey == 0) OM_WARN();
        return nKey;
    }

    std::uint64_t CancelOrder(std::uint64_t nHash) {
        OMCriticalSectionAutoEL guard(&m_lock);
        if (Channel() == CNTrd_Channel::PingAn) return CancelOrder_PingAn(nHash);
        if (Channel() != CNTrd_Channel::Velnor) return 0;
        Qdt_Trd_Order order{};
        const std::uint64_t nOrderNo = CNTrd_Velnor_GetOrderItemByRealOrderIDHash(&order, m_nAccID, nHash);
        if (nOrderNo == 0) return 0;
        m_mapLastAction[nHash] = OM::GetSvrTimeStamp();
        QVJsonWriter req;
        CNTrd_Velnor_AddHeader(m_nAccID, req);
        req.SetUInt64("OrdersNo", nOrderNo);
        req.SetInt("Action", 1);
        const std::uint64_t nKey = CNTrd_Velnor_Send(kCmdCancel, m_nAccID, req);
        if (nKey) m_mapCancel[nKey] = nHash;
        CNTrd_LogRequest("CN_Order_CancelOrder_Velnor", nKey != 0, m_nAccID, nKey,
                         std::string(" OrderID=") + order.orderIdText + " OrderIDHash=" + std::to_string(nHash));
        return nKey;
    }

    std::uint64_t QueryOneOrder(std::uint64_t nHash) {
        OMCriticalSectionAutoEL guard(&m_lock);
        if (Channel() == CNTrd_Channel::PingAn) return QueryOneOrder_PingAn(nHash);
        if (Channel() != CNTrd_Channel::Velnor) return 0;
        Qdt_Trd_Order order{};
        const std::uint64_t nOrderNo = CNTrd_Velnor_GetOrderItemByRealOrderIDHash(&order, m_nAccID, nHash);
        if (nOrderNo == 0) return 0;
        QVJsonWriter req;
        CNTrd_Velnor_AddHeader(m_nAccID, req);
        req.SetString("PageFlag", "");
        req.SetInt("PageCount", kPageCount);
        req.SetUInt64("OrdersNo", nOrderNo);
        const std::uint64_t nKey = CNTrd_Velnor_Send(kCmdList, m_nAccID, req);
        if (nKey) m_mapOne[nKey] = nHash;
        CNTrd_LogRequest("CN_Order_QueryOneOrder_Velnor", nKey != 0, m_nAccID, nKey,
                         std::string(" OrderID=") + order.orderIdText + " OrderIDHash=" + std::to_string(nHash));
        return nKey;
    }

    std::uint64_t QueryOrderList() {
        OMCriticalSectionAutoEL guard(&m_lock);
        m_today.clear();
        m_nListKey = 0;
        m_nPageKey = 0;
        m_nPages = 0;
        m_strLastPageFlag.clear();
        std::uint64_t nKey = 0;
        if (Channel() == CNTrd_Channel::Velnor) {
            nKey = RequestListPage("");
            CNTrd_LogRequest("CN_Order_GetOrderList_Velnor", nKey != 0, m_nAccID, nKey, {});
        } else if (Channel() == CNTrd_Channel::PingAn) {
            const std::string today = CNTrd_PingAn_DateText(OM::GetSvrTimeStamp());
            QVJsonWriter body;
            AddListMembers_PingAn(body, today, today);
            nKey = CNTrd_PingAn_Send(kCmdList, body, m_nAccID, true);
            m_nPageKey = nKey;
            CNTrd_LogRequest("CN_Order_GetOrderList_PingAn", nKey != 0, m_nAccID, nKey, {});
        }
        if (nKey == 0) OM_WARN();
        m_nListKey = nKey;
        return nKey;
    }

    std::uint64_t QueryHistoryOrderList(std::int64_t nBegin, std::int64_t nEnd) {
        OMCriticalSectionAutoEL guard(&m_lock);
        std::uint64_t nKey = 0;
        if (Channel() == CNTrd_Channel::Velnor) {
            nKey = RequestHistoryPage(nBegin, nEnd, "");
            CNTrd_LogRequest("CN_Order_GetHistoryOrderList_Velnor", nKey != 0, m_nAccID, nKey, {});
        } else if (Channel() == CNTrd_Channel::PingAn) {
            QVJsonWriter body;
            AddListMembers_PingAn(body, CNTrd_PingAn_DateText(nBegin), CNTrd_PingAn_DateText(nEnd));
            nKey = CNTrd_PingAn_Send(kCmdHistory, body, m_nAccID, true);
            CNTrd_LogRequest("CN_Order_GetHistoryOrderList_PingAn", nKey != 0, m_nAccID, nKey, {});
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

    void DeleteLocalFailedOrder(std::uint64_t nHash) {
        OMCriticalSectionAutoEL guard(&m_lock);
        Qdt_Trd_Order order{};
        order.orderIdText[sizeof(order.orderIdText) - 1] = 0;
        if (IQVData_Trd_Order::GetOrder(m_nAccID, nHash, &order) && order.localId != 0 &&
            LocalIDText(order.localId) == order.orderIdText) {
            IQVData_Trd_Order::DeleteOrder(m_nAccID, nHash);
            m_mapUncertain.erase(nHash);
        } else {
            OM_WARN();
        }
        NotifyChanged(m_nAccID);
    }

    void OnReply_Place(std::uint64_t nKey, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData, int nLen) {
        OMCriticalSectionAutoEL guard(&m_lock);
        if (Channel() == CNTrd_Channel::PingAn) return OnReply_Place_PingAn(nKey, nSerialNo, enRet, pData, nLen);
        if (Channel() != CNTrd_Channel::Velnor) return;
        CNTrd_ReplyInfo info = Begin(kCmdPlace, "CN_Order_PlaceOrder_Velnor", nKey, nSerialNo, enRet);
        const auto it = m_mapPlace.find(nKey);
        info.bRKMatch = nKey != 0 && it != m_mapPlace.end();
        if (!info.bRKMatch) return CNTrd_LogReply(info);
        const std::uint64_t nLocalHash = it->second;
        m_mapPlace.erase(it);
        std::uint64_t nNewHash = 0;
        std::string strOrderID;
        QVJsonReader reader;
        if (CNTrd_Velnor_BeginReply(info, reader, pData, nLen)) {
            std::uint64_t nOrderNo = 0;
            if (reader.GetUInt64("OrdersNo", nOrderNo) && nOrderNo != 0) {
                strOrderID = QVProto_UInt64Text(nOrderNo);
                nNewHash = SwitchToServerOrder(strOrderID, nLocalHash);
            } else {
                info.nProtoRet = QV_ProtoRet_DataErr;
            }
        }
        QVProto_LogSvrReplyErr(kCmdPlace, info.nProtoRet, pData, nLen, __FILE_NAME__, __LINE__);
        info.strExtra = "OrderIDHash=" + std::to_string(nNewHash) + " OrderID=" + strOrderID;
        CNTrd_LogReply(info);
        OnPlaceResult(info.nProtoRet, nKey, info.nErrDescID, nLocalHash, nNewHash, 0);
    }

    void OnReply_Cancel(std::uint64_t nKey, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData, int nLen) {
        OMCriticalSectionAutoEL guard(&m_lock);
        const CNTrd_Channel channel = Channel();
        if (channel == CNTrd_Channel::None) return;
        const bool bOwn = channel == CNTrd_Channel::Velnor;
        CNTrd_ReplyInfo info = Begin(kCmdCancel, bOwn ? "CN_Order_CancelOrder_Velnor" : "CN_Order_CancelOrder_PingAn",
                                     nKey, nSerialNo, enRet);
        const auto it = m_mapCancel.find(nKey);
        info.bRKMatch = nKey != 0 && it != m_mapCancel.end();
        if (!info.bRKMatch) return CNTrd_LogReply(info);
        const std::uint64_t nHash = it->second;
        m_mapCancel.erase(it);
        QVJsonReader reader;
        if (bOwn) {
            if (CNTrd_Velnor_BeginReply(info, reader, pData, nLen)) {
                std::uint64_t nOrderNo = 0;
                if (!reader.GetUInt64("OrdersNo", nOrderNo) || nOrderNo == 0) info.nProtoRet = QV_ProtoRet_DataErr;
            }
        } else if (CNTrd_PingAn_BeginReply(info, reader, pData, nLen, false) == CNTrd_PingAn_Next::ReadBody) {
            if (ReadOneOrderID_PingAn(reader).empty()) info.nProtoRet = QV_ProtoRet_DataErr;
        }
        info.strExtra = "OrderIDHash=" + std::to_string(nHash);
        CNTrd_FinishReply(info, kEventCancel, pData, nLen, static_cast<std::int64_t>(nHash));
        AfterReply(enRet);
        QueryOneOrder(nHash);
    }

    void OnReply_List(std::uint64_t nKey, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData, int nLen) {
        OMCriticalSectionAutoEL guard(&m_lock);
        if (Channel() == CNTrd_Channel::PingAn) return OnReply_List_PingAn(nKey, nSerialNo, enRet, pData, nLen);
        if (Channel() != CNTrd_Channel::Velnor) return;
        if (OnReply_One(nKey, nSerialNo, enRet, pData, nLen)) return;
        CNTrd_ReplyInfo info = Begin(kCmdList, "CN_Order_GetOrderList_Velnor", nKey, nSerialNo, enRet);
        info.bRKMatch = nKey != 0 && nKey == m_nPageKey;
        if (!info.bRKMatch) return CNTrd_LogReply(info);
        info.nReqKey = m_nListKey;
        m_nPageKey = 0;
        QVJsonReader reader;
        bool bComplete = false;
        if (CNTrd_Velnor_BeginReply(info, reader, pData, nLen)) {
            std::string strPageFlag;
            Json::Value list;
            const bool bOK = reader.GetString("PageFlag", strPageFlag) &&
                             CNTrd_GetJsonArray(reader, "List", list, 0) && ReadOrderList(list, m_today);
            info.strExtra = "PageFlag=" + strPageFlag;
            if (!bOK) {
                info.nProtoRet = QV_ProtoRet_DataErr;
            } else if (strPageFlag.empty() || static_cast<int>(list.size()) < kPageCount) {
                bComplete = true;
            } else if (++m_nPages >= kMaxPages || strPageFlag == m_strLastPageFlag) {
                OM_WARN();
                info.nProtoRet = QV_ProtoRet_DataErr;
            } else {
                m_strLastPageFlag = strPageFlag;
                if (RequestListPage(strPageFlag) != 0) {
                    CNTrd_LogReply(info);
                    return;
                }
                // As the history does: the caller learns that the list stopped.
                info.nProtoRet = QV_ProtoRet_NetErr;
            }
        }
        if (bComplete) StoreTodayList();
        m_nListKey = 0;
        CNTrd_FinishReply(info, kEventList, pData, nLen);
        if (bComplete) NotifyChanged(m_nAccID);
        AfterReply(enRet);
    }

    void OnReply_History(std::uint64_t nKey, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData, int nLen) {
        OMCriticalSectionAutoEL guard(&m_lock);
        const CNTrd_Channel channel = Channel();
        if (channel == CNTrd_Channel::None) return;
        const bool bOwn = channel == CNTrd_Channel::Velnor;
        CNTrd_ReplyInfo info = Begin(kCmdHistory, bOwn ? "CN_Order_GetHistoryOrderList_Velnor"
                                                       : "CN_Order_GetHistoryOrderList_PingAn",
                                     nKey, nSerialNo, enRet);
        auto it = m_history.begin();
        while (it != m_history.end() && !(nKey != 0 && it->nPageKey == nKey)) ++it;
        info.bRKMatch = it != m_history.end();
        if (!info.bRKMatch) return CNTrd_LogReply(info);
        HistoryNode& node = *it;
        info.nReqKey = node.nCallerKey;
        bool bInnerFailed = false;
        bool bComplete = false;
        QVJsonReader reader;
        std::string strPageFlag;
        if (!bOwn) {
            switch (CNTrd_PingAn_BeginReply(info, reader, pData, nLen, true)) {
                case CNTrd_PingAn_Next::ReadBody: {
                    QVJsonReader body;
                    if (CNTrd_PingAn_ReadResBody(reader, body) &&
                        ReadOrderList(body.Value(), node.records, &ParseOrderItem_PingAn))
                        bComplete = true;
                    else
                        info.nProtoRet = QV_ProtoRet_DataErr;
                    break;
                }
                case CNTrd_PingAn_Next::EmptyList: bComplete = true; break;
                case CNTrd_PingAn_Next::Done: break;
            }
        } else if (CNTrd_Velnor_BeginReply(info, reader, pData, nLen)) {
            Json::Value list;
            const bool bOK = reader.GetString("PageFlag", strPageFlag) &&
                             CNTrd_GetJsonArray(reader, "List", list, 0) && ReadOrderList(list, node.records);
            if (!bOK) {
                info.nProtoRet = QV_ProtoRet_DataErr;
            } else if (strPageFlag.empty() || static_cast<int>(list.size()) < kPageCount) {
                bComplete = true;
            } else if (++node.nPages >= kMaxPages || strPageFlag == node.strLastPageFlag) {
                OM_WARN();
                info.nProtoRet = QV_ProtoRet_DataErr;
            } else {
                node.strLastPageFlag = strPageFlag;
                const std::uint64_t nNext = RequestHistoryPage(node.nBegin, node.nEnd, strPageFlag);
                if (nNext != 0) {
                    node.nPageKey = nNext;
                    info.strExtra = "PageFlag=" + strPageFlag;
                    CNTrd_LogReply(info);
                    return;
                }
                bInnerFailed = true;
                info.nProtoRet = QV_ProtoRet_NetErr;
            }
        }
        std::string exData;
        std::int64_t nCount = 0;
        if (bComplete && info.nProtoRet == QV_ProtoRet_Succeed) {
            nCount = static_cast<std::int64_t>(node.records.size());
            for (const auto& o : node.records)
                exData.append(reinterpret_cast<const char*>(&o), sizeof(Qdt_Trd_Order));
        }
        info.strExtra = "PageFlag=" + strPageFlag + " Count=" + std::to_string(nCount) +
                        " IsReqInnerFailed=" + (bInnerFailed ? "1" : "0");
        m_history.erase(it);
        CNTrd_FinishReply(info, kEventHistory, pData, nLen, nCount, 0, exData);
        AfterReply(enRet);
    }

private:
    CNTrd_Channel Channel() const { return CNTrd_GetChannel(m_nAccID); }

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

    std::uint64_t PlaceOrder_Velnor(std::int32_t enSide, const char16_t* pszCode, std::int64_t nQty,
                                    std::int64_t nPrice, const char16_t* pszSecuAcc) {
        const std::string code = ToUTF8(pszCode);
        Qdt_AppInfo app{};
        if (!IQVData_AppInfo::GetAppInfo(&app)) OM_WARN();
        const std::uint64_t nLocalID = (OM::GetRand_UInt64() & 0xFFFFFFFFull) >> 1;
        const QV_MktType_CN enMkt = CNTrd_GetMktTypeByCode(pszCode);
        bool bDefault = true;
        const std::string secuAcc = CNTrd_SelectSecuAcc(enMkt, m_nAccID, pszSecuAcc, true, &bDefault);
        QVJsonWriter req;
        CNTrd_Velnor_AddHeader(m_nAccID, req);
        req.SetString("DeviceId", std::string(app.szMac, strnlen(app.szMac, sizeof(app.szMac))));
        req.SetUInt64("Ordergroup", nLocalID);
        req.SetInt("Market", CNTrd_Velnor_MarketToSvr(enMkt));
        req.SetString("SecuId", secuAcc);
        req.SetInt("Side", CNTrd_Velnor_SideToSvr(enSide));
        req.SetInt("OrderType", 1);
        req.SetString("Symbol", code);
        req.SetInt64("OrderQty", nQty);
        req.SetInt64("Price", nPrice / 100);
        const std::uint64_t nKey = CNTrd_Velnor_Send(kCmdPlace, m_nAccID, req);
        if (nKey) {
            const std::string text = LocalIDText(nLocalID);
            m_mapPlace[nKey] = OM::HashStrToUInt64(text.c_str());
            AddLocalOrder(nLocalID, enSide, pszCode, enMkt, nQty, nPrice / 100);
        }
        CNTrd_LogRequest("CN_Order_PlaceOrder_Velnor", nKey != 0, m_nAccID, nKey,
                         " LocalID=" + std::to_string(nLocalID) + " Side=" + std::to_string(enSide) +
                             " Code=" + code + " Qty=" + std::to_string(nQty) + " Price=" +
                             std::to_string(nPrice / 100) + " SecuID=" + secuAcc + (bDefault ? " Default" : " Select"));
        return nKey;
    }

    void AddLocalOrder(std::uint64_t nLocalID, std::int32_t enSide, const char16_t* pszCode, QV_MktType_CN enMkt,
                       std::int64_t nQty, std::int64_t nPriceQuotient) {
        Qdt_Trd_Order rec{};
        rec.localId = nLocalID;
        std::uint64_t nHash = 0;
        CNTrd_HashOrderID(rec.orderIdText, LocalIDText(nLocalID).c_str(), sizeof(rec.orderIdText), &nHash);
        rec.nOrderIDHash = nHash;
        rec.orderType = 1;
        rec.enStatus = 21;
        rec.accMarket = 3;
        rec.side = enSide;
        rec.secMarket = enMkt;
        OM::StrCopy(rec.code, pszCode, 32);
        rec.price = nPriceQuotient * 100;
        rec.quantity = nQty;
        const std::int64_t now = OM::GetSvrTimeStamp();
        rec.createTime = rec.updateTime = static_cast<double>(now);
        rec.tradeFlag = 1;
        m_mapLastAction[nHash] = now;
        IQVData_Trd_Order::SetOrderAndCheckNewOrOld(m_nAccID, rec, true);
        NotifyChanged(m_nAccID);
    }

    std::uint64_t SwitchToServerOrder(const std::string& strOrderID, std::uint64_t nLocalHash) {
        Qdt_Trd_Order local{};
        if (strOrderID.empty() || nLocalHash == 0 || !IQVData_Trd_Order::GetOrder(m_nAccID, nLocalHash, &local)) {
            OM_WARN();
            return 0;
        }
        Qdt_Trd_Order server = local;
        std::memset(server.orderIdText, 0, sizeof(server.orderIdText));
        std::uint64_t nHash = 0;
        CNTrd_HashOrderID(server.orderIdText, strOrderID.c_str(), sizeof(server.orderIdText), &nHash);
        server.nOrderIDHash = nHash;
        IQVData_Trd_Order::SetOrderAndCheckNewOrOld(m_nAccID, server, true);
        const auto last = m_mapLastAction.find(nLocalHash);
        if (last != m_mapLastAction.end()) m_mapLastAction[nHash] = last->second;
        if (local.enStatus != 12) {
            local.enStatus = 12;
            IQVData_Trd_Order::SetOrderAndCheckNewOrOld(m_nAccID, local, false);
        }
        m_mapUncertain.erase(nLocalHash);
        return nHash;
    }

    void OnPlaceResult(std::int32_t nRet, std::uint64_t nKey, std::int64_t nErrDescID, std::uint64_t nLocalHash,
                       std::uint64_t nNewHash, std::int64_t nFlag) {
        IProtoforge::NotifyEventideent(kEventPlace, static_cast<unsigned>(nRet),
                                       OMLParam(static_cast<std::int64_t>(nKey), static_cast<std::int64_t>(m_nAccID),
                                                nErrDescID, 0, nFlag),
                                       true);
        if (nRet == QV_ProtoRet_Succeed || nRet == QV_ProtoRet_DataErr || nRet == QV_ProtoRet_BodyErr) {
            if (nNewHash != 0) {
                QueryOneOrder(nNewHash);
            } else {
                OM_WARN();
                QueryOrderList();
            }
            return;
        }
        Qdt_Trd_Order local{};
        if (IQVData_Trd_Order::GetOrder(m_nAccID, nLocalHash, &local)) {
            switch (nRet) {
                case QV_ProtoRet_OtherErr: local.enStatus = -1; break;
                case QV_ProtoRet_NetErr: local.enStatus = 22; break;
                case QV_ProtoRet_TimeOut: local.enStatus = 23; break;
                case QV_ProtoRet_Failed:
                case QV_ProtoRet_SvrRefuse:
                    local.enStatus = 24;
                    local.errDescId = static_cast<std::uint64_t>(nErrDescID);
                    break;
                default: break;
            }
            IQVData_Trd_Order::SetOrderAndCheckNewOrOld(m_nAccID, local, false);
            // The server may have taken the order although its answer was
            // lost: the next time the channel answers, today's orders are
            // read again and the server's order takes the local one's place.
            if (nRet == QV_ProtoRet_TimeOut || nRet == QV_ProtoRet_NetErr || nRet == QV_ProtoRet_OtherErr)
                m_mapUncertain[nLocalHash] = local.localId;
        }
        NotifyChanged(m_nAccID);
    }

    // After any reply: when placements are uncertain and the channel is
    // answering again, today's orders are read once more.
    void AfterReply(QV_ProtoRet enRet) {
        if (m_mapUncertain.empty() || enRet != QV_ProtoRet_SvrReply || m_nListKey != 0) return;
        QueryOrderList();
    }

    void StoreTodayList() {
        std::list<Qdt_Trd_Order> orders = m_today;
        for (auto it = m_mapUncertain.begin(); it != m_mapUncertain.end();) {
            bool bServerHasIt = false;
            for (const auto& o : orders) bServerHasIt = bServerHasIt || (o.localId == it->second && o.nOrderIDHash != it->first);
            Qdt_Trd_Order local{};
            // Not taken by the server: the failed local order stays in view.
            if (!bServerHasIt && IQVData_Trd_Order::GetOrder(m_nAccID, it->first, &local)) orders.push_back(local);
            it = m_mapUncertain.erase(it);
        }
        IQVData_Trd_Order::SetOrderList(m_nAccID, orders);
    }

    // The single-order reply: false when the key is no single-order query.
    bool OnReply_One(std::uint64_t nKey, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData, int nLen) {
        const auto it = m_mapOne.find(nKey);
        if (nKey == 0 || it == m_mapOne.end()) return false;
        const std::uint64_t nHash = it->second;
        m_mapOne.erase(it);
        CNTrd_ReplyInfo info = Begin(kCmdList, "CN_Order_QueryOneOrder_Velnor", nKey, nSerialNo, enRet);
        info.bRKMatch = true;
        info.strExtra = "OrderIDHash=" + std::to_string(nHash);
        QVJsonReader reader;
        bool bFollow = false;
        Qdt_Trd_Order rec{};
        if (CNTrd_Velnor_BeginReply(info, reader, pData, nLen)) {
            Json::Value list;
            std::list<Qdt_Trd_Order> got;
            if (CNTrd_GetJsonArray(reader, "List", list, 1) && ReadOrderList(list, got) && got.size() == 1) {
                rec = got.front();
                if (rec.nOrderIDHash != nHash) OM_WARN();
                bFollow = true;
            } else {
                info.nProtoRet = QV_ProtoRet_DataErr;
            }
        }
        if (bFollow) {
            const bool bPoll = CheckOrderChange(rec);
            IQVData_Trd_Order::SetOrderAndCheckNewOrOld(m_nAccID, rec, false);
            CNTrd_FinishReply(info, kEventOne, pData, nLen, static_cast<std::int64_t>(nHash));
            NotifyChanged(m_nAccID);
            if (bPoll) QueryOneOrder(rec.nOrderIDHash);
        } else {
            CNTrd_FinishReply(info, kEventOne, pData, nLen, static_cast<std::int64_t>(nHash));
            NotifyChanged(m_nAccID);
        }
        AfterReply(enRet);
        return true;
    }

    // Re-reads what an order change affects; true when the order itself is
    // to be polled again.
    bool CheckOrderChange(const Qdt_Trd_Order& rec) {
        Qdt_Trd_Order stored{};
        if (!IQVData_Trd_Order::GetOrder(m_nAccID, rec.nOrderIDHash, &stored)) {
            OM_WARN();
            return false;
        }
        if (stored.enStatus == rec.enStatus && stored.dealtQuantity == rec.dealtQuantity) return false;
        IQVProto_Trd_CN_Acc::QueryFund(m_nAccID);
        IQVProto_Trd_CN_Acc::QueryPosition(m_nAccID);
        if (rec.dealtQuantity != 0) IQVProto_Trd_CN_Deal::QueryOneOrderDeal(m_nAccID, rec.nOrderIDHash);
        const auto last = m_mapLastAction.find(rec.nOrderIDHash);
        if (last == m_mapLastAction.end()) return false;
        const std::int64_t nSince = OM::GetSvrTimeStamp() - last->second;
        const bool bTransitional = rec.enStatus == 0 || rec.enStatus == 1 || rec.enStatus == 3 || rec.enStatus == 4;
        return nSince < kFollowSeconds && bTransitional;
    }

    void AddListMembers_PingAn(QVJsonWriter& body, const std::string& begin, const std::string& end) {
        body.SetString("BEGIN_DATE", begin);
        body.SetString("END_DATE", end);
        body.SetString("GET_ORDERS_MODE", "0");
        body.SetString("R_LAST_SN", "0");
        body.SetString("R_COUNT", "3000");
    }

    // "ORDER_ID" of the one element the deciphered body must be; "" else.
    static std::string ReadOneOrderID_PingAn(QVJsonReader& reader) {
        QVJsonReader body;
        if (!CNTrd_PingAn_ReadResBody(reader, body) || !body.Value().isArray() || body.Value().size() != 1) return {};
        QVJsonReader item(body.Value()[0]);
        std::string id;
        item.GetString("ORDER_ID", id);
        return id;
    }

    std::uint64_t PlaceOrder_PingAn(std::int32_t enSide, const char16_t* pszCode, std::int64_t nQty,
                                    std::int64_t nPrice, const char16_t* pszSecuAcc) {
        const std::string code = ToUTF8(pszCode);
        const std::uint64_t nLocalID = (OM::GetRand_UInt64() & 0xFFFFFFFFull) >> 1;
        const QV_MktType_CN enMkt = CNTrd_GetMktTypeByCode(pszCode);
        bool bDefault = true;
        const std::string secuAcc = CNTrd_SelectSecuAcc(enMkt, m_nAccID, pszSecuAcc, true, &bDefault);
        const std::int64_t nMilli = nPrice / 100;
        QVJsonWriter body;
        CNTrd_PingAn_AddTerminalMembers(body);
        body.SetString("MSG_SERIAL_NO", "");
        body.SetString("BIZ_NO", LocalIDText(nLocalID));
        body.SetString("MARKET", CNTrd_PingAn_MarketToSvr(enMkt));
        body.SetString("SECU_ACC", secuAcc);
        body.SetString("TRD_ID", CNTrd_PingAn_SideToSvr(enSide));
        body.SetString("SECU_CODE", code);
        body.SetString("QTY", CNTrd_PingAn_QtyText(nQty));
        body.SetString("PRICE", CNTrd_PingAn_PriceText(nMilli));
        const std::uint64_t nKey = CNTrd_PingAn_Send(kCmdPlace, body, m_nAccID, true);
        if (nKey) {
            m_mapPlace[nKey] = OM::HashStrToUInt64(LocalIDText(nLocalID).c_str());
            AddLocalOrder(nLocalID, enSide, pszCode, enMkt, nQty, nMilli);
        }
        CNTrd_LogRequest("CN_Order_PlaceOrder_PingAn", nKey != 0, m_nAccID, nKey,
                         " LocalID=" + std::to_string(nLocalID) + " Side=" + std::to_string(enSide) +
                             " Code=" + code + " Qty=" + std::to_string(nQty) + " Price=" + std::to_string(nMilli) +
                             " SecuID=" + secuAcc + (bDefault ? " Default" : " Select"));
        return nKey;
    }

    std::uint64_t CancelOrder_PingAn(std::uint64_t nHash) {
        Qdt_Trd_Order order{};
        if (!CNTrd_PingAn_GetOrderItemByRealOrderIDHash(&order, m_nAccID, nHash)) return 0;
        m_mapLastAction[nHash] = OM::GetSvrTimeStamp();
        QVJsonWriter body;
        CNTrd_PingAn_AddTerminalMembers(body);
        body.SetString("MARKET", CNTrd_PingAn_MarketToSvr(CNTrd_GetMktTypeByCode(order.code)));
        body.SetString("ORDER_ID", order.orderIdText);
        const std::uint64_t nKey = CNTrd_PingAn_Send(kCmdCancel, body, m_nAccID, true);
        if (nKey) m_mapCancel[nKey] = nHash;
        CNTrd_LogRequest("CN_Order_CancelOrder_PingAn", nKey != 0, m_nAccID, nKey,
                         std::string(" OrderID=") + order.orderIdText + " OrderIDHash=" + std::to_string(nHash));
        return nKey;
    }

    std::uint64_t QueryOneOrder_PingAn(std::uint64_t nHash) {
        Qdt_Trd_Order order{};
        if (!CNTrd_PingAn_GetOrderItemByRealOrderIDHash(&order, m_nAccID, nHash)) return 0;
        const std::string today = CNTrd_PingAn_DateText(OM::GetSvrTimeStamp());
        QVJsonWriter body;
        AddListMembers_PingAn(body, today, today);
        body.SetString("ORDER_ID", order.orderIdText);
        const std::uint64_t nKey = CNTrd_PingAn_Send(kCmdList, body, m_nAccID, true);
        if (nKey) m_mapOne[nKey] = nHash;
        CNTrd_LogRequest("CN_Order_QueryOneOrder_PingAn", nKey != 0, m_nAccID, nKey,
                         std::string(" OrderID=") + order.orderIdText + " OrderIDHash=" + std::to_string(nHash));
        return nKey;
    }

    void OnReply_Place_PingAn(std::uint64_t nKey, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData, int nLen) {
        CNTrd_ReplyInfo info = Begin(kCmdPlace, "CN_Order_PlaceOrder_PingAn", nKey, nSerialNo, enRet);
        const auto it = m_mapPlace.find(nKey);
        info.bRKMatch = nKey != 0 && it != m_mapPlace.end();
        if (!info.bRKMatch) return CNTrd_LogReply(info);
        const std::uint64_t nLocalHash = it->second;
        m_mapPlace.erase(it);
        std::uint64_t nNewHash = 0;
        std::string strOrderID;
        QVJsonReader reader;
        if (CNTrd_PingAn_BeginReply(info, reader, pData, nLen, false) == CNTrd_PingAn_Next::ReadBody) {
            strOrderID = ReadOneOrderID_PingAn(reader);
            if (!strOrderID.empty()) nNewHash = SwitchToServerOrder(strOrderID, nLocalHash);
            if (nNewHash == 0) info.nProtoRet = QV_ProtoRet_DataErr;
        }
        // The partner's risk-assessment refusal: the order view prompts for it.
        const std::int64_t nRiskFlag = info.strSvrRet == "303918" ? 1 : 0;
        QVProto_LogSvrReplyErr(kCmdPlace, info.nProtoRet, pData, nLen, __FILE_NAME__, __LINE__);
        info.strExtra = "LocalIDHash=" + std::to_string(nLocalHash) + " OrderIDHash=" + std::to_string(nNewHash) +
                        " OrderID=" + strOrderID;
        CNTrd_LogReply(info);
        OnPlaceResult(info.nProtoRet, nKey, info.nErrDescID, nLocalHash, nNewHash, nRiskFlag);
    }

    bool OnReply_One_PingAn(std::uint64_t nKey, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData, int nLen) {
        const auto it = m_mapOne.find(nKey);
        if (nKey == 0 || it == m_mapOne.end()) return false;
        const std::uint64_t nHash = it->second;
        m_mapOne.erase(it);
        CNTrd_ReplyInfo info = Begin(kCmdList, "CN_Order_QueryOneOrder_PingAn", nKey, nSerialNo, enRet);
        info.bRKMatch = true;
        info.strExtra = "OrderIDHash=" + std::to_string(nHash);
        QVJsonReader reader;
        Qdt_Trd_Order rec{};
        bool bGot = false;
        if (CNTrd_PingAn_BeginReply(info, reader, pData, nLen, false) == CNTrd_PingAn_Next::ReadBody) {
            QVJsonReader body;
            std::list<Qdt_Trd_Order> got;
            bGot = CNTrd_PingAn_ReadResBody(reader, body) && ReadOrderList(body.Value(), got, &ParseOrderItem_PingAn) &&
                   got.size() == 1;
            if (bGot) {
                rec = got.front();
                if (rec.nOrderIDHash != nHash) OM_WARN();
            } else {
                info.nProtoRet = QV_ProtoRet_DataErr;
            }
        }
        bool bPoll = false;
        if (bGot) {
            bPoll = CheckOrderChange(rec);
            IQVData_Trd_Order::SetOrderAndCheckNewOrOld(m_nAccID, rec, false);
        }
        CNTrd_FinishReply(info, kEventOne, pData, nLen, static_cast<std::int64_t>(nHash));
        NotifyChanged(m_nAccID);
        if (bPoll) QueryOneOrder(rec.nOrderIDHash);
        AfterReply(enRet);
        return true;
    }

    void OnReply_List_PingAn(std::uint64_t nKey, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData, int nLen) {
        if (OnReply_One_PingAn(nKey, nSerialNo, enRet, pData, nLen)) return;
        CNTrd_ReplyInfo info = Begin(kCmdList, "CN_Order_GetOrderList_PingAn", nKey, nSerialNo, enRet);
        info.bRKMatch = nKey != 0 && nKey == m_nListKey;
        if (!info.bRKMatch) return CNTrd_LogReply(info);
        m_nPageKey = 0;
        bool bStore = false;
        QVJsonReader reader;
        switch (CNTrd_PingAn_BeginReply(info, reader, pData, nLen, true)) {
            case CNTrd_PingAn_Next::ReadBody: {
                QVJsonReader body;
                bStore = CNTrd_PingAn_ReadResBody(reader, body) &&
                         ReadOrderList(body.Value(), m_today, &ParseOrderItem_PingAn);
                if (!bStore) info.nProtoRet = QV_ProtoRet_DataErr;
                break;
            }
            case CNTrd_PingAn_Next::EmptyList: bStore = true; break;
            case CNTrd_PingAn_Next::Done: break;
        }
        if (bStore) StoreTodayList();
        m_nListKey = 0;
        CNTrd_FinishReply(info, kEventList, pData, nLen);
        if (bStore) NotifyChanged(m_nAccID);
        AfterReply(enRet);
    }

    std::uint64_t RequestListPage(const std::string& strPageFlag) {
        QVJsonWriter req;
        CNTrd_Velnor_AddHeader(m_nAccID, req);
        req.SetString("PageFlag", strPageFlag);
        req.SetInt("PageCount", kPageCount);
        const std::uint64_t nKey = CNTrd_Velnor_Send(kCmdList, m_nAccID, req);
        m_nPageKey = nKey;
        return nKey;
    }

    std::uint64_t RequestHistoryPage(std::int64_t nBegin, std::int64_t nEnd, const std::string& strPageFlag) {
        QVJsonWriter req;
        CNTrd_Velnor_AddHeader(m_nAccID, req);
        req.SetUInt("TimeBegin", CNTrd_Velnor_DateOf(nBegin));
        req.SetUInt("TimeEnd", CNTrd_Velnor_DateOf(nEnd));
        req.SetString("PageFlag", strPageFlag);
        req.SetInt("PageCount", kPageCount);
        return CNTrd_Velnor_Send(kCmdHistory, m_nAccID, req);
    }

    const std::uint64_t m_nAccID;
    OMCriticalSection m_lock;
    // All under m_lock.
    std::map<std::uint64_t, std::uint64_t> m_mapPlace;   // key -> local order hash
    std::map<std::uint64_t, std::uint64_t> m_mapCancel;  // key -> order hash
    std::map<std::uint64_t, std::uint64_t> m_mapOne;     // key -> order hash
    std::map<std::uint64_t, std::int64_t> m_mapLastAction;  // order hash -> server time of this client's action
    std::map<std::uint64_t, std::uint64_t> m_mapUncertain;  // local order hash -> local id
    std::uint64_t m_nListKey = 0;
    std::uint64_t m_nPageKey = 0;
    int m_nPages = 0;
    std::string m_strLastPageFlag;
    std::list<Qdt_Trd_Order> m_today;
    std::list<HistoryNode> m_history;
};

QV_PROTO_FACADE_PER_ACCOUNT(IQVProto_Trd_CN_Order, QVProto_Trd_CN_Order)

void IQVProto_Trd_CN_Order::RegisterCallBack() {
    IProtoforge::RegisterCallBack_OnReply(kCmdPlace, &IQVProto_Trd_CN_Order::OnReply_PlaceOrder);
    IProtoforge::RegisterCallBack_OnReply(kCmdCancel, &IQVProto_Trd_CN_Order::OnReply_CancelOrder);
    IProtoforge::RegisterCallBack_OnReply(kCmdList, &IQVProto_Trd_CN_Order::OnReply_QueryOrderList);
    IProtoforge::RegisterCallBack_OnReply(kCmdHistory, &IQVProto_Trd_CN_Order::OnReply_QueryHistoryOrderList);
}

std::uint64_t IQVProto_Trd_CN_Order::PlaceOrder(std::uint64_t nAccID, std::int32_t enSide, const char16_t* pszCode,
                                                std::int64_t nQty, std::int64_t nPrice, const char16_t* pszSecuAcc) {
    if (!ms_bInited || (enSide != 1 && enSide != 2) || !pszCode || !pszCode[0] || nQty == 0) {
        OM_WARN();
        return 0;
    }
    return GetImpl(nAccID)->PlaceOrder(enSide, pszCode, nQty, nPrice, pszSecuAcc);
}

std::uint64_t IQVProto_Trd_CN_Order::CancelOrder(std::uint64_t nAccID, std::uint64_t nOrderIDHash) {
    if (!ms_bInited || nOrderIDHash == 0) {
        OM_WARN();
        return 0;
    }
    return GetImpl(nAccID)->CancelOrder(nOrderIDHash);
}

std::uint64_t IQVProto_Trd_CN_Order::QueryOneOrder(std::uint64_t nAccID, std::uint64_t nOrderIDHash) {
    if (!ms_bInited || nOrderIDHash == 0) {
        OM_WARN();
        return 0;
    }
    return GetImpl(nAccID)->QueryOneOrder(nOrderIDHash);
}

std::uint64_t IQVProto_Trd_CN_Order::QueryOrderList(std::uint64_t nAccID) {
    if (!ms_bInited) {
        OM_WARN();
        return 0;
    }
    return GetImpl(nAccID)->QueryOrderList();
}

std::uint64_t IQVProto_Trd_CN_Order::QueryHistoryOrderList(std::uint64_t nAccID, std::int64_t nBegin,
                                                           std::int64_t nEnd) {
    if (!ms_bInited) {
        OM_WARN();
        return 0;
    }
    return GetImpl(nAccID)->QueryHistoryOrderList(nBegin, nEnd);
}

void IQVProto_Trd_CN_Order::DeleteLocalFailedOrder(std::uint64_t nAccID, std::uint64_t nOrderIDHash) {
    if (!ms_bInited || nOrderIDHash == 0) {
        OM_WARN();
        return;
    }
    GetImpl(nAccID)->DeleteLocalFailedOrder(nOrderIDHash);
}

void IQVProto_Trd_CN_Order::OnReply_PlaceOrder(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                               const char* pData, int nLen) {
    CN_TRD_ROUTE_REPLY(OnReply_Place);
}

void IQVProto_Trd_CN_Order::OnReply_CancelOrder(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                                const char* pData, int nLen) {
    CN_TRD_ROUTE_REPLY(OnReply_Cancel);
}

void IQVProto_Trd_CN_Order::OnReply_QueryOrderList(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                                   const char* pData, int nLen) {
    CN_TRD_ROUTE_REPLY(OnReply_List);
}

void IQVProto_Trd_CN_Order::OnReply_QueryHistoryOrderList(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                                          const char* pData, int nLen) {
    CN_TRD_ROUTE_REPLY(OnReply_History);
}
