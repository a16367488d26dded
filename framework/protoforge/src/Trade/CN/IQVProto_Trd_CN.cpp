#include <Protoforge/IQVProto_Trd_CN.h>
#include <Protoforge/Protoforge_Inner_Inline.h>

#include <atomic>

#include "QVProto_Trd_CN_Comm_PingAn.h"
#include "QVProto_Trd_CN_MktType.h"

namespace {

// Production until told otherwise: the environment a shipped client runs in.
std::atomic<bool> g_bTrdEnvProduction{true};
std::atomic<bool> g_bTrdEnvSettingProduction{true};
// Developer setting: the hot key may switch environments at run time.
std::atomic<bool> g_bTrdEnvHotKeyAllowed{false};

const char* EnvName(bool bProduction) {
    return bProduction ? "production" : "test";
}

}  // namespace

void IQVProto_Trd_CN::SetTrdEnv_PingAn(bool bProduction) {
    const bool bWas = g_bTrdEnvProduction.exchange(bProduction);
    // The keys are unprotected again on every selection, so settings stored
    // since the last one take effect.
    CNTrd_PingAn_SelectEnv(bProduction);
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

void IQVProto_Trd_CN::SetPartnerSettings_PingAn(bool bProduction,
                                                const QVProto_Trd_CN_PartnerSettings& settings) {
    CNTrd_PingAn_StoreSettings(bProduction, settings);
}

void IQVProto_Trd_CN::SetTrdEnvHotKeyAllowed_PingAn(bool bAllowed) {
    g_bTrdEnvHotKeyAllowed.store(bAllowed);
}

bool IQVProto_Trd_CN::HotKeySwitchTrdEnv_PingAn(bool bProduction) {
    if (!g_bTrdEnvHotKeyAllowed.load()) {
        QVBase_LogBegin(1, 2, "Trade", "IQVProto_Trd_CN", __LINE__)
            << "HotKeySwitchTrdEnv_PingAn refused: the developer setting is off" << OMLog_End;
        return false;
    }
    SetTrdEnv_PingAn(bProduction);
    return true;
}
