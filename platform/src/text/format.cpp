// Bounded formatting with the Windows C runtime's conversion rules. One
// engine formats the whole text into a string; each entry point then applies
// its own cutting and terminating rules to the caller's buffer.
#include <platform/text.h>

#include "text/utf.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

namespace {

// The pointer-text width of the client's world: 16 hex digits on 64 bits.
constexpr int kPointerDigits = static_cast<int>(2 * sizeof(void*));
// wsprintf takes its buffer to hold this many characters.
constexpr std::size_t kWsprintfCapacity = 1024;

enum class Size { None, Char, Short, Long, LongLong, Int64, Int32, Ptr, Wide, LongDouble };

struct Spec {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    int width = 0;
    int precision = -1;
    Size size = Size::None;
};

std::string NarrowFromWide(const char16_t* text, std::size_t length) {
    if (length == 0) return {};
    const int n = WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(std::max(n, 0)), '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), out.data(), n, nullptr, nullptr);
    return out;
}

std::u16string WideFromNarrow(const char* text, std::size_t length) {
    if (length == 0) return {};
    const int n = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0);
    std::u16string out(static_cast<std::size_t>(std::max(n, 0)), u'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), out.data(), n);
    return out;
}

template <typename Ch>
std::size_t BoundedLength(const Ch* text, int precision) {
    std::size_t n = 0;
    while ((precision < 0 || n < static_cast<std::size_t>(precision)) && text[n]) ++n;
    return n;
}

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Wide text for a narrow output, cut to `precision` bytes of the output
// without splitting a character. Every character gives at least one byte, so
// no more than `precision` units are read, and a pair's second half only
// within them: the argument need not be terminated within the precision.
std::string ConvertArg(const char16_t* text, int precision) {
    if (precision < 0) return NarrowFromWide(text, BoundedLength(text, -1));
    const std::size_t limit = static_cast<std::size_t>(precision);
    std::string out;
    for (std::size_t i = 0; i < limit && text[i];) {
        std::size_t units = 1;
        if (IsHighSurrogate(text[i])) {
            if (i + 1 >= limit) break;  // its other half would lie beyond the precision
            if (IsLowSurrogate(text[i + 1])) units = 2;
        }
        const std::string piece = NarrowFromWide(text + i, units);
        if (out.size() + piece.size() > limit) break;
        out += piece;
        i += units;
    }
    return out;
}

// Narrow text for a wide output: the precision counts the argument's bytes,
// as the runtime reads them, so `%.*hs` with a buffer's length reads that
// buffer and nothing beyond. A character cut by the precision is dropped.
std::u16string ConvertArg(const char* text, int precision) {
    if (precision < 0) return WideFromNarrow(text, BoundedLength(text, -1));
    const std::size_t length = BoundedLength(text, precision);
    std::u16string out = length == static_cast<std::size_t>(precision)
                             ? plat::text::AnsiPrefixToWide(text, length)
                             : WideFromNarrow(text, length);
    // Each byte gives at most one unit; kept as a guard for odd code pages.
    if (out.size() > length) {
        std::size_t keep = length;
        if (keep > 0 && IsHighSurrogate(out[keep - 1])) --keep;
        out.resize(keep);
    }
    return out;
}

template <typename Ch>
class Engine {
public:
    using String = std::basic_string<Ch>;
    using Other = std::conditional_t<std::is_same_v<Ch, char>, char16_t, char>;

    Engine(String& out, va_list& args) : m_out(out), m_args(args) {}

