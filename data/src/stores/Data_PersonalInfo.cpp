#include <Bedrock/OMCriticalSection.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_PersonalInfo.h>
#include <Ledgerbank/IData_User.h>

#include <cstring>

#include "LedgerbankFacade.h"

class Data_PersonalInfo {
public:
    Data_PersonalInfo() { Reset(); }
    virtual ~Data_PersonalInfo() = default;

    // The login-dependent part; the second group keeps its values until the
    // next quote login sets them.
    void Reset() {
        std::memset(&lastLogin, 0, sizeof lastLogin);
        std::memset(&personal, 0, sizeof personal);
        personal.value1 = 3;
        personal.value2 = 1;
        std::memset(&clickQuote, 0, sizeof clickQuote);
        imInfo = Dts_IM_MyInfo{};
        token1 = token2 = false;
        featureFlag = 0;
        clickQuotePriceFlag = 1;
        hkAuth = 1;
        usAuth = 1;
        cnAuth = 2;
        curHK = 1;
        curUS = 1;
        curCN = 2;
        reqHK = reqUS = reqCN = 0;
        hkReason = usReason = cnReason = 0;
        usOptionFlag = 0;
        hkOptionAuth = 0;
    }

    OMCriticalSection lock;
    Dts_LastLoginInfo lastLogin;
    Dts_PersonalInfo personal;
    Dts_ClickQuoteInfo clickQuote;
    Dts_IM_MyInfo imInfo;
    bool token1, token2;
    std::uint8_t featureFlag, clickQuotePriceFlag;
    HKS_QuoteAuth hkAuth;
    US_QuoteAuth usAuth;
    CN_QuoteAuth cnAuth;
    HKS_QuoteFlag curHK;
    US_QuoteFlag curUS;
    CN_QuoteFlag curCN;
    HKS_QuoteFlag reqHK;
    US_QuoteFlag reqUS;
    CN_QuoteFlag reqCN;
    AFDiffReason hkReason, usReason, cnReason;
    std::uint8_t usOptionFlag;
    std::uint8_t usFutureFlag = 0;
    int arcaFlag = 0, arcaLimit = 0, nyseFlag = 0, nyseLimit = 0, nasdaqFlag = 0, nasdaqLimit = 0;
    int otcDeal = 2, otcOrderBook = 2;
    HKS_QuoteAuth hkOptionAuth;
    unsigned hkOptionDepth = 0;
    unsigned usOptionFull = 0;
};

LB_FACADE_LIFECYCLE(IData_PersonalInfo, Data_PersonalInfo)

IData_PersonalInfo::~IData_PersonalInfo() = default;

#define LB_VALUE(Type, Getter, Setter, member, fallback) \
    Type IData_PersonalInfo::Getter() {                  \
        LB_CREATE_ON_USE(fallback);                      \
        CAutoOMCriticalSection guard(&ms_pImpl->lock);   \
        return ms_pImpl->member;                         \
    }                                                    \
    void IData_PersonalInfo::Setter(Type value) {        \
        LB_CREATE_ON_USE();                              \
        CAutoOMCriticalSection guard(&ms_pImpl->lock);   \
        ms_pImpl->member = value;                        \
    }

LB_VALUE(std::uint8_t, GetFetureFlag, SetFetureFlag, featureFlag, 0)
LB_VALUE(std::uint8_t, GetClickQuotePriceFlag, SetClickQuotePriceFlag, clickQuotePriceFlag, 1)
LB_VALUE(HKS_QuoteAuth, GetHKQuoteAuth, SetHKQuoteAuth, hkAuth, 1)
LB_VALUE(US_QuoteAuth, GetUSQuoteAuth, SetUSQuoteAuth, usAuth, 1)
LB_VALUE(CN_QuoteAuth, GetCNQuoteAuth, SetCNQuoteAuth, cnAuth, 2)
LB_VALUE(HKS_QuoteFlag, GetCurHKQuoteFlag, SetCurHKQuoteFlag, curHK, 1)
LB_VALUE(US_QuoteFlag, GetCurUSQuoteFlag, SetCurUSQuoteFlag, curUS, 1)
LB_VALUE(CN_QuoteFlag, GetCurCNQuoteFlag, SetCurCNQuoteFlag, curCN, 2)
LB_VALUE(HKS_QuoteFlag, GetReqHKQuoteFlag, SetReqHKQuoteFlag, reqHK, 0)
LB_VALUE(US_QuoteFlag, GetReqUSQuoteFlag, SetReqUSQuoteFlag, reqUS, 0)
LB_VALUE(CN_QuoteFlag, GetReqCNQuoteFlag, SetReqCNQuoteFlag, reqCN, 0)
LB_VALUE(AFDiffReason, GetHKAFDiffReason, SetHKAFDiffReason, hkReason, 0)
LB_VALUE(AFDiffReason, GetUSAFDiffReason, SetUSAFDiffReason, usReason, 0)
LB_VALUE(AFDiffReason, GetCNAFDiffReason, SetCNAFDiffReason, cnReason, 0)
LB_VALUE(std::uint8_t, GetUSOptionFlag, SetUSOptionFlag, usOptionFlag, 0)
LB_VALUE(std::uint8_t, GetUSFutureFlag, SetUSFutureFlag, usFutureFlag, 0)
LB_VALUE(int, GetUSLv2ArcaFlag, SetUSLv2ArcaFlag, arcaFlag, 0)
LB_VALUE(int, GetUSLv2ArcaLimit, SetUSLv2ArcaLimit, arcaLimit, 0)
LB_VALUE(int, GetUSLv2NyseFlag, SetUSLv2NyseFlag, nyseFlag, 0)
LB_VALUE(int, GetUSLv2NyseLimit, SetUSLv2NyseLimit, nyseLimit, 0)
LB_VALUE(int, GetUSLv2NasdaqTVFlag, SetUSLv2NasdaqTVFlag, nasdaqFlag, 0)
LB_VALUE(int, GetUSLv2NasdaqTVLimit, SetUSLv2NasdaqTVLimit, nasdaqLimit, 0)
LB_VALUE(int, GetOTCDealDataAuth, SetOTCDealDataAuth, otcDeal, 2)
LB_VALUE(int, GetOTCOrderBookAuth, SetOTCOrderBookAuth, otcOrderBook, 2)
LB_VALUE(HKS_QuoteAuth, GetHKOptionAuth, SetHKOptionAuth, hkOptionAuth, 0)
LB_VALUE(unsigned, GetHKOptionOrderbookDepth, SetHKOptionOrderbookDepth, hkOptionDepth, 0)
LB_VALUE(unsigned, GetUSOptionOperaFullFlag, SetUSOptionOperaFullFlag, usOptionFull, 0)

