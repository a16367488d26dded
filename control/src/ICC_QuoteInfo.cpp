#include <Conductor/ICC_QuoteInfo.h>

#include <Bedrock/OMWarn.h>

#include <atomic>

namespace {

// Not owned: the adapter center makes and destroys the object.
std::atomic<IQuoteInfo*> ms_pImpl{nullptr};

}  // namespace

#define QI_FORWARD(call)                  \
    IQuoteInfo* impl = ms_pImpl.load();   \
    if (!impl) {                          \
        OM_WARN();                        \
        return false;                     \
    }                                     \
    return impl->call;

ICC_QuoteInfo::~ICC_QuoteInfo() = default;
void ICC_QuoteInfo::SetImpl(IQuoteInfo* impl) { ms_pImpl = impl; }
void ICC_QuoteInfo::RemoveImpl() { ms_pImpl = nullptr; }
bool ICC_QuoteInfo::ReSubAll() { QI_FORWARD(ReSubAll()) }
bool ICC_QuoteInfo::SubRTInfo(const char* code, int a, int b) { QI_FORWARD(SubRTInfo(code, a, b)) }
bool ICC_QuoteInfo::UnSubRTInfo(const char* code, int a, int b) { QI_FORWARD(UnSubRTInfo(code, a, b)) }
bool ICC_QuoteInfo::SubRTInfo_Lot(const char** codes, int n, int a, int b) {
    QI_FORWARD(SubRTInfo_Lot(codes, n, a, b))
}
bool ICC_QuoteInfo::UnSubRTInfo_Lot(const char** codes, int n, int a, int b) {
    QI_FORWARD(UnSubRTInfo_Lot(codes, n, a, b))
}
bool ICC_QuoteInfo::GetThePrice(std::int64_t id, int& price) { QI_FORWARD(GetThePrice(id, price)) }
bool ICC_QuoteInfo::GetShortSellRatio(std::int64_t id, double& ratio) {
    QI_FORWARD(GetShortSellRatio(id, ratio))
}
bool ICC_QuoteInfo::GetDarkTradeState(std::int64_t id, int& state) {
    QI_FORWARD(GetDarkTradeState(id, state))
}
