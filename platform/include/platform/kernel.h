// Kernel objects with Win32 names: threads and thread ids, re-entrant
// critical sections, events and waits, the per-thread last error, sleeping
// and the time functions. Every time-out reads the platform clock
// (<platform/clock.h>), so tests can drive time.
#pragma once

#include <platform/types.h>
#include <vlplatform/vlplatformExport.h>

// Error numbers, with their Windows values.
#define ERROR_SUCCESS 0L
#define NO_ERROR 0L
#define ERROR_INVALID_FUNCTION 1L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_DISCARDED 157L
#define ERROR_NOT_LOCKED 158L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_NOT_FOUND 1168L
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#define ERROR_CLASS_HAS_WINDOWS 1412L
#define ERROR_INVALID_INDEX 1413L
#define ERROR_CLIPBOARD_NOT_OPEN 1418L
#define ERROR_INVALID_THREAD_ID 1444L
#define ERROR_TIMEOUT 1460L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L

// Waits.
#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64
#define STILL_ACTIVE 259

using LPTHREAD_START_ROUTINE = DWORD(WINAPI*)(LPVOID);
using LPSECURITY_ATTRIBUTES = void*;

// A re-entrant lock. The storage is opaque; only the functions below touch it.
struct CRITICAL_SECTION {
    DWORD SpinCount;
    alignas(16) unsigned char Opaque[64];
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

VLPLATFORM_EXPORT DWORD GetLastError();
VLPLATFORM_EXPORT void SetLastError(DWORD error);

// Threads. Thread ids are non-zero, a multiple of 4 and never reused within
// the process. A thread handle is signalled when the thread has ended.
// Creation flags: CREATE_SUSPENDED (the routine starts once ResumeThread has
// brought the suspend count to 0; a running thread cannot be suspended) and
// STACK_SIZE_PARAM_IS_A_RESERVATION (the size is used either way); others
// fail with ERROR_INVALID_PARAMETER. Priorities are recorded, not applied.
#define CREATE_SUSPENDED 0x00000004
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF
VLPLATFORM_EXPORT HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                                      LPTHREAD_START_ROUTINE start, LPVOID parameter,
                                      DWORD creationFlags, LPDWORD threadId);
// The previous suspend count, or (DWORD)-1 with the last error set.
VLPLATFORM_EXPORT DWORD ResumeThread(HANDLE thread);
// The calling thread's and process's pseudo-handles: they need no closing and
// always mean the caller, whichever thread uses them.
VLPLATFORM_EXPORT HANDLE GetCurrentThread();
VLPLATFORM_EXPORT HANDLE GetCurrentProcess();
VLPLATFORM_EXPORT BOOL SetThreadPriority(HANDLE thread, int priority);
VLPLATFORM_EXPORT int GetThreadPriority(HANDLE thread);
VLPLATFORM_EXPORT DWORD GetCurrentThreadId();
VLPLATFORM_EXPORT DWORD GetCurrentProcessId();
VLPLATFORM_EXPORT DWORD GetThreadId(HANDLE thread);
VLPLATFORM_EXPORT BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
VLPLATFORM_EXPORT BOOL CloseHandle(HANDLE object);

// Process priority classes, recorded only: raising real priorities needs
// privileges a desktop process does not have here. Only the current process
// (GetCurrentProcess) can be named; other handles fail with
// ERROR_INVALID_HANDLE, unknown classes with ERROR_INVALID_PARAMETER.
#define NORMAL_PRIORITY_CLASS 0x00000020
#define IDLE_PRIORITY_CLASS 0x00000040
#define HIGH_PRIORITY_CLASS 0x00000080
#define REALTIME_PRIORITY_CLASS 0x00000100
#define BELOW_NORMAL_PRIORITY_CLASS 0x00004000
#define ABOVE_NORMAL_PRIORITY_CLASS 0x00008000
// 0 with the last error set on failure.
VLPLATFORM_EXPORT DWORD GetPriorityClass(HANDLE process);
VLPLATFORM_EXPORT BOOL SetPriorityClass(HANDLE process, DWORD priorityClass);

// Critical sections.
VLPLATFORM_EXPORT void InitializeCriticalSection(LPCRITICAL_SECTION section);
VLPLATFORM_EXPORT BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section,
                                                             DWORD spinCount);
VLPLATFORM_EXPORT void EnterCriticalSection(LPCRITICAL_SECTION section);
VLPLATFORM_EXPORT BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
VLPLATFORM_EXPORT void LeaveCriticalSection(LPCRITICAL_SECTION section);
VLPLATFORM_EXPORT void DeleteCriticalSection(LPCRITICAL_SECTION section);

// Events (names are not supported yet: a named event fails with
// ERROR_INVALID_PARAMETER).
VLPLATFORM_EXPORT HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset,
                                      BOOL initialState, LPCWSTR name);
VLPLATFORM_EXPORT BOOL SetEvent(HANDLE event);
VLPLATFORM_EXPORT BOOL ResetEvent(HANDLE event);

VLPLATFORM_EXPORT DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
VLPLATFORM_EXPORT DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll,
                                               DWORD milliseconds);
VLPLATFORM_EXPORT void Sleep(DWORD milliseconds);

// Time, all from the platform clock.
VLPLATFORM_EXPORT DWORD GetTickCount();
VLPLATFORM_EXPORT ULONGLONG GetTickCount64();
VLPLATFORM_EXPORT void GetSystemTimeAsFileTime(FILETIME* time);
VLPLATFORM_EXPORT void GetSystemTime(SYSTEMTIME* time);
VLPLATFORM_EXPORT void GetLocalTime(SYSTEMTIME* time);
// 10 MHz, as on current Windows.
VLPLATFORM_EXPORT BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
VLPLATFORM_EXPORT BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);

// Global memory blocks, as the clipboard takes them. A fixed block's handle
// is its address; a movable block is reached through GlobalLock, which counts
// locks (a movable block of 0 bytes is discarded: it cannot be locked).
// Flags other than these fail with ERROR_INVALID_PARAMETER; GMEM_DDESHARE and
// GMEM_SHARE are accepted and mean nothing here. A block handed to the
// clipboard belongs to it: GlobalFree refuses it with ERROR_ACCESS_DENIED.
using HGLOBAL = HANDLE;
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_NOCOMPACT 0x0010
#define GMEM_NODISCARD 0x0020
#define GMEM_ZEROINIT 0x0040
#define GMEM_DISCARDABLE 0x0100
#define GMEM_SHARE 0x2000
#define GMEM_DDESHARE GMEM_SHARE
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
VLPLATFORM_EXPORT HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// The block's address; null with the last error set for a bad or discarded block.
VLPLATFORM_EXPORT LPVOID GlobalLock(HGLOBAL memory);
// Non-zero while locks remain; 0 with NO_ERROR when the last lock went, 0 with
// ERROR_NOT_LOCKED for a block that was not locked.
VLPLATFORM_EXPORT BOOL GlobalUnlock(HGLOBAL memory);
// The size asked for at allocation; 0 with the last error set for a bad handle.
VLPLATFORM_EXPORT SIZE_T GlobalSize(HGLOBAL memory);
// Null when freed; the handle itself, with the last error set, on failure.
VLPLATFORM_EXPORT HGLOBAL GlobalFree(HGLOBAL memory);
