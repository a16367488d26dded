// Process-wide values of the login and authorisation reports. User-interface
// thread only.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>

#include <cstdint>

class LEDGERBANK_EXPORT CLogicReportHelper {
public:
    // Also records the tick count at which the login attempt started.
    static void SetLoginSession(std::uint64_t session);
    static std::uint64_t GetLoginSession();
    // Starts a new authorisation session: the failure count goes back to 0.
    static void SetAuthSession(std::uint64_t session);
    static std::uint64_t GetAuthSession();
    // Milliseconds since SetLoginSession up to `tick` (0: now), capped at 60,000.
    static std::uint32_t GetLoginCost(std::uint32_t tick = 0);
    // Counts only while an authorisation session is set.
    static void AddAuthFailCount();
    static std::int32_t GetAuthFailCount();

    static std::uint64_t m_lLoginSession;
    static std::uint64_t m_lAuthSession;
    static std::uint32_t m_dwStartLoginTickCount;
    static std::int32_t m_nAuthFailCount;
};
