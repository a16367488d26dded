#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVProto_Trd_HKCC_Acc.h>
#include <Protoforge/IQVProto_Trd_HKCC_HeartBeat.h>
#include <Protoforge/Protoforge_Inner_Inline.h>

#include "QVProto_Facade.h"
#include "QVProto_Trd_HKCC_Acc.h"

QV_PROTO_FACADE_PER_ACCOUNT(IQVProto_Trd_HKCC_Acc, QVProto_Trd_HKCC_Acc)

void IQVProto_Trd_HKCC_Acc::RegisterCallBack() {
    IProtoforge::RegisterCallBack_OnReply(4704, &OnReply_QueryFund);
    IProtoforge::RegisterCallBack_OnReply(4705, &OnReply_QueryPosition);
    IProtoforge::RegisterCallBack_OnReply(4706, &OnReply_QueryAsset);
}

std::uint64_t IQVProto_Trd_HKCC_Acc::QueryFund(std::uint64_t nAccID, bool bPush) {
    if (!ms_bInited) {
        OM_WARN();
        return 0;
    }
    return GetImpl(nAccID)->QueryFund(bPush);
}

std::uint64_t IQVProto_Trd_HKCC_Acc::QueryPosition(std::uint64_t nAccID, bool bPush) {
    if (!ms_bInited) {
        OM_WARN();
        return 0;
    }
    return GetImpl(nAccID)->QueryPosition(bPush);
}

std::uint64_t IQVProto_Trd_HKCC_Acc::QueryPositionByCode(std::uint64_t nAccID,
                                                          const WCHAR* pszCode) {
    if (!ms_bInited) {
        OM_WARN();
        return 0;
    }
    return GetImpl(nAccID)->QueryPositionByCode(pszCode);
}

std::uint64_t IQVProto_Trd_HKCC_Acc::QueryAsset(std::uint64_t nAccID) {
    if (!ms_bInited) {
        OM_WARN();
        return 0;
    }
    return GetImpl(nAccID)->QueryAsset();
}

bool IQVProto_Trd_HKCC_Acc::SubscibeAccount(std::uint64_t nAccID, bool bSubscribe) {
    return bSubscribe ? IQVProto_Trd_HKCC_HeartBeat::StartHeartBeat(nAccID)
                      : IQVProto_Trd_HKCC_HeartBeat::StopHeartBeat(nAccID);
}

// The reply goes to the object of the account the request was sent for; an
// unknown key lands with account 0, whose keys never match.
#define HKCC_ACC_ROUTE(handler)                                                      \
    if (!ms_bInited) {                                                               \
        OM_WARN();                                                                   \
        return;                                                                      \
    }                                                                                \
    const std::uint64_t nReqKey = QVProto_MakeReqKey(nConnID, nSerialNo);            \
    const std::uint64_t nAccID = IProtoforge::FindAccIDByReqKey(nReqKey, true);      \
    GetImpl(nAccID)->handler(nConnID, nSerialNo, enRet, pData, nLen)

void IQVProto_Trd_HKCC_Acc::OnReply_QueryFund(unsigned nConnID, unsigned nSerialNo,
                                              QV_ProtoRet enRet, const char* pData, int nLen) {
    HKCC_ACC_ROUTE(OnHKCC_Acc_QueryFund);
}

void IQVProto_Trd_HKCC_Acc::OnReply_QueryPosition(unsigned nConnID, unsigned nSerialNo,
                                                  QV_ProtoRet enRet, const char* pData,
                                                  int nLen) {
    HKCC_ACC_ROUTE(OnHKCC_Acc_QueryPosition);
}

void IQVProto_Trd_HKCC_Acc::OnReply_QueryAsset(unsigned nConnID, unsigned nSerialNo,
                                               QV_ProtoRet enRet, const char* pData, int nLen) {
    HKCC_ACC_ROUTE(OnHKCC_Acc_QueryAsset);
}
