// Named pipes and I/O completion ports over Unix-domain stream sockets.
//
// `\\.\pipe\<a>\<b>` is the socket `<runtime>/pipe/<a>/<b>` (never the
// abstract namespace); each name component keeps only [A-Za-z0-9{}._-] and
// "." or ".." components are refused, so no caller text steers the path.
// A server name is owned through `<socket>.lock`; what a crashed owner left
// is swept when the name is created again. Connections are checked with
// SO_PEERCRED both ways: a peer of another uid is closed unanswered (the
// security attributes of the Windows form are ignored). All I/O runs on the
// platform's one reactor thread; writes use MSG_NOSIGNAL.
//
// Overlapped operations follow the Windows contract: the buffer and the
// OVERLAPPED stay the caller's until completion; a call that finishes at
// once returns TRUE and still posts its packet to the handle's port; one
// that waits returns FALSE with ERROR_IO_PENDING. A peer that hangs up
// completes pending reads with 0 bytes and ERROR_BROKEN_PIPE (109); a read
// issued after that fails at once with 109, a write with ERROR_NO_DATA.
// Handles not opened with FILE_FLAG_OVERLAPPED do their I/O synchronously.
// An hEvent with its low bit set suppresses the port packet.
#pragma once

#include <platform/kernel.h>
#include <platform/types.h>
#include <vlplatform/vlplatformExport.h>

struct OVERLAPPED {
    ULONG_PTR Internal;      // status of the operation: STATUS_PENDING or a Win32 error
    ULONG_PTR InternalHigh;  // bytes transferred
    union {
        struct {
            DWORD Offset;
            DWORD OffsetHigh;
        };
        PVOID Pointer;
    };
    HANDLE hEvent;
};
using LPOVERLAPPED = OVERLAPPED*;

#define STATUS_PENDING 0x00000103u

#define ERROR_INVALID_NAME 123L
#define ERROR_BROKEN_PIPE 109L
#define ERROR_NETNAME_DELETED 64L
#define ERROR_PIPE_BUSY 231L
#define ERROR_NO_DATA 232L
#define ERROR_PIPE_NOT_CONNECTED 233L
#define ERROR_PIPE_CONNECTED 535L
#define ERROR_PIPE_LISTENING 536L
#define ERROR_ABANDONED_WAIT_0 735L
#define ERROR_OPERATION_ABORTED 995L
#define ERROR_IO_INCOMPLETE 996L
#define ERROR_IO_PENDING 997L
#define ERROR_SEM_TIMEOUT 121L
#define ERROR_FILENAME_EXCED_RANGE 206L

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define OPEN_EXISTING 3u
#define FILE_FLAG_OVERLAPPED 0x40000000u
#define FILE_FLAG_FIRST_PIPE_INSTANCE 0x00080000u
#define PIPE_ACCESS_DUPLEX 0x00000003u
#define PIPE_TYPE_BYTE 0x00000000u
#define PIPE_READMODE_BYTE 0x00000000u
#define PIPE_WAIT 0x00000000u
#define PIPE_UNLIMITED_INSTANCES 255u
#define NMPWAIT_USE_DEFAULT_WAIT 0x00000000u
#define NMPWAIT_WAIT_FOREVER 0xFFFFFFFFu

using PULONG_PTR = ULONG_PTR*;

// A server instance. Instances of one name in this process share its
// listening socket; up to `maxInstances` (1-255) exist at once, more fail
// with ERROR_PIPE_BUSY, as does a name another live process serves.
VLPLATFORM_EXPORT HANDLE CreateNamedPipeW(LPCWSTR name, DWORD openMode, DWORD pipeMode,
                                          DWORD maxInstances, DWORD outBufferSize,
                                          DWORD inBufferSize, DWORD defaultTimeOut,
                                          LPSECURITY_ATTRIBUTES attributes);
// Waits for a client on a server instance. A client already waiting gives
// FALSE with ERROR_PIPE_CONNECTED; overlapped, FALSE with ERROR_IO_PENDING
// and a 0-byte completion once one arrives.
VLPLATFORM_EXPORT BOOL ConnectNamedPipe(HANDLE pipe, LPOVERLAPPED overlapped);
// Drops the instance's client (who sees the pipe broken); pending operations
// complete with ERROR_PIPE_NOT_CONNECTED. The instance may connect again.
VLPLATFORM_EXPORT BOOL DisconnectNamedPipe(HANDLE pipe);
// Opens the client end of a pipe name (only pipe names are supported):
// ERROR_FILE_NOT_FOUND when nobody serves it, ERROR_PIPE_BUSY when its
// backlog is full, ERROR_ACCESS_DENIED when another user serves it.
VLPLATFORM_EXPORT HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD shareMode,
                                     LPSECURITY_ATTRIBUTES attributes, DWORD creation,
                                     DWORD flags, HANDLE templateFile);
// Whether the name is served, polling up to `timeout` ms (platform clock).
VLPLATFORM_EXPORT BOOL WaitNamedPipeW(LPCWSTR name, DWORD timeout);
// Only byte read mode exists; anything else is ERROR_INVALID_PARAMETER.
VLPLATFORM_EXPORT BOOL SetNamedPipeHandleState(HANDLE pipe, LPDWORD mode,
                                               LPDWORD maxCollectionCount,
                                               LPDWORD collectDataTimeout);
VLPLATFORM_EXPORT BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read,
                                LPOVERLAPPED overlapped);
VLPLATFORM_EXPORT BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written,
                                 LPOVERLAPPED overlapped);
VLPLATFORM_EXPORT BOOL GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped,
                                           LPDWORD transferred, BOOL wait);
// Cancels every pending operation of the handle (of any thread): each
// completes with ERROR_OPERATION_ABORTED.
VLPLATFORM_EXPORT BOOL CancelIo(HANDLE file);

// With INVALID_HANDLE_VALUE a new port (concurrency is accepted and not
// enforced); otherwise associates a pipe handle, once, with `existing`.
VLPLATFORM_EXPORT HANDLE CreateIoCompletionPort(HANDLE file, HANDLE existing, ULONG_PTR key,
                                                DWORD concurrency);
// FALSE with a null *overlapped and WAIT_TIMEOUT on time-out (platform
// clock); FALSE with *overlapped set and the operation's error for a failed
// one; FALSE with ERROR_ABANDONED_WAIT_0 when the port is closed meanwhile.
VLPLATFORM_EXPORT BOOL GetQueuedCompletionStatus(HANDLE port, LPDWORD transferred,
                                                 PULONG_PTR key, LPOVERLAPPED* overlapped,
                                                 DWORD milliseconds);
VLPLATFORM_EXPORT BOOL PostQueuedCompletionStatus(HANDLE port, DWORD transferred,
                                                  ULONG_PTR key, LPOVERLAPPED overlapped);
