#include <Tabrelay/CDataCode.h>

#include <cstring>
#include <new>

namespace {
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
std::uint32_t Get32(const std::uint8_t* in) {
    return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
           static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}
}  // namespace

int CDataCode::SetU32(std::uint32_t key, std::uint32_t value) {
    if (items_.count(key)) return 0;
    Item item{kU32, {}};
    for (int i = 0; i < 4; ++i) item.value.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    items_.emplace(key, std::move(item));
    return 1;
}

int CDataCode::SetU64(std::uint32_t key, std::uint64_t value) {
    if (items_.count(key)) return 0;
    Item item{kU64, {}};
    for (int i = 0; i < 8; ++i) item.value.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    items_.emplace(key, std::move(item));
    return 1;
}

int CDataCode::SetBytes(std::uint32_t key, const void* data, std::uint32_t length) {
    if (!data || length == 0 || items_.count(key)) return 0;
    try {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        items_.emplace(key, Item{kBytes, std::vector<std::uint8_t>(bytes, bytes + length)});
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

const CDataCode::Item* CDataCode::Find(std::uint32_t key, std::uint32_t type) const {
    auto it = items_.find(key);
    return it == items_.end() || it->second.type != type ? nullptr : &it->second;
}

std::uint32_t CDataCode::GetU32(std::uint32_t key) const {
    const Item* item = Find(key, kU32);
    if (!item || item->value.size() < 4) return 0xFFFFFFFFu;
    return Get32(item->value.data());
}

std::uint64_t CDataCode::GetU64(std::uint32_t key) const {
    const Item* item = Find(key, kU64);
    if (!item || item->value.size() < 8) return ~0ull;
    return static_cast<std::uint64_t>(Get32(item->value.data())) |
           static_cast<std::uint64_t>(Get32(item->value.data() + 4)) << 32;
}

const std::uint8_t* CDataCode::GetBytes(std::uint32_t key, std::uint32_t* length) const {
    const Item* item = Find(key, kBytes);
    if (!item || item->value.empty()) {
        if (length) *length = 0;
        return nullptr;
    }
    if (length) *length = static_cast<std::uint32_t>(item->value.size());
    return item->value.data();
}

std::string CDataCode::GetBytesStr(std::uint32_t key) const {
    std::uint32_t length = 0;
    const std::uint8_t* data = GetBytes(key, &length);
    return data ? std::string(reinterpret_cast<const char*>(data), length) : std::string();
}

const std::uint8_t* CDataCode::Encode(std::uint32_t* length) {
    buffer_.clear();
    for (const auto& [key, item] : items_) {
        Put32(buffer_, key);
        Put32(buffer_, item.type);
        Put32(buffer_, static_cast<std::uint32_t>(item.value.size()));
        buffer_.insert(buffer_.end(), item.value.begin(), item.value.end());
    }
    if (length) *length = static_cast<std::uint32_t>(buffer_.size());
    return buffer_.empty() ? nullptr : buffer_.data();
}

void CDataCode::Decode(const void* buffer, std::uint64_t length) {
    Clear();
    if (!buffer || length < 12) return;
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    std::uint64_t pos = 0;
    // Every bound is checked in 64-bit, so no claimed length can wrap past the end.
    while (length - pos >= 12) {
        const std::uint32_t key = Get32(in + pos);
        const std::uint32_t type = Get32(in + pos + 4);
        const std::uint32_t size = Get32(in + pos + 8);
        pos += 12;
        if (size > length - pos) return;
        if (size > 0) items_[key] = Item{type, std::vector<std::uint8_t>(in + pos, in + pos + size)};
        pos += size;
    }
}

void CDataCode::Clear() {
    items_.clear();
    buffer_.clear();
}
