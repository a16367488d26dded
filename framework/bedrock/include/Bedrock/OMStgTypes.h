// The structured-storage vocabulary that users of compound files see:
// storages, element enumerators, access modes and result codes; streams are
// the platform's (<platform/objidl.h>).
// Objects are reference counted; every interface pointer handed out carries
// one reference that its receiver releases.
#pragma once

#include <Bedrock/BedrockExport.h>
#include <platform/objidl.h>
#include <platform/types.h>

// Access and sharing modes.
#define STGM_DIRECT 0x00000000L
#define STGM_TRANSACTED 0x00010000L
#define STGM_READ 0x00000000L
#define STGM_WRITE 0x00000001L
#define STGM_READWRITE 0x00000002L
#define STGM_SHARE_DENY_NONE 0x00000040L
#define STGM_SHARE_DENY_READ 0x00000030L
#define STGM_SHARE_DENY_WRITE 0x00000020L
#define STGM_SHARE_EXCLUSIVE 0x00000010L
#define STGM_CREATE 0x00001000L
#define STGM_FAILIFTHERE 0x00000000L

#define STG_E_FILENOTFOUND (static_cast<HRESULT>(0x80030002L))
#define STG_E_PATHNOTFOUND (static_cast<HRESULT>(0x80030003L))
#define STG_E_ACCESSDENIED (static_cast<HRESULT>(0x80030005L))
#define STG_E_WRITEFAULT (static_cast<HRESULT>(0x8003001DL))
#define STG_E_READFAULT (static_cast<HRESULT>(0x8003001EL))
#define STG_E_FILEALREADYEXISTS (static_cast<HRESULT>(0x80030050L))
#define STG_E_INVALIDPARAMETER (static_cast<HRESULT>(0x80030057L))
#define STG_E_INVALIDHEADER (static_cast<HRESULT>(0x800300FBL))
#define STG_E_INVALIDNAME (static_cast<HRESULT>(0x800300FCL))

class IEnumSTATSTG {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    // S_OK when `count` elements were fetched, S_FALSE when fewer.
    virtual HRESULT Next(ULONG count, STATSTG* elements, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;

protected:
    virtual ~IEnumSTATSTG() = default;
};

class IStorage {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT CreateStream(const WCHAR* name, DWORD mode, DWORD reserved1, DWORD reserved2,
                                 IStream** stream) = 0;
    virtual HRESULT OpenStream(const WCHAR* name, void* reserved1, DWORD mode, DWORD reserved2,
                               IStream** stream) = 0;
    virtual HRESULT CreateStorage(const WCHAR* name, DWORD mode, DWORD reserved1, DWORD reserved2,
                                  IStorage** storage) = 0;
    virtual HRESULT OpenStorage(const WCHAR* name, IStorage* priority, DWORD mode, void* exclude,
                                DWORD reserved, IStorage** storage) = 0;
    virtual HRESULT EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3,
                                 IEnumSTATSTG** elements) = 0;
    virtual HRESULT DestroyElement(const WCHAR* name) = 0;
    // Writes the whole file now; the last release of a changed file does too.
    virtual HRESULT Commit(DWORD flags) = 0;
    virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;

protected:
    virtual ~IStorage() = default;
};

// Opens a compound file. Elements inside are opened once at a time: a second
// open of an element that is still open is refused with STG_E_ACCESSDENIED.
BEDROCK_EXPORT HRESULT OMStg_OpenFile(const WCHAR* path, DWORD mode, IStorage** storage);
// Creates a compound file (STGM_CREATE replaces an existing one) and writes
// it at once, so the file exists from the start.
BEDROCK_EXPORT HRESULT OMStg_CreateFile(const WCHAR* path, DWORD mode, IStorage** storage);
