// The compound-file byte format: a whole file image parsed into a tree of
// storages and streams held in memory, and such a tree laid out again as a
// version 3 image (512-byte sectors, 64-byte mini sectors).
#pragma once

#include <platform/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace om_cfb {

enum : std::uint8_t { kTypeStorage = 1, kTypeStream = 2, kTypeRoot = 5 };

// The longest element name, in UTF-16 units without the terminator.
constexpr std::size_t kMaxNameUnits = 31;

struct Entry {
    std::u16string name;
    std::uint8_t type = kTypeStream;
    std::uint8_t clsid[16] = {};
    std::uint32_t stateBits = 0;
    std::uint64_t createdTime = 0;
    std::uint64_t modifiedTime = 0;
    std::vector<char> data;                        // streams
    std::vector<std::shared_ptr<Entry>> children;  // storages, kept in name order
    int openCount = 0;                             // open interface objects

    bool IsStorage() const { return type != kTypeStream; }
    std::shared_ptr<Entry> Find(const std::u16string& childName) const;
    // Inserts keeping name order; replaces an element of the same name.
    void Put(std::shared_ptr<Entry> child);
    bool Remove(const std::u16string& childName);
    bool AnyOpenBelow() const;
};

// The format's name order: shorter names first, then by upper-cased units.
int CompareNames(const std::u16string& a, const std::u16string& b);
bool IsValidName(const std::u16string& name);

// Null when the image is not a well-formed compound file; every sector
// number, chain and size is checked against the image.
std::shared_ptr<Entry> Parse(const std::vector<char>& image);
std::vector<char> Build(const Entry& root);

}  // namespace om_cfb
