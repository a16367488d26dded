// What the servers hand the client during and after login that is not tied
// to one user record: server time, HK market state, login failure and
// verification data, description texts; and the log-time texts.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>
#include <platform/types.h>

#include <cstdint>

class Data_ServerInfo;

class LEDGERBANK_EXPORT IData_ServerInfo {
public:
    IData_ServerInfo() = default;
    virtual ~IData_ServerInfo();

    static void Clear();

    // Seconds since 1970; the local clock's time while none was received.
    static std::uint64_t GetServerTime();
    static void SetServerTime(std::uint64_t seconds);

    // "MM/DD hh:mm:ss.mmm  " of the local clock in UTC+8, and "MM/DD
    // hh:mm:ss  " of the server time. Each thread has its own two buffers;
    // a text stays valid until the same thread calls the same function again.
    static const char* GetLogTime_Local();
    static const char* GetLogTime_Svr();

    static std::uint8_t GetMarketState_HKS();
    static void SetMarketState_HKS(std::uint8_t state);

    static void GetLoginFailedDesc(char* out);   // 512 bytes
    static void GetLoginFailedDesc(WCHAR* out);  // 512 characters
    static void SetLoginFailedDesc(const char* text);

    static int GetVerifyCodePicDataLen();
    static int GetVerifyCodeKeyDataLen();
    static void GetVerifyCodePicData(char* out, int length);
    static void GetVerifyCodeKeyData(char* out, int length);
    static void SetVerifyCodePicData(const char* data, int length);
    static void SetVerifyCodeKeyData(const char* data, int length);
    static void GetUserInputVerifyCode(char* out);  // 256 bytes
    static void SetUserInputVerifyCode(const char* text);
    static void ClearVerifyCodeInfo();

    static void GetPhoneMsgVerifyInfo(char* sig, char* tip, char* phone);  // 256 bytes each
    static void SetPhoneMsgVerifyInfo(const char* sig, const char* tip, const char* phone);
    static int GetPhoneMsgVerifyRefreshTime();
    static void SetPhoneMsgVerifyRefreshTime(int ticks);
    static void GetPhoneMsgVerifyCodeSig(char* out);
    static void SetPhoneMsgVerifyCodeSig(const char* text);
    static void GetPhoneMsgVerifyCode(char* out);
    static void SetPhoneMsgVerifyCode(const char* text);
    static void GetPhoneBindInfo(char* sig, char* tip, char* url);
    static void SetPhoneBindInfo(const char* sig, const char* tip, const char* url);
    static void ClearPhoneMsgVerifyInfo();

    static void GetHuiShouXinDaiDesc(char* out);   // 512 bytes
    static void GetHuiShouXinDaiDesc(WCHAR* out);  // 512 characters
    static void SetHuiShouXinDaiDesc(const char* text);
    static void GetChangeQuoteSvrDesc(char* out);
    static void GetChangeQuoteSvrDesc(WCHAR* out);
    static void SetChangeQuoteSvrDesc(const char* text);
    static void GetCNQuoteCardInOtherCountryDesc(char* out);
    static void GetCNQuoteCardInOtherCountryDesc(WCHAR* out);
    static void SetCNQuoteCardInOtherCountryDesc(const char* text);

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_ServerInfo> ms_pImpl;
};
