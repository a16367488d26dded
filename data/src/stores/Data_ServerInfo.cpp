#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMEncode.h>
#include <Bedrock/OMString.h>
#include <Bedrock/OMTime.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_ServerInfo.h>

#include <cstring>
#include <vector>

#include "LedgerbankFacade.h"
#include "LedgerbankInternal.h"

namespace {
constexpr int kDescLen = 512;
constexpr int kTextLen = 256;
}  // namespace

class Data_ServerInfo {
public:
    Data_ServerInfo() { Reset(); }
    virtual ~Data_ServerInfo() = default;

    void Reset() {
        serverTime = 0;
        marketStateHKS = 0;
        loginFailedDesc[0] = 0;
        picData.clear();
        keyData.clear();
        userInputCode[0] = 0;
        phoneSig[0] = phoneTip[0] = phoneNumber[0] = 0;
        phoneRefreshTime = 60;
        phoneCodeSig[0] = phoneCode[0] = 0;
        bindSig[0] = bindTip[0] = bindUrl[0] = 0;
        huiShouDesc[0] = changeQuoteDesc[0] = cnCardDesc[0] = 0;
    }

    OMCriticalSection lock;
    std::uint64_t serverTime;
    std::uint8_t marketStateHKS;
    char loginFailedDesc[kDescLen];
    std::vector<char> picData;
    std::vector<char> keyData;
    char userInputCode[kTextLen];
    char phoneSig[kTextLen], phoneTip[kTextLen], phoneNumber[kTextLen];
    int phoneRefreshTime;
    char phoneCodeSig[kTextLen];
    char phoneCode[kTextLen];
    char bindSig[kTextLen], bindTip[kTextLen], bindUrl[kTextLen];
    char huiShouDesc[kDescLen], changeQuoteDesc[kDescLen], cnCardDesc[kDescLen];
};

LB_FACADE_LIFECYCLE(IData_ServerInfo, Data_ServerInfo)

IData_ServerInfo::~IData_ServerInfo() = default;

namespace {

// Copies a stored text out under the store's lock; null out is a failed check.
void TextOut(OMCriticalSection& lock, const char* field, char* out, int capacity) {
    LB_REQUIRE(out, );
    CAutoOMCriticalSection guard(&lock);
    OM::StrCopy(out, field, capacity);
}

void WideOut(OMCriticalSection& lock, const char* field, WCHAR* out) {
    LB_REQUIRE(out, );
    CAutoOMCriticalSection guard(&lock);
    if (OM::UTF8ToUnicode(field, out, kDescLen) < 0) out[0] = 0;
}

void TextIn(OMCriticalSection& lock, char* field, const char* text, int capacity) {
    LB_REQUIRE(text, );
    CAutoOMCriticalSection guard(&lock);
    OM::StrCopy(field, text, capacity);
}

void BytesIn(OMCriticalSection& lock, std::vector<char>& field, const char* data, int length) {
    CAutoOMCriticalSection guard(&lock);
    field.clear();
    if (data && length > 0) field.assign(data, data + length);
}

void BytesOut(OMCriticalSection& lock, const std::vector<char>& field, char* out, int length) {
    LB_REQUIRE(out, );
    CAutoOMCriticalSection guard(&lock);
    if (length < 0 || static_cast<std::size_t>(length) != field.size()) {
        OM_WARN();
        return;
    }
    if (length > 0) std::memcpy(out, field.data(), field.size());
}

std::uint64_t NowSeconds() {
    return static_cast<std::uint64_t>(OM::GetTimeStamp());
}

}  // namespace

void IData_ServerInfo::Clear() {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->Reset();
}

std::uint64_t IData_ServerInfo::GetServerTime() {
    LB_CREATE_ON_USE(NowSeconds());
    std::uint64_t stored = 0;
    {
        CAutoOMCriticalSection guard(&ms_pImpl->lock);
        stored = ms_pImpl->serverTime;
    }
    return stored ? stored : NowSeconds();
}

void IData_ServerInfo::SetServerTime(std::uint64_t seconds) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->serverTime = seconds;
}

const char* IData_ServerInfo::GetLogTime_Local() {
    // Per thread: log lines are written from every thread.
    thread_local char text[32];
    const std::int64_t millis = OM::GetMilliTimeStamp();
    OM::OMTime t{};
    OM::TimeStampToOMTime(millis / 1000, &t, 8);
    OM::om_sprintf(text, sizeof text, "%02d/%02d %02d:%02d:%02d.%03d  ", t.month + 1, t.day + 1,
                   t.hour, t.minute, t.second, static_cast<int>(millis % 1000));
    return text;
}

const char* IData_ServerInfo::GetLogTime_Svr() {
    if (ledgerbank::IsFastTradeLoginUser()) return GetLogTime_Local();
    thread_local char text[32];
    const std::uint64_t seconds = GetServerTime();
    OM::OMTime t{};
    OM::TimeStampToOMTime(static_cast<std::int64_t>(seconds), &t, 8);
    OM::om_sprintf(text, sizeof text, "%02d/%02d %02d:%02d:%02d  ", t.month + 1, t.day + 1, t.hour,
                   t.minute, t.second);
    return text;
}

std::uint8_t IData_ServerInfo::GetMarketState_HKS() {
    LB_CREATE_ON_USE(0);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    return ms_pImpl->marketStateHKS;
}

void IData_ServerInfo::SetMarketState_HKS(std::uint8_t state) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->marketStateHKS = state;
}

