#include "QVProto_Trd_UnlockTrade.h"

#include <Bedrock/OMCrypt.h>
#include <Eventide/IMgr_Event.h>
#include <Tallyhouse/ITallyhouse.h>

#include <cstring>

#include "QVProto_Trd_HKCC_Comm.h"
#include "VLCmdTradeAuth.pb.h"

namespace {

constexpr unsigned kCmdUnlock = 2900;
constexpr unsigned kCmdToken = 2901;
constexpr unsigned kCmdCipher = 2902;
constexpr unsigned kEventServer = 31629;
constexpr unsigned kEventLocal = 31631;
constexpr int kSessionKeyLen = 16;

bool IsEmpty(const WCHAR* psz) { return !psz || !psz[0]; }

// UTF-8 of a wide text; the caller wipes it when it held a secret.
std::string ToUtf8(const WCHAR* psz) {
    std::string out(static_cast<std::size_t>(OM::StrLen(psz)) * 3 + 1, '\0');
    OM::TCharToUTF8(psz, out.data(), static_cast<int>(out.size()));
    out.resize(std::strlen(out.c_str()));
    return out;
}

bool IsMD5Hex(const std::string& text) {
    if (text.size() != 32) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

// The lower-case hexadecimal MD5 of the password's UTF-8 bytes.
std::string PasswordHash(const WCHAR* pszPwd) {
    std::string strUtf8 = ToUtf8(pszPwd);
    char digest[16] = {};
    OMCrypt_MD5Hash(strUtf8.data(), static_cast<int>(strUtf8.size()), digest);
    OM::SecureWipe(strUtf8);
    char hex[33] = {};
    OM::BinToHexStr(digest, 16, hex, sizeof hex);
    OM::StrMakeLower(hex);
    std::string out(hex, 32);
    OM::SecureWipe(digest, sizeof digest);
    OM::SecureWipe(hex, sizeof hex);
    return out;
}

void Notify(unsigned nEventID, int nResult, OMLParam& param) {
    IMgr_Event::NotifyEvent(nEventID, static_cast<unsigned>(nResult), param, true);
}

void StoreCiphers(const google::protobuf::RepeatedPtrField<VLCmdTradeAuth::AccountCipher>& list) {
    for (const VLCmdTradeAuth::AccountCipher& item : list) {
        if (item.trade_cipher().empty()) OM_WARN();
        IQVData_Trd_AccList::SetAccCipher(item.account_id(), item.trade_cipher().data(),
                                          static_cast<int>(item.trade_cipher().size()));
        IQVData_Trd_AccList::SetAccTrdLockState(item.account_id(), false);
    }
}

// Wipes every cipher a message of ciphers held before it goes away.
void WipeCiphers(google::protobuf::RepeatedPtrField<VLCmdTradeAuth::AccountCipher>* pList) {
    for (VLCmdTradeAuth::AccountCipher& item : *pList) {
        OM::SecureWipe(*item.mutable_trade_cipher());
        OM::SecureWipe(*item.mutable_encrypt_trade_cipher());
    }
}

}  // namespace

std::vector<std::uint64_t> QVProto_Trd_UnlockTrade::GatherAccounts() {
    std::vector<std::uint64_t> out;
    if (IQVData_LoginUser::IsAdminUser()) {
        out.push_back(IQVData_LoginUser::GetUserID());
        return out;
    }
    Qdt_Trd_AccItem* pItems = nullptr;
    const int nCount =
        IQVData_Trd_AccList::GetAccList(IQVData_LoginUser::GetUserID(), QV_AccMarket_None, &pItems);
    for (int i = 0; i < nCount; ++i)
        if (pItems[i].tradeMarket != QV_AccMarket_CN) out.push_back(pItems[i].accountId);
    if (pItems) ITallyhouse::DeleteArr(pItems);
    return out;
}

std::uint64_t QVProto_Trd_UnlockTrade::LockLocally(const std::vector<std::uint64_t>& vecAccID) {
    for (std::uint64_t nAccID : vecAccID) {
        IQVData_Trd_AccList::SetAccCipher(nAccID, nullptr, 0);
        IQVData_Trd_AccList::SetAccTrdLockState(nAccID, true);
    }
    const std::uint64_t nKey = IProtoforge::CreateLocalReqkey();
    OMLParam param;
    param.P1 = static_cast<std::int64_t>(nKey);
    Notify(kEventLocal, 0, param);
    return nKey;
}

std::uint64_t QVProto_Trd_UnlockTrade::SendUnlock(const std::vector<std::uint64_t>& vecAccID,
                                                  const WCHAR* pszText, bool bIsMD5Hex) {
    std::string strHash = bIsMD5Hex ? ToUtf8(pszText) : PasswordHash(pszText);
    VLCmdTradeAuth::TradePswdAuthReq req;
    req.set_uid(IQVData_LoginUser::GetUserID());
    req.set_flag(1);
    for (std::uint64_t nAccID : vecAccID) {
        VLCmdTradeAuth::AccountPswd* pPwd = req.add_pswds();
        pPwd->set_account_id(nAccID);
        pPwd->set_trade_pswd_hash(strHash);
    }
    OM::SecureWipe(strHash);
    std::string strBody;
    QVProto_SerializeToString(req, strBody);
    for (VLCmdTradeAuth::AccountPswd& pwd : *req.mutable_pswds())
        OM::SecureWipe(*pwd.mutable_trade_pswd_hash());
    const std::uint64_t nKey = QVProto_SendTrd(kCmdUnlock, strBody);
    if (nKey != 0 && !m_mapPending.emplace(nKey, kCmdUnlock).second) OM_WARN();
    if (nKey == 0) OM_WARN();
    return nKey;
}

std::uint64_t QVProto_Trd_UnlockTrade::UnlockOrLock(std::uint64_t nAccID, bool bIsUnlock,
                                                    const WCHAR* pszText, bool bIsMD5Hex) {
    QVBase_LogBegin(1, 4, "Trade", nullptr, 0)
        << (bIsMD5Hex ? "Call_UnlockOrLockTradeByPwdMD5Hex" : "Call_UnlockOrLockTrade")
        << " nAccID=" << nAccID << " bIsUnlock=" << bIsUnlock << " strPwd.empty=" << IsEmpty(pszText)
        << OMLog_End;
    if (nAccID == 0 || (bIsUnlock && IsEmpty(pszText))) {
        OM_WARN();
        return 0;
    }
    if (bIsUnlock && bIsMD5Hex) {
        std::string strHash = ToUtf8(pszText);
        const bool bOK = IsMD5Hex(strHash);
        OM::SecureWipe(strHash);
        if (!bOK) {
            OM_WARN();
            return 0;
        }
    }
    OMCriticalSectionAutoEL lock(&m_cs);
    if (!bIsUnlock) return LockLocally({nAccID});
    return SendUnlock({nAccID}, pszText, bIsMD5Hex);
}

std::uint64_t QVProto_Trd_UnlockTrade::UnlockOrLockAll(bool bIsUnlock, const WCHAR* pszText,
                                                       bool bIsMD5Hex) {
    QVBase_LogBegin(1, 4, "Trade", nullptr, 0)
        << (bIsMD5Hex ? "Call_UnlockOrLockTradeAllVelnorByPwdMD5Hex"
                      : "Call_UnlockOrLockTradeAllVelnor")
        << " bIsUnlock=" << bIsUnlock << " strPwd.empty=" << IsEmpty(pszText) << OMLog_End;
    if (bIsUnlock && IsEmpty(pszText)) {
        OM_WARN();
        return 0;
    }
    if (bIsUnlock && bIsMD5Hex) {
        std::string strHash = ToUtf8(pszText);
        const bool bOK = IsMD5Hex(strHash);
        OM::SecureWipe(strHash);
        if (!bOK) {
            OM_WARN();
            return 0;
        }
    }
    OMCriticalSectionAutoEL lock(&m_cs);
    const std::vector<std::uint64_t> vecAccID = GatherAccounts();
    if (!bIsUnlock) return LockLocally(vecAccID);
    if (vecAccID.empty()) {
        OM_WARN();
        return 0;
    }
    return SendUnlock(vecAccID, pszText, bIsMD5Hex);
}

std::uint64_t QVProto_Trd_UnlockTrade::UnlockByToken(const std::vector<std::uint64_t>& vecAccID,
                                                     const WCHAR* pszToken,
                                                     const char* pszPwdSig) {
    OMCriticalSectionAutoEL lock(&m_cs);
    if (vecAccID.empty()) {
        OM_WARN();
        return 0;
    }
    VLCmdTradeAuth::AuthTradeTokenReq req;
    req.set_uid(IQVData_LoginUser::GetUserID());
    for (std::uint64_t nAccID : vecAccID) req.add_account_id(nAccID);
    std::string strToken = ToUtf8(pszToken);
    req.set_token_text(strToken);
    OM::SecureWipe(strToken);
    req.set_auth_pswd_sig(pszPwdSig ? pszPwdSig : "");
    std::string strBody;
    QVProto_SerializeToString(req, strBody);
    OM::SecureWipe(*req.mutable_token_text());
    const std::uint64_t nKey = QVProto_SendTrd(kCmdToken, strBody);
    if (nKey != 0 && !m_mapPending.emplace(nKey, kCmdToken).second) OM_WARN();
    if (nKey == 0) OM_WARN();
    return nKey;
}

std::uint64_t QVProto_Trd_UnlockTrade::UpdateCipher(const char* pSessionKey) {
    OMCriticalSectionAutoEL lock(&m_cs);
    m_nUpdateCipherReqKey = 0;
    const std::vector<std::uint64_t> vecAccID = GatherAccounts();
    std::vector<std::uint64_t> vecUnlocked;
    for (std::uint64_t nAccID : vecAccID)
        if (!IQVData_Trd_AccList::GetAccTrdLockState(nAccID)) vecUnlocked.push_back(nAccID);
    if (vecUnlocked.empty()) {
        m_nUpdateCipherReqKey = IProtoforge::CreateLocalReqkey();
        OMLParam param;
        param.P1 = static_cast<std::int64_t>(m_nUpdateCipherReqKey);
        Notify(kEventLocal, 0, param);
    } else {
        VLCmdTradeAuth::ExchangeTradeCipherReq req;
        req.set_uid(IQVData_LoginUser::GetUserID());
        for (std::uint64_t nAccID : vecUnlocked) {
            char szCipher[IQVData_Trd_AccList::kCipherBufLen] = {};
            char szEnc[IQVData_Trd_AccList::kCipherBufLen] = {};
            const int nLen = IQVData_Trd_AccList::GetAccCipher(nAccID, szCipher);
            const int nEncLen = nLen > 0 ? OMCrypt_AES_Encrypt(pSessionKey, kSessionKeyLen, szCipher,
                                                               nLen, szEnc, sizeof szEnc)
                                         : 0;
            if (nLen < 1 || nEncLen < 1) {
                OM_WARN();
            } else {
                VLCmdTradeAuth::AccountCipher* pItem = req.add_ciphers();
                pItem->set_account_id(nAccID);
                pItem->set_trade_cipher(szCipher, static_cast<std::size_t>(nLen));
                pItem->set_encrypt_trade_cipher(szEnc, static_cast<std::size_t>(nEncLen));
            }
            OM::SecureWipe(szCipher, sizeof szCipher);
            OM::SecureWipe(szEnc, sizeof szEnc);
        }
        std::string strBody;
        QVProto_SerializeToString(req, strBody);
        WipeCiphers(req.mutable_ciphers());
        m_nUpdateCipherReqKey = QVProto_SendTrd(kCmdCipher, strBody);
    }
    QVBase_LogBegin(1, 4, "Trade", nullptr, 0)
        << "Trade_UpdateCipher" << " reqkey=" << m_nUpdateCipherReqKey << OMLog_End;
    if (m_nUpdateCipherReqKey == 0) OM_WARN();
    return m_nUpdateCipherReqKey;
}

void QVProto_Trd_UnlockTrade::OnReply_Unlock(unsigned nCmd, unsigned nConnID, unsigned nSerialNo,
                                             QV_ProtoRet enRet, const char* pData, int nLen) {
    OMCriticalSectionAutoEL lock(&m_cs);
    QVProto_HKCC_ReplyState st;
    st.nReqKey = QVProto_MakeReqKey(nConnID, nSerialNo);
    st.nSerialNo = nSerialNo;
    st.nResult = enRet;
    auto it = m_mapPending.find(st.nReqKey);
    st.bRKMatch = st.nReqKey != 0 && it != m_mapPending.end() && it->second == nCmd;
    if (st.bRKMatch) m_mapPending.erase(it);
    std::string strSig;
    if (st.bRKMatch && enRet == QV_ProtoRet_SvrReply) {
        auto handle = [&](auto& rsp) {
            if (!QVProto_ParseFromArray(rsp, pData, nLen)) return;
            st.nSvrRet = rsp.result_code();
            if (st.nSvrRet == VLCmdTradeAuth::TRADE_AUTH_SUCC) {
                StoreCiphers(rsp.ciphers());
                st.bRet = rsp.ciphers_size() > 0;
                st.nResult = st.bRet ? QV_ProtoRet_Succeed : QV_ProtoRet_DataErr;
            } else if (rsp.has_err_msg()) {
                st.nErrDescID = IQVData_ErrDesc::AddErrDesc(rsp.err_msg().c_str());
                st.bRet = true;
                st.nResult = QV_ProtoRet_Failed;
            } else {
                st.nResult = QV_ProtoRet_SvrRefuse;
            }
            WipeCiphers(rsp.mutable_ciphers());
        };
        if (nCmd == kCmdUnlock) {
            VLCmdTradeAuth::TradePswdAuthRsp rsp;
            if (QVProto_ParseFromArray(rsp, pData, nLen) &&
                rsp.result_code() == VLCmdTradeAuth::TRADE_AUTH_NEED_AUTH_TOKEN) {
                st.nSvrRet = rsp.result_code();
                st.nResult = QV_ProtoRet_SvrRefuse;
                if (rsp.has_err_msg() && rsp.has_auth_pswd_sig()) {
                    st.nErrDescID = IQVData_ErrDesc::AddErrDesc(rsp.err_msg().c_str());
                    if (!rsp.auth_pswd_sig().empty()) {
                        strSig = rsp.auth_pswd_sig();
                        st.nResult = QV_ProtoRet_Failed;
                        st.bRet = true;
                    }
                }
            } else {
                handle(rsp);
            }
        } else {
            VLCmdTradeAuth::AuthTradeTokenRsp rsp;
            handle(rsp);
        }
        QVProto_LogSvrReplyErr(nCmd, st.nResult, pData, nLen, "QVProto_Trd_UnlockTrade", __LINE__);
    }
    if (st.bRKMatch) {
        OMLParam param;
        param.P1 = static_cast<std::int64_t>(st.nReqKey);
        param.P2 = st.nErrDescID;
        if (!strSig.empty()) {
            param.P3 = 1;
            param.SetExParam(strSig.c_str(), static_cast<int>(strSig.size() + 1));
        }
        Notify(kEventServer, st.nResult, param);
    }
    st.nHeaderAccID = 0;
    IOMLog& log = QVBase_LogBegin(1, 4, "Trade", nullptr, 0);
    log << (nCmd == kCmdUnlock ? "OnTrade_UnlockTrade_UnlockOrLockTrade"
                               : "OnTrade_UnlockTrade_UnlockOrLockTradeByToken")
        << " RKMatch=" << st.bRKMatch << " Ret=" << st.bRet << " ProtoRet=" << st.nResult
        << " SvrRet=" << st.nSvrRet << " UID=" << IQVData_LoginUser::GetUserID() << " AID=" << 0
        << " SNO=" << nSerialNo;
    if (st.nErrDescID != 0) log << " ErrDesc=" << QVProto_GetErrDescAnsi(st.nErrDescID);
    if (nCmd == kCmdUnlock) log << " " << "Event=" << kEventServer;
    log << OMLog_End;
    if (!st.bRet) OM_WARN();
}

void QVProto_Trd_UnlockTrade::OnReply_UpdateCipher(unsigned nConnID, unsigned nSerialNo,
                                                   QV_ProtoRet enRet, const char* pData,
                                                   int nLen) {
    OMCriticalSectionAutoEL lock(&m_cs);
    QVProto_HKCC_ReplyState st;
    st.nReqKey = QVProto_MakeReqKey(nConnID, nSerialNo);
    st.nSerialNo = nSerialNo;
    st.nResult = enRet;
    st.bRKMatch = st.nReqKey != 0 && st.nReqKey == m_nUpdateCipherReqKey;
    if (st.bRKMatch) m_nUpdateCipherReqKey = 0;  // answered: a repeat no longer matches
    if (st.bRKMatch && enRet == QV_ProtoRet_SvrReply) {
        VLCmdTradeAuth::ExchangeTradeCipherRsp rsp;
        if (QVProto_ParseFromArray(rsp, pData, nLen)) {
            st.nSvrRet = rsp.result_code();
            if (st.nSvrRet == 0) {
                StoreCiphers(rsp.new_ciphers());
                st.bRet = rsp.new_ciphers_size() > 0;
                st.nResult = st.bRet ? QV_ProtoRet_Succeed : QV_ProtoRet_DataErr;
            } else if (rsp.has_err_msg()) {
                st.nErrDescID = IQVData_ErrDesc::AddErrDesc(rsp.err_msg().c_str());
                st.bRet = true;
                st.nResult = QV_ProtoRet_Failed;
            } else {
                st.nResult = QV_ProtoRet_SvrRefuse;
            }
            WipeCiphers(rsp.mutable_new_ciphers());
        }
        QVProto_LogSvrReplyErr(kCmdCipher, st.nResult, pData, nLen, "QVProto_Trd_UnlockTrade",
                               __LINE__);
    }
    if (st.bRKMatch) {
        OMLParam param;
        param.P1 = static_cast<std::int64_t>(st.nReqKey);
        param.P2 = st.nErrDescID;
        Notify(kEventServer, st.nResult, param);
    }
    IOMLog& log = QVBase_LogBegin(1, 4, "Trade", nullptr, 0);
    log << "OnTrade_UnlockTrade_UpdateCipher" << " RKMatch=" << st.bRKMatch << " Ret=" << st.bRet
        << " ProtoRet=" << st.nResult << " SvrRet=" << st.nSvrRet
        << " UID=" << IQVData_LoginUser::GetUserID() << " AID=" << 0 << " SNO=" << nSerialNo;
    if (st.nErrDescID != 0) log << " ErrDesc=" << QVProto_GetErrDescAnsi(st.nErrDescID);
    log << OMLog_End;
    if (!st.bRet) OM_WARN();
}

void QVProto_Trd_UnlockTrade::OnClose(unsigned nConnID) {
    OMCriticalSectionAutoEL lock(&m_cs);
    std::vector<std::uint64_t> vecLost;
    for (auto it = m_mapPending.begin(); it != m_mapPending.end();) {
        if (static_cast<unsigned>(it->first >> 32) == nConnID) {
            vecLost.push_back(it->first);
            it = m_mapPending.erase(it);
        } else {
            ++it;
        }
    }
    if (m_nUpdateCipherReqKey != 0 && static_cast<unsigned>(m_nUpdateCipherReqKey >> 32) == nConnID) {
        vecLost.push_back(m_nUpdateCipherReqKey);
        m_nUpdateCipherReqKey = 0;
    }
    for (std::uint64_t nKey : vecLost) {
        OMLParam param;
        param.P1 = static_cast<std::int64_t>(nKey);
        Notify(kEventServer, QV_ProtoRet_NetErr, param);
    }
}