    // False when the format asks for something refused (`%n`).
    bool Run(const Ch* format) {
        for (const Ch* p = format; *p;) {
            if (*p != Ch('%')) {
                m_out.push_back(*p++);
                continue;
            }
            ++p;
            Spec spec;
            p = ParseSpec(p, spec);
            const Ch conv = *p;
            if (!conv) break;
            ++p;
            if (!Convert(static_cast<char16_t>(conv), spec)) return false;
        }
        return true;
    }

private:
    const Ch* ParseSpec(const Ch* p, Spec& spec) {
        for (;; ++p) {
            if (*p == Ch('-')) spec.left = true;
            else if (*p == Ch('+')) spec.plus = true;
            else if (*p == Ch(' ')) spec.space = true;
            else if (*p == Ch('#')) spec.alt = true;
            else if (*p == Ch('0')) spec.zero = true;
            else break;
        }
        if (*p == Ch('*')) {
            spec.width = va_arg(m_args, int);
            if (spec.width < 0) {
                spec.left = true;
                spec.width = spec.width == INT_MIN ? INT_MAX : -spec.width;
            }
            ++p;
        } else {
            p = ParseNumber(p, spec.width);
        }
        if (*p == Ch('.')) {
            ++p;
            if (*p == Ch('*')) {
                spec.precision = va_arg(m_args, int);
                if (spec.precision < 0) spec.precision = -1;
                ++p;
            } else {
                spec.precision = 0;
                p = ParseNumber(p, spec.precision);
            }
        }
        auto at = [&](const char* s) {
            for (std::size_t i = 0; s[i]; ++i)
                if (p[i] != Ch(s[i])) return false;
            return true;
        };
        if (at("I64")) spec.size = Size::Int64, p += 3;
        else if (at("I32")) spec.size = Size::Int32, p += 3;
        else if (at("I") || at("z") || at("j") || at("t")) spec.size = at("j") ? Size::LongLong : Size::Ptr, p += 1;
        else if (at("hh")) spec.size = Size::Char, p += 2;
        else if (at("h")) spec.size = Size::Short, p += 1;
        else if (at("ll")) spec.size = Size::LongLong, p += 2;
        else if (at("l")) spec.size = Size::Long, p += 1;
        else if (at("w")) spec.size = Size::Wide, p += 1;
        else if (at("L")) spec.size = Size::LongDouble, p += 1;
        return p;
    }

    static const Ch* ParseNumber(const Ch* p, int& value) {
        long long v = 0;
        while (*p >= Ch('0') && *p <= Ch('9')) {
            v = std::min<long long>(v * 10 + (*p - Ch('0')), INT_MAX);
            ++p;
        }
        value = static_cast<int>(v);
        return p;
    }

    bool Convert(char16_t conv, const Spec& spec) {
        switch (conv) {
            case u'd':
            case u'i':
                return Integer(spec, conv, true);
            case u'u':
            case u'o':
            case u'x':
            case u'X':
                return Integer(spec, conv, false);
            case u'f':
            case u'F':
            case u'e':
            case u'E':
            case u'g':
            case u'G':
            case u'a':
            case u'A':
                return Floating(spec, conv);
            case u'c':
            case u'C':
                return Character(spec, conv == u'C');
            case u's':
            case u'S':
                return Text(spec, conv == u'S');
            case u'p':
                return Pointer(spec);
            case u'n':
                return false;
            default:
                // An unknown conversion prints as itself; `%%` lands here too.
                m_out.push_back(static_cast<Ch>(conv));
                return true;
        }
    }

    // True when the argument has the other width: `h` forces narrow, `l` and
    // `w` force wide, otherwise the upper-case letter means the other width.
    static bool OtherWidth(const Spec& spec, bool upper) {
        const bool narrowFormat = std::is_same_v<Ch, char>;
        if (spec.size == Size::Short) return !narrowFormat;
        if (spec.size == Size::Long || spec.size == Size::Wide) return narrowFormat;
        return upper;
    }

    std::string Flags(const Spec& spec) const {
        std::string f = "%";
        if (spec.left) f += '-';
        if (spec.plus) f += '+';
        if (spec.space) f += ' ';
        if (spec.alt) f += '#';
        if (spec.zero) f += '0';
        return f + "*.*";
    }

    template <typename... Args>
    void AppendC(const std::string& format, Args... args) {
        const int n = std::snprintf(nullptr, 0, format.c_str(), args...);
        if (n <= 0) return;
        std::string text(static_cast<std::size_t>(n) + 1, '\0');
        std::snprintf(text.data(), text.size(), format.c_str(), args...);
        for (int i = 0; i < n; ++i) m_out.push_back(static_cast<Ch>(static_cast<unsigned char>(text[i])));
    }

    bool Integer(const Spec& spec, char16_t conv, bool isSigned) {
        const std::string format = Flags(spec) + "ll" + static_cast<char>(conv);
        if (isSigned) {
            long long v = 0;
            switch (spec.size) {
                case Size::Char: v = static_cast<signed char>(va_arg(m_args, int)); break;
                case Size::Short: v = static_cast<short>(va_arg(m_args, int)); break;
                case Size::LongLong:
                case Size::Int64: v = va_arg(m_args, long long); break;
                case Size::Ptr: v = va_arg(m_args, std::ptrdiff_t); break;
                default: v = va_arg(m_args, int); break;
            }
            AppendC(format, spec.width, spec.precision, v);
        } else {
            unsigned long long v = 0;
            switch (spec.size) {
                case Size::Char: v = static_cast<unsigned char>(va_arg(m_args, unsigned)); break;
                case Size::Short: v = static_cast<unsigned short>(va_arg(m_args, unsigned)); break;
                case Size::LongLong:
                case Size::Int64: v = va_arg(m_args, unsigned long long); break;
                case Size::Ptr: v = va_arg(m_args, std::size_t); break;
                default: v = va_arg(m_args, unsigned); break;
            }
            AppendC(format, spec.width, spec.precision, v);
        }
        return true;
    }

