#include <Protoforge/IQVProto_Trd_CN.h>
#include <Protoforge/Protoforge_Inner_Inline.h>

#include <atomic>

#include "QVProto_Trd_CN_MktType.h"

namespace {

// Production until told otherwise: the environment a shipped client runs in.
std::atomic<bool> g_bTrdEnvProduction{true};
std::atomic<bool> g_bTrdEnvSettingProduction{true};

const char* EnvName(bool bProduction) {
    return bProduction ? "production" : "test";
}

}  // namespace

void IQVProto_Trd_CN::SetTrdEnv_PingAn(bool bProduction) {
    const bool bWas = g_bTrdEnvProduction.exchange(bProduction);
    if (bWas == bProduction) return;
    QVBase_LogBegin(1, 2, "Trade", "IQVProto_Trd_CN", __LINE__)
        << "SetTrdEnv_PingAn switched from the " << EnvName(bWas) << " to the "
        << EnvName(bProduction) << " environment" << OMLog_End;
}

bool IQVProto_Trd_CN::IsTrdEnvProduction_PingAn() {
    return g_bTrdEnvProduction.load();
}

void IQVProto_Trd_CN::SetTrdEnvSetting_PingAn(bool bProduction) {
    g_bTrdEnvSettingProduction.store(bProduction);
}

bool IQVProto_Trd_CN::GetTrdEnvSetting_PingAn() {
    return g_bTrdEnvSettingProduction.load();
}

std::int32_t IQVProto_Trd_CN::GetMktTypeByCode(const char16_t* pszCode) {
    return QVProto_GetMktTypeByCode(pszCode);
}
