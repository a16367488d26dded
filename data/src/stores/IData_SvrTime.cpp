#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMWarn.h>
#include <Common/CommUtil.h>
#include <Eventide/IMgr_Event.h>
#include <Eventide/OMLParam.h>
#include <Ledgerbank/IData_ServerInfo.h>
#include <Ledgerbank/IData_SvrTime.h>
#include <Logbook/Logbook.h>
#include <platform/mmsystem.h>

#include <new>
#include <utility>

namespace {

constexpr int kZone = 8;  // the clock counts in UTC+8
constexpr unsigned kEventSecond = 3038;
constexpr unsigned kEventHKDay = 3039;
constexpr unsigned kEventUSDay = 3040;

// Guards the store pointers and the clock; made at load, never destroyed, so
// a tick during exit still finds it.
OMCriticalSection& TimeLock() {
    static auto* lock = new OMCriticalSection;
    return *lock;
}

// The one live object the timer callback may touch; null after UnInit.
IData_SvrTime* g_pLive = nullptr;

}  // namespace

IData_SvrTime* IData_SvrTime::ms_pImpl = nullptr;

IData_SvrTime::IData_SvrTime() = default;
IData_SvrTime::~IData_SvrTime() = default;

void IData_SvrTime::Init() {
    CAutoOMCriticalSection guard(&TimeLock());
    if (ms_pImpl) return;
    ms_pImpl = new (std::nothrow) IData_SvrTime;
    if (ms_pImpl) ms_pImpl->m_tmServer.year = 1900;
    g_pLive = ms_pImpl;
}

void IData_SvrTime::UnInit() {
    IData_SvrTime* gone = nullptr;
    unsigned timer = 0;
    {
        CAutoOMCriticalSection guard(&TimeLock());
        gone = ms_pImpl;
        g_pLive = nullptr;
        ms_pImpl = nullptr;
        if (gone) timer = gone->m_uTimerID;
    }
    // Outside the lock: the kill waits for a tick in progress, and that tick
    // may be waiting for the lock. It finds no live object and does nothing.
    if (timer) timeKillEvent(timer);
    delete gone;
}

void IData_SvrTime::StopTimer() {
    unsigned timer = 0;
    {
        CAutoOMCriticalSection guard(&TimeLock());
        if (ms_pImpl) timer = std::exchange(ms_pImpl->m_uTimerID, 0u);
    }
    // A tick already waiting for the lock no longer matches the armed id.
    if (timer) timeKillEvent(timer);
}

bool IData_SvrTime::Exists() {
    CAutoOMCriticalSection guard(&TimeLock());
    return ms_pImpl != nullptr;
}

void IData_SvrTime::SyncSvrTime(bool force) {
    Init();
    unsigned oldTimer = 0;
    {
        CAutoOMCriticalSection guard(&TimeLock());
        if (!ms_pImpl) return;
        const unsigned before = ms_pImpl->m_uTimerID;
        ms_pImpl->_SyncSvrTime(force);
        if (ms_pImpl->m_uTimerID != before) oldTimer = before;
    }
    // The replaced timer is stopped outside the lock; its ticks no longer
    // match the armed id and are ignored meanwhile.
    if (oldTimer) timeKillEvent(oldTimer);
}

void IData_SvrTime::StopNotifyTime() {
    Init();
    CAutoOMCriticalSection guard(&TimeLock());
    if (ms_pImpl) ms_pImpl->_StopNotifyTime();
}

bool IData_SvrTime::GetClockForTesting(OM::OMTime* out, bool* needSync) {
    CAutoOMCriticalSection guard(&TimeLock());
    if (!ms_pImpl || !out) return false;
    *out = ms_pImpl->m_tmServer;
    if (needSync) *needSync = ms_pImpl->m_bNeedSync;
    return true;
}

std::uint64_t IData_SvrTime::HandledTicksForTesting() {
    CAutoOMCriticalSection guard(&TimeLock());
    return ms_pImpl ? ms_pImpl->m_nHandledTicks : 0;
}

void IData_SvrTime::RunLockedForTesting(const std::function<void()>& fn) {
    CAutoOMCriticalSection guard(&TimeLock());
    fn();
}

// Runs under the time lock.
void IData_SvrTime::_SyncSvrTime(bool force) {
    m_bStopNotify = false;
    if (!m_bNeedSync && !force) return;
    OM::TimeStampToOMTime(static_cast<std::int64_t>(IData_ServerInfo::GetServerTime()), &m_tmServer,
                          kZone);
    const MMRESULT id = timeSetEvent(1000, 1, &IData_SvrTime::OnTimerTick, 1, TIME_PERIODIC);
    m_uTimerID = id;
    if (id == 0) {
        OM_WARN();
        return;
    }
    _SendNotify();
    m_bNeedSync = false;
}

void IData_SvrTime::_StopNotifyTime() {
    m_bStopNotify = true;
    m_bNeedSync = true;
}

void IData_SvrTime::OnTimerTick(unsigned timerId, unsigned, std::uintptr_t, std::uintptr_t,
                                std::uintptr_t) {
    CAutoOMCriticalSection guard(&TimeLock());
    if (g_pLive && g_pLive->m_uTimerID == timerId) g_pLive->_OnTimer_CalcTime();
}

void IData_SvrTime::_OnTimer_CalcTime() {
    ++m_nHandledTicks;
    if (++m_nTicks % 60 == 0) {
        m_bNeedSync = true;
        m_nTicks = 0;
    }
    OM::OMTime& t = m_tmServer;
    if (++t.second >= 60) {
        t.second = 0;
        if (++t.minute >= 60) {
            t.minute = 0;
            if (++t.hour >= 24) {
                t.hour = 0;
                if (++t.day > GetMonthLastDay(t.year, t.month)) {
                    t.day = 0;
                    if (++t.month > 11) {
                        t.month = 0;
                        ++t.year;
                    }
                }
            }
        }
    }
    const std::int64_t stamp = OM::OMTimeToTimeStamp(t, kZone);
    IData_ServerInfo::SetServerTime(static_cast<std::uint64_t>(stamp));
    OM::SetSvrTimeStamp(stamp);
    if (!m_bStopNotify) _SendNotify();
}

void IData_SvrTime::_SendNotify() {
    const OMLParam none;
    IMgr_Event::NotifyEvent(kEventSecond, 0, none, true);
    const OM::OMTime& t = m_tmServer;
    if (t.minute != 0 || t.second != 1) return;
    if (t.hour == 0) {
        IMgr_Event::NotifyEvent(kEventHKDay, 0, none, true);
        if (Logbook::IsLevelEnable(3))
            Logbook(3, "MAIN", "IData_SvrTime", "IData_SvrTime::_OnTimer_CalcTime", __LINE__)
                << "IData_SvrTime::_OnTimer_CalcTime HK:24points";
    } else if (t.hour == 12 || t.hour == 13) {
        IMgr_Event::NotifyEvent(kEventUSDay, 0, none, true);
        if (Logbook::IsLevelEnable(3))
            Logbook(3, "MAIN", "IData_SvrTime", "IData_SvrTime::_OnTimer_CalcTime", __LINE__)
                << "IData_SvrTime::_OnTimer_CalcTime US:24points";
    }
}
