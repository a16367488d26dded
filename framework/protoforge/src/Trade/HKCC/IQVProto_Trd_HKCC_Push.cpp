#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVProto_Trd_HKCC_Push.h>

#include "QVProto_Facade.h"
#include "QVProto_Trd_HKCC_Push.h"

QV_PROTO_FACADE_ONE(IQVProto_Trd_HKCC_Push, QVProto_Trd_HKCC_Push)

void IQVProto_Trd_HKCC_Push::RegisterCallBack() {
    IProtoforge::RegisterCallBack_OnPush(4716, &OnPush_Notify);
}

void IQVProto_Trd_HKCC_Push::OnPush_Notify(unsigned, const char* pData, int nLen) {
    if (!ms_pImpl) {
        OM_WARN();
        return;
    }
    ms_pImpl->HKCC_OnPush_Notify(pData, nLen);
}

void IQVProto_Trd_HKCC_Push::SetReqIDTimeoutSetting(unsigned nMillis) {
    QVProto_Trd_HKCC_Push::SetReqIDTimeoutSetting(nMillis);
}

void IQVProto_Trd_HKCC_Push::TimerForTesting(unsigned nTimerID) {
    if (ms_pImpl) ms_pImpl->EventideProc(275, nTimerID, nullptr);
}

std::size_t IQVProto_Trd_HKCC_Push::RetryCountForTesting(int nKind) {
    return ms_pImpl ? ms_pImpl->RetryCount(nKind) : 0;
}

std::size_t IQVProto_Trd_HKCC_Push::TrackedReqIDCountForTesting() {
    return ms_pImpl ? ms_pImpl->TrackedCount() : 0;
}
