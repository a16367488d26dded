#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVProto_Trd_HKCC_Statistics.h>
#include <Protoforge/Protoforge_Inner_Inline.h>

#include "QVProto_Facade.h"
#include "QVProto_Trd_HKCC_Statistics.h"

QV_PROTO_FACADE_PER_ACCOUNT(IQVProto_Trd_HKCC_Statistics, QVProto_Trd_HKCC_Statistics)

void IQVProto_Trd_HKCC_Statistics::RegisterCallBack() {
    IProtoforge::RegisterCallBack_OnReply(4714, &OnReply_QueryStatistics);
}

std::uint64_t IQVProto_Trd_HKCC_Statistics::QueryStatistics(std::uint64_t nAccID, bool bPush) {
    if (!ms_bInited) {
        OM_WARN();
        return 0;
    }
    return GetImpl(nAccID)->QueryStatistics(bPush);
}

void IQVProto_Trd_HKCC_Statistics::OnReply_QueryStatistics(unsigned nConnID, unsigned nSerialNo,
                                                           QV_ProtoRet enRet, const char* pData,
                                                           int nLen) {
    if (!ms_bInited) {
        OM_WARN();
        return;
    }
    const std::uint64_t nAccID =
        IProtoforge::FindAccIDByReqKey(QVProto_MakeReqKey(nConnID, nSerialNo), true);
    GetImpl(nAccID)->OnHKCC_Statistics_QueryStatistics(nConnID, nSerialNo, enRet, pData, nLen);
}
