// Code page conversions. UTF-8 is converted here directly (it is the hot
// path); every other code page goes through iconv, one converter per thread
// and direction, because an iconv descriptor is not safe to share.
#include <platform/kernel.h>
#include <platform/text.h>

#include "text/utf.h"

#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>

namespace {

constexpr UINT kDefaultAnsiCodePage = 936;
std::atomic<UINT> g_ansiCodePage{kDefaultAnsiCodePage};

UINT ResolveCodePage(UINT codePage) {
    switch (codePage) {
        case CP_ACP:
        case CP_OEMCP:
        case CP_THREAD_ACP:
            return g_ansiCodePage.load(std::memory_order_relaxed);
        case CP_MACCP:
            return 10000;
        default:
            return codePage;
    }
}

// iconv's name for a Windows code page number; empty for the UTF-16 code
// pages, which these functions do not take.
std::string IconvName(UINT codePage) {
    switch (codePage) {
        case 1200:
        case 1201:
        case 12000:
        case 12001:
            return {};
        case 10000:
            return "MACINTOSH";
        case 20127:
            return "ASCII";
        case 20936:
            return "GB2312";
        case 54936:
            return "GB18030";
        case 65000:
            return "UTF-7";
        default:
            break;
    }
    if (codePage >= 28591 && codePage <= 28606) return "ISO-8859-" + std::to_string(codePage - 28590);
    return "CP" + std::to_string(codePage);
}

enum class Direction { ToUtf16, FromUtf16 };

// Per-thread converters, opened on first use and closed when the thread ends.
class ConverterCache {
public:
    ~ConverterCache() {
        for (auto& entry : m_converters)
            if (entry.second != Invalid()) iconv_close(entry.second);
    }

    // Returns Invalid() for a code page iconv does not know.
    iconv_t Get(UINT codePage, Direction direction) {
        const auto key = std::make_pair(codePage, direction);
        auto it = m_converters.find(key);
        if (it == m_converters.end()) {
            iconv_t cd = Invalid();
            const std::string name = IconvName(codePage);
            if (!name.empty()) {
                cd = direction == Direction::ToUtf16 ? iconv_open("UTF-16LE", name.c_str())
                                                     : iconv_open(name.c_str(), "UTF-16LE");
            }
            it = m_converters.emplace(key, cd).first;
        }
        if (it->second != Invalid()) iconv(it->second, nullptr, nullptr, nullptr, nullptr);
        return it->second;
    }

