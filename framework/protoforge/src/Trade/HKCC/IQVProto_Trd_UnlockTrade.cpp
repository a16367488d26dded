#include <Protoforge/IProtoforge.h>
#include <Protoforge/IQVProto_Trd_UnlockTrade.h>
#include <Protoforge/Protoforge_Inner_Inline.h>

#include "QVProto_Facade.h"
#include "QVProto_Trd_UnlockTrade.h"

QV_PROTO_FACADE_ONE(IQVProto_Trd_UnlockTrade, QVProto_Trd_UnlockTrade)

void IQVProto_Trd_UnlockTrade::RegisterCallBack() {
    IProtoforge::RegisterCallBack_OnReply(2900, &OnReply_UnlockOrLockTrade);
    IProtoforge::RegisterCallBack_OnReply(2901, &OnReply_UnlockTradeByToken);
    IProtoforge::RegisterCallBack_OnReply(2902, &OnReply_UpdateCipher);
    // Unlocks outstanding on a closed connection are answered as lost.
    IProtoforge::RegisterCallBack_OnClose(&OnClose_Connection);
}

#define UNLOCK_IMPL_OR(ret)  \
    if (!ms_pImpl) {         \
        OM_WARN();           \
        return ret;          \
    }

std::uint64_t IQVProto_Trd_UnlockTrade::UnlockOrLockTrade(std::uint64_t nAccID, bool bIsUnlock,
                                                          const WCHAR* pszPwd) {
    UNLOCK_IMPL_OR(0);
    return ms_pImpl->UnlockOrLock(nAccID, bIsUnlock, pszPwd, false);
}

std::uint64_t IQVProto_Trd_UnlockTrade::UnlockOrLockTradeByPwdMD5Hex(std::uint64_t nAccID,
                                                                     bool bIsUnlock,
                                                                     const WCHAR* pszPwdMD5Hex) {
    UNLOCK_IMPL_OR(0);
    return ms_pImpl->UnlockOrLock(nAccID, bIsUnlock, pszPwdMD5Hex, true);
}

std::uint64_t IQVProto_Trd_UnlockTrade::UnlockOrLockTradeAllVelnor(bool bIsUnlock,
                                                                   const WCHAR* pszPwd) {
    UNLOCK_IMPL_OR(0);
    return ms_pImpl->UnlockOrLockAll(bIsUnlock, pszPwd, false);
}

std::uint64_t IQVProto_Trd_UnlockTrade::UnlockOrLockTradeAllVelnorByPwdMD5Hex(
    bool bIsUnlock, const WCHAR* pszPwdMD5Hex) {
    UNLOCK_IMPL_OR(0);
    return ms_pImpl->UnlockOrLockAll(bIsUnlock, pszPwdMD5Hex, true);
}

std::uint64_t IQVProto_Trd_UnlockTrade::UnlockTradeByToken(std::uint64_t nAccID,
                                                           const WCHAR* pszToken,
                                                           const char* pszPwdSig) {
    UNLOCK_IMPL_OR(0);
    QVBase_LogBegin(1, 4, "Trade", nullptr, 0)
        << "Call_UnlockTradeByToken" << " AccID=" << nAccID
        << " strToken.empty=" << (!pszToken || !pszToken[0])
        << " strPwdSig.empty=" << (!pszPwdSig || !pszPwdSig[0]) << OMLog_End;
    if (!pszToken || !pszToken[0] || nAccID == 0) {
        OM_WARN();
        return 0;
    }
    return ms_pImpl->UnlockByToken({nAccID}, pszToken, pszPwdSig);
}

std::uint64_t IQVProto_Trd_UnlockTrade::UnlockTradeByTokenAllVelnor(const WCHAR* pszToken,
                                                                    const char* pszPwdSig) {
    UNLOCK_IMPL_OR(0);
    QVBase_LogBegin(1, 4, "Trade", nullptr, 0)
        << "Call_UnlockTradeByTokenAllVelnor" << " strToken.empty=" << (!pszToken || !pszToken[0])
        << " strPwdSig.empty=" << (!pszPwdSig || !pszPwdSig[0]) << OMLog_End;
    if (!pszToken || !pszToken[0]) {
        OM_WARN();
        return 0;
    }
    return ms_pImpl->UnlockByToken(QVProto_Trd_UnlockTrade::GatherAccounts(), pszToken, pszPwdSig);
}

std::uint64_t IQVProto_Trd_UnlockTrade::UpdateCipher(const char* pSessionKey, int nKeyLen) {
    UNLOCK_IMPL_OR(0);
    const bool bEmpty = !pSessionKey || nKeyLen <= 0;
    QVBase_LogBegin(1, 4, "Trade", nullptr, 0)
        << "Call_UpdateCipher" << " SessionKey.empty=" << bEmpty << OMLog_End;
    if (bEmpty || nKeyLen != 16) {
        OM_WARN();
        return 0;
    }
    return ms_pImpl->UpdateCipher(pSessionKey);
}

void IQVProto_Trd_UnlockTrade::OnReply_UnlockOrLockTrade(unsigned nConnID, unsigned nSerialNo,
                                                         QV_ProtoRet enRet, const char* pData,
                                                         int nLen) {
    UNLOCK_IMPL_OR();
    ms_pImpl->OnReply_Unlock(2900, nConnID, nSerialNo, enRet, pData, nLen);
}

void IQVProto_Trd_UnlockTrade::OnReply_UnlockTradeByToken(unsigned nConnID, unsigned nSerialNo,
                                                          QV_ProtoRet enRet, const char* pData,
                                                          int nLen) {
    UNLOCK_IMPL_OR();
    ms_pImpl->OnReply_Unlock(2901, nConnID, nSerialNo, enRet, pData, nLen);
}

void IQVProto_Trd_UnlockTrade::OnReply_UpdateCipher(unsigned nConnID, unsigned nSerialNo,
                                                    QV_ProtoRet enRet, const char* pData,
                                                    int nLen) {
    UNLOCK_IMPL_OR();
    ms_pImpl->OnReply_UpdateCipher(nConnID, nSerialNo, enRet, pData, nLen);
}

// Registered once for the process; a closed module has nothing pending.
void IQVProto_Trd_UnlockTrade::OnClose_Connection(unsigned nConnID) {
    if (ms_pImpl) ms_pImpl->OnClose(nConnID);
}
