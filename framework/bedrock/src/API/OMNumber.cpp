// Number texts. The _Fast forms build the text backwards from a fixed index
// of the caller's buffer, so no copy is needed; the plain forms move it to
// the start.
#include <Bedrock/OMString.h>
#include <Bedrock/OMWarn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <type_traits>

namespace {

constexpr int kEnd = 31;  // index of the NUL (integers) or of the '.' (doubles)

template <typename Ch>
Ch* PutDigitsBefore(Ch* end, std::uint64_t magnitude) {
    do {
        *--end = static_cast<Ch>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    return end;
}

template <typename Ch>
Ch* IntegerFast(bool negative, std::uint64_t magnitude, Ch* buffer) {
    if (!buffer) {
        OM_WARN();
        return nullptr;
    }
    buffer[kEnd] = Ch(0);
    Ch* first = PutDigitsBefore(buffer + kEnd, magnitude);
    if (negative) *--first = Ch('-');
    return first;
}

std::uint64_t Magnitude(std::int64_t value) {
    return value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

// Moves a text built inside a work buffer to the start of the caller's; every
// number text fits the 32 characters the plain forms hand over.
template <typename Ch>
Ch* MoveToStart(const Ch* text, Ch* buffer) {
    OM::StrCopy(buffer, text, OM::kNumberTextBufLen);
    return buffer;
}

template <typename Ch>
Ch* IntegerPlain(bool negative, std::uint64_t magnitude, Ch* buffer) {
    if (!buffer) {
        OM_WARN();
        return nullptr;
    }
    Ch work[OM::kNumberTextBufLen];
    return MoveToStart(IntegerFast(negative, magnitude, work), buffer);
}

// Values whose integer part does not fit in 64 bits, infinities and NaN have
// no fixed-point text here; they get a short C-locale text instead.
template <typename Ch>
Ch* OutOfRangeText(double value, Ch* buffer) {
    char text[40];
    if (std::isnan(value))
        std::snprintf(text, sizeof text, "nan");
    else if (std::isinf(value))
        std::snprintf(text, sizeof text, value < 0 ? "-inf" : "inf");
    else
        std::snprintf(text, sizeof text, "%.17g", value);
    int i = 0;
    for (; text[i]; ++i) buffer[i] = static_cast<Ch>(text[i]);
    buffer[i] = Ch(0);
    return buffer;
}

template <typename Ch>
Ch* DoubleFast(double value, Ch* buffer) {
    if (!buffer) {
        OM_WARN();
        return nullptr;
    }
    constexpr double kTwo63 = 9223372036854775808.0;
    if (!(value >= -kTwo63 && value < kTwo63)) return OutOfRangeText(value, buffer);

    const bool negative = value < 0;
    const auto ip = static_cast<std::int64_t>(value);
    std::uint64_t intMagnitude = Magnitude(ip);
    const double frac = std::fabs(value - static_cast<double>(ip));

    int len = 0;
    for (std::uint64_t m = intMagnitude; m || len == 0; m /= 10) ++len;
    const int k = len < 18 ? 18 - len : 0;
    double scale = 1;
    for (int i = 0; i < k; ++i) scale *= 10;
    std::uint64_t v = (static_cast<std::uint64_t>(frac * scale) + 5) / 10;

    // v holds the fraction rounded to `places` decimals. Writing it padded to
    // exactly that many digits keeps the leading zeros right when rounding
    // adds a digit (0.0999... is 0.1, not 0.01); a fraction that rounds up to
    // a whole one carries into the integer part.
    const int places = k > 0 ? k - 1 : 0;
    std::uint64_t whole = 1;
    for (int i = 0; i < places; ++i) whole *= 10;
    if (v >= whole) {
        v -= whole;
        ++intMagnitude;
    }

    Ch* first = PutDigitsBefore(buffer + kEnd, intMagnitude);
    if (negative) *--first = Ch('-');
    buffer[kEnd] = Ch('.');
    Ch* decimals = buffer + kEnd + 1;
    for (int i = places - 1; i >= 0; --i) {
        decimals[i] = static_cast<Ch>('0' + v % 10);
        v /= 10;
    }
    int end = places;
    while (end > 0 && decimals[end - 1] == Ch('0')) --end;
    if (end == 0) decimals[end++] = Ch('0');
    decimals[end] = Ch(0);
    return first;
}

template <typename Ch>
Ch* DoublePlain(double value, Ch* buffer) {
    if (!buffer) {
        OM_WARN();
        return nullptr;
    }
    Ch work[64] = {};
    return MoveToStart(DoubleFast(value, work), buffer);
}

// Digits only, built in the target type; a negative value is built
// downwards so the lowest value of the type is reachable. A step that would
// leave the type's range fails.
template <typename T, typename Ch>
bool ParseDigits(const Ch* first, const Ch* last, bool negative, T* out) {
    if (first == last) return false;
    T value = 0;
    for (; first != last; ++first) {
        const auto c = static_cast<std::make_unsigned_t<Ch>>(*first);
        if (c < '0' || c > '9') return false;
        const T digit = static_cast<T>(c - '0');
        if (negative) {
            if (value < (std::numeric_limits<T>::min() + digit) / 10) return false;
            value = static_cast<T>(value * 10 - digit);
        } else {
            if (value > (std::numeric_limits<T>::max() - digit) / 10) return false;
            value = static_cast<T>(value * 10 + digit);
        }
    }
    *out = value;
    return true;
}

template <typename T, typename Ch>
bool ParseInteger(const Ch* text, T* out, bool allowMinus) {
    if (!out) {
        OM_WARN();
        return false;
    }
    *out = 0;
    if (!text) {
        OM_WARN();
        return false;
    }
    const bool negative = allowMinus && *text == Ch('-');
    if (negative) ++text;
    return ParseDigits(text, text + OM::StrLen(text), negative, out);
}

template <typename Ch>
bool ParseDouble(const Ch* text, double* out) {
    if (!out) {
        OM_WARN();
        return false;
    }
    *out = 0;
    if (!text) {
        OM_WARN();
        return false;
    }
    const bool negative = *text == Ch('-');
    if (negative) ++text;
    const int n = OM::StrLen(text);
    if (n == 0 || (n == 1 && text[0] == Ch('.'))) return false;
    int dot = -1;
    for (int i = 0; i < n && dot < 0; ++i)
        if (text[i] == Ch('.')) dot = i;

    double result = 0;
    std::uint64_t whole = 0;
    if (dot < 0) {
        if (!ParseDigits(text, text + n, false, &whole)) return false;
        result = static_cast<double>(whole);
    } else {
        if (dot > 0 && !ParseDigits(text, text + dot, false, &whole)) return false;
        // Only the first 17 decimals are looked at.
        const int taken = std::min(n - dot - 1, 17);
        std::uint64_t f = 0;
        if (taken > 0 && !ParseDigits(text + dot + 1, text + dot + 1 + taken, false, &f)) return false;
        result = static_cast<double>(whole) + static_cast<double>(f) / std::pow(10.0, taken);
    }
    *out = negative ? -result : result;
    return true;
}

}  // namespace

namespace OM {

char* Int32ToStr_Fast(std::int32_t value, char* buffer) { return IntegerFast(value < 0, Magnitude(value), buffer); }
WCHAR* Int32ToStr_Fast(std::int32_t value, WCHAR* buffer) { return IntegerFast(value < 0, Magnitude(value), buffer); }
char* UInt32ToStr_Fast(std::uint32_t value, char* buffer) { return IntegerFast(false, value, buffer); }
WCHAR* UInt32ToStr_Fast(std::uint32_t value, WCHAR* buffer) { return IntegerFast(false, value, buffer); }
char* Int64ToStr_Fast(std::int64_t value, char* buffer) { return IntegerFast(value < 0, Magnitude(value), buffer); }
WCHAR* Int64ToStr_Fast(std::int64_t value, WCHAR* buffer) { return IntegerFast(value < 0, Magnitude(value), buffer); }
char* UInt64ToStr_Fast(std::uint64_t value, char* buffer) { return IntegerFast(false, value, buffer); }
WCHAR* UInt64ToStr_Fast(std::uint64_t value, WCHAR* buffer) { return IntegerFast(false, value, buffer); }
char* DoubleToStr_Fast(double value, char* buffer) { return DoubleFast(value, buffer); }
WCHAR* DoubleToStr_Fast(double value, WCHAR* buffer) { return DoubleFast(value, buffer); }

char* Int32ToStr(std::int32_t value, char* buffer) { return IntegerPlain(value < 0, Magnitude(value), buffer); }
WCHAR* Int32ToStr(std::int32_t value, WCHAR* buffer) { return IntegerPlain(value < 0, Magnitude(value), buffer); }
char* UInt32ToStr(std::uint32_t value, char* buffer) { return IntegerPlain(false, value, buffer); }
WCHAR* UInt32ToStr(std::uint32_t value, WCHAR* buffer) { return IntegerPlain(false, value, buffer); }
char* Int64ToStr(std::int64_t value, char* buffer) { return IntegerPlain(value < 0, Magnitude(value), buffer); }
WCHAR* Int64ToStr(std::int64_t value, WCHAR* buffer) { return IntegerPlain(value < 0, Magnitude(value), buffer); }
char* UInt64ToStr(std::uint64_t value, char* buffer) { return IntegerPlain(false, value, buffer); }
WCHAR* UInt64ToStr(std::uint64_t value, WCHAR* buffer) { return IntegerPlain(false, value, buffer); }
char* DoubleToStr(double value, char* buffer) { return DoublePlain(value, buffer); }
WCHAR* DoubleToStr(double value, WCHAR* buffer) { return DoublePlain(value, buffer); }

bool StrToInt32(const char* text, std::int32_t* out) { return ParseInteger(text, out, true); }
bool StrToInt32(const WCHAR* text, std::int32_t* out) { return ParseInteger(text, out, true); }
bool StrToUInt32(const char* text, std::uint32_t* out) { return ParseInteger(text, out, false); }
bool StrToUInt32(const WCHAR* text, std::uint32_t* out) { return ParseInteger(text, out, false); }
bool StrToInt64(const char* text, std::int64_t* out) { return ParseInteger(text, out, true); }
bool StrToInt64(const WCHAR* text, std::int64_t* out) { return ParseInteger(text, out, true); }
bool StrToUInt64(const char* text, std::uint64_t* out) { return ParseInteger(text, out, false); }
bool StrToUInt64(const WCHAR* text, std::uint64_t* out) { return ParseInteger(text, out, false); }
bool StrToDouble(const char* text, double* out) { return ParseDouble(text, out); }
bool StrToDouble(const WCHAR* text, double* out) { return ParseDouble(text, out); }

}  // namespace OM
