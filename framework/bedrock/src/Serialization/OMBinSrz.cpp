#include <Bedrock/OMBinSrz.h>
#include <Bedrock/OMWarn.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Serialization/SrzBytes.h"

std::uint32_t OMSrz_TextLen(const char* text) {
    if (!text) {
        OM_WARN();
        return 0;
    }
    return static_cast<std::uint32_t>(std::strlen(text));
}

std::uint32_t OMSrz_TextLen(const WCHAR* text) {
    if (!text) {
        OM_WARN();
        return 0;
    }
    return static_cast<std::uint32_t>(std::char_traits<WCHAR>::length(text));
}

OMBinSrz::OMBinSrz(bool swap, unsigned capacity) : m_bSwap(swap) {
    if (capacity == 0) {
        OM_WARN();
        capacity = 1;
    }
    m_pBuf = static_cast<char*>(std::malloc(capacity));
    if (!m_pBuf) {
        OM_WARN();
        return;
    }
    m_nCapacity = capacity;
    m_bOK = true;
}

OMBinSrz::OMBinSrz(char* buffer, unsigned capacity, bool swap) : m_bFixed(true), m_bSwap(swap) {
    if (!buffer || capacity == 0) {
        OM_WARN();
        return;
    }
    m_pBuf = buffer;
    m_nCapacity = capacity;
    m_bOK = true;
}

OMBinSrz::~OMBinSrz() {
    if (!m_bFixed) std::free(m_pBuf);
}

void OMBinSrz::Fail() {
    OM_WARN();
    m_bOK = false;
}

bool OMBinSrz::ReBuf(std::uint64_t n) {
    // Grow to n + 2 x capacity; a stream never exceeds 32-bit lengths.
    const std::uint64_t grown = n + 2ull * m_nCapacity;
    if (grown > UINT32_MAX) return false;
    char* bigger = static_cast<char*>(std::realloc(m_pBuf, grown));
    if (!bigger) return false;
    m_pBuf = bigger;
    m_nCapacity = static_cast<std::uint32_t>(grown);
    return true;
}

bool OMBinSrz::Reserve(std::uint64_t n) {
    if (!m_bOK) return false;
    if (m_nLen + n > m_nCapacity && (m_bFixed || !ReBuf(n))) {
        Fail();
        return false;
    }
    return true;
}

void OMBinSrz::PutRaw(const void* data, std::uint32_t n) {
    if (n == 0) return;
    std::memcpy(m_pBuf + m_nLen, data, n);
    m_nLen += n;
}

void OMBinSrz::PutInt(std::uint64_t value, unsigned size, bool swap) {
    if (!Reserve(size)) return;
    om_srz::StoreInt(m_pBuf + m_nLen, value, size, swap);
    m_nLen += size;
}

void OMBinSrz::PutInt(std::uint64_t value, unsigned size) {
    PutInt(value, size, m_bSwap);
}

void OMBinSrz::PutBlock(const void* data, std::uint32_t bytes, std::uint32_t prefix,
                        std::uint8_t width, bool isString) {
    if (!m_bOK) return;
    if ((isString && width == 0) || !om_srz::PrefixFits(width, prefix)) {
        Fail();
        return;
    }
    if (!Reserve(std::uint64_t(width) + bytes)) return;
    if (width) {
        om_srz::StoreInt(m_pBuf + m_nLen, prefix, width, m_bSwap);
        m_nLen += width;
    }
    PutRaw(data, bytes);
}