    bool Floating(const Spec& spec, char16_t conv) {
        if (spec.size == Size::LongDouble) {
            AppendC(Flags(spec) + "L" + static_cast<char>(conv), spec.width, spec.precision,
                    va_arg(m_args, long double));
        } else {
            AppendC(Flags(spec) + static_cast<char>(conv), spec.width, spec.precision, va_arg(m_args, double));
        }
        return true;
    }

    bool Pointer(const Spec& spec) {
        const auto value = reinterpret_cast<std::uintptr_t>(va_arg(m_args, void*));
        char digits[32];
        std::snprintf(digits, sizeof digits, "%0*llX", kPointerDigits, static_cast<unsigned long long>(value));
        Pad(String(digits, digits + std::strlen(digits)), Spec{spec.left, false, false, false, false, spec.width});
        return true;
    }

    bool Character(const Spec& spec, bool upper) {
        const int raw = va_arg(m_args, int);
        if (!OtherWidth(spec, upper)) {
            Pad(String(1, static_cast<Ch>(raw)), spec);
        } else if constexpr (std::is_same_v<Ch, char>) {
            const char16_t unit = static_cast<char16_t>(raw);
            std::string text = unit ? NarrowFromWide(&unit, 1) : std::string(1, '\0');
            Pad(text.empty() ? String("?") : text, spec);
        } else {
            const char byte = static_cast<char>(raw);
            std::u16string text = byte ? WideFromNarrow(&byte, 1) : std::u16string(1, u'\0');
            Pad(text.empty() ? String(u"?") : text, spec);
        }
        return true;
    }

