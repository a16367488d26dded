// Binary writer and reader for data files and records exchanged between
// modules. The stream carries no header, type tags or alignment: both sides
// agree on the sequence of values. Integers follow the stream's byte order
// (little-endian, or big-endian when the swap flag is set); floating point
// values and UTF-16 code units are always little-endian. The first failure
// turns a stream's OK flag off for good; later operations do nothing.
#pragma once

#include <Bedrock/BedrockExport.h>
#include <platform/types.h>

#include <cstdint>
#include <string>

// Writer-side wrapper: a borrowed pointer, a length in T units and the width
// (0, 1, 2 or 4 bytes) of the length prefix written before the payload.
template <typename T>
class OMSrzBufTypeBase {
public:
    OMSrzBufTypeBase() = default;
    OMSrzBufTypeBase(const T* data, std::uint32_t length, std::uint8_t width) {
        Assign(data, length, width);
    }
    virtual ~OMSrzBufTypeBase() = default;

    const T* GetSrzData() const { return m_pData; }
    std::uint32_t GetSrzLen() const { return m_nLen; }
    std::uint8_t GetPrefixWidth() const { return m_nPrefixWidth; }

protected:
    void Assign(const T* data, std::uint32_t length, std::uint8_t width) {
        if (!data || length == 0) {
            data = nullptr;
            length = 0;
        }
        m_pData = data;
        m_nLen = length;
        m_nPrefixWidth = width;
    }

private:
    const T* m_pData = nullptr;
    std::uint32_t m_nLen = 0;
    std::uint8_t m_nPrefixWidth = 0;
};

// Measures a NUL-terminated text for the string wrappers; a null text is a
// failed check and measures as empty.
BEDROCK_EXPORT std::uint32_t OMSrz_TextLen(const char* text);
BEDROCK_EXPORT std::uint32_t OMSrz_TextLen(const WCHAR* text);

// A byte block: prefix = byte count, then the bytes (width 0: the bytes alone).
class OMSrzBuf : public OMSrzBufTypeBase<char> {
public:
    OMSrzBuf() = default;
    OMSrzBuf(const char* data, std::uint32_t length, std::uint8_t width)
        : OMSrzBufTypeBase(data, length, width) {}
    void SetSrzData(const char* data, std::uint32_t length, std::uint8_t width) {
        Assign(data, length, width);
    }
};

// String wrappers share the constructors and setters; Tag only separates the
// kinds so that each is written in its own form.
template <typename T, int Tag>
class OMSrzStrBase : public OMSrzBufTypeBase<T> {
public:
    OMSrzStrBase() = default;
    OMSrzStrBase(const T* data, std::uint32_t length, std::uint8_t width)
        : OMSrzBufTypeBase<T>(data, length, width) {}
    OMSrzStrBase(const T* text, std::uint8_t width) { SetSrzStr(text, width); }
    void SetSrzStr(const T* data, std::uint32_t length, std::uint8_t width) {
        this->Assign(data, length, width);
    }
    void SetSrzStr(const T* text, std::uint8_t width) {
        this->Assign(text, OMSrz_TextLen(text), width);
    }
};

// Narrow string: prefix = byte count, then the bytes, no terminator.
using OMSrzStr_A = OMSrzStrBase<char, 0>;
// Wide string: prefix = 2 x characters, then UTF-16LE code units.
using OMSrzStr_W = OMSrzStrBase<WCHAR, 1>;
// Wide text stored as UTF-8: prefix = UTF-8 byte count, then the bytes.
using OMSrzStr_T = OMSrzStrBase<WCHAR, 2>;

// Reader-side wrapper: the caller's target memory, its capacity in T units,
// the length read (0 until a read succeeds) and the prefix width. The reader
// fills the target through a const reference too, hence the mutable fields.
template <typename T>
class OMDeSrzBufTypeBase {
public:
    OMDeSrzBufTypeBase() = default;
    OMDeSrzBufTypeBase(T* target, std::uint32_t capacity, std::uint8_t width) {
        SetDeSrzBuf(target, capacity, width);
    }
    virtual ~OMDeSrzBufTypeBase() = default;

