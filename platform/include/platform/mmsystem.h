// Multimedia timers with Win32 names. Each timer runs its callback on a
// thread of its own that sleeps to deadlines of the platform clock
// (<platform/clock.h>), so a manual clock drives the ticks: advancing it past
// a deadline runs the callback once per period that came due.
#pragma once

#include <platform/types.h>
#include <vlplatform/vlplatformExport.h>

using MMRESULT = UINT;
using LPTIMECALLBACK = void (*)(UINT timerId, UINT msg, DWORD_PTR user, DWORD_PTR dw1,
                                DWORD_PTR dw2);

#define TIMERR_NOERROR 0
#define MMSYSERR_INVALPARAM 11
#define TIME_ONESHOT 0x0000
#define TIME_PERIODIC 0x0001
#define TIME_CALLBACK_FUNCTION 0x0000
#define TIME_KILL_SYNCHRONOUS 0x0100

// Largest delay accepted, in milliseconds (one second short of 17 minutes,
// as the Windows device reports).
#define VL_TIME_MAX_DELAY 1000000u

// Arms a one-shot or periodic timer; the id (never 0, never reused in the
// process), or 0 for a null callback, a delay of 0 or above the maximum, or
// flags other than the ones above.
VLPLATFORM_EXPORT MMRESULT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback,
                                        DWORD_PTR user, UINT flags);
// Stops the timer: no callback starts after it returns, and one in progress
// on another thread is waited for (always, as with TIME_KILL_SYNCHRONOUS), so
// a caller must not hold a lock its callback takes. From inside the timer's
// own callback it returns at once. MMSYSERR_INVALPARAM for an unknown id.
VLPLATFORM_EXPORT MMRESULT timeKillEvent(UINT timerId);