#define LB_TEXT_PAIR(Getter, Setter, field, capacity)            \
    void IData_ServerInfo::Getter(char* out) {                   \
        LB_CREATE_ON_USE();                                      \
        TextOut(ms_pImpl->lock, ms_pImpl->field, out, capacity); \
    }                                                            \
    void IData_ServerInfo::Setter(const char* text) {            \
        LB_CREATE_ON_USE();                                      \
        TextIn(ms_pImpl->lock, ms_pImpl->field, text, capacity); \
    }

#define LB_DESC(Getter, Setter, field)                 \
    LB_TEXT_PAIR(Getter, Setter, field, kDescLen)      \
    void IData_ServerInfo::Getter(WCHAR* out) {        \
        LB_CREATE_ON_USE();                            \
        WideOut(ms_pImpl->lock, ms_pImpl->field, out); \
    }

LB_DESC(GetLoginFailedDesc, SetLoginFailedDesc, loginFailedDesc)
LB_DESC(GetHuiShouXinDaiDesc, SetHuiShouXinDaiDesc, huiShouDesc)
LB_DESC(GetChangeQuoteSvrDesc, SetChangeQuoteSvrDesc, changeQuoteDesc)
LB_DESC(GetCNQuoteCardInOtherCountryDesc, SetCNQuoteCardInOtherCountryDesc, cnCardDesc)
LB_TEXT_PAIR(GetUserInputVerifyCode, SetUserInputVerifyCode, userInputCode, kTextLen)
LB_TEXT_PAIR(GetPhoneMsgVerifyCodeSig, SetPhoneMsgVerifyCodeSig, phoneCodeSig, kTextLen)
LB_TEXT_PAIR(GetPhoneMsgVerifyCode, SetPhoneMsgVerifyCode, phoneCode, kTextLen)

int IData_ServerInfo::GetVerifyCodePicDataLen() {
    LB_CREATE_ON_USE(0);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    return static_cast<int>(ms_pImpl->picData.size());
}

int IData_ServerInfo::GetVerifyCodeKeyDataLen() {
    LB_CREATE_ON_USE(0);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    return static_cast<int>(ms_pImpl->keyData.size());
}

void IData_ServerInfo::GetVerifyCodePicData(char* out, int length) {
    LB_CREATE_ON_USE();
    BytesOut(ms_pImpl->lock, ms_pImpl->picData, out, length);
}

void IData_ServerInfo::GetVerifyCodeKeyData(char* out, int length) {
    LB_CREATE_ON_USE();
    BytesOut(ms_pImpl->lock, ms_pImpl->keyData, out, length);
}

void IData_ServerInfo::SetVerifyCodePicData(const char* data, int length) {
    LB_CREATE_ON_USE();
    BytesIn(ms_pImpl->lock, ms_pImpl->picData, data, length);
}

void IData_ServerInfo::SetVerifyCodeKeyData(const char* data, int length) {
    LB_CREATE_ON_USE();
    BytesIn(ms_pImpl->lock, ms_pImpl->keyData, data, length);
}

void IData_ServerInfo::ClearVerifyCodeInfo() {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->picData.clear();
    ms_pImpl->keyData.clear();
    ms_pImpl->userInputCode[0] = 0;
}

void IData_ServerInfo::GetPhoneMsgVerifyInfo(char* sig, char* tip, char* phone) {
    LB_CREATE_ON_USE();
    LB_REQUIRE(sig && tip && phone, );
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    OM::StrCopy(sig, ms_pImpl->phoneSig, kTextLen);
    OM::StrCopy(tip, ms_pImpl->phoneTip, kTextLen);
    OM::StrCopy(phone, ms_pImpl->phoneNumber, kTextLen);
}

void IData_ServerInfo::SetPhoneMsgVerifyInfo(const char* sig, const char* tip, const char* phone) {
    LB_CREATE_ON_USE();
    LB_REQUIRE(sig && tip && phone, );
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    OM::StrCopy(ms_pImpl->phoneSig, sig, kTextLen);
    OM::StrCopy(ms_pImpl->phoneTip, tip, kTextLen);
    OM::StrCopy(ms_pImpl->phoneNumber, phone, kTextLen);
}

int IData_ServerInfo::GetPhoneMsgVerifyRefreshTime() {
    LB_CREATE_ON_USE(60);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    return ms_pImpl->phoneRefreshTime;
}

void IData_ServerInfo::SetPhoneMsgVerifyRefreshTime(int ticks) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->phoneRefreshTime = ticks;
}

void IData_ServerInfo::GetPhoneBindInfo(char* sig, char* tip, char* url) {
    LB_CREATE_ON_USE();
    LB_REQUIRE(sig && tip && url, );
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    OM::StrCopy(sig, ms_pImpl->bindSig, kTextLen);
    OM::StrCopy(tip, ms_pImpl->bindTip, kTextLen);
    OM::StrCopy(url, ms_pImpl->bindUrl, kTextLen);
}

void IData_ServerInfo::SetPhoneBindInfo(const char* sig, const char* tip, const char* url) {
    LB_CREATE_ON_USE();
    LB_REQUIRE(sig && tip && url, );
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    OM::StrCopy(ms_pImpl->bindSig, sig, kTextLen);
    OM::StrCopy(ms_pImpl->bindTip, tip, kTextLen);
    OM::StrCopy(ms_pImpl->bindUrl, url, kTextLen);
}

void IData_ServerInfo::ClearPhoneMsgVerifyInfo() {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    Data_ServerInfo& s = *ms_pImpl;
    s.phoneSig[0] = s.phoneTip[0] = s.phoneNumber[0] = 0;
    s.phoneCodeSig[0] = s.phoneCode[0] = 0;
    s.bindSig[0] = s.bindTip[0] = s.bindUrl[0] = 0;
}