OMBinSrz& OMBinSrz::operator<<(bool value) {
    PutInt(value ? 1 : 0, 1);
    return *this;
}
OMBinSrz& OMBinSrz::operator<<(char value) {
    PutInt(static_cast<unsigned char>(value), 1);
    return *this;
}
OMBinSrz& OMBinSrz::operator<<(signed char value) {
    PutInt(static_cast<unsigned char>(value), 1);
    return *this;
}
OMBinSrz& OMBinSrz::operator<<(unsigned char value) {
    PutInt(value, 1);
    return *this;
}
OMBinSrz& OMBinSrz::operator<<(short value) {
    PutInt(static_cast<std::uint16_t>(value), 2);
    return *this;
}
OMBinSrz& OMBinSrz::operator<<(unsigned short value) {
    PutInt(value, 2);
    return *this;
}
OMBinSrz& OMBinSrz::operator<<(int value) {
    PutInt(static_cast<std::uint32_t>(value), 4);
    return *this;
}
OMBinSrz& OMBinSrz::operator<<(unsigned int value) {
    PutInt(value, 4);
    return *this;
}
OMBinSrz& OMBinSrz::operator<<(long value) {
    PutInt(static_cast<std::uint64_t>(value), sizeof(long));
    return *this;
}
OMBinSrz& OMBinSrz::operator<<(unsigned long value) {
    PutInt(value, sizeof(unsigned long));
    return *this;
}
OMBinSrz& OMBinSrz::operator<<(long long value) {
    PutInt(static_cast<std::uint64_t>(value), 8);
    return *this;
}
OMBinSrz& OMBinSrz::operator<<(unsigned long long value) {
    PutInt(value, 8);
    return *this;
}
// Floating point values are little-endian whatever the swap flag says.
OMBinSrz& OMBinSrz::operator<<(float value) {
    PutInt(std::bit_cast<std::uint32_t>(value), 4, false);
    return *this;
}
OMBinSrz& OMBinSrz::operator<<(double value) {
    PutInt(std::bit_cast<std::uint64_t>(value), 8, false);
    return *this;
}

OMBinSrz& OMBinSrz::operator<<(const OMSrzBuf& value) {
    PutBlock(value.GetSrzData(), value.GetSrzLen(), value.GetSrzLen(), value.GetPrefixWidth(),
             false);
    return *this;
}

OMBinSrz& OMBinSrz::operator<<(const OMSrzStr_A& value) {
    PutBlock(value.GetSrzData(), value.GetSrzLen(), value.GetSrzLen(), value.GetPrefixWidth(),
             true);
    return *this;
}

OMBinSrz& OMBinSrz::operator<<(const OMSrzStr_W& value) {
    const std::uint64_t bytes = 2ull * value.GetSrzLen();
    if (bytes > UINT32_MAX) {
        if (m_bOK) Fail();
        return *this;
    }
    const auto n = static_cast<std::uint32_t>(bytes);
    if (!m_bOK) return *this;
    // Code units travel little-endian whatever the swap flag says.
    std::vector<char> units(n);
    om_srz::StoreUnitsLE(units.data(), value.GetSrzData(), value.GetSrzLen());
    PutBlock(units.data(), n, n, value.GetPrefixWidth(), true);
    return *this;
}

OMBinSrz& OMBinSrz::operator<<(const OMSrzStr_T& value) {
    if (!m_bOK) return *this;
    if (value.GetPrefixWidth() == 0) {
        Fail();
        return *this;
    }
    std::string utf8;
    if (!om_srz::ToUtf8(value.GetSrzData(), value.GetSrzLen(), utf8) || utf8.size() > UINT32_MAX) {
        Fail();
        return *this;
    }
    const auto n = static_cast<std::uint32_t>(utf8.size());
    PutBlock(utf8.data(), n, n, value.GetPrefixWidth(), true);
    return *this;
}

OMBinSrz& OMBinSrz::operator<<(const std::string& value) {
    if (value.size() > UINT32_MAX) {
        if (m_bOK) Fail();
        return *this;
    }
    return *this << OMSrzStr_A(value.data(), static_cast<std::uint32_t>(value.size()), 1);
}

OMBinSrz& OMBinSrz::operator<<(const char* value) {
    return *this << OMSrzStr_A(value, 1);
}

OMBinSrz& OMBinSrz::operator<<(const std::u16string& value) {
    if (value.size() > UINT32_MAX) {
        if (m_bOK) Fail();
        return *this;
    }
    return *this << OMSrzStr_W(value.data(), static_cast<std::uint32_t>(value.size()), 1);
}

OMBinSrz& OMBinSrz::operator<<(const WCHAR* value) {
    return *this << OMSrzStr_W(value, 1);
}
