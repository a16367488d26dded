#include <Bedrock/OMString.h>
#include <Bedrock/OMWarn.h>
#include <platform/text.h>

#include <type_traits>

namespace {

template <typename Ch>
int Length(const Ch* text) {
    if (!text) {
        OM_WARN();
        return 0;
    }
    int n = 0;
    while (text[n]) ++n;
    return n;
}

template <typename Ch>
int Copy(Ch* dst, const Ch* src, int capacity) {
    if (!dst || !src || capacity <= 0) {
        OM_WARN();
        return 0;
    }
    for (int i = 0; i < capacity; ++i) {
        dst[i] = src[i];
        if (!src[i]) return i;
    }
    // The source's NUL did not fit: the other modules rely on this report.
    dst[capacity - 1] = Ch(0);
    OM_WARN();
    return capacity - 1;
}

template <typename Ch>
int Compare(const Ch* lhs, const Ch* rhs, int n) {
    if (!lhs || !rhs) {
        OM_WARN();
        if (lhs == rhs) return 0;
        return lhs ? 1 : -1;
    }
    using U = std::make_unsigned_t<Ch>;
    int i = 0;
    while (lhs[i] && lhs[i] == rhs[i] && (n <= 0 || i + 1 < n)) ++i;
    const U l = static_cast<U>(lhs[i]);
    const U r = static_cast<U>(rhs[i]);
    return l == r ? 0 : (l > r ? 1 : -1);
}

template <typename Ch>
void ChangeCase(Ch* text, Ch from, Ch to) {
    if (!text) {
        OM_WARN();
        return;
    }
    for (; *text; ++text)
        if (*text >= from && *text <= Ch(from + 25)) *text = Ch(*text - from + to);
}

}  // namespace

namespace OM {

int StrLen(const char* text) { return Length(text); }
int StrLen(const WCHAR* text) { return Length(text); }
int StrCopy(char* dst, const char* src, int capacity) { return Copy(dst, src, capacity); }
int StrCopy(WCHAR* dst, const WCHAR* src, int capacity) { return Copy(dst, src, capacity); }
int StrCompare(const char* lhs, const char* rhs) { return Compare(lhs, rhs, 0); }
int StrCompare(const char* lhs, const char* rhs, int n) { return Compare(lhs, rhs, n); }
int StrCompare(const WCHAR* lhs, const WCHAR* rhs) { return Compare(lhs, rhs, 0); }
int StrCompare(const WCHAR* lhs, const WCHAR* rhs, int n) { return Compare(lhs, rhs, n); }
void StrMakeLower(char* text) { ChangeCase(text, 'A', 'a'); }
void StrMakeLower(WCHAR* text) { ChangeCase(text, u'A', u'a'); }
void StrMakeUpper(char* text) { ChangeCase(text, 'a', 'A'); }
void StrMakeUpper(WCHAR* text) { ChangeCase(text, u'a', u'A'); }

int om_sprintf_valist(char* out, int capacity, const char* format, va_list args) {
    if (!out || !format || capacity <= 0) {
        OM_WARN();
        return -1;
    }
    out[0] = '\0';
    return _vsnprintf_s(out, static_cast<std::size_t>(capacity), _TRUNCATE, format, args);
}

int om_swprintf_valist(WCHAR* out, int capacity, const WCHAR* format, va_list args) {
    if (!out || !format || capacity <= 0) {
        OM_WARN();
        return -1;
    }
    out[0] = u'\0';
    return _vsnwprintf_s(out, static_cast<std::size_t>(capacity), _TRUNCATE, format, args);
}

int om_sprintf(char* out, int capacity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = om_sprintf_valist(out, capacity, format, args);
    va_end(args);
    return n;
}

int om_swprintf(WCHAR* out, int capacity, const WCHAR* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = om_swprintf_valist(out, capacity, format, args);
    va_end(args);
    return n;
}

}  // namespace OM