    static iconv_t Invalid() { return reinterpret_cast<iconv_t>(-1); }

private:
    std::map<std::pair<UINT, Direction>, iconv_t> m_converters;
};

thread_local ConverterCache t_converters;

bool KnownCodePage(UINT codePage) {
    return codePage == CP_UTF8 || t_converters.Get(codePage, Direction::ToUtf16) != ConverterCache::Invalid();
}

int Fail(DWORD error) {
    SetLastError(error);
    return 0;
}

// Runs iconv over the whole input. `onInvalid` handles an input sequence that
// cannot be converted (it returns the number of input bytes to skip, or 0 to
// stop the conversion); errno tells an incomplete sequence at the end
// (EINVAL) from an invalid one (EILSEQ). Returns false when stopped.
template <typename OnInvalid>
bool RunIconv(iconv_t cd, const char* input, std::size_t inputBytes, std::string& output,
              OnInvalid onInvalid) {
    output.clear();
    char* in = const_cast<char*>(input);
    std::size_t inLeft = inputBytes;
    // Converted through a fixed chunk: the output grows with what was really
    // produced, not with a worst case of the input's size.
    char chunk[4096];
    while (inLeft > 0) {
        char* out = chunk;
        std::size_t outLeft = sizeof chunk;
        const std::size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
        output.append(chunk, sizeof chunk - outLeft);
        if (rc != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) continue;
        const std::size_t skip = onInvalid(in, inLeft, output);
        if (skip == 0) return false;
        in += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return true;
}

// Whether a UTF-8 text cut after `len` bytes ends inside a character: the
// number of bytes of that unfinished character, else 0.
std::size_t Utf8UnfinishedTail(const unsigned char* src, std::size_t len) {
    for (std::size_t back = 1; back <= 3 && back <= len; ++back) {
        const unsigned char c = src[len - back];
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return need > back ? back : 0;
    }
    return 0;
}

template <typename T>
int Deliver(const T* data, std::size_t count, T* dst, int dstLen) {
    if (count > static_cast<std::size_t>(INT_MAX)) return Fail(ERROR_INVALID_PARAMETER);
    if (dstLen == 0) return static_cast<int>(count);
    if (count > static_cast<std::size_t>(dstLen)) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(dst, data, count * sizeof(T));
    return static_cast<int>(count);
}

}  // namespace

namespace plat {

bool IsValidCodePage(UINT codePage) {
    return codePage > CP_THREAD_ACP && codePage != CP_MACCP && KnownCodePage(codePage);
}

bool SetAnsiCodePage(UINT codePage) {
    if (!IsValidCodePage(codePage)) return false;
    g_ansiCodePage.store(codePage, std::memory_order_relaxed);
    return true;
}

}  // namespace plat

UINT GetACP() { return g_ansiCodePage.load(std::memory_order_relaxed); }

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLen, LPWSTR dst,
                        int dstLen) {
    if (!src || srcLen == 0 || srcLen < -1 || dstLen < 0 || (dstLen > 0 && !dst) ||
        static_cast<const void*>(src) == static_cast<const void*>(dst))
        return Fail(ERROR_INVALID_PARAMETER);
    const UINT cp = ResolveCodePage(codePage);
    const bool strict = (flags & MB_ERR_INVALID_CHARS) != 0;
    const std::size_t length = srcLen == -1 ? std::strlen(src) + 1 : static_cast<std::size_t>(srcLen);

    if (cp == CP_UTF8) {
        if (flags & ~static_cast<DWORD>(MB_ERR_INVALID_CHARS)) return Fail(ERROR_INVALID_FLAGS);
        const auto r = plat::text::Utf8ToUtf16(reinterpret_cast<const unsigned char*>(src), length,
                                               dstLen ? dst : nullptr, static_cast<std::size_t>(dstLen),
                                               strict);
        if (r.invalid) return Fail(ERROR_NO_UNICODE_TRANSLATION);
        if (r.overflow) return Fail(ERROR_INSUFFICIENT_BUFFER);
        if (r.produced > static_cast<std::size_t>(INT_MAX)) return Fail(ERROR_INVALID_PARAMETER);
        return static_cast<int>(r.produced);
    }

    constexpr DWORD kAllowed = MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
    if (flags & ~kAllowed) return Fail(ERROR_INVALID_FLAGS);
    iconv_t cd = t_converters.Get(cp, Direction::ToUtf16);
    if (cd == ConverterCache::Invalid()) return Fail(ERROR_INVALID_PARAMETER);

    // An undecodable byte becomes '?' and decoding resumes at the next byte.
    std::string utf16;
    const bool done = RunIconv(cd, src, length, utf16, [&](const char*, std::size_t, std::string& out) {
        if (strict) return std::size_t{0};
        out.append("?\0", 2);
        return std::size_t{1};
    });
    if (!done) return Fail(ERROR_NO_UNICODE_TRANSLATION);
    const std::size_t count = utf16.size() / 2;
    if (count > static_cast<std::size_t>(INT_MAX)) return Fail(ERROR_INVALID_PARAMETER);
    if (dstLen == 0) return static_cast<int>(count);
    if (count > static_cast<std::size_t>(dstLen)) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(dst, utf16.data(), count * 2);
    return static_cast<int>(count);
}