    void SetDeSrzBuf(T* target, std::uint32_t capacity, std::uint8_t width);

    T* GetTarget() const { return m_pTarget; }
    std::uint32_t GetCapacity() const { return m_nCapacity; }
    std::uint32_t GetReadLen() const { return m_nReadLen; }
    std::uint8_t GetPrefixWidth() const { return m_nPrefixWidth; }
    void SetReadLen(std::uint32_t length) const { m_nReadLen = length; }

private:
    T* m_pTarget = nullptr;
    std::uint32_t m_nCapacity = 0;
    mutable std::uint32_t m_nReadLen = 0;
    std::uint8_t m_nPrefixWidth = 0;
};

BEDROCK_EXPORT void OMDeSrz_RefuseTarget();

template <typename T>
void OMDeSrzBufTypeBase<T>::SetDeSrzBuf(T* target, std::uint32_t capacity, std::uint8_t width) {
    if (!target || capacity == 0) {
        OMDeSrz_RefuseTarget();
        target = nullptr;
        capacity = 0;
    }
    m_pTarget = target;
    m_nCapacity = capacity;
    m_nReadLen = 0;
    m_nPrefixWidth = width;
}

class OMDeSrzBuf : public OMDeSrzBufTypeBase<char> {
public:
    using OMDeSrzBufTypeBase::OMDeSrzBufTypeBase;
    char* GetDeSrzData() const { return GetTarget(); }
    std::uint32_t GetDeSrzDataLen() const { return GetReadLen(); }
};

template <typename T, int Tag>
class OMDeSrzStrBase : public OMDeSrzBufTypeBase<T> {
public:
    using OMDeSrzBufTypeBase<T>::OMDeSrzBufTypeBase;
    T* GetDeSrzStr() const { return this->GetTarget(); }
    std::uint32_t GetDeSrzStrLen() const { return this->GetReadLen(); }
};

using OMDeSrzStr_A = OMDeSrzStrBase<char, 0>;
using OMDeSrzStr_W = OMDeSrzStrBase<WCHAR, 1>;
// Reads a UTF-8 string into UTF-16; the length read counts UTF-16 units.
using OMDeSrzStr_T = OMDeSrzStrBase<WCHAR, 2>;

class BEDROCK_EXPORT OMBinSrz {
public:
    // Owns a buffer that grows as needed; capacity 0 is refused and becomes 1.
    OMBinSrz(bool swap, unsigned capacity);
    // Writes into the caller's buffer, which never grows.
    OMBinSrz(char* buffer, unsigned capacity, bool swap);
    ~OMBinSrz();
    OMBinSrz(const OMBinSrz&) = delete;
    OMBinSrz& operator=(const OMBinSrz&) = delete;

    OMBinSrz& operator<<(bool value);
    OMBinSrz& operator<<(char value);
    OMBinSrz& operator<<(signed char value);
    OMBinSrz& operator<<(unsigned char value);
    OMBinSrz& operator<<(short value);
    OMBinSrz& operator<<(unsigned short value);
    OMBinSrz& operator<<(int value);
    OMBinSrz& operator<<(unsigned int value);
    OMBinSrz& operator<<(long value);
    OMBinSrz& operator<<(unsigned long value);
    OMBinSrz& operator<<(long long value);
    OMBinSrz& operator<<(unsigned long long value);
    OMBinSrz& operator<<(float value);
    OMBinSrz& operator<<(double value);
    OMBinSrz& operator<<(const OMSrzBuf& value);
    OMBinSrz& operator<<(const OMSrzStr_A& value);
    OMBinSrz& operator<<(const OMSrzStr_W& value);
    OMBinSrz& operator<<(const OMSrzStr_T& value);
    // Plain texts travel with a 1-byte prefix; a null pointer writes an
    // empty text after a failed check.
    OMBinSrz& operator<<(const std::string& value);
    OMBinSrz& operator<<(const char* value);
    OMBinSrz& operator<<(const std::u16string& value);
    OMBinSrz& operator<<(const WCHAR* value);

