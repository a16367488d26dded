#include <Bedrock/OMEncode.h>
#include <Bedrock/OMWarn.h>
#include <platform/text.h>

#include <climits>

namespace {

// Shared shape of the character-set conversions: check, clear the
// destination, ask the converter how much room the whole text needs (its NUL
// included), and convert only when it fits, so a text that does not fit
// writes nothing beyond the cleared first character.
template <typename Src, typename Dst, typename Convert>
int Converted(const Src* src, Dst* dst, int capacity, Convert convert) {
    if (!src || !dst || capacity <= 0) {
        OM_WARN();
        return -1;
    }
    dst[0] = 0;
    const int needed = convert(nullptr, 0);
    if (needed <= 0 || needed > capacity) {
        OM_WARN();
        return -1;
    }
    if (convert(dst, capacity) != needed) {
        dst[0] = 0;
        OM_WARN();
        return -1;
    }
    return needed;
}

int ToWide(UINT codePage, const char* src, WCHAR* dst, int capacity) {
    return Converted(src, dst, capacity, [&](WCHAR* out, int room) {
        return MultiByteToWideChar(codePage, 0, src, -1, out, room);
    });
}

int ToNarrow(UINT codePage, const WCHAR* src, char* dst, int capacity) {
    return Converted(src, dst, capacity, [&](char* out, int room) {
        return WideCharToMultiByte(codePage, 0, src, -1, out, room, nullptr, nullptr);
    });
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kHexUpper[] = "0123456789ABCDEF";

int Base64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return 0;  // outside the alphabet: counts as 0, unreported
}

// Value of a URL escape digit: letters count their place in the alphabet
// plus 10, so 'Z' is 35. Anything else is 0 and reported.
int UrlDigit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    OM_WARN();
    return 0;
}

int HexDigit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Buffer sizes in 64 bits, so that a huge n cannot wrap the arithmetic.
long long Base64EncodedSize(int n) { return 4LL * ((static_cast<long long>(n) + 2) / 3) + 1; }
int ClampToInt(long long v) { return v > INT_MAX ? INT_MAX : static_cast<int>(v); }

bool UrlUnreserved(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

}  // namespace

