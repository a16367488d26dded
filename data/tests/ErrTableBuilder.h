// Builds plain error-code tables byte by byte (little-endian).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lbtest {

class ErrTable {
public:
    // `count` < 0: the number of entries added.
    explicit ErrTable(std::int32_t version, int count = -1) : m_version(version), m_count(count) {}

    ErrTable& Entry(std::int16_t code, const std::u16string& zh, const std::u16string& tw,
                    const std::u16string& en) {
        Put(m_entries, static_cast<std::uint16_t>(code), 2);
        for (const auto* text : {&zh, &tw, &en}) {
            m_entries.push_back(static_cast<char>(text->size()));
            for (char16_t c : *text) Put(m_entries, c, 2);
        }
        ++m_added;
        return *this;
    }

    std::vector<char> Bytes() const {
        std::vector<char> out;
        Put(out, static_cast<std::uint32_t>(m_version), 4);
        Put(out, static_cast<std::uint16_t>(m_count < 0 ? m_added : m_count), 2);
        out.insert(out.end(), m_entries.begin(), m_entries.end());
        return out;
    }

private:
    static void Put(std::vector<char>& out, std::uint64_t value, int width) {
        for (int i = 0; i < width; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
    }

    std::int32_t m_version;
    int m_count;
    int m_added = 0;
    std::vector<char> m_entries;
};

}  // namespace lbtest
