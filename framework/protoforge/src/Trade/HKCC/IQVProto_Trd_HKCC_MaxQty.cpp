#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVProto_Trd_HKCC_MaxQty.h>
#include <Protoforge/Protoforge_Inner_Inline.h>

#include "QVProto_Facade.h"
#include "QVProto_Trd_HKCC_Comm.h"
#include "QVProto_Trd_HKCC_MaxQty.h"

QV_PROTO_FACADE_PER_ACCOUNT(IQVProto_Trd_HKCC_MaxQty, QVProto_Trd_HKCC_MaxQty)

void IQVProto_Trd_HKCC_MaxQty::RegisterCallBack() {
    IProtoforge::RegisterCallBack_OnReply(4713, &OnReply_QueryMaxQty);
    IProtoforge::RegisterCallBack_OnClose(&OnClose_Connection);
}

std::uint64_t IQVProto_Trd_HKCC_MaxQty::QueryMaxQty(std::uint64_t nAccID, const WCHAR* pszCode,
                                                    const WCHAR* pszPrice,
                                                    std::uint64_t nOrderIDHash,
                                                    std::int32_t enOrderType,
                                                    std::int32_t enLotType,
                                                    std::int32_t enSecurityType) {
    if (!ms_bInited) {
        OM_WARN();
        return 0;
    }
    const std::int32_t nWireOrderType = QVProto_HKCC_OrderTypeToWire(enOrderType);
    const std::int32_t nWireLot = QVProto_HKCC_LotTypeToWire(enLotType);
    const std::int32_t nWireSecurity = QVProto_HKCC_SecurityTypeToWire(enSecurityType);
    if (nWireOrderType == -1 || nWireLot == -1 || nWireSecurity == -1 || !pszCode || !pszCode[0]) {
        OM_WARN();
        return 0;
    }
    return GetImpl(nAccID)->QueryMaxQty(pszCode, pszPrice, nOrderIDHash, enOrderType,
                                        nWireOrderType, enLotType, enSecurityType, nWireSecurity);
}

void IQVProto_Trd_HKCC_MaxQty::OnReply_QueryMaxQty(unsigned nConnID, unsigned nSerialNo,
                                                   QV_ProtoRet enRet, const char* pData, int nLen) {
    if (!ms_bInited) {
        OM_WARN();
        return;
    }
    const std::uint64_t nAccID =
        IProtoforge::FindAccIDByReqKey(QVProto_MakeReqKey(nConnID, nSerialNo), true);
    GetImpl(nAccID)->OnHKCC_MaxQty_QueryMaxQty(nConnID, nSerialNo, enRet, pData, nLen);
}

void IQVProto_Trd_HKCC_MaxQty::OnClose_Connection(unsigned nConnID) {
    if (!ms_bInited) return;
    for (auto& item : ms_mapImpl) item.second->OnClose(nConnID);
}
