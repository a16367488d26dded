// Binding and unbinding A-share broker accounts.
#pragma once

#include <Crossway/QVInter_Proto.h>
#include <Protoforge/ProtoforgeExport.h>

#include <cstdint>

class QVProto_Trd_CN_Bind;

class PROTOFORGE_EXPORT IQVProto_Trd_CN_Bind {
public:
    IQVProto_Trd_CN_Bind() {}
    IQVProto_Trd_CN_Bind& operator=(const IQVProto_Trd_CN_Bind&) { return *this; }

    // Creates the module once and registers its reply and push callbacks.
    static void Init();
    // Destroys the module. Its callbacks stay registered and find it gone.
    static void UnInit();
    static bool IsInited();
    // Makes the registrations of Init again; after Init each is refused as a
    // duplicate and changes nothing.
    static void RegisterCallBack();

    // Binds a broker account to the user: the own broker checks the password
    // itself (event 33325 with the key); a partner account is first logged
    // in at the partner (its key is returned and carried by 33325).
    static std::uint64_t BindAcc(std::uint64_t nUserID, std::int32_t enBroker, const char16_t* pszFundID,
                                 const char16_t* pszPwd, const char16_t* pszVerifyCode);
    // Unbinds an account (event 33326: P1 the key, P2 the account).
    static std::uint64_t UnBindAcc(std::uint64_t nUserID, std::uint64_t nAccID);
    // After a successful partner binding login: tells the own server (2009);
    // returns nTag, which the bind result carries, or 0 for bad arguments.
    static std::uint64_t CMD2009Bind(std::uint64_t nUserID, std::int32_t enBroker, const char16_t* pszFundID,
                                     std::uint64_t nTag);

    static void OnReply_BindAcc(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData, int nLen);
    static void OnReply_UnBindAcc(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData,
                                  int nLen);
    static void OnReply_CMD2009BindOrUnBind(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                            const char* pData, int nLen);

private:
    static QVProto_Trd_CN_Bind* ms_pImpl;
};
