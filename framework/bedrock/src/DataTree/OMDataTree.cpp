#include <Bedrock/OMBinSrz.h>
#include <Bedrock/OMDataTree.h>
#include <Bedrock/OMHash.h>
#include <Bedrock/OMString.h>
#include <Bedrock/OMWarn.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Define/BackslashParts.h"

struct OMDataTree_Node {
    std::map<std::int32_t, bool> bools;
    std::map<std::int32_t, std::int8_t> int8s;
    std::map<std::int32_t, std::int16_t> int16s;
    std::map<std::int32_t, std::int32_t> int32s;
    std::map<std::int32_t, std::int64_t> int64s;
    std::map<std::int32_t, std::string> strAs;
    std::map<std::int32_t, std::u16string> strWs;
    std::map<std::int32_t, std::vector<char>> bufs;
    std::map<std::int32_t, OMDataTree_Node> children;
    OMDataTree_Node* parent = nullptr;

    void Clear() {
        bools.clear();
        int8s.clear();
        int16s.clear();
        int32s.clear();
        int64s.clear();
        strAs.clear();
        strWs.clear();
        bufs.clear();
        children.clear();
    }
};

namespace {

// Bytes of a node's nine section counts.
constexpr std::uint64_t kNodeBytes = 36;

std::uint64_t NodeLen(const OMDataTree_Node& node) {
    std::uint64_t len = kNodeBytes;
    len += 5 * (node.bools.size() + node.int8s.size());
    len += 6 * node.int16s.size() + 8 * node.int32s.size() + 12 * node.int64s.size();
    for (const auto& [id, s] : node.strAs) len += 8 + s.size();
    for (const auto& [id, s] : node.strWs) len += 8 + 2 * s.size();
    for (const auto& [id, b] : node.bufs) len += 8 + b.size();
    for (const auto& [id, child] : node.children) len += 4 + NodeLen(child);
    return len;
}

int Depth(const OMDataTree_Node& node) {
    int deepest = 0;
    for (const auto& [id, child] : node.children) deepest = std::max(deepest, Depth(child));
    return deepest + 1;
}

template <typename Map>
void WriteScalars(OMBinSrz& out, const Map& values) {
    out << static_cast<std::int32_t>(values.size());
    for (const auto& [id, value] : values) out << id << value;
}

template <typename Wrapper, typename Map>
void WriteTexts(OMBinSrz& out, const Map& values) {
    out << static_cast<std::int32_t>(values.size());
    for (const auto& [id, value] : values)
        out << id << Wrapper(value.data(), static_cast<std::uint32_t>(value.size()), 4);
}

bool WriteNode(OMBinSrz& out, const OMDataTree_Node& node) {
    // Each section is checked on its own so that a failure names its place.
    WriteScalars(out, node.bools);
    if (!out.IsOK()) return OM_WARN(), false;
    WriteScalars(out, node.int8s);
    if (!out.IsOK()) return OM_WARN(), false;
    WriteScalars(out, node.int16s);
    if (!out.IsOK()) return OM_WARN(), false;
    WriteScalars(out, node.int32s);
    if (!out.IsOK()) return OM_WARN(), false;
    WriteScalars(out, node.int64s);
    if (!out.IsOK()) return OM_WARN(), false;
    WriteTexts<OMSrzStr_A>(out, node.strAs);
    if (!out.IsOK()) return OM_WARN(), false;
    WriteTexts<OMSrzStr_W>(out, node.strWs);
    if (!out.IsOK()) return OM_WARN(), false;
    WriteTexts<OMSrzBuf>(out, node.bufs);
    if (!out.IsOK()) return OM_WARN(), false;
    out << static_cast<std::int32_t>(node.children.size());
    for (const auto& [id, child] : node.children) {
        out << id;
        if (!out.IsOK() || !WriteNode(out, child)) return OM_WARN(), false;
    }
    return out.IsOK();
}

// Reads every value from the stream with bounds taken from what remains, so
// that a corrupt count or length fails instead of reading past the input or
// allocating what the input cannot hold.
class NodeReader {
public:
    explicit NodeReader(OMBinDeSrz& in) : m_in(in) {}

    bool ReadNode(OMDataTree_Node& node, int depth) {
        node.Clear();
        if (depth > OMDataTree::kMaxDepth) return OM_WARN(), false;
        if (!ReadScalars(node.bools, 1)) return OM_WARN(), false;
        if (!ReadScalars(node.int8s, 1)) return OM_WARN(), false;
        if (!ReadScalars(node.int16s, 2)) return OM_WARN(), false;
        if (!ReadScalars(node.int32s, 4)) return OM_WARN(), false;
        if (!ReadScalars(node.int64s, 8)) return OM_WARN(), false;
        if (!ReadBlocks(node.strAs, 1)) return OM_WARN(), false;
        if (!ReadBlocks(node.strWs, 2)) return OM_WARN(), false;
        if (!ReadBlocks(node.bufs, 1)) return OM_WARN(), false;
        return ReadChildren(node, depth);
    }

private:
    std::uint32_t Remaining() const { return m_in.GetDeSrzSize() - m_in.GetDeSrzPos(); }

