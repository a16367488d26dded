#include <Bedrock/OMBinSrz.h>
#include <Bedrock/OMWarn.h>

#include <bit>
#include <cstring>
#include <string>

#include "Serialization/SrzBytes.h"

void OMDeSrz_RefuseTarget() {
    OM_WARN();
}

OMBinDeSrz::OMBinDeSrz(const char* data, unsigned length, bool swap) : m_bSwap(swap) {
    if (!data || length == 0) {
        OM_WARN();
        return;
    }
    m_pData = data;
    m_nSize = length;
    m_bOK = true;
}

void OMBinDeSrz::Fail() {
    OM_WARN();
    m_bOK = false;
}

void OMBinDeSrz::MoveDeSrzPos(unsigned position) {
    if (position > m_nSize) {
        m_nPos = m_nSize;
        Fail();
        return;
    }
    m_nPos = position;
}

bool OMBinDeSrz::Take(void* out, std::uint32_t n) {
    if (!m_bOK) return false;
    if (std::uint64_t(m_nPos) + n > m_nSize) {
        Fail();
        return false;
    }
    if (n) std::memcpy(out, m_pData + m_nPos, n);
    m_nPos += n;
    return true;
}

bool OMBinDeSrz::TakeInt(std::uint64_t& value, unsigned size, bool swap) {
    char bytes[8];
    if (!Take(bytes, size)) return false;
    value = om_srz::LoadInt(bytes, size, swap);
    return true;
}

bool OMBinDeSrz::TakeInt(std::uint64_t& value, unsigned size) {
    return TakeInt(value, size, m_bSwap);
}

template <typename V>
OMBinDeSrz& OMBinDeSrz::GetInt(V& value) {
    std::uint64_t raw;
    if (TakeInt(raw, sizeof(V))) value = static_cast<V>(raw);
    return *this;
}

OMBinDeSrz& OMBinDeSrz::operator>>(bool& value) {
    std::uint64_t raw;
    if (TakeInt(raw, 1)) value = (raw == 1);
    return *this;
}
OMBinDeSrz& OMBinDeSrz::operator>>(char& value) {
    return GetInt(value);
}
OMBinDeSrz& OMBinDeSrz::operator>>(signed char& value) {
    return GetInt(value);
}
OMBinDeSrz& OMBinDeSrz::operator>>(unsigned char& value) {
    return GetInt(value);
}
OMBinDeSrz& OMBinDeSrz::operator>>(short& value) {
    return GetInt(value);
}
OMBinDeSrz& OMBinDeSrz::operator>>(unsigned short& value) {
    return GetInt(value);
}
OMBinDeSrz& OMBinDeSrz::operator>>(int& value) {
    return GetInt(value);
}
OMBinDeSrz& OMBinDeSrz::operator>>(unsigned int& value) {
    return GetInt(value);
}
OMBinDeSrz& OMBinDeSrz::operator>>(long& value) {
    return GetInt(value);
}
OMBinDeSrz& OMBinDeSrz::operator>>(unsigned long& value) {
    return GetInt(value);
}
OMBinDeSrz& OMBinDeSrz::operator>>(long long& value) {
    return GetInt(value);
}
OMBinDeSrz& OMBinDeSrz::operator>>(unsigned long long& value) {
    return GetInt(value);
}

// Floating point values are little-endian whatever the swap flag says.
OMBinDeSrz& OMBinDeSrz::operator>>(float& value) {
    std::uint64_t bits;
    if (TakeInt(bits, 4, false)) value = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    return *this;
}

OMBinDeSrz& OMBinDeSrz::operator>>(double& value) {
    std::uint64_t bits;
    if (TakeInt(bits, 8, false)) value = std::bit_cast<double>(bits);
    return *this;
}

// Reads the length prefix (width 0: the count is `capacity`). Every refusal
// turns the reader not OK.
bool OMBinDeSrz::TakeCount(std::uint8_t width, std::uint32_t capacity, std::uint32_t& count) {
    if (std::uint64_t(m_nPos) + width > m_nSize || !om_srz::ValidWidth(width)) {
        Fail();
        return false;
    }
    std::uint64_t raw = capacity;
    if (width && !TakeInt(raw, width)) return false;
    count = static_cast<std::uint32_t>(raw);
    return true;
}

// Reads a prefixed run of at most `room` bytes into target, never past the
// input; the caller has checked the target.
bool OMBinDeSrz::TakeBlock(std::uint8_t width, std::uint32_t capacity, std::uint64_t room,
                           char* target, std::uint32_t& count) {
    if (!TakeCount(width, capacity, count)) return false;
    if (count > room) {
        Fail();
        return false;
    }
    return Take(target, count);
}

// Every block and string read starts here: nothing read yet, a string needs
// a prefix, and every read needs target memory.
template <typename T>
bool OMBinDeSrz::StartRead(const OMDeSrzBufTypeBase<T>& value, bool isString) {
    if (!m_bOK) return false;
    value.SetReadLen(0);
    if ((isString && value.GetPrefixWidth() == 0) || !value.GetTarget() ||
        value.GetCapacity() == 0) {
        Fail();
        return false;
    }
    return true;
}

bool OMBinDeSrz::TakeNarrow(const OMDeSrzBufTypeBase<char>& value, bool isString) {
    if (!StartRead(value, isString)) return false;
    // A string keeps one unit free for its terminator.
    const std::uint64_t room = value.GetCapacity() - (isString ? 1 : 0);
    std::uint32_t count = 0;
    if (!TakeBlock(value.GetPrefixWidth(), value.GetCapacity(), room, value.GetTarget(), count))
        return false;
    if (isString) value.GetTarget()[count] = '\0';
    value.SetReadLen(count);
    return true;
}

OMBinDeSrz& OMBinDeSrz::operator>>(const OMDeSrzBuf& value) {
    TakeNarrow(value, false);
    return *this;
}

OMBinDeSrz& OMBinDeSrz::operator>>(const OMDeSrzStr_A& value) {
    TakeNarrow(value, true);
    return *this;
}

OMBinDeSrz& OMBinDeSrz::operator>>(const OMDeSrzStr_W& value) {
    if (!StartRead(value, true)) return *this;
    std::uint32_t count = 0;
    if (!TakeCount(value.GetPrefixWidth(), 0, count)) return *this;
    const std::uint32_t units = count / 2;
    if (count % 2 != 0 || units >= value.GetCapacity() || std::uint64_t(m_nPos) + count > m_nSize) {
        Fail();
        return *this;
    }
    om_srz::LoadUnitsLE(value.GetTarget(), m_pData + m_nPos, units);
    m_nPos += count;
    value.GetTarget()[units] = u'\0';
    value.SetReadLen(units);
    return *this;
}

OMBinDeSrz& OMBinDeSrz::operator>>(const OMDeSrzStr_T& value) {
    if (!StartRead(value, true)) return *this;
    // The UTF-8 form may take up to 4 bytes per unit, and keeps one byte for
    // its terminator; the work buffer is sized by the actual count.
    const std::uint64_t room = 4ull * value.GetCapacity();
    std::uint32_t count = 0;
    if (!TakeCount(value.GetPrefixWidth(), 0, count)) return *this;
    if (count > room || std::uint64_t(m_nPos) + count > m_nSize) {
        Fail();
        return *this;
    }
    std::string utf8(m_pData + m_nPos, count);
    m_nPos += count;
    const int units = om_srz::FromUtf8(utf8.c_str(), value.GetTarget(), value.GetCapacity());
    if (units < 0) {
        Fail();
        return *this;
    }
    value.SetReadLen(static_cast<std::uint32_t>(units));
    return *this;
}
