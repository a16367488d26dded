#include <Ledgerbank/CLogicReportHelper.h>
#include <platform/kernel.h>

#include <algorithm>

std::uint64_t CLogicReportHelper::m_lLoginSession = 0;
std::uint64_t CLogicReportHelper::m_lAuthSession = 0;
std::uint32_t CLogicReportHelper::m_dwStartLoginTickCount = 0;
std::int32_t CLogicReportHelper::m_nAuthFailCount = 0;

void CLogicReportHelper::SetLoginSession(std::uint64_t session) {
    m_lLoginSession = session;
    m_dwStartLoginTickCount = static_cast<std::uint32_t>(GetTickCount());
}

std::uint64_t CLogicReportHelper::GetLoginSession() {
    return m_lLoginSession;
}

void CLogicReportHelper::SetAuthSession(std::uint64_t session) {
    m_lAuthSession = session;
    m_nAuthFailCount = 0;
}

std::uint64_t CLogicReportHelper::GetAuthSession() {
    return m_lAuthSession;
}

std::uint32_t CLogicReportHelper::GetLoginCost(std::uint32_t tick) {
    const std::uint32_t now = tick != 0 ? tick : static_cast<std::uint32_t>(GetTickCount());
    // Unsigned difference: a tick count that wrapped still gives the elapsed time.
    return std::min<std::uint32_t>(now - m_dwStartLoginTickCount, 60000);
}

void CLogicReportHelper::AddAuthFailCount() {
    if (m_lAuthSession != 0) ++m_nAuthFailCount;
}

std::int32_t CLogicReportHelper::GetAuthFailCount() {
    return m_nAuthFailCount;
}