    const char* GetSrzData() const { return m_pBuf; }
    unsigned GetSrzDataLen() const { return m_nLen; }
    bool IsOK() const { return m_bOK; }

private:
    bool ReBuf(std::uint64_t n);
    bool Reserve(std::uint64_t n);
    void PutRaw(const void* data, std::uint32_t n);
    void PutInt(std::uint64_t value, unsigned size, bool swap);
    void PutInt(std::uint64_t value, unsigned size);
    void PutBlock(const void* data, std::uint32_t bytes, std::uint32_t prefix, std::uint8_t width,
                  bool isString);
    void Fail();

    char* m_pBuf = nullptr;
    std::uint32_t m_nCapacity = 0;
    std::uint32_t m_nLen = 0;
    bool m_bFixed = false;
    bool m_bSwap = false;
    bool m_bOK = false;
};

class BEDROCK_EXPORT OMBinDeSrz {
public:
    OMBinDeSrz(const char* data, unsigned length, bool swap);

    OMBinDeSrz& operator>>(bool& value);
    OMBinDeSrz& operator>>(char& value);
    OMBinDeSrz& operator>>(signed char& value);
    OMBinDeSrz& operator>>(unsigned char& value);
    OMBinDeSrz& operator>>(short& value);
    OMBinDeSrz& operator>>(unsigned short& value);
    OMBinDeSrz& operator>>(int& value);
    OMBinDeSrz& operator>>(unsigned int& value);
    OMBinDeSrz& operator>>(long& value);
    OMBinDeSrz& operator>>(unsigned long& value);
    OMBinDeSrz& operator>>(long long& value);
    OMBinDeSrz& operator>>(unsigned long long& value);
    OMBinDeSrz& operator>>(float& value);
    OMBinDeSrz& operator>>(double& value);
    OMBinDeSrz& operator>>(const OMDeSrzBuf& value);
    OMBinDeSrz& operator>>(const OMDeSrzStr_A& value);
    OMBinDeSrz& operator>>(const OMDeSrzStr_W& value);
    OMBinDeSrz& operator>>(const OMDeSrzStr_T& value);

    bool IsOK() const { return m_bOK; }
    unsigned GetDeSrzPos() const { return m_nPos; }
    unsigned GetDeSrzSize() const { return m_nSize; }
    bool IsDeSrzFinished() const { return m_bOK && m_nPos == m_nSize; }
    // Moving past the end stops at the end and turns the reader not OK;
    // moving back does not make it OK again.
    void MoveDeSrzPos(unsigned position);

private:
    bool Take(void* out, std::uint32_t n);
    bool TakeInt(std::uint64_t& value, unsigned size, bool swap);
    bool TakeInt(std::uint64_t& value, unsigned size);
    template <typename V>
    OMBinDeSrz& GetInt(V& value);
    bool TakeCount(std::uint8_t width, std::uint32_t capacity, std::uint32_t& count);
    // Reads a prefixed byte run into target; `room` is the most bytes that fit.
    bool TakeBlock(std::uint8_t width, std::uint32_t capacity, std::uint64_t room, char* target,
                   std::uint32_t& count);
    template <typename T>
    bool StartRead(const OMDeSrzBufTypeBase<T>& value, bool isString);
    bool TakeNarrow(const OMDeSrzBufTypeBase<char>& value, bool isString);
    void Fail();

    const char* m_pData = nullptr;
    std::uint32_t m_nSize = 0;
    std::uint32_t m_nPos = 0;
    bool m_bSwap = false;
    bool m_bOK = false;
};
