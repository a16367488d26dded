// Unlocking HK/US trade accounts with the trade password or a token, locking
// them locally, and exchanging their ciphers under a session key.
#pragma once

#include <Bedrock/OMCriticalSection.h>
#include <Crossway/QVInter_Proto.h>
#include <platform/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class QVProto_Trd_UnlockTrade {
public:
    QVProto_Trd_UnlockTrade() = default;
    QVProto_Trd_UnlockTrade(const QVProto_Trd_UnlockTrade&) = delete;
    QVProto_Trd_UnlockTrade& operator=(const QVProto_Trd_UnlockTrade&) = delete;

    // pszText is the password, or its MD5 text when bIsMD5Hex.
    std::uint64_t UnlockOrLock(std::uint64_t nAccID, bool bIsUnlock, const WCHAR* pszText,
                               bool bIsMD5Hex);
    std::uint64_t UnlockOrLockAll(bool bIsUnlock, const WCHAR* pszText, bool bIsMD5Hex);
    std::uint64_t UnlockByToken(const std::vector<std::uint64_t>& vecAccID, const WCHAR* pszToken,
                                const char* pszPwdSig);
    std::uint64_t UpdateCipher(const char* pSessionKey);

    void OnReply_Unlock(unsigned nCmd, unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                        const char* pData, int nLen);
    void OnReply_UpdateCipher(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                              const char* pData, int nLen);
    // The connection closed: what still waits on it is answered as lost.
    void OnClose(unsigned nConnID);

    // The accounts the "all" operations act on: the user's accounts but the
    // A-share ones (an administrator: the user id itself).
    static std::vector<std::uint64_t> GatherAccounts();

private:
    std::uint64_t SendUnlock(const std::vector<std::uint64_t>& vecAccID, const WCHAR* pszText,
                             bool bIsMD5Hex);
    std::uint64_t LockLocally(const std::vector<std::uint64_t>& vecAccID);

    OMCriticalSection m_cs;
    std::uint64_t m_nUpdateCipherReqKey = 0;
    // Unlock requests (2900, 2901) waiting for their answer: key -> command.
    std::map<std::uint64_t, unsigned> m_mapPending;
};