    // Reads a section count; false when the stream failed or the input
    // cannot hold that many entries of at least `entryBytes` each.
    bool ReadCount(std::int32_t& count, std::uint64_t entryBytes) {
        count = 0;
        m_in >> count;
        if (!m_in.IsOK()) return false;
        if (count < 0) {
            count = 0;  // a negative count reads no entries
            return true;
        }
        return std::uint64_t(count) * entryBytes <= Remaining();
    }

    template <typename Map>
    bool ReadScalars(Map& values, std::uint64_t valueBytes) {
        std::int32_t count;
        if (!ReadCount(count, 4 + valueBytes)) return false;
        for (std::int32_t i = 0; i < count; ++i) {
            std::int32_t id = 0;
            typename Map::mapped_type value{};
            m_in >> id >> value;
            if (!m_in.IsOK()) return false;
            values.try_emplace(id, value);
        }
        return true;
    }

    // Strings and buffers: int32 id, int32 byte length, the bytes.
    template <typename Map>
    bool ReadBlocks(Map& values, std::uint32_t unitBytes) {
        using Text = typename Map::mapped_type;
        std::int32_t count;
        if (!ReadCount(count, 8)) return false;
        for (std::int32_t i = 0; i < count; ++i) {
            std::int32_t id = 0, len = 0;
            m_in >> id >> len;
            if (!m_in.IsOK()) return false;
            if (len < 0 || std::uint32_t(len) > Remaining() || len % unitBytes != 0) return false;
            Text text(static_cast<std::size_t>(len) / unitBytes, 0);
            if (len > 0) {
                // Wide units are little-endian in the stream, as in memory.
                m_in >> OMDeSrzBuf(reinterpret_cast<char*>(text.data()),
                                   static_cast<std::uint32_t>(len), 0);
                if (!m_in.IsOK()) return false;
            }
            values.try_emplace(id, std::move(text));
        }
        return true;
    }

    bool ReadChildren(OMDataTree_Node& node, int depth) {
        std::int32_t count;
        if (!ReadCount(count, 4 + kNodeBytes)) return OM_WARN(), false;
        for (std::int32_t i = 0; i < count; ++i) {
            std::int32_t id = 0;
            m_in >> id;
            if (!m_in.IsOK()) return OM_WARN(), false;
            // A repeated id: the later child's content replaces the earlier.
            OMDataTree_Node& child = node.children[id];
            child.parent = &node;
            if (!ReadNode(child, depth + 1)) return false;
        }
        return true;
    }

    OMBinDeSrz& m_in;
};

template <typename Char>
bool SplitAndEnter(OMDataTree& tree, const Char* path) {
    if (!path) return OM_WARN(), false;
    tree.ToRootNode();
    return bedrock_path::ForEachBackslashPart(path, [&](const std::basic_string<Char>& part) {
        // EnterNode reports an empty name itself, and skips it.
        return tree.EnterNode(part.c_str());
    });
}

template <typename Map, typename Value>
bool GetScalar(const Map& values, int id, Value* out) {
    if (!out) return OM_WARN(), false;
    auto it = values.find(id);
    if (it == values.end()) return false;
    *out = it->second;
    return true;
}

template <typename Map>
int StoredLen(const Map& values, int id) {
    auto it = values.find(id);
    return it == values.end() ? -1 : static_cast<int>(it->second.size());
}

template <typename Map, typename Char>
bool GetText(const Map& values, int id, Char* out, int capacity) {
    if (!out || capacity <= 0) return OM_WARN(), false;
    auto it = values.find(id);
    if (it == values.end()) {
        out[0] = Char(0);
        return false;
    }
    if (it->second.size() >= static_cast<std::size_t>(capacity)) return OM_WARN(), false;
    OM::StrCopy(out, it->second.c_str(), capacity);
    return true;
}

}  // namespace

OMDataTree::OMDataTree() : m_pRoot(new OMDataTree_Node), m_pCurt(m_pRoot) {}

OMDataTree::~OMDataTree() {
    delete m_pRoot;
}

void OMDataTree::Clear() {
    m_pCurt = m_pRoot;
    m_pRoot->Clear();
}