#define LB_RECORD(Type, Getter, Setter, member)        \
    bool IData_PersonalInfo::Getter(Type* out) {       \
        LB_CREATE_ON_USE(false);                       \
        LB_REQUIRE(out, false);                        \
        CAutoOMCriticalSection guard(&ms_pImpl->lock); \
        *out = ms_pImpl->member;                       \
        return true;                                   \
    }

LB_RECORD(Dts_LastLoginInfo, GetLastLoginInfo, SetLastLoginInfo, lastLogin)
LB_RECORD(Dts_PersonalInfo, GetPersonalInfo, SetPersonalInfo, personal)
LB_RECORD(Dts_ClickQuoteInfo, GetClickQuoteInfo, SetClickQuoteInfo, clickQuote)
LB_RECORD(Dts_IM_MyInfo, GetIM_MyInfo, SetIM_MyInfo, imInfo)

void IData_PersonalInfo::SetLastLoginInfo(const Dts_LastLoginInfo& info) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->lastLogin = info;
}

void IData_PersonalInfo::SetPersonalInfo(const Dts_PersonalInfo& info) {
    LB_CREATE_ON_USE();
    // Lock order: personal information, then user.
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->personal = info;
    Dts_PersonalInfo& p = ms_pImpl->personal;
    p.tradeAcc[sizeof p.tradeAcc - 1] = 0;
    p.nickName[sizeof p.nickName - 1] = 0;
    p.name[sizeof p.name - 1] = 0;
    const std::uint64_t user = IData_User::Login_GetUserID();
    IData_User::SetUserTradeAcc(user, p.tradeAcc);
    IData_User::SetUserNickName(user, p.nickName);
    IData_User::SetUserName(user, p.name);
}

void IData_PersonalInfo::SetClickQuoteInfo(const Dts_ClickQuoteInfo& info) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->clickQuote = info;
}

void IData_PersonalInfo::SetIM_MyInfo(const Dts_IM_MyInfo& info) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->imInfo = info;
}

bool IData_PersonalInfo::GetTokenStateInfo(bool* state1, bool* state2) {
    LB_CREATE_ON_USE(false);
    if (!state1 || !state2) return false;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    *state1 = ms_pImpl->token1;
    *state2 = ms_pImpl->token2;
    return true;
}

void IData_PersonalInfo::SetTokenStateInfo(const bool& state1, const bool& state2) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->token1 = state1;
    ms_pImpl->token2 = state2;
}

void IData_PersonalInfo::Clear() {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->Reset();
}

US_QuoteFlag IData_PersonalInfo::GetCurUSQuoteFlagLV2() {
    LB_CREATE_ON_USE(1);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const Data_PersonalInfo& s = *ms_pImpl;
    if (s.arcaFlag || s.nyseFlag || s.nasdaqFlag) return 3;
    return s.curUS;
}

void IData_PersonalInfo::SetReqQuoteFlag(int bits) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    Data_PersonalInfo& s = *ms_pImpl;
    if (s.hkReason == 0) s.reqHK = 0;
    if (s.usReason == 0) s.reqUS = 0;
    if (s.cnReason == 0) s.reqCN = 0;
    if (bits & 1) s.reqHK = 0;
    if (bits & 2) s.reqUS = 0;
    if (bits & 4) s.reqCN = 0;
}
