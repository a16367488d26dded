#include <Tallyhouse/IQVData_Qot_EventNotice.h>

#include "QVData_Facade.h"

#include <map>
#include <vector>

class QVData_Qot_EventNotice {
public:
    OMCriticalSection m_lock;
    std::map<std::int32_t, Qdt_Qot_MarketStateInfo> m_mapState;
    std::map<std::int32_t, Qdt_Qot_MarketTradeDate> m_mapTradeDate;
};

QV_DATA_FACADE_LIFECYCLE(IQVData_Qot_EventNotice, QVData_Qot_EventNotice)

void IQVData_Qot_EventNotice::Clear() { QV_DATA_REQUIRE_IMPL(); }

namespace {

template <typename T>
int GetOfType(const std::map<std::int32_t, T>& map, QV_QuoteMktType type, T** out) {
    std::vector<T> found;
    for (const auto& entry : map)
        if (entry.second.enMarketType == type) found.push_back(entry.second);
    return qv_data::HandOut(found, out);
}

}  // namespace

void IQVData_Qot_EventNotice::SetMarketTradeDate(const Qdt_Qot_MarketTradeDate& record) {
    QV_DATA_REQUIRE_IMPL();
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    ms_pImpl->m_mapTradeDate[record.enMarketID] = record;
}

void IQVData_Qot_EventNotice::SetMarketStateInfo(const Qdt_Qot_MarketStateInfo& record) {
    QV_DATA_REQUIRE_IMPL();
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    ms_pImpl->m_mapState[record.enMarketID] = record;
}

bool IQVData_Qot_EventNotice::GetMarketTradeDate(QV_QuoteMktID market, Qdt_Qot_MarketTradeDate* out) {
    QV_DATA_REQUIRE_IMPL(false);
    QV_DATA_REQUIRE_OUT(out, false);
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    return qv_data::CopyFound(ms_pImpl->m_mapTradeDate, market, out);
}

bool IQVData_Qot_EventNotice::GetMarketStateInfo(QV_QuoteMktID market, Qdt_Qot_MarketStateInfo* out) {
    QV_DATA_REQUIRE_IMPL(false);
    QV_DATA_REQUIRE_OUT(out, false);
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    return qv_data::CopyFound(ms_pImpl->m_mapState, market, out);
}

int IQVData_Qot_EventNotice::GetMarketTradeDate(QV_QuoteMktType type, Qdt_Qot_MarketTradeDate** out) {
    QV_DATA_REQUIRE_IMPL(-1);
    QV_DATA_REQUIRE_OUT(out, -1);
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    return GetOfType(ms_pImpl->m_mapTradeDate, type, out);
}

int IQVData_Qot_EventNotice::GetMarketStateInfo(QV_QuoteMktType type, Qdt_Qot_MarketStateInfo** out) {
    QV_DATA_REQUIRE_IMPL(-1);
    QV_DATA_REQUIRE_OUT(out, -1);
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    return GetOfType(ms_pImpl->m_mapState, type, out);
}
