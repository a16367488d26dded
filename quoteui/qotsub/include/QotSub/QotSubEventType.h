// One quote-subscription event: a stock and its push-type bits, with a cached
// hash (FNV-1a over the two numbers written in decimal, bits first).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace QotSub {

class QotSubEventType {
public:
    QotSubEventType() { OnAttrChg(); }
    QotSubEventType(std::uint64_t bits, std::uint64_t stock) : m_nBits(bits), m_nStock(stock) {
        OnAttrChg();
    }
    QotSubEventType(const QotSubEventType&) = default;
    QotSubEventType& operator=(const QotSubEventType&) = default;
    void _Copy(const QotSubEventType& other) { *this = other; }

    std::uint64_t StockId() const { return m_nStock; }
    std::uint64_t SubBits() const { return m_nBits; }
    std::uint64_t StockId(std::uint64_t stock) { return Set(m_nStock, stock); }
    std::uint64_t SubBits(std::uint64_t bits) { return Set(m_nBits, bits); }

    std::uint32_t hash_value() const { return m_nHash; }
    bool IsValid() const { return m_nStock != 0 && m_nBits != 0; }
    bool IsEqual(const QotSubEventType& o) const {
        return m_nBits == o.m_nBits && m_nStock == o.m_nStock;
    }
    bool operator==(const QotSubEventType& o) const { return IsEqual(o); }
    bool operator!=(const QotSubEventType& o) const { return !IsEqual(o); }
    bool operator<(const QotSubEventType& o) const { return m_nHash < o.m_nHash; }
    bool Contains(const QotSubEventType& o) const { return (m_nBits & o.m_nBits) != 0; }

    // Calls fn once per set bit, lowest first, with an event of that bit
    // alone; returns the number of calls.
    int Enum(const std::function<int(const QotSubEventType&)>& fn) const {
        if (!fn || m_nStock == 0 || m_nBits == 0) return 0;
        int calls = 0;
        for (int bit = 0; bit < 64; ++bit) {
            if (!(m_nBits >> bit & 1u)) continue;
            fn(QotSubEventType(std::uint64_t(1) << bit, m_nStock));
            ++calls;
        }
        return calls;
    }

private:
    std::uint64_t Set(std::uint64_t& field, std::uint64_t value) {
        const std::uint64_t previous = field;
        if (value != field) {
            field = value;
            OnAttrChg();
        }
        return previous;
    }
    void OnAttrChg() { m_nHash = DoHash(); }
    std::uint32_t DoHash() const {
        const std::string text = std::to_string(m_nBits) + std::to_string(m_nStock);
        std::uint32_t h = 0x811C9DC5u;
        for (const unsigned char c : text) {
            h ^= c;
            h *= 16777619u;
        }
        return h;
    }

    std::uint32_t m_nHash = 0;
    std::uint64_t m_nBits = 0;
    std::uint64_t m_nStock = 0;
};

class IQotSubObserver {
public:
    virtual ~IQotSubObserver() = default;
    virtual void OnQotSub(std::uint64_t stock, int pushType) = 0;
};

}  // namespace QotSub
