// Unlocking HK and US trade accounts and exchanging their trade ciphers.
#pragma once

#include <Crossway/QVInter_Proto.h>
#include <Protoforge/ProtoforgeExport.h>
#include <platform/types.h>

#include <cstdint>

class QVProto_Trd_UnlockTrade;

class PROTOFORGE_EXPORT IQVProto_Trd_UnlockTrade {
public:
    IQVProto_Trd_UnlockTrade() {}
    IQVProto_Trd_UnlockTrade& operator=(const IQVProto_Trd_UnlockTrade&) { return *this; }

    // Creates the module once and registers its reply and push callbacks.
    static void Init();
    // Destroys the module. Its callbacks stay registered and find it gone.
    static void UnInit();
    static bool IsInited();
    // Makes the registrations of Init again; after Init each is refused as a
    // duplicate and changes nothing.
    static void RegisterCallBack();

    // Each returns the request key (a local key, high half 19950515, for an
    // answer given without the server), 0 when refused or not sent. Events:
    // 31629 for the server's answer, 31631 for a local one.

    // Unlocks the account with the trade password (2900), or locks it.
    static std::uint64_t UnlockOrLockTrade(std::uint64_t nAccID, bool bIsUnlock,
                                           const WCHAR* pszPwd);
    // The same with the password's MD5 as 32 hexadecimal digits; any other
    // text is refused.
    static std::uint64_t UnlockOrLockTradeByPwdMD5Hex(std::uint64_t nAccID, bool bIsUnlock,
                                                      const WCHAR* pszPwdMD5Hex);
    // Every account of the user but the A-share ones.
    static std::uint64_t UnlockOrLockTradeAllVelnor(bool bIsUnlock, const WCHAR* pszPwd);
    static std::uint64_t UnlockOrLockTradeAllVelnorByPwdMD5Hex(bool bIsUnlock,
                                                               const WCHAR* pszPwdMD5Hex);
    // Finishes an unlock the server answered with a token demand (2901).
    static std::uint64_t UnlockTradeByToken(std::uint64_t nAccID, const WCHAR* pszToken,
                                            const char* pszPwdSig);
    static std::uint64_t UnlockTradeByTokenAllVelnor(const WCHAR* pszToken, const char* pszPwdSig);
    // Exchanges the ciphers of the unlocked accounts under the session key
    // (2902); a key of any length but 16 bytes is refused.
    static std::uint64_t UpdateCipher(const char* pSessionKey, int nKeyLen);

    static void OnReply_UnlockOrLockTrade(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                          const char* pData, int nLen);
    static void OnReply_UnlockTradeByToken(unsigned nConnID, unsigned nSerialNo,
                                           QV_ProtoRet enRet, const char* pData, int nLen);
    static void OnReply_UpdateCipher(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                     const char* pData, int nLen);
    // Close hook: what still waits on the closed connection is answered with
    // 31629 and -10001.
    static void OnClose_Connection(unsigned nConnID);

private:
    static QVProto_Trd_UnlockTrade* ms_pImpl;
};
