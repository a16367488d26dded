// The stream vocabulary of the component world: reference-counted byte
// streams (IStream) as compound files, image codecs and memory hand them
// around, with their status record and seek origins. Every interface pointer
// handed out carries one reference that its receiver releases.
#pragma once

#include <platform/types.h>
#include <vlplatform/vlplatformExport.h>

#define STGTY_STORAGE 1
#define STGTY_STREAM 2

#define STATFLAG_DEFAULT 0
#define STATFLAG_NONAME 1

#define STREAM_SEEK_SET 0
#define STREAM_SEEK_CUR 1
#define STREAM_SEEK_END 2

#define STG_E_INVALIDFUNCTION (static_cast<HRESULT>(0x80030001L))
#define STG_E_INVALIDPOINTER (static_cast<HRESULT>(0x80030009L))
#define STG_E_MEDIUMFULL (static_cast<HRESULT>(0x80030070L))

struct STATSTG {
    WCHAR* pwcsName;  // freed by the receiver with CoTaskMemFree
    DWORD type;       // STGTY_
    ULONGLONG cbSize;
    ULONGLONG mtime;  // file times: 100 ns units since 1601
    ULONGLONG ctime;
    ULONGLONG atime;
    DWORD grfMode;
    DWORD grfLocksSupported;
    BYTE clsid[16];
    DWORD grfStateBits;
    DWORD reserved;
};

VLPLATFORM_EXPORT void CoTaskMemFree(void* memory);

class IStream {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT Read(void* data, ULONG count, ULONG* read) = 0;
    virtual HRESULT Write(const void* data, ULONG count, ULONG* written) = 0;
    virtual HRESULT Seek(LONGLONG move, DWORD origin, ULONGLONG* newPosition) = 0;
    virtual HRESULT SetSize(ULONGLONG size) = 0;
    virtual HRESULT Commit(DWORD flags) = 0;
    virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;

protected:
    virtual ~IStream() = default;
};

// A read-write stream over a copy of `size` bytes of `data` (none when null),
// positioned at its start and growing as it is written; null when memory
// runs out.
VLPLATFORM_EXPORT IStream* SHCreateMemStream(const BYTE* data, UINT size);
