#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVProto_Trd_HKCC_DottingOrder.h>
#include <Protoforge/Protoforge_Inner_Inline.h>

#include "QVProto_Facade.h"
#include "QVProto_Trd_HKCC_Dotting.h"

QV_PROTO_FACADE_PER_ACCOUNT(IQVProto_Trd_HKCC_DottingOrder, QVProto_Trd_HKCC_DottingOrder)

void IQVProto_Trd_HKCC_DottingOrder::RegisterCallBack() {
    IProtoforge::RegisterCallBack_OnReply(4729, &OnReply_QueryDottingOrderList);
    IProtoforge::RegisterCallBack_OnClose(&OnClose_Connection);
}

std::uint64_t IQVProto_Trd_HKCC_DottingOrder::QueryDottingOrderList(std::uint64_t nAccID, const WCHAR* strCode,
                                                std::uint64_t u64StockID, std::uint64_t u64Begin,
                                                std::uint64_t u64End, unsigned uPageSize,
                                                std::int32_t enSecurityType) {
    if (!ms_bInited) {
        OM_WARN();
        return 0;
    }
    return GetImpl(nAccID)->Query(strCode, u64StockID, u64Begin, u64End, uPageSize, enSecurityType);
}

void IQVProto_Trd_HKCC_DottingOrder::OnReply_QueryDottingOrderList(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                         const char* pData, int nLen) {
    if (!ms_bInited) {
        OM_WARN();
        return;
    }
    const std::uint64_t nAccID =
        IProtoforge::FindAccIDByReqKey(QVProto_MakeReqKey(nConnID, nSerialNo), true);
    GetImpl(nAccID)->OnReply(nConnID, nSerialNo, enRet, pData, nLen);
}

void IQVProto_Trd_HKCC_DottingOrder::OnClose_Connection(unsigned nConnID) {
    if (!ms_bInited) return;
    for (auto& item : ms_mapImpl) item.second->OnClose(nConnID);
}

void IQVProto_Trd_HKCC_DottingOrder::SetPageCapSetting(int nMaxPages) {
    QVProto_Trd_HKCC_DottingOrder::ms_nPageCap = nMaxPages < 1 ? 1 : nMaxPages;
}