    bool Text(const Spec& spec, bool upper) {
        if (!OtherWidth(spec, upper)) {
            const Ch* text = va_arg(m_args, const Ch*);
            static constexpr Ch kNull[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
            if (!text) text = kNull;
            Pad(String(text, BoundedLength(text, spec.precision)), spec);
        } else {
            const Other* text = va_arg(m_args, const Other*);
            static constexpr Other kNull[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
            Pad(ConvertArg(text ? text : kNull, spec.precision), spec);
        }
        return true;
    }

    // Strings and characters are padded with '0' under the '0' flag, as the
    // runtime does.
    void Pad(const String& body, const Spec& spec) {
        const std::size_t width = static_cast<std::size_t>(spec.width);
        const std::size_t fill = width > body.size() ? width - body.size() : 0;
        const Ch filler = spec.zero && !spec.left ? Ch('0') : Ch(' ');
        if (!spec.left) m_out.append(fill, filler);
        m_out += body;
        if (spec.left) m_out.append(fill, Ch(' '));
    }

    String& m_out;
    va_list& m_args;
};

template <typename Ch>
bool FormatText(std::basic_string<Ch>& out, const Ch* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    Engine<Ch> engine(out, copy);
    const bool ok = engine.Run(format);
    va_end(copy);
    return ok;
}

template <typename Ch>
int Store(Ch* buffer, const std::basic_string<Ch>& text, std::size_t count) {
    std::memcpy(buffer, text.data(), count * sizeof(Ch));
    buffer[count] = Ch(0);
    return static_cast<int>(count);
}

template <typename Ch>
int Refuse(Ch* buffer, std::size_t size, int error) {
    if (buffer && size > 0) buffer[0] = Ch(0);
    errno = error;
    return -1;
}

template <typename Ch>
int WholeOrNothing(Ch* buffer, std::size_t size, const Ch* format, va_list args) {
    if (!buffer || size == 0 || !format) return Refuse(buffer, size, EINVAL);
    std::basic_string<Ch> text;
    if (!FormatText(text, format, args)) return Refuse(buffer, size, EINVAL);
    if (text.size() >= size || text.size() > static_cast<std::size_t>(INT_MAX))
        return Refuse(buffer, size, ERANGE);
    return Store(buffer, text, text.size());
}

template <typename Ch>
int Truncating(Ch* buffer, std::size_t size, std::size_t count, const Ch* format, va_list args) {
    if (!buffer && size == 0 && count == 0 && format) return 0;
    if (count != _TRUNCATE && count >= size) return WholeOrNothing(buffer, size, format, args);
    if (!buffer || size == 0 || !format) return Refuse(buffer, size, EINVAL);
    std::basic_string<Ch> text;
    if (!FormatText(text, format, args)) return Refuse(buffer, size, EINVAL);
    const std::size_t limit = std::min<std::size_t>(count == _TRUNCATE ? size - 1 : count, INT_MAX);
    if (text.size() > limit) {
        Store(buffer, text, limit);
        return -1;
    }
    return Store(buffer, text, text.size());
}

template <typename Ch>
int Unterminated(Ch* buffer, std::size_t count, const Ch* format, va_list args) {
    if (!format || (!buffer && count > 0)) return Refuse(buffer, 0, EINVAL);
    std::basic_string<Ch> text;
    if (!FormatText(text, format, args)) return Refuse(buffer, 0, EINVAL);
    if (text.size() > static_cast<std::size_t>(INT_MAX)) return -1;
    if (!buffer) return static_cast<int>(text.size());
    if (text.size() > count) {
        std::memcpy(buffer, text.data(), count * sizeof(Ch));
        return -1;
    }
    std::memcpy(buffer, text.data(), text.size() * sizeof(Ch));
    if (text.size() < count) buffer[text.size()] = Ch(0);
    return static_cast<int>(text.size());
}

template <typename Ch>
int FixedBuffer(Ch* buffer, const Ch* format, va_list args) {
    if (!buffer || !format) return 0;
    std::basic_string<Ch> text;
    if (!FormatText(text, format, args)) text.clear();
    return Store(buffer, text, std::min(text.size(), kWsprintfCapacity - 1));
}

}  // namespace

int vsprintf_s(char* buffer, std::size_t size, const char* format, va_list args) {
    return WholeOrNothing(buffer, size, format, args);
}
int vswprintf_s(WCHAR* buffer, std::size_t size, const WCHAR* format, va_list args) {
    return WholeOrNothing(buffer, size, format, args);
}
int _vsnprintf_s(char* buffer, std::size_t size, std::size_t count, const char* format, va_list args) {
    return Truncating(buffer, size, count, format, args);
}
int _vsnwprintf_s(WCHAR* buffer, std::size_t size, std::size_t count, const WCHAR* format, va_list args) {
    return Truncating(buffer, size, count, format, args);
}
int _vsnprintf(char* buffer, std::size_t count, const char* format, va_list args) {
    return Unterminated(buffer, count, format, args);
}
int _vsnwprintf(WCHAR* buffer, std::size_t count, const WCHAR* format, va_list args) {
    return Unterminated(buffer, count, format, args);
}
int wvsprintfA(LPSTR buffer, LPCSTR format, va_list args) { return FixedBuffer(buffer, format, args); }
int wvsprintfW(LPWSTR buffer, LPCWSTR format, va_list args) { return FixedBuffer(buffer, format, args); }

#define VL_FORWARD_VARARGS(call, last) \
    va_list args;                      \
    va_start(args, last);              \
    const int result = call;           \
    va_end(args);                      \
    return result

int sprintf_s(char* buffer, std::size_t size, const char* format, ...) {
    VL_FORWARD_VARARGS(vsprintf_s(buffer, size, format, args), format);
}
int swprintf_s(WCHAR* buffer, std::size_t size, const WCHAR* format, ...) {
    VL_FORWARD_VARARGS(vswprintf_s(buffer, size, format, args), format);
}
int _snprintf_s(char* buffer, std::size_t size, std::size_t count, const char* format, ...) {
    VL_FORWARD_VARARGS(_vsnprintf_s(buffer, size, count, format, args), format);
}
int _snwprintf_s(WCHAR* buffer, std::size_t size, std::size_t count, const WCHAR* format, ...) {
    VL_FORWARD_VARARGS(_vsnwprintf_s(buffer, size, count, format, args), format);
}
int _snprintf(char* buffer, std::size_t count, const char* format, ...) {
    VL_FORWARD_VARARGS(_vsnprintf(buffer, count, format, args), format);
}
int _snwprintf(WCHAR* buffer, std::size_t count, const WCHAR* format, ...) {
    VL_FORWARD_VARARGS(_vsnwprintf(buffer, count, format, args), format);
}
int wsprintfA(LPSTR buffer, LPCSTR format, ...) { VL_FORWARD_VARARGS(wvsprintfA(buffer, format, args), format); }
int wsprintfW(LPWSTR buffer, LPCWSTR format, ...) { VL_FORWARD_VARARGS(wvsprintfW(buffer, format, args), format); }
