#include <Protoforge/IQVProto_Trd_CN.h>
#include <Protoforge/Protoforge_Inner_Inline.h>

#include <Bedrock/OMString.h>
#include <Eventide/OMLParam.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVProto_Trd_CN_Acc.h>
#include <Protoforge/IQVProto_Trd_CN_BankTrans.h>
#include <Protoforge/IQVProto_Trd_CN_Deal.h>
#include <Protoforge/IQVProto_Trd_CN_Order.h>
#include <Protoforge/IQVProto_Trd_CN_SecuAcc.h>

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

bool IQVProto_Trd_CN::GetCodeSuffixByMktType(std::int32_t enMkt, char16_t* pszOut) {
    if (!pszOut) {
        OM_WARN();
        return false;
    }
    const char16_t* pszSuffix = u"";
    switch (enMkt) {
        case 1:
        case 3: pszSuffix = u".SZ"; break;
        case 2:
        case 4: pszSuffix = u".SH"; break;
        case 10: pszSuffix = u".OC"; break;
        default: break;
    }
    OM::StrCopy(pszOut, pszSuffix, 16);
    return pszSuffix[0] != 0;
}

void IQVProto_Trd_CN::NotifyRefreshAll(std::uint64_t nAccID) {
    IProtoforge::NotifyEventideent(33332, 0, OMLParam(static_cast<std::int64_t>(nAccID), 0, 0, 0, 0), true);
}

void IQVProto_Trd_CN::ReqAccAllProto(std::uint64_t nAccID, bool bHistory) {
    IQVProto_Trd_CN_Acc::QueryFund(nAccID);
    IQVProto_Trd_CN_Acc::QueryPosition(nAccID);
    IQVProto_Trd_CN_Order::QueryOrderList(nAccID);
    if (bHistory) {
        IQVProto_Trd_CN_Deal::QueryDealList(nAccID);
        IQVProto_Trd_CN_BankTrans::QueryTransActionList(nAccID);
    }
    IQVProto_Trd_CN_BankTrans::QueryBankAccList(nAccID);
    IQVProto_Trd_CN_SecuAcc::QuerySecuAccList(nAccID);
}