bool OMDataTree::SaveData(OMBinSrz& out) const {
    if (Depth(*m_pRoot) > kMaxDepth) return OM_WARN(), false;
    return WriteNode(out, *m_pRoot);
}

bool OMDataTree::ReadData(OMBinDeSrz& in) {
    Clear();
    return NodeReader(in).ReadNode(*m_pRoot, 1);
}

unsigned OMDataTree::GetDataLen() const {
    const std::uint64_t len = NodeLen(*m_pRoot);
    if (len > UINT32_MAX) return OM_WARN(), 0;
    return static_cast<unsigned>(len);
}

void OMDataTree::ToRootNode() {
    m_pCurt = m_pRoot;
}

void OMDataTree::EnterNode(int id) {
    OMDataTree_Node& child = m_pCurt->children[id];
    child.parent = m_pCurt;
    m_pCurt = &child;
}

bool OMDataTree::EnterNode(const char* name) {
    if (!name || !*name) return OM_WARN(), false;
    EnterNode(static_cast<int>(OM::HashStrToUInt32(name)));
    return true;
}

bool OMDataTree::EnterNode(const WCHAR* name) {
    if (!name || !*name) return OM_WARN(), false;
    EnterNode(static_cast<int>(OM::HashStrToUInt32(name)));
    return true;
}

bool OMDataTree::EnterNodeEx(const char* path) {
    return SplitAndEnter(*this, path);
}
bool OMDataTree::EnterNodeEx(const WCHAR* path) {
    return SplitAndEnter(*this, path);
}

void OMDataTree::ExitCurtNode() {
    if (m_pCurt->parent) m_pCurt = m_pCurt->parent;
}

void OMDataTree::Set_Bool(int id, bool value) {
    m_pCurt->bools[id] = value;
}
void OMDataTree::Set_Int8(int id, std::int8_t value) {
    m_pCurt->int8s[id] = value;
}
void OMDataTree::Set_Int16(int id, std::int16_t value) {
    m_pCurt->int16s[id] = value;
}
void OMDataTree::Set_Int32(int id, std::int32_t value) {
    m_pCurt->int32s[id] = value;
}
void OMDataTree::Set_Int64(int id, std::int64_t value) {
    m_pCurt->int64s[id] = value;
}

bool OMDataTree::Set_StrA(int id, const char* text) {
    if (!text) return OM_WARN(), false;
    m_pCurt->strAs[id] = text;
    return true;
}

bool OMDataTree::Set_StrW(int id, const WCHAR* text) {
    if (!text) return OM_WARN(), false;
    m_pCurt->strWs[id] = text;
    return true;
}

bool OMDataTree::Set_Buf(int id, const char* data, int len) {
    if (!data || len <= 0) return OM_WARN(), false;
    m_pCurt->bufs[id].assign(data, data + len);
    return true;
}

bool OMDataTree::Get_Bool(int id, bool* value) const {
    return GetScalar(m_pCurt->bools, id, value);
}
bool OMDataTree::Get_Int8(int id, std::int8_t* value) const {
    return GetScalar(m_pCurt->int8s, id, value);
}
bool OMDataTree::Get_Int16(int id, std::int16_t* value) const {
    return GetScalar(m_pCurt->int16s, id, value);
}
bool OMDataTree::Get_Int32(int id, std::int32_t* value) const {
    return GetScalar(m_pCurt->int32s, id, value);
}
bool OMDataTree::Get_Int64(int id, std::int64_t* value) const {
    return GetScalar(m_pCurt->int64s, id, value);
}

int OMDataTree::Get_StrALen(int id) const {
    return StoredLen(m_pCurt->strAs, id);
}
int OMDataTree::Get_StrWLen(int id) const {
    return StoredLen(m_pCurt->strWs, id);
}
int OMDataTree::Get_BufLen(int id) const {
    return StoredLen(m_pCurt->bufs, id);
}

bool OMDataTree::Get_StrA(int id, char* out, int capacity) const {
    return GetText(m_pCurt->strAs, id, out, capacity);
}

bool OMDataTree::Get_StrW(int id, WCHAR* out, int capacity) const {
    return GetText(m_pCurt->strWs, id, out, capacity);
}

bool OMDataTree::Get_Buf(int id, char* out, int* inOutLen) const {
    if (!out || !inOutLen) return OM_WARN(), false;
    auto it = m_pCurt->bufs.find(id);
    if (it == m_pCurt->bufs.end()) {
        *inOutLen = -1;
        return false;
    }
    const auto stored = static_cast<int>(it->second.size());
    if (*inOutLen < stored) return OM_WARN(), false;
    if (stored > 0) std::memcpy(out, it->second.data(), it->second.size());
    *inOutLen = stored;
    return true;
}
