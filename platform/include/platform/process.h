// Mutexes (unnamed and named) and processes, with Win32 names.
//
// Mutexes are owned by a thread and recursive; a wait on a mutex the thread
// owns succeeds at once and must be matched by a ReleaseMutex. A mutex
// whose owner thread ended, or (named) whose owner process died, is handed
// to the next waiter with WAIT_ABANDONED_0 (+ index). A named mutex is one
// object for every process of the user: an owner lock on a file in the
// runtime folder (<platform/ipc.h>), with owner thread and recursion kept in
// the process; the file goes when its last user closes it. Its waits poll
// that lock every few milliseconds.
//
// Processes: CreateProcessW starts a program with posix_spawn; the command
// line is split by the Windows rules into separate arguments (no shell).
// Process handles are waitable (signalled when the process ended) through
// pidfd; an ended child is reaped. Every descriptor is close-on-exec.
#pragma once

#include <platform/kernel.h>
#include <vlplatform/vlplatformExport.h>

#include <string>
#include <vector>

#define ERROR_NOT_OWNER 288L
#define ERROR_BAD_PATHNAME 161L

#define SYNCHRONIZE 0x00100000L
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000
#define PROCESS_QUERY_INFORMATION 0x0400
#define CREATE_NO_WINDOW 0x08000000
#define STARTF_USESHOWWINDOW 0x00000001
#define STARTF_USESTDHANDLES 0x00000100

// Null with the last error set on failure; a named mutex that already
// existed sets ERROR_ALREADY_EXISTS (and is not taken even when asked to be).
VLPLATFORM_EXPORT HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner,
                                      LPCWSTR name);
// FALSE with ERROR_NOT_OWNER when the calling thread does not own it.
VLPLATFORM_EXPORT BOOL ReleaseMutex(HANDLE mutex);

struct STARTUPINFOW {
    DWORD cb;
    LPWSTR lpReserved;
    LPWSTR lpDesktop;
    LPWSTR lpTitle;
    DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    BYTE* lpReserved2;
    HANDLE hStdInput, hStdOutput, hStdError;
};
struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};

// The application name (or, when null, the first word of the command line)
// names the program; a relative name is looked up beside the running
// program, then in the working folder. Handles and window flags of the
// start-up information are accepted and not applied; standard handles are
// inherited. hThread is a waitable handle of the same process.
VLPLATFORM_EXPORT BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine,
                                      LPSECURITY_ATTRIBUTES processAttributes,
                                      LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles,
                                      DWORD creationFlags, LPVOID environment,
                                      LPCWSTR currentDirectory, STARTUPINFOW* startupInfo,
                                      PROCESS_INFORMATION* processInformation);
// A waitable handle of a running process; null with ERROR_INVALID_PARAMETER
// when there is none (or it cannot be watched).
VLPLATFORM_EXPORT HANDLE OpenProcess(DWORD access, BOOL inheritHandle, DWORD processId);
// STILL_ACTIVE while running; the exit status of an ended child; 0 for an
// ended process that is not our child (its status cannot be known here).
VLPLATFORM_EXPORT BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
VLPLATFORM_EXPORT DWORD GetProcessId(HANDLE process);
VLPLATFORM_EXPORT BOOL TerminateProcess(HANDLE process, UINT exitCode);
// The running program's command line in Windows form: each argument quoted
// when it holds blanks or quotes.
VLPLATFORM_EXPORT LPWSTR GetCommandLineW();
// The full path of the running program (module null or the program's own).
VLPLATFORM_EXPORT DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);

namespace plat {
// The Windows rules for a command line: blanks separate arguments, quotes
// group, 2n backslashes before a quote give n and a delimiter, 2n+1 give n
// and a literal quote; backslashes elsewhere are literal.
VLPLATFORM_EXPORT std::vector<std::u16string> SplitCommandLine(const std::u16string& line);
// The inverse: quotes what needs quoting.
VLPLATFORM_EXPORT std::u16string JoinCommandLine(const std::vector<std::u16string>& args);
}  // namespace plat

// Modules. "X.dll" (or any "X" without ".so") is the shared library
// "libX.so"; without a folder it is looked for beside the running program.
// Null with ERROR_MOD_NOT_FOUND / ERROR_PROC_NOT_FOUND on failure.
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
using FARPROC = void (*)();
VLPLATFORM_EXPORT HMODULE LoadLibraryW(LPCWSTR fileName);
// A module already loaded, without loading it; null name: the program itself.
VLPLATFORM_EXPORT HMODULE GetModuleHandleW(LPCWSTR moduleName);
VLPLATFORM_EXPORT FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
VLPLATFORM_EXPORT BOOL FreeLibrary(HMODULE module);

// Page-file mappings, unnamed (memfd) or named (shm_open, 0600, the user id
// in the object's name; each process that has it open holds a shared lock
// on "<runtime>/mapping/<name>.lock", and the last one removes both).
// Mappings of files are not supported yet (ERROR_INVALID_PARAMETER).
#define PAGE_READONLY 0x02
#define PAGE_READWRITE 0x04
#define SEC_COMMIT 0x08000000
#define FILE_MAP_WRITE 0x0002
#define FILE_MAP_READ 0x0004
#define FILE_MAP_ALL_ACCESS 0x000F001F
VLPLATFORM_EXPORT HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES attributes,
                                            DWORD protect, DWORD maximumSizeHigh,
                                            DWORD maximumSizeLow, LPCWSTR name);
// ERROR_FILE_NOT_FOUND when no process has the name open.
VLPLATFORM_EXPORT HANDLE OpenFileMappingW(DWORD access, BOOL inheritHandle, LPCWSTR name);
// Offsets are multiples of the page size; 0 bytes maps to the end.
VLPLATFORM_EXPORT LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh,
                                       DWORD offsetLow, SIZE_T bytes);
VLPLATFORM_EXPORT BOOL UnmapViewOfFile(LPCVOID address);
