#include <vltesting_switchboard/FakeStockHooks.h>

#include <algorithm>

namespace vltest {

Qdt_StockBasicInfo MakeStockBasicInfo(std::uint64_t nStockID, std::u16string_view code,
                                      QV_QuoteMktType eMarket, std::int32_t nSecurityType,
                                      std::uint32_t nFlags) {
    Qdt_StockBasicInfo info{};
    info.nStockID = nStockID;
    const std::size_t n = std::min(code.size(), std::size(info.szCode) - 1);
    std::copy_n(code.begin(), n, info.szCode);
    info.nSecurityType = nSecurityType;
    info.nMarketType = static_cast<std::uint32_t>(eMarket);
    info.nFlags = nFlags;
    return info;
}

TableStockInfo::TableStockInfo() {
    IQVInter_StockInfo::SetImpl(this);
}
TableStockInfo::~TableStockInfo() {
    IQVInter_StockInfo::SetImpl(nullptr);
}

TableStockInfo& TableStockInfo::Add(const Qdt_StockBasicInfo& info) {
    std::lock_guard lock(m_mutex);
    m_mapByID[info.nStockID] = info;
    m_mapByCode[{std::u16string(info.szCode), static_cast<std::int32_t>(info.nMarketType)}] = info;
    return *this;
}

TableStockInfo& TableStockInfo::Add(std::uint64_t nStockID, std::u16string_view code,
                                    QV_QuoteMktType eMarket, std::int32_t nSecurityType,
                                    std::uint32_t nFlags) {
    return Add(MakeStockBasicInfo(nStockID, code, eMarket, nSecurityType, nFlags));
}

void TableStockInfo::SetSubResult(bool bResult) {
    std::lock_guard lock(m_mutex);
    m_bSubResult = bResult;
}

void TableStockInfo::SetUnSubResult(bool bResult) {
    std::lock_guard lock(m_mutex);
    m_bUnSubResult = bResult;
}

std::vector<StockInfoCall> TableStockInfo::Calls() const {
    std::lock_guard lock(m_mutex);
    return m_vecCalls;
}

std::vector<StockInfoCall> TableStockInfo::CallsOf(StockInfoCall::Kind eKind) const {
    std::vector<StockInfoCall> calls = Calls();
    std::erase_if(calls, [eKind](const StockInfoCall& call) { return call.eKind != eKind; });
    return calls;
}

bool TableStockInfo::GetBasicInfoByID(std::uint64_t nStockID, Qdt_StockBasicInfo* pOut) {
    std::lock_guard lock(m_mutex);
    StockInfoCall call;
    call.eKind = StockInfoCall::ByID;
    call.nStockID = nStockID;
    m_vecCalls.push_back(std::move(call));
    auto it = m_mapByID.find(nStockID);
    if (it == m_mapByID.end() || !pOut) return false;
    *pOut = it->second;
    return true;
}

bool TableStockInfo::GetBasicInfoByCode(const WCHAR* pszCode, QV_QuoteMktType eMarket,
                                        Qdt_StockBasicInfo* pOut) {
    std::lock_guard lock(m_mutex);
    StockInfoCall call;
    call.eKind = StockInfoCall::ByCode;
    call.code = pszCode ? pszCode : u"";
    call.eMarket = eMarket;
    auto it = m_mapByCode.find({call.code, eMarket});
    m_vecCalls.push_back(std::move(call));
    if (it == m_mapByCode.end() || !pOut) return false;
    *pOut = it->second;
    return true;
}

bool TableStockInfo::RecordSub(StockInfoCall::Kind eKind, std::uint64_t nOwnerKey,
                               std::uint64_t nStockID, const std::uint64_t* pPushTypes,
                               unsigned nCount, unsigned nOption) {
    std::lock_guard lock(m_mutex);
    StockInfoCall call;
    call.eKind = eKind;
    call.nOwnerKey = nOwnerKey;
    call.nStockID = nStockID;
    if (pPushTypes) call.pushTypes.assign(pPushTypes, pPushTypes + nCount);
    call.nCount = nCount;
    call.nOption = nOption;
    m_vecCalls.push_back(std::move(call));
    return eKind == StockInfoCall::Sub ? m_bSubResult : m_bUnSubResult;
}

bool TableStockInfo::Sub(std::uint64_t nOwnerKey, std::uint64_t nStockID,
                         const std::uint64_t* pPushTypes, unsigned nCount, unsigned nOption) {
    return RecordSub(StockInfoCall::Sub, nOwnerKey, nStockID, pPushTypes, nCount, nOption);
}

bool TableStockInfo::UnSub(std::uint64_t nOwnerKey, std::uint64_t nStockID,
                           const std::uint64_t* pPushTypes, unsigned nCount, unsigned nOption) {
    return RecordSub(StockInfoCall::UnSub, nOwnerKey, nStockID, pPushTypes, nCount, nOption);
}

RecordingMonitorReport::RecordingMonitorReport() {
    IQVInter_MonitorReport::SetImpl(this);
}
RecordingMonitorReport::~RecordingMonitorReport() {
    IQVInter_MonitorReport::SetImpl(nullptr);
}

void RecordingMonitorReport::SetResult(bool bResult) {
    std::lock_guard lock(m_mutex);
    m_bResult = bResult;
}

std::vector<MonitorReportCall> RecordingMonitorReport::Calls() const {
    std::lock_guard lock(m_mutex);
    return m_vecCalls;
}

bool RecordingMonitorReport::ReportQotPushMonitorInfo(QV_MonitorMktType eMarket,
                                                      const Qdt_QotPushMonitorInfo* pItems,
                                                      int nCount) {
    std::lock_guard lock(m_mutex);
    MonitorReportCall call;
    call.eMarket = eMarket;
    if (pItems && nCount > 0) call.items.assign(pItems, pItems + nCount);
    m_vecCalls.push_back(std::move(call));
    return m_bResult;
}

}  // namespace vltest
