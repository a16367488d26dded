// The logged-in user's profile and rights: profile and last-login records,
// click-to-quote, own IM settings, quote rights and levels per market, US
// level-2, option, futures and OTC rights, and two trade-unlock flags.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>
#include <platform/types.h>

#include <cstdint>

using HKS_QuoteAuth = std::int32_t;
using US_QuoteAuth = std::int32_t;
using CN_QuoteAuth = std::int32_t;
using HKS_QuoteFlag = std::int32_t;
using US_QuoteFlag = std::int32_t;
using CN_QuoteFlag = std::int32_t;
using AFDiffReason = std::int32_t;

struct Dts_PersonalInfo {
    char nickName[128];
    WCHAR nickNameW[128];
    char name[128];
    WCHAR nameW[128];
    char tradeAcc[128];
    WCHAR tradeAccW[128];
    std::uint8_t value1;  // 3 after a reset
    std::uint8_t value2;  // 1 after a reset
    std::uint32_t value3;
    std::uint64_t value4;
    WCHAR profile[1024];
};

struct Dts_LastLoginInfo {
    std::uint64_t value;
    char address[128];
    WCHAR addressW[128];
    char text[128];
    WCHAR textW[128];
};

struct Dts_ClickQuoteInfo {
    std::int32_t value;
    std::int32_t state;
    std::uint64_t value2;
    WCHAR text[512];
};

struct Dts_IM_MyInfo {
    std::int32_t allowType = 1;
    std::int32_t collectionViewable = 1;
    std::int32_t rankViewable = 1;
    bool orderRemind = true;
    bool seedRemind = true;
    bool remind = true;
    bool stockWarn = true;
    bool expiryRemind = true;
    bool hotNews = true;
};

class Data_PersonalInfo;

#define LB_PERSONAL_VALUE(Type, Getter, Setter) \
    static Type Getter();                       \
    static void Setter(Type value);

class LEDGERBANK_EXPORT IData_PersonalInfo {
public:
    virtual ~IData_PersonalInfo();

    static void Clear();
    static bool GetLastLoginInfo(Dts_LastLoginInfo* out);
    static void SetLastLoginInfo(const Dts_LastLoginInfo& info);
    // The setter also gives the logged-in user's entry in the user store the
    // trade account, nickname and name.
    static bool GetPersonalInfo(Dts_PersonalInfo* out);
    static void SetPersonalInfo(const Dts_PersonalInfo& info);
    static bool GetClickQuoteInfo(Dts_ClickQuoteInfo* out);
    static void SetClickQuoteInfo(const Dts_ClickQuoteInfo& info);
    static bool GetIM_MyInfo(Dts_IM_MyInfo* out);
    static void SetIM_MyInfo(const Dts_IM_MyInfo& info);
    static bool GetTokenStateInfo(bool* state1, bool* state2);
    static void SetTokenStateInfo(const bool& state1, const bool& state2);

    LB_PERSONAL_VALUE(std::uint8_t, GetFetureFlag, SetFetureFlag)
    LB_PERSONAL_VALUE(std::uint8_t, GetClickQuotePriceFlag, SetClickQuotePriceFlag)
    LB_PERSONAL_VALUE(HKS_QuoteAuth, GetHKQuoteAuth, SetHKQuoteAuth)
    LB_PERSONAL_VALUE(US_QuoteAuth, GetUSQuoteAuth, SetUSQuoteAuth)
    LB_PERSONAL_VALUE(CN_QuoteAuth, GetCNQuoteAuth, SetCNQuoteAuth)
    LB_PERSONAL_VALUE(HKS_QuoteFlag, GetCurHKQuoteFlag, SetCurHKQuoteFlag)
    LB_PERSONAL_VALUE(US_QuoteFlag, GetCurUSQuoteFlag, SetCurUSQuoteFlag)
    LB_PERSONAL_VALUE(CN_QuoteFlag, GetCurCNQuoteFlag, SetCurCNQuoteFlag)
    LB_PERSONAL_VALUE(HKS_QuoteFlag, GetReqHKQuoteFlag, SetReqHKQuoteFlag)
    LB_PERSONAL_VALUE(US_QuoteFlag, GetReqUSQuoteFlag, SetReqUSQuoteFlag)
    LB_PERSONAL_VALUE(CN_QuoteFlag, GetReqCNQuoteFlag, SetReqCNQuoteFlag)
    LB_PERSONAL_VALUE(AFDiffReason, GetHKAFDiffReason, SetHKAFDiffReason)
    LB_PERSONAL_VALUE(AFDiffReason, GetUSAFDiffReason, SetUSAFDiffReason)
    LB_PERSONAL_VALUE(AFDiffReason, GetCNAFDiffReason, SetCNAFDiffReason)
    LB_PERSONAL_VALUE(std::uint8_t, GetUSOptionFlag, SetUSOptionFlag)
    LB_PERSONAL_VALUE(std::uint8_t, GetUSFutureFlag, SetUSFutureFlag)
    LB_PERSONAL_VALUE(int, GetUSLv2ArcaFlag, SetUSLv2ArcaFlag)
    LB_PERSONAL_VALUE(int, GetUSLv2ArcaLimit, SetUSLv2ArcaLimit)
    LB_PERSONAL_VALUE(int, GetUSLv2NyseFlag, SetUSLv2NyseFlag)
    LB_PERSONAL_VALUE(int, GetUSLv2NyseLimit, SetUSLv2NyseLimit)
    LB_PERSONAL_VALUE(int, GetUSLv2NasdaqTVFlag, SetUSLv2NasdaqTVFlag)
    LB_PERSONAL_VALUE(int, GetUSLv2NasdaqTVLimit, SetUSLv2NasdaqTVLimit)
    LB_PERSONAL_VALUE(int, GetOTCDealDataAuth, SetOTCDealDataAuth)
    LB_PERSONAL_VALUE(int, GetOTCOrderBookAuth, SetOTCOrderBookAuth)
    LB_PERSONAL_VALUE(HKS_QuoteAuth, GetHKOptionAuth, SetHKOptionAuth)
    LB_PERSONAL_VALUE(unsigned, GetHKOptionOrderbookDepth, SetHKOptionOrderbookDepth)
    LB_PERSONAL_VALUE(unsigned, GetUSOptionOperaFullFlag, SetUSOptionOperaFullFlag)

    // 3 while any US level-2 feed right is set, else the current US level.
    static US_QuoteFlag GetCurUSQuoteFlagLV2();
    // Drops the requested level of each market without a difference reason,
    // and of the markets of bits 0 (HK), 1 (US) and 2 (A-share).
    static void SetReqQuoteFlag(int bits);

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_PersonalInfo> ms_pImpl;
};

#undef LB_PERSONAL_VALUE
