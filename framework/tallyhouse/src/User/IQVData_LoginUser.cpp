#include <Tallyhouse/IQVData_LoginUser.h>

#include "QVData_Facade.h"

class QVData_LoginUser {
public:
    OMCriticalSection m_lock;
    std::uint64_t userId = 0;
    std::uint32_t authFlags = 0;
    bool isLogined = false;
};

QV_DATA_FACADE_LIFECYCLE(IQVData_LoginUser, QVData_LoginUser)

void IQVData_LoginUser::Clear() {
    QV_DATA_REQUIRE_IMPL();
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    ms_pImpl->userId = 0;
    ms_pImpl->authFlags = 0;
}

void IQVData_LoginUser::SetUserID(std::uint64_t userId) {
    QV_DATA_REQUIRE_IMPL();
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    ms_pImpl->userId = userId;
}

std::uint64_t IQVData_LoginUser::GetUserID() {
    QV_DATA_REQUIRE_IMPL(0);
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    return ms_pImpl->userId;
}

void IQVData_LoginUser::SetAuthFlag(std::uint32_t flags) {
    QV_DATA_REQUIRE_IMPL();
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    ms_pImpl->authFlags = flags;
}

bool IQVData_LoginUser::IsHaveAuth(std::uint32_t mask) {
    QV_DATA_REQUIRE_IMPL(false);
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    return (ms_pImpl->authFlags & mask) != 0;
}

bool IQVData_LoginUser::IsAdminUser() {
    QV_DATA_REQUIRE_IMPL(false);
    return IsHaveAuth(0x04) || IsHaveAuth(0x02) || IsHaveAuth(0x10);
}

bool IQVData_LoginUser::IsLogined() {
    QV_DATA_REQUIRE_IMPL(false);
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    return ms_pImpl->isLogined;
}
