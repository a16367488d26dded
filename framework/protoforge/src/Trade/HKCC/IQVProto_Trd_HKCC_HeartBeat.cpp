#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVProto_Trd_HKCC_HeartBeat.h>

#include "QVProto_Facade.h"
#include "QVProto_Trd_HKCC_HeartBeat.h"

QV_PROTO_FACADE_ONE(IQVProto_Trd_HKCC_HeartBeat, QVProto_Trd_HKCC_HeartBeat)

void IQVProto_Trd_HKCC_HeartBeat::RegisterCallBack() {
    IProtoforge::RegisterCallBack_OnReply(4700, &OnReply_SendHeartBeat);
}

bool IQVProto_Trd_HKCC_HeartBeat::StartHeartBeat(std::uint64_t nAccID) {
    if (!ms_pImpl) {
        OM_WARN();
        return false;
    }
    return ms_pImpl->StartHeartBeat(nAccID);
}

bool IQVProto_Trd_HKCC_HeartBeat::StopHeartBeat(std::uint64_t nAccID) {
    if (!ms_pImpl) {
        OM_WARN();
        return false;
    }
    return ms_pImpl->StopHeartBeat(nAccID);
}

bool IQVProto_Trd_HKCC_HeartBeat::CheckAccAlive(std::uint64_t nAccID) {
    if (!ms_pImpl) {
        OM_WARN();
        return false;
    }
    return ms_pImpl->CheckAccAlive(nAccID);
}

bool IQVProto_Trd_HKCC_HeartBeat::SendHeartBeat() {
    if (!ms_pImpl) {
        OM_WARN();
        return false;
    }
    return ms_pImpl->SendHeartBeat();
}

void IQVProto_Trd_HKCC_HeartBeat::OnReply_SendHeartBeat(unsigned nConnID, unsigned nSerialNo,
                                                        QV_ProtoRet enRet, const char* pData,
                                                        int nLen) {
    if (!ms_pImpl) {
        OM_WARN();
        return;
    }
    ms_pImpl->OnHKCC_SendHeartBeat(nConnID, nSerialNo, enRet, pData, nLen);
}

unsigned IQVProto_Trd_HKCC_HeartBeat::ArmedIntervalForTesting() {
    return QVProto_Trd_HKCC_HeartBeat::ArmedInterval();
}
