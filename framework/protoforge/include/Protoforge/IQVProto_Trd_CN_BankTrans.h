// A-share bank transfers of an account.
#pragma once

#include <Crossway/QVInter_Proto.h>
#include <Protoforge/ProtoforgeExport.h>

#include <cstdint>
#include <map>

class QVProto_Trd_CN_BankTrans;

class PROTOFORGE_EXPORT IQVProto_Trd_CN_BankTrans {
public:
    IQVProto_Trd_CN_BankTrans() {}
    IQVProto_Trd_CN_BankTrans& operator=(const IQVProto_Trd_CN_BankTrans&) { return *this; }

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

    // Moves money between the bank (side 1: into the securities account) and
    // the securities account (side 2: out to the bank; needs the password).
    // Amounts in 1/100000 yuan. Event 33449 (P4 the side, P5 the serial).
    static std::uint64_t DoTrans(std::uint64_t nAccID, std::int32_t enSide, const char16_t* pszBankCode,
                                 const char16_t* pszBankAcc, const char16_t* pszPwd, std::int64_t nAmount);
    // Today's transfers (event 33447) and the linked bank accounts (33445).
    static std::uint64_t QueryTransActionList(std::uint64_t nAccID);
    static std::uint64_t QueryBankAccList(std::uint64_t nAccID);

    // Reply routing of commands 2644, 2645, 2646, 2647 and 2648.
    static void OnReply_DoTrans(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData, int nLen);
    static void OnReply_DoTrans_BankToSecu(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                           const char* pData, int nLen);
    static void OnReply_DoTrans_SecuToBank(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                           const char* pData, int nLen);
    static void OnReply_QueryTransActionList(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                             const char* pData, int nLen);
    static void OnReply_QueryBankAccList(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                         const char* pData, int nLen);

private:
    // The account's implementation; account 0 is reported and served too.
    static QVProto_Trd_CN_BankTrans* GetImpl(std::uint64_t nAccID);

    static bool ms_bInited;
    static std::map<std::uint64_t, QVProto_Trd_CN_BankTrans*>& ms_mapImpl;
};
