#include <Bedrock/OMCriticalSection.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_ImportantMattersNotice.h>

#include <cstring>
#include <map>
#include <vector>

#include "LedgerbankFacade.h"

namespace {

// Copies a text cut to the field and terminated, whatever the source held.
void CopyCut(WCHAR* dst, const WCHAR* src, std::size_t width) {
    std::size_t n = 0;
    while (n + 1 < width && src[n]) {
        dst[n] = src[n];
        ++n;
    }
    std::memset(dst + n, 0, (width - n) * sizeof(WCHAR));
}

Dts_ImportantMattersNotice Copy(const Dts_ImportantMattersNotice& in) {
    Dts_ImportantMattersNotice out;
    std::memset(&out, 0, sizeof out);
    CopyCut(out.text1, in.text1, 256);
    CopyCut(out.text2, in.text2, 256);
    out.value = in.value;
    CopyCut(out.text3, in.text3, 256);
    return out;
}

}  // namespace

class Data_ImportantMattersNotice {
public:
    virtual ~Data_ImportantMattersNotice() = default;
    OMCriticalSection lock;
    std::map<std::uint64_t, std::vector<Dts_ImportantMattersNotice>> notices;
    std::map<std::uint32_t, std::uint64_t> pending;
};

LB_FACADE_LIFECYCLE(IData_ImportantMattersNotice, Data_ImportantMattersNotice)

IData_ImportantMattersNotice::~IData_ImportantMattersNotice() = default;

void IData_ImportantMattersNotice::SetSendStockIDAndCookie(const unsigned cookie,
                                                           const std::uint64_t stockId) {
    LB_PRESENT_ONLY();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->pending[cookie] = stockId;
}

bool IData_ImportantMattersNotice::ResetSendStockIDAndCookie(const unsigned cookie,
                                                             std::uint64_t* stockId) {
    LB_PRESENT_ONLY(false);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->pending.find(cookie);
    if (it == ms_pImpl->pending.end()) return false;
    if (stockId) *stockId = it->second;
    ms_pImpl->pending.erase(it);
    return true;
}

void IData_ImportantMattersNotice::UpdateImportantMattersNoticeInfo(
    const Dts_ImportantMattersNotice* notices, const int count, const std::uint64_t stockId) {
    LB_PRESENT_ONLY();
    std::vector<Dts_ImportantMattersNotice> copies;
    if (notices && count > 0) {
        copies.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) copies.push_back(Copy(notices[i]));
    }
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->notices[stockId] = std::move(copies);
}

int IData_ImportantMattersNotice::GetImportantMattersNoticeInfo(const std::uint64_t stockId,
                                                                Dts_ImportantMattersNotice** out) {
    LB_PRESENT_ONLY(0);
    LB_REQUIRE(out, 0);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->notices.find(stockId);
    if (it == ms_pImpl->notices.end() || it->second.empty()) return 0;
    const std::size_t n = it->second.size();
    auto* array = new Dts_ImportantMattersNotice[n]();
    std::memcpy(array, it->second.data(), n * sizeof(Dts_ImportantMattersNotice));
    *out = array;
    return static_cast<int>(n);
}

void IData_ImportantMattersNotice::GetImportantMattersNoticeInfo_Delete(
    Dts_ImportantMattersNotice* array) {
    ledgerbank::DeleteArray(array);
}

void IData_ImportantMattersNotice::Clear() {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->notices.clear();
    ms_pImpl->pending.clear();
}
