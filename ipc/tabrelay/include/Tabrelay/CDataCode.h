// The tagged record of the tab-process layer and the IM bridge: numbered
// items (u32, u64 or bytes) flattened in ascending key order, each as
// key, type, length (little-endian u32) and the value. An inter-process
// format: byte-exact, no header.
#pragma once

#include <Tabrelay/TabrelayExport.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class TABRELAY_EXPORT CDataCode {
public:
    enum ItemType : std::uint32_t { kBytes = 1, kU32 = 3, kU64 = 4 };

    CDataCode() = default;
    CDataCode(const CDataCode& other) : items_(other.items_) {}
    CDataCode& operator=(const CDataCode& other) {
        if (this != &other) {
            items_ = other.items_;
            buffer_.clear();
        }
        return *this;
    }
    virtual ~CDataCode() = default;

    // 1 when added; 0 when the key already holds an item (never overwritten).
    int SetU32(std::uint32_t key, std::uint32_t value);
    int SetU64(std::uint32_t key, std::uint64_t value);
    // 0 also for null data or length 0.
    int SetBytes(std::uint32_t key, const void* data, std::uint32_t length);

    // All ones when absent or of another type.
    std::uint32_t GetU32(std::uint32_t key) const;
    std::uint64_t GetU64(std::uint32_t key) const;
    // Null and length 0 when absent.
    const std::uint8_t* GetBytes(std::uint32_t key, std::uint32_t* length) const;
    std::string GetBytesStr(std::uint32_t key) const;

    // The encoded form, valid until the next Encode, Decode, Clear or destruction.
    virtual const std::uint8_t* Encode(std::uint32_t* length);
    // Clears, then keeps every whole item of the buffer (a later duplicate
    // key wins, empty items are skipped, a cut item ends decoding).
    virtual void Decode(const void* buffer, std::uint64_t length);
    void Clear();
    bool Empty() const { return items_.empty(); }

private:
    struct Item {
        std::uint32_t type;
        std::vector<std::uint8_t> value;
    };
    const Item* Find(std::uint32_t key, std::uint32_t type) const;
    std::map<std::uint32_t, Item> items_;
    std::vector<std::uint8_t> buffer_;
};

class TABRELAY_EXPORT CTabIPCData : public CDataCode {};
