// What processes of one user share on this machine: the per-user runtime
// folder (sockets and lock files live there), registered window messages,
// and the COM vocabulary of interface ids, IUnknown and BSTR.
#pragma once

#include <platform/types.h>
#include <vlplatform/vlplatformExport.h>

#include <string>

namespace plat {

// The per-user runtime folder: $VL_RUNTIME_DIR, else $XDG_RUNTIME_DIR/vlclient,
// else <temporary folder>/vlclient-<uid>. Created 0700 when missing. A folder
// that is a symbolic link, belongs to another user or is open to group or
// others is refused: the result is empty and nothing is created in it.
// Read on every call, so a test can give each case its own folder.
VLPLATFORM_EXPORT std::string RuntimeDir();

// `RuntimeDir()/<relative>`, each missing level created 0700; empty when the
// runtime folder is refused or a level cannot be made (or is not a folder
// of ours).
VLPLATFORM_EXPORT std::string RuntimeSubdir(const std::string& relative);

// Takes an exclusive owner lock on `lockPath` (created 0600), non-blocking.
// The descriptor (close-on-exec) on success, -1 when another process holds
// it. A lock file that a sweeper unlinked between open and lock is retried,
// so the lock held always belongs to the file at that path.
VLPLATFORM_EXPORT int TakeOwnerLock(const std::string& lockPath);

// Removes, in `folder`, every "<name>.lock" whose owner lock nobody holds,
// together with "<name>" itself: what a crashed process left behind.
VLPLATFORM_EXPORT void SweepUnowned(const std::string& folder);

}  // namespace plat

// Registered window messages: 0xC000 to 0xFFFF, the same number for the same
// name (ASCII case ignored) within the process; 0 with ERROR_INVALID_PARAMETER
// for a null or empty name. Numbers are process-local until messages travel
// between processes.
VLPLATFORM_EXPORT UINT RegisterWindowMessageW(LPCWSTR name);

// COM vocabulary.
struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16);
using IID = GUID;
using REFIID = const IID&;
using REFGUID = const GUID&;
inline bool operator==(const GUID& a, const GUID& b) {
    return __builtin_memcmp(&a, &b, sizeof(GUID)) == 0;
}
#define IsEqualIID(a, b) ((a) == (b))
#define IsEqualGUID(a, b) ((a) == (b))

#define E_NOINTERFACE (static_cast<HRESULT>(0x80004002L))

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000,
                                     {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

// A BSTR points at UTF-16 units preceded by their byte length (u32) and
// followed by a zero unit; null is the empty string.
using BSTR = WCHAR*;
VLPLATFORM_EXPORT BSTR SysAllocString(LPCWSTR text);
VLPLATFORM_EXPORT BSTR SysAllocStringLen(LPCWSTR text, UINT units);
VLPLATFORM_EXPORT void SysFreeString(BSTR text);
VLPLATFORM_EXPORT UINT SysStringLen(BSTR text);
