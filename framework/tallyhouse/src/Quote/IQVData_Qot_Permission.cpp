#include <Tallyhouse/IQVData_Qot_Permission.h>

#include "QVData_Facade.h"

class QVData_Qot_Permission {
public:
    OMCriticalSection m_lock;
    QV_QotStatus_HK m_enHK{};
    QV_QotStatus_US m_enUS{};
    QV_QotStatus_CN m_enCN{};
    QV_QotStatus_HK m_enHKOption{};
    bool m_bUSOption = false;
};

QV_DATA_FACADE_LIFECYCLE(IQVData_Qot_Permission, QVData_Qot_Permission)

void IQVData_Qot_Permission::Clear() {
    QV_DATA_REQUIRE_IMPL();
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    ms_pImpl->m_enHK = {};
    ms_pImpl->m_enUS = {};
    ms_pImpl->m_enCN = {};
    ms_pImpl->m_enHKOption = {};
    ms_pImpl->m_bUSOption = false;
}

// One getter and one setter per value, each under the lock for its one value.
#define QV_PERMISSION_VALUE(GetName, SetName, Type, member) \
    Type IQVData_Qot_Permission::GetName() {                \
        QV_DATA_REQUIRE_IMPL(Type{});                       \
        OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);   \
        return ms_pImpl->member;                            \
    }                                                       \
    void IQVData_Qot_Permission::SetName(Type value) {      \
        QV_DATA_REQUIRE_IMPL();                             \
        OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);   \
        ms_pImpl->member = value;                           \
    }

QV_PERMISSION_VALUE(GetHKQotStatus, SetHKQotStatus, QV_QotStatus_HK, m_enHK)
QV_PERMISSION_VALUE(GetUSQotStatus, SetUSQotStatus, QV_QotStatus_US, m_enUS)
QV_PERMISSION_VALUE(GetCNQotStatus, SetCNQotStatus, QV_QotStatus_CN, m_enCN)
QV_PERMISSION_VALUE(GetHKOptionQotStatus, SetHKOptionQotStatus, QV_QotStatus_HK, m_enHKOption)
QV_PERMISSION_VALUE(HasUSOptionsQotAuth, SetUSOptionsQotAuth, bool, m_bUSOption)
