// A-share trade login and logout of an account.
#pragma once

#include <Crossway/QVInter_Proto.h>
#include <Protoforge/ProtoforgeExport.h>

#include <cstdint>
#include <map>

class QVProto_Trd_CN_Login;

class PROTOFORGE_EXPORT IQVProto_Trd_CN_Login {
public:
    IQVProto_Trd_CN_Login() {}
    IQVProto_Trd_CN_Login& operator=(const IQVProto_Trd_CN_Login&) { return *this; }

    // Opens the module and registers its reply and push callbacks; each
    // account gets its implementation on first use.
    static void Init();
    // Destroys every account's implementation. The callbacks stay registered
    // and find the module closed.
    static void UnInit();
    static bool IsInited();
    // Makes the registrations of Init again; after Init each is refused as a
    // duplicate and changes nothing.
    static void RegisterCallBack();

    // Logs the account out of trading locally: clears its trade data and its
    // partner login result in every process, then raises 33330 (P1 the
    // account). Works before Init too; nothing is sent.
    static void Logout(std::uint64_t nAccID);

    // Logs the account in to its broker (the partner: public key first, then
    // the login proper); the key the result event 33329 carries as P1, 0 when
    // nothing was sent. The password is held only until the login is built.
    static std::uint64_t Login(std::uint64_t nAccID, const char16_t* pszPwd, const char16_t* pszVerifyCode);
    // The partner's picture code for the account (event 33328 with the
    // picture as data); 0 for other brokers.
    static std::uint64_t GetVerifyCode(std::uint64_t nAccID);
    // The partner login that precedes binding a partner account: runs on the
    // placeholder account 1; its success sends the bind command, its failure
    // raises 33325. Returns the public-key request's key.
    static std::uint64_t LoginForBind(std::uint64_t nUserID, std::int32_t enBroker, const char16_t* pszFundID,
                                      const char16_t* pszPwd, const char16_t* pszVerifyCode);
    // The picture code for a binding (placeholder account, broker 1004 only).
    static std::uint64_t GetVerifyCodeForBind(std::int32_t enBroker, const char16_t* pszFundID);

    // Reply routing of commands 2610, 2613, 2609 and 2618.
    static void OnReply_Login_GetPreInfo(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                         const char* pData, int nLen);
    static void OnReply_Login(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData,
                              int nLen);
    static void OnReply_Login_GetVerifyCode(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                            const char* pData, int nLen);
    static void OnReply_QueryRiskLimitDate_PingAn(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                                  const char* pData, int nLen);

private:
    // The account's implementation; account 0 is reported and served too.
    static QVProto_Trd_CN_Login* GetImpl(std::uint64_t nAccID);

    static bool ms_bInited;
    static std::map<std::uint64_t, QVProto_Trd_CN_Login*>& ms_mapImpl;
};
