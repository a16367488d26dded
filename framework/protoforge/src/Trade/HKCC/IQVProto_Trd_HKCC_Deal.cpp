#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVProto_Trd_HKCC_Deal.h>
#include <Protoforge/Protoforge_Inner_Inline.h>

#include "QVProto_Facade.h"
#include "QVProto_Trd_HKCC_Comm.h"
#include "QVProto_Trd_HKCC_Deal.h"

QV_PROTO_FACADE_PER_ACCOUNT(IQVProto_Trd_HKCC_Deal, QVProto_Trd_HKCC_Deal)

void IQVProto_Trd_HKCC_Deal::RegisterCallBack() {
    IProtoforge::RegisterCallBack_OnReply(4710, &OnReply_QueryDealList);
    IProtoforge::RegisterCallBack_OnReply(4712, &OnReply_QueryHistoryDealList);
    IProtoforge::RegisterCallBack_OnReply(4709, &OnReply_QueryOrderDeals);
    IProtoforge::RegisterCallBack_OnReply(4715, &OnReply_QueryDealsByBatch);
    // Queries outstanding on a closed connection end with their events.
    IProtoforge::RegisterCallBack_OnClose(&OnClose_Connection);
}

std::uint64_t IQVProto_Trd_HKCC_Deal::QueryDealsByBatch(std::uint64_t nAccID,
                                                        const std::list<std::string>& listDealID,
                                                        std::int32_t enSecurityType) {
    if (!ms_bInited) {
        OM_WARN();
        return 0;
    }
    const std::int32_t nWire = QVProto_HKCC_SecurityTypeToWire(enSecurityType);
    QVBase_LogBegin(1, 2, "Trade", nullptr, 0)
        << "Call_HKCC_Deal_QueryDealsByBatch" << " AccID=" << nAccID
        << " listDealID.size=" << listDealID.size() << " SecurityType=" << enSecurityType
        << OMLog_End;
    if (listDealID.empty() || nWire == -1) {
        OM_WARN();
        return 0;
    }
    return GetImpl(nAccID)->QueryDealsByBatch(listDealID, nWire, enSecurityType);
}

std::uint64_t IQVProto_Trd_HKCC_Deal::QueryOrderDeals(std::uint64_t nAccID, const char* pszOrderID,
                                                      std::int32_t enSecurityType) {
    if (!ms_bInited) {
        OM_WARN();
        return 0;
    }
    QVBase_LogBegin(1, 2, "Trade", nullptr, 0)
        << "Call_HKCC_Deal_QueryOrderDeals" << " AccID=" << nAccID
        << " OrderID=" << (pszOrderID ? pszOrderID : "") << " SecurityType=" << enSecurityType
        << OMLog_End;
    const std::int32_t nWire = QVProto_HKCC_SecurityTypeToWire(enSecurityType);
    if (nWire == -1 || !pszOrderID || !pszOrderID[0]) {
        OM_WARN();
        return 0;
    }
    return GetImpl(nAccID)->QueryOrderDeals(pszOrderID, nWire);
}

std::uint64_t IQVProto_Trd_HKCC_Deal::QueryHistoryDealList(std::uint64_t nAccID, double dBegin,
                                                           double dEnd) {
    if (!ms_bInited) {
        OM_WARN();
        return 0;
    }
    QVBase_LogBegin(1, 4, "Trade", nullptr, 0)
        << "Call_HKCC_Deal_QueryHistoryDealList" << " StarTime=" << dBegin << " EndTime=" << dEnd
        << OMLog_End;
    return GetImpl(nAccID)->QueryHistoryDealList(dBegin, dEnd);
}

std::uint64_t IQVProto_Trd_HKCC_Deal::QueryDealList(std::uint64_t nAccID) {
    if (!ms_bInited) {
        OM_WARN();
        return 0;
    }
    return GetImpl(nAccID)->QueryDealList();
}

#define HKCC_DEAL_ROUTE(call)                                                        \
    if (!ms_bInited) {                                                               \
        OM_WARN();                                                                   \
        return;                                                                      \
    }                                                                                \
    const std::uint64_t nAccID =                                                     \
        IProtoforge::FindAccIDByReqKey(QVProto_MakeReqKey(nConnID, nSerialNo), true); \
    GetImpl(nAccID)->call

void IQVProto_Trd_HKCC_Deal::OnReply_QueryOrderDeals(unsigned nConnID, unsigned nSerialNo,
                                                     QV_ProtoRet enRet, const char* pData,
                                                     int nLen) {
    HKCC_DEAL_ROUTE(OnReply_PagedDeals(4709, nConnID, nSerialNo, enRet, pData, nLen));
}

void IQVProto_Trd_HKCC_Deal::OnReply_QueryDealList(unsigned nConnID, unsigned nSerialNo,
                                                   QV_ProtoRet enRet, const char* pData, int nLen) {
    HKCC_DEAL_ROUTE(OnReply_QueryDealList(nConnID, nSerialNo, enRet, pData, nLen));
}

void IQVProto_Trd_HKCC_Deal::OnReply_QueryHistoryDealList(unsigned nConnID, unsigned nSerialNo,
                                                          QV_ProtoRet enRet, const char* pData,
                                                          int nLen) {
    HKCC_DEAL_ROUTE(OnReply_PagedDeals(4712, nConnID, nSerialNo, enRet, pData, nLen));
}

void IQVProto_Trd_HKCC_Deal::OnReply_QueryDealsByBatch(unsigned nConnID, unsigned nSerialNo,
                                                       QV_ProtoRet enRet, const char* pData,
                                                       int nLen) {
    HKCC_DEAL_ROUTE(OnReply_QueryDealsByBatch(nConnID, nSerialNo, enRet, pData, nLen));
}

void IQVProto_Trd_HKCC_Deal::OnClose_Connection(unsigned nConnID) {
    if (!ms_bInited) return;
    for (auto& item : ms_mapImpl) item.second->OnClose(nConnID);
}

void IQVProto_Trd_HKCC_Deal::SetPageCapSetting(int nMaxPages) {
    QVProto_Trd_HKCC_Deal::ms_nPageCap = nMaxPages < 1 ? 1 : nMaxPages;
}
