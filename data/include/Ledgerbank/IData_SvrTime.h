// A running copy of the server's wall-clock time (UTC+8) between the moments
// the server reports it: a one-second multimedia timer advances it, writes it
// to the server-information store and to Bedrock's server time, and raises
// event 3038 each second, 3039 after the HK day change and 3040 after the US
// one.
#pragma once

#include <Bedrock/OMTime.h>
#include <Ledgerbank/LedgerbankExport.h>

#include <cstdint>
#include <functional>

class LEDGERBANK_EXPORT IData_SvrTime {
public:
    virtual ~IData_SvrTime();

    // Re-reads the server time when forced or when a re-read is due (at the
    // start and once a minute), re-arming the timer; always resumes events.
    static void SyncSvrTime(bool force);
    // Silences the events until the next SyncSvrTime.
    static void StopNotifyTime();

    // The clock's current fields; false while the store is absent (tests).
    LEDGERBANK_TEST_ONLY static bool GetClockForTesting(OM::OMTime* out, bool* needSync);
    // Ticks the store has handled since it was made (tests wait on it).
    LEDGERBANK_TEST_ONLY static std::uint64_t HandledTicksForTesting();
    // Runs fn while holding the clock's lock (tests of the lock order).
    LEDGERBANK_TEST_ONLY static void RunLockedForTesting(const std::function<void()>& fn);

private:
    friend class ILedgerbank;
    IData_SvrTime();
    static void Init();
    static void UnInit();
    static bool Exists();
    // Stops the ticks without destroying the clock: the first step of the
    // library's shutdown, so no tick writes a store that is already gone.
    static void StopTimer();

    void _SyncSvrTime(bool force);
    void _StopNotifyTime();
    void _OnTimer_CalcTime();
    void _SendNotify();
    static void OnTimerTick(unsigned timerId, unsigned msg, std::uintptr_t user, std::uintptr_t,
                            std::uintptr_t);

    static IData_SvrTime* ms_pImpl;

    OM::OMTime m_tmServer{};
    bool m_bNeedSync = true;
    int m_nTicks = 0;
    unsigned m_uTimerID = 0;
    bool m_bStopNotify = false;
    std::uint64_t m_nHandledTicks = 0;
};
