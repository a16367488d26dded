#include <Tallyhouse/IQVData_AppInfo.h>

#include "QVData_Facade.h"

#include <cstring>
#include <memory>

class QVData_AppInfo {
public:
    OMCriticalSection m_lock;
    std::unique_ptr<Qdt_AppInfo> m_pInfo;
    QV_AppLanguage m_enLanguage = QV_AppLanguage_0;
};

QV_DATA_FACADE_LIFECYCLE(IQVData_AppInfo, QVData_AppInfo)

void IQVData_AppInfo::Clear() {
    QV_DATA_REQUIRE_IMPL();
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
}

void IQVData_AppInfo::SetAppInfo(const Qdt_AppInfo& info) {
    QV_DATA_REQUIRE_IMPL();
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    if (!ms_pImpl->m_pInfo) ms_pImpl->m_pInfo = std::make_unique<Qdt_AppInfo>();
    std::memcpy(ms_pImpl->m_pInfo.get(), &info, sizeof info);
}

bool IQVData_AppInfo::GetAppInfo(Qdt_AppInfo* out) {
    QV_DATA_REQUIRE_IMPL(false);
    QV_DATA_REQUIRE_OUT(out, false);
    std::memset(out, 0, sizeof *out);
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    QV_DATA_REQUIRE_OUT(ms_pImpl->m_pInfo, false);
    std::memcpy(out, ms_pImpl->m_pInfo.get(), sizeof *out);
    return true;
}

void IQVData_AppInfo::SetAppLanguage(QV_AppLanguage language) {
    QV_DATA_REQUIRE_IMPL();
    if (language < QV_AppLanguage_0 || language > QV_AppLanguage_2) {
        OM_WARN();
        return;
    }
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    ms_pImpl->m_enLanguage = language;
}

QV_AppLanguage IQVData_AppInfo::GetAppLanguage() {
    QV_DATA_REQUIRE_IMPL(QV_AppLanguage_0);
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    return ms_pImpl->m_enLanguage;
}