namespace OM {

int UTF8ToUnicode(const char* src, WCHAR* dst, int capacity) { return ToWide(CP_UTF8, src, dst, capacity); }
int UTF8ToTChar(const char* src, WCHAR* dst, int capacity) { return ToWide(CP_UTF8, src, dst, capacity); }
int UnicodeToUTF8(const WCHAR* src, char* dst, int capacity) { return ToNarrow(CP_UTF8, src, dst, capacity); }
int TCharToUTF8(const WCHAR* src, char* dst, int capacity) { return ToNarrow(CP_UTF8, src, dst, capacity); }
int AnsiToUnicode(const char* src, WCHAR* dst, int capacity) { return ToWide(CP_ACP, src, dst, capacity); }
int UnicodeToAnsi(const WCHAR* src, char* dst, int capacity) { return ToNarrow(CP_ACP, src, dst, capacity); }

int Base64_CalcEncBufLen(int n) {
    if (n <= 0) {
        OM_WARN();
        return 1;
    }
    return ClampToInt(Base64EncodedSize(n));
}

int Base64_Encode(const char* src, int n, char* out, int capacity) {
    if (!out || capacity <= 0) {
        OM_WARN();
        return 0;
    }
    if (!src || n <= 0 || capacity < Base64EncodedSize(n)) {
        OM_WARN();
        out[0] = '\0';
        return 0;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(src);
    int w = 0;
    for (int i = 0; i < n; i += 3) {
        const int left = n - i;
        const unsigned v = (bytes[i] << 16) | (left > 1 ? bytes[i + 1] << 8 : 0) | (left > 2 ? bytes[i + 2] : 0);
        out[w++] = kBase64[(v >> 18) & 63];
        out[w++] = kBase64[(v >> 12) & 63];
        out[w++] = left > 1 ? kBase64[(v >> 6) & 63] : '=';
        out[w++] = left > 2 ? kBase64[v & 63] : '=';
    }
    out[w] = '\0';
    return w;
}

int Base64_CalcDecBufLen(const char* text, int n) {
    if (!text || n <= 0) {
        OM_WARN();
        return 0;
    }
    int m = n;
    while (m > 1 && text[m - 1] == '=') --m;
    return (m / 4) * 3 + (m % 4 ? m % 4 - 1 : 0);
}

int Base64_Decode(const char* text, int n, char* out, int capacity) {
    if (!text || n <= 0 || !text[0] || !out || capacity <= 0) {
        OM_WARN();
        return 0;
    }
    if (capacity < Base64_CalcDecBufLen(text, n)) {
        OM_WARN();
        return 0;
    }
    if (n % 4 != 0) OM_WARN();

    const auto* chars = reinterpret_cast<const unsigned char*>(text);
    const int length = n;
    // A position at or past the caller's length reads as a NUL: the text
    // need not be terminated.
    auto at = [&](int i) -> unsigned { return i < length ? chars[i] : 0u; };
    auto ends = [&](unsigned c) { return c == '=' || c == 0 || c >= 0x80; };

    int pos = 0, written = 0;
    for (int left = n; left > 0; left -= 4) {
        const unsigned first = at(pos);
        if (first == 0 || first >= 0x80) {
            OM_WARN();
            return 0;
        }
        int values[4] = {Base64Value(static_cast<unsigned char>(first)), 0, 0, 0};
        int taken = 1;
        while (taken < 4 && !ends(at(pos + taken))) {
            values[taken] = Base64Value(static_cast<unsigned char>(at(pos + taken)));
            ++taken;
        }
        const unsigned v = (values[0] << 18) | (values[1] << 12) | (values[2] << 6) | values[3];
        const unsigned char group[3] = {static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 8),
                                        static_cast<unsigned char>(v)};
        for (int b = 0; b < taken - 1; ++b) {
            if (written >= capacity) {
                OM_WARN();
                return written;
            }
            out[written++] = static_cast<char>(group[b]);
        }
        pos += taken;
    }
    return written;
}

int Url_CalcEncBufLen(int n) {
    if (n <= 0) {
        OM_WARN();
        return 1;
    }
    return ClampToInt(3LL * n + 1);
}

int Url_Encode(const char* src, int n, char* out, int capacity) {
    if (!out || capacity <= 0) {
        OM_WARN();
        return -1;
    }
    out[0] = '\0';
    if (!src || !src[0] || n <= 0 || static_cast<long long>(capacity) < 3LL * n + 1) {
        OM_WARN();
        return 0;
    }
    int w = 0;
    for (int i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(src[i]);
        if (UrlUnreserved(c)) {
            out[w++] = static_cast<char>(c);
        } else if (c == ' ') {
            out[w++] = '+';
        } else {
            out[w++] = '%';
            out[w++] = kHexUpper[c >> 4];
            out[w++] = kHexUpper[c & 15];
        }
    }
    out[w] = '\0';
    return w;
}

int Url_Decode(const char* src, int n, char* out, int capacity) {
    if (!out || capacity <= 0) {
        OM_WARN();
        return -1;
    }
    out[0] = '\0';
    if (!src || !src[0] || n <= 0 || static_cast<long long>(capacity) < static_cast<long long>(n) + 1) {
        OM_WARN();
        return 0;
    }
    int w = 0;
    for (int i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(src[i]);
        if (c == '+') {
            out[w++] = ' ';
        } else if (c == '%') {
            if (n - i - 1 < 2) {
                out[0] = '\0';
                OM_WARN();
                return 0;
            }
            const int high = UrlDigit(static_cast<unsigned char>(src[i + 1]));
            const int low = UrlDigit(static_cast<unsigned char>(src[i + 2]));
            out[w++] = static_cast<char>((high * 16 + low) % 256);
            i += 2;
        } else {
            out[w++] = static_cast<char>(c);
        }
    }
    out[w] = '\0';
    return w;
}

int BinToHexStr(const char* data, int n, char* out, int capacity) {
    if (!data || n <= 0 || !out || capacity <= 0 || static_cast<long long>(capacity) < 2LL * n + 1) {
        OM_WARN();
        return 0;
    }
    for (int i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        out[2 * i] = kHexUpper[c >> 4];
        out[2 * i + 1] = kHexUpper[c & 15];
    }
    out[2 * n] = '\0';
    return 2 * n;
}

int HexStrToBin(const char* text, int textLen, char* out, int capacity) {
    if (!text || !text[0] || textLen <= 0 || !out || capacity <= 0 || textLen % 2 != 0 ||
        capacity < textLen / 2) {
        OM_WARN();
        return 0;
    }
    for (int i = 0; i < textLen; i += 2) {
        const int high = HexDigit(static_cast<unsigned char>(text[i]));
        const int low = HexDigit(static_cast<unsigned char>(text[i + 1]));
        if (high < 0 || low < 0) {
            OM_WARN();
            return 0;
        }
        out[i / 2] = static_cast<char>(high * 16 + low);
    }
    return textLen / 2;
}

}  // namespace OM