namespace plat::text {

std::u16string AnsiPrefixToWide(const char* src, std::size_t len) {
    if (len == 0) return {};
    const UINT cp = ResolveCodePage(CP_ACP);
    if (cp == CP_UTF8) {
        len -= Utf8UnfinishedTail(reinterpret_cast<const unsigned char*>(src), len);
        if (len == 0) return {};
        const int n = MultiByteToWideChar(CP_UTF8, 0, src, static_cast<int>(len), nullptr, 0);
        std::u16string out(static_cast<std::size_t>(std::max(n, 0)), u'\0');
        if (n > 0) MultiByteToWideChar(CP_UTF8, 0, src, static_cast<int>(len), out.data(), n);
        return out;
    }
    iconv_t cd = t_converters.Get(cp, Direction::ToUtf16);
    if (cd == ConverterCache::Invalid()) return {};
    std::string utf16;
    // As MultiByteToWideChar, except that the conversion ends before a
    // character the cut left unfinished.
    RunIconv(cd, src, len, utf16, [&](const char*, std::size_t, std::string& out) {
        if (errno == EINVAL) return std::size_t{0};
        out.append("?\0", 2);
        return std::size_t{1};
    });
    std::u16string out(utf16.size() / 2, u'\0');
    std::memcpy(out.data(), utf16.data(), out.size() * 2);
    return out;
}

}  // namespace plat::text

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcLen, LPSTR dst, int dstLen,
                        LPCSTR defaultChar, LPBOOL usedDefaultChar) {
    if (!src || srcLen == 0 || srcLen < -1 || dstLen < 0 || (dstLen > 0 && !dst) ||
        static_cast<const void*>(src) == static_cast<const void*>(dst))
        return Fail(ERROR_INVALID_PARAMETER);
    const UINT cp = ResolveCodePage(codePage);
    const bool strict = (flags & WC_ERR_INVALID_CHARS) != 0;
    std::size_t length = static_cast<std::size_t>(srcLen);
    if (srcLen == -1) {
        length = 0;
        while (src[length]) ++length;
        ++length;
    }

    if (cp == CP_UTF8) {
        if (flags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) return Fail(ERROR_INVALID_FLAGS);
        if (defaultChar || usedDefaultChar) return Fail(ERROR_INVALID_PARAMETER);
        const auto r = plat::text::Utf16ToUtf8(src, length, dstLen ? dst : nullptr,
                                               static_cast<std::size_t>(dstLen), strict);
        if (r.invalid) return Fail(ERROR_NO_UNICODE_TRANSLATION);
        if (r.overflow) return Fail(ERROR_INSUFFICIENT_BUFFER);
        if (r.produced > static_cast<std::size_t>(INT_MAX)) return Fail(ERROR_INVALID_PARAMETER);
        return static_cast<int>(r.produced);
    }

    constexpr DWORD kAllowed = WC_COMPOSITECHECK | WC_DEFAULTCHAR | WC_NO_BEST_FIT_CHARS | 0x10 | 0x20;
    if (flags & ~kAllowed) return Fail(ERROR_INVALID_FLAGS);
    iconv_t cd = t_converters.Get(cp, Direction::FromUtf16);
    if (cd == ConverterCache::Invalid()) return Fail(ERROR_INVALID_PARAMETER);

    // A character the code page lacks (or a lone surrogate) becomes the
    // default character; a surrogate pair counts as one character.
    const std::string fallback = defaultChar && *defaultChar ? std::string(defaultChar, defaultChar[1] ? 2 : 1)
                                                             : std::string("?");
    bool usedDefault = false;
    std::string bytes;
    RunIconv(cd, reinterpret_cast<const char*>(src), length * 2, bytes,
             [&](const char* at, std::size_t left, std::string& out) {
                 out += fallback;
                 usedDefault = true;
                 char16_t unit = 0;
                 std::memcpy(&unit, at, 2);
                 if (unit >= 0xD800 && unit <= 0xDBFF && left >= 4) {
                     char16_t next = 0;
                     std::memcpy(&next, at + 2, 2);
                     if (next >= 0xDC00 && next <= 0xDFFF) return std::size_t{4};
                 }
                 return left < 2 ? left : std::size_t{2};
             });
    if (usedDefaultChar) *usedDefaultChar = usedDefault ? TRUE : FALSE;
    return Deliver(bytes.data(), bytes.size(), dst, dstLen);
}
