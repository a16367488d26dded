// Code pages and bounded formatting with the rules of the Windows C runtime
// and Win32, which the client's text handling is written against.
//
// Formatting: `%s` takes text of the format's own width and `%S` the other
// width (`%hs` is always narrow, `%ls`/`%ws` always wide; `%c`/`%C` alike).
// `%I64d`, `%lld` take 64-bit values, `%I32d` and `%ld` 32-bit ones (long is
// 32 bits in the client's world), `%Id`/`%zd` pointer-sized ones. `%p` gives
// 16 uppercase hex digits without prefix. `%n` is refused: the call fails.
// Text crossing widths is converted through the ANSI code page.
//
// Code pages: sizes are in characters of each side; a length of -1 takes
// the text up to and including its NUL; an output size of 0 asks for the
// size needed. Failures return 0 and set the thread's last error.
#pragma once

#include <platform/types.h>
#include <vlplatform/vlplatformExport.h>

#include <cstdarg>
#include <cstddef>

using LPBOOL = BOOL*;

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_UTF7 65000
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
#define MB_ERR_INVALID_CHARS 0x00000008

#define WC_COMPOSITECHECK 0x00000200
#define WC_DEFAULTCHAR 0x00000040
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_NO_BEST_FIT_CHARS 0x00000400

#ifndef ERROR_INVALID_PARAMETER
#define ERROR_INVALID_PARAMETER 87L
#endif
#ifndef ERROR_INSUFFICIENT_BUFFER
#define ERROR_INSUFFICIENT_BUFFER 122L
#endif
#ifndef ERROR_INVALID_FLAGS
#define ERROR_INVALID_FLAGS 1004L
#endif
#ifndef ERROR_NO_UNICODE_TRANSLATION
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#endif

#ifndef _TRUNCATE
#define _TRUNCATE (static_cast<std::size_t>(-1))
#endif

namespace plat {
// The code page that CP_ACP stands for (936 unless set). Returns false, and
// keeps the old one, for a code page the converter does not know.
VLPLATFORM_EXPORT bool SetAnsiCodePage(UINT codePage);
// Whether text can be converted to and from this code page.
VLPLATFORM_EXPORT bool IsValidCodePage(UINT codePage);
}  // namespace plat

VLPLATFORM_EXPORT UINT GetACP();

VLPLATFORM_EXPORT int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLen,
                                          LPWSTR dst, int dstLen);
VLPLATFORM_EXPORT int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcLen,
                                          LPSTR dst, int dstLen, LPCSTR defaultChar,
                                          LPBOOL usedDefaultChar);

// Whole text or nothing: a text that does not fit leaves "" and gives -1.
VLPLATFORM_EXPORT int sprintf_s(char* buffer, std::size_t size, const char* format, ...);
VLPLATFORM_EXPORT int vsprintf_s(char* buffer, std::size_t size, const char* format, va_list args);
VLPLATFORM_EXPORT int swprintf_s(WCHAR* buffer, std::size_t size, const WCHAR* format, ...);
VLPLATFORM_EXPORT int vswprintf_s(WCHAR* buffer, std::size_t size, const WCHAR* format,
                                  va_list args);

// At most `count` characters (all that fit with _TRUNCATE), always with a
// NUL; -1 when cut. A count at or above the size behaves as the _s forms.
VLPLATFORM_EXPORT int _snprintf_s(char* buffer, std::size_t size, std::size_t count,
                                  const char* format, ...);
VLPLATFORM_EXPORT int _vsnprintf_s(char* buffer, std::size_t size, std::size_t count,
                                   const char* format, va_list args);
VLPLATFORM_EXPORT int _snwprintf_s(WCHAR* buffer, std::size_t size, std::size_t count,
                                   const WCHAR* format, ...);
VLPLATFORM_EXPORT int _vsnwprintf_s(WCHAR* buffer, std::size_t size, std::size_t count,
                                    const WCHAR* format, va_list args);

// At most `count` characters; the NUL only when there is room for it. Returns
// the length, or -1 when cut. A null buffer with count 0 returns the length.
VLPLATFORM_EXPORT int _snprintf(char* buffer, std::size_t count, const char* format, ...);
VLPLATFORM_EXPORT int _vsnprintf(char* buffer, std::size_t count, const char* format,
                                 va_list args);
VLPLATFORM_EXPORT int _snwprintf(WCHAR* buffer, std::size_t count, const WCHAR* format, ...);
VLPLATFORM_EXPORT int _vsnwprintf(WCHAR* buffer, std::size_t count, const WCHAR* format,
                                  va_list args);

// The buffer is taken to hold 1024 characters: longer texts are cut to 1023
// and a NUL. Returns the number of characters stored, the NUL not counted.
VLPLATFORM_EXPORT int wsprintfA(LPSTR buffer, LPCSTR format, ...);
VLPLATFORM_EXPORT int wvsprintfA(LPSTR buffer, LPCSTR format, va_list args);
VLPLATFORM_EXPORT int wsprintfW(LPWSTR buffer, LPCWSTR format, ...);
VLPLATFORM_EXPORT int wvsprintfW(LPWSTR buffer, LPCWSTR format, va_list args);
