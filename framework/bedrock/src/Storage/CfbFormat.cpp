#include "Storage/CfbFormat.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "Serialization/SrzBytes.h"

namespace om_cfb {

namespace {

constexpr std::uint32_t kFreeSect = 0xFFFFFFFF;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFatSect = 0xFFFFFFFD;
constexpr std::uint32_t kDifSect = 0xFFFFFFFC;
constexpr std::uint32_t kMaxRegSect = 0xFFFFFFFA;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
constexpr std::uint32_t kHeaderDifat = 109;
constexpr std::uint32_t kMiniCutoff = 4096;
constexpr std::uint32_t kMiniSector = 64;
constexpr std::uint32_t kDirEntry = 128;
constexpr int kMaxStorageDepth = 256;
const unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

std::uint32_t U32(const char* p) {
    return static_cast<std::uint32_t>(om_srz::LoadInt(p, 4, false));
}
std::uint16_t U16(const char* p) {
    return static_cast<std::uint16_t>(om_srz::LoadInt(p, 2, false));
}
std::uint64_t U64(const char* p) {
    return om_srz::LoadInt(p, 8, false);
}
void Put32(char* p, std::uint32_t v) {
    om_srz::StoreInt(p, v, 4, false);
}
void Put16(char* p, std::uint16_t v) {
    om_srz::StoreInt(p, v, 2, false);
}
void Put64(char* p, std::uint64_t v) {
    om_srz::StoreInt(p, v, 8, false);
}

char16_t Upper(char16_t c) {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
    return c;
}

class Reader {
public:
    explicit Reader(const std::vector<char>& image) : m_image(image) {}

    std::shared_ptr<Entry> Run() {
        if (!ReadHeader() || !ReadFat() || !ReadDirectory() || !ReadMiniFat()) return nullptr;
        if (m_dir.empty() || m_dir[0].type != kTypeRoot) return nullptr;
        auto root = MakeEntry(0);
        m_seen.assign(m_dir.size(), false);
        m_seen[0] = true;
        const DirRecord& r = m_dir[0];
        if (r.size > 0 && !ReadChain(m_fat, r.start, r.size, m_sectorSize, m_miniStream, true))
            return nullptr;
        if (!ReadChildren(*root, r.child, 1)) return nullptr;
        return root;
    }

private:
    struct DirRecord {
        std::u16string name;
        std::uint8_t type = 0;
        std::uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
        std::uint8_t clsid[16] = {};
        std::uint32_t stateBits = 0;
        std::uint64_t created = 0, modified = 0;
        std::uint32_t start = 0;
        std::uint64_t size = 0;
    };

    bool ReadHeader() {
        if (m_image.size() < 512 || std::memcmp(m_image.data(), kSignature, 8) != 0) return false;
        const char* h = m_image.data();
        const std::uint16_t major = U16(h + 26);
        const std::uint16_t shift = U16(h + 30);
        if (U16(h + 28) != 0xFFFE || U16(h + 32) != 6) return false;
        if (!((major == 3 && shift == 9) || (major == 4 && shift == 12))) return false;
        m_sectorSize = 1u << shift;
        if (m_image.size() < m_sectorSize) return false;
        // A last sector cut short by the writer reads as zero-padded.
        m_sectorCount = static_cast<std::uint32_t>(
            std::min<std::size_t>((m_image.size() - 1) / m_sectorSize, kMaxRegSect));
        m_padded = m_image;
        m_padded.resize((std::size_t(m_sectorCount) + 1) * m_sectorSize, 0);
        m_fatCount = U32(h + 44);
        m_firstDir = U32(h + 48);
        m_miniCutoff = U32(h + 56);
        m_firstMiniFat = U32(h + 60);
        m_miniFatCount = U32(h + 64);
        m_firstDifat = U32(h + 68);
        m_difatCount = U32(h + 72);
        for (std::uint32_t i = 0; i < kHeaderDifat; ++i) m_difat.push_back(U32(h + 76 + 4 * i));
        return true;
    }

    bool ValidSector(std::uint32_t n) const { return n < m_sectorCount; }

    bool ReadFat() {
        if (m_fatCount > m_sectorCount) return false;
        // DIFAT sectors: each holds (sector size / 4 - 1) entries and the next.
        const std::uint32_t per = m_sectorSize / 4 - 1;
        std::uint32_t next = m_firstDifat;
        for (std::uint32_t i = 0; i < m_difatCount; ++i) {
            if (!ValidSector(next)) return false;
            const char* s = m_padded.data() + (std::size_t(next) + 1) * m_sectorSize;
            for (std::uint32_t k = 0; k < per; ++k) m_difat.push_back(U32(s + 4 * k));
            next = U32(s + 4 * per);
            if (m_difat.size() > std::size_t(m_sectorCount) + kHeaderDifat) return false;
        }
        if (m_difat.size() < m_fatCount) return false;
        const std::uint32_t perFat = m_sectorSize / 4;
        m_fat.reserve(std::size_t(m_fatCount) * perFat);
        for (std::uint32_t i = 0; i < m_fatCount; ++i) {
            if (!ValidSector(m_difat[i])) return false;
            const char* s = m_padded.data() + (std::size_t(m_difat[i]) + 1) * m_sectorSize;
            for (std::uint32_t k = 0; k < perFat; ++k) m_fat.push_back(U32(s + 4 * k));
        }
        return true;
    }

    // Follows a chain from `start` through `fat` and copies `size` bytes of
    // units of `unit` bytes. `regular` chains read file sectors, the others
    // mini sectors of the mini stream. A chain that loops, leaves the image
    // or ends before `size` bytes fails.
    bool ReadChain(const std::vector<std::uint32_t>& fat, std::uint32_t start, std::uint64_t size,
                   std::uint32_t unit, std::vector<char>& out, bool regular) const {
        const std::uint64_t limit =
            regular ? std::uint64_t(m_sectorCount) * unit : m_miniStream.size();
        if (size > limit) return false;
        out.resize(static_cast<std::size_t>(size));
        std::uint64_t done = 0;
        std::uint32_t n = start;
        std::size_t steps = 0;
        while (done < size) {
            if (n >= fat.size() || ++steps > fat.size()) return false;
            const char* src;
            if (regular) {
                if (!ValidSector(n)) return false;
                src = m_padded.data() + (std::size_t(n) + 1) * unit;
            } else {
                if ((std::uint64_t(n) + 1) * unit > m_miniStream.size()) return false;
                src = m_miniStream.data() + std::size_t(n) * unit;
            }
            const std::uint64_t take = std::min<std::uint64_t>(unit, size - done);
            std::memcpy(out.data() + done, src, static_cast<std::size_t>(take));
            done += take;
            n = fat[n];
        }
        return true;
    }

    // Collects a regular chain of whole sectors (directory, mini FAT).
    bool ReadWholeChain(std::uint32_t start, std::vector<char>& out) const {
        std::uint64_t sectors = 0;
        for (std::uint32_t n = start; n != kEndOfChain; n = m_fat[n]) {
            if (n >= m_fat.size() || !ValidSector(n) || ++sectors > m_fat.size()) return false;
        }
        return ReadChain(m_fat, start, sectors * m_sectorSize, m_sectorSize, out, true);
    }

    bool ReadDirectory() {
        std::vector<char> bytes;
        if (!ReadWholeChain(m_firstDir, bytes)) return false;
        for (std::size_t off = 0; off + kDirEntry <= bytes.size(); off += kDirEntry) {
            const char* e = bytes.data() + off;
            DirRecord r;
            const std::uint16_t nameBytes = U16(e + 64);
            if (nameBytes > 64 || nameBytes % 2 != 0) {
                r.type = 0;  // unusable, and so never reached from the tree
            } else {
                const std::size_t units = nameBytes ? nameBytes / 2 - 1 : 0;
                for (std::size_t i = 0; i < units; ++i)
                    r.name.push_back(static_cast<char16_t>(U16(e + 2 * i)));
                r.type = static_cast<std::uint8_t>(e[66]);
            }
            r.left = U32(e + 68);
            r.right = U32(e + 72);
            r.child = U32(e + 76);
            std::memcpy(r.clsid, e + 80, 16);
            r.stateBits = U32(e + 96);
            r.created = U64(e + 100);
            r.modified = U64(e + 108);
            r.start = U32(e + 116);
            // Version 3 files may leave garbage in the high half of the size.
            r.size = m_sectorSize == 512 ? U32(e + 120) : U64(e + 120);
            m_dir.push_back(std::move(r));
        }
        return true;
    }

    bool ReadMiniFat() {
        if (m_miniFatCount == 0 || m_firstMiniFat == kEndOfChain) return true;
        std::vector<char> bytes;
        if (!ReadWholeChain(m_firstMiniFat, bytes)) return false;
        for (std::size_t off = 0; off + 4 <= bytes.size(); off += 4)
            m_miniFat.push_back(U32(bytes.data() + off));
        return true;
    }

    std::shared_ptr<Entry> MakeEntry(std::uint32_t id) const {
        const DirRecord& r = m_dir[id];
        auto e = std::make_shared<Entry>();
        e->name = r.name;
        e->type = r.type;
        std::memcpy(e->clsid, r.clsid, 16);
        e->stateBits = r.stateBits;
        e->createdTime = r.created;
        e->modifiedTime = r.modified;
        return e;
    }

    // Walks the sibling tree below `first` without recursion, so a long
    // degenerate tree cannot exhaust the stack; every entry is used once.
    bool ReadChildren(Entry& parent, std::uint32_t first, int depth) {
        if (depth > kMaxStorageDepth) return false;
        std::vector<std::uint32_t> pending;
        if (first != kNoStream) pending.push_back(first);
        while (!pending.empty()) {
            const std::uint32_t id = pending.back();
            pending.pop_back();
            if (id >= m_dir.size() || m_seen[id]) return false;
            m_seen[id] = true;
            const DirRecord& r = m_dir[id];
            if (r.left != kNoStream) pending.push_back(r.left);
            if (r.right != kNoStream) pending.push_back(r.right);
            if (r.type != kTypeStorage && r.type != kTypeStream) continue;
            if (r.name.empty() || parent.Find(r.name)) return false;
            auto child = MakeEntry(id);
            if (r.type == kTypeStorage) {
                if (!ReadChildren(*child, r.child, depth + 1)) return false;
            } else if (!ReadStreamData(r, child->data)) {
                return false;
            }
            parent.Put(std::move(child));
        }
        return true;
    }

    bool ReadStreamData(const DirRecord& r, std::vector<char>& out) {
        if (r.size == 0) return true;
        // Sound files never share sectors, so all streams together fit in
        // the image; anything more is a crafted loop of shared chains.
        m_totalData += r.size;
        if (m_totalData > m_padded.size()) return false;
        if (r.size < m_miniCutoff)
            return ReadChain(m_miniFat, r.start, r.size, kMiniSector, out, false);
        return ReadChain(m_fat, r.start, r.size, m_sectorSize, out, true);
    }

    const std::vector<char>& m_image;
    std::vector<char> m_padded;
    std::uint32_t m_sectorSize = 512;
    std::uint32_t m_sectorCount = 0;
    std::uint32_t m_fatCount = 0, m_firstDir = 0, m_miniCutoff = kMiniCutoff;
    std::uint32_t m_firstMiniFat = kEndOfChain, m_miniFatCount = 0;
    std::uint32_t m_firstDifat = kEndOfChain, m_difatCount = 0;
    std::vector<std::uint32_t> m_difat, m_fat, m_miniFat;
    std::vector<DirRecord> m_dir;
    std::vector<bool> m_seen;
    std::vector<char> m_miniStream;
    std::uint64_t m_totalData = 0;
};

// Lays the tree out as: FAT sectors, DIFAT sectors, directory, mini FAT,
// mini stream, then the large streams.
class Writer {
public:
    std::vector<char> Run(const Entry& root) {
        Collect(root);
        // Directory ids in collection order; sibling trees built afterwards.
        const std::uint32_t sector = 512;
        std::vector<char> mini;
        std::vector<std::uint32_t> miniFat;
        std::uint32_t bigSectors = 0;
        for (Slot& s : m_slots) {
            if (s.entry->IsStorage() || s.entry->data.empty()) continue;
            const std::uint64_t size = s.entry->data.size();
            if (size < kMiniCutoff) {
                s.start = static_cast<std::uint32_t>(mini.size() / kMiniSector);
                const std::uint32_t count =
                    static_cast<std::uint32_t>((size + kMiniSector - 1) / kMiniSector);
                for (std::uint32_t i = 0; i < count; ++i)
                    miniFat.push_back(i + 1 < count ? s.start + i + 1 : kEndOfChain);
                mini.insert(mini.end(), s.entry->data.begin(), s.entry->data.end());
                mini.resize(std::size_t(s.start + count) * kMiniSector, 0);
            } else {
                s.big = true;
                s.start = bigSectors;  // relative for now
                bigSectors += static_cast<std::uint32_t>((size + sector - 1) / sector);
            }
        }
        const std::uint32_t dirSectors =
            static_cast<std::uint32_t>((m_slots.size() * kDirEntry + sector - 1) / sector);
        const std::uint32_t miniFatSectors =
            static_cast<std::uint32_t>((miniFat.size() * 4 + sector - 1) / sector);
        const std::uint32_t miniSectors =
            static_cast<std::uint32_t>((mini.size() + sector - 1) / sector);
        const std::uint64_t base =
            std::uint64_t(dirSectors) + miniFatSectors + miniSectors + bigSectors;
        std::uint64_t fat = 0, difat = 0;
        for (;;) {
            const std::uint64_t nextFat = (base + fat + difat + 127) / 128;
            const std::uint64_t nextDifat =
                nextFat > kHeaderDifat ? (nextFat - kHeaderDifat + 126) / 127 : 0;
            if (nextFat == fat && nextDifat == difat) break;
            fat = nextFat;
            difat = nextDifat;
        }
        const std::uint32_t fatStart = 0;
        const auto difatStart = static_cast<std::uint32_t>(fat);
        const auto dirStart = static_cast<std::uint32_t>(fat + difat);
        const std::uint32_t miniFatStart = dirStart + dirSectors;
        const std::uint32_t miniStart = miniFatStart + miniFatSectors;
        const std::uint32_t bigStart = miniStart + miniSectors;
        const auto total = static_cast<std::uint32_t>(base + fat + difat);

        std::vector<std::uint32_t> table(static_cast<std::size_t>(fat) * 128, kFreeSect);
        for (std::uint32_t i = 0; i < fat; ++i) table[fatStart + i] = kFatSect;
        for (std::uint32_t i = 0; i < difat; ++i) table[difatStart + i] = kDifSect;
        auto chain = [&](std::uint32_t start, std::uint32_t count) {
            for (std::uint32_t i = 0; i < count; ++i)
                table[start + i] = i + 1 < count ? start + i + 1 : kEndOfChain;
        };
        chain(dirStart, dirSectors);
        chain(miniFatStart, miniFatSectors);
        chain(miniStart, miniSectors);
        for (Slot& s : m_slots) {
            if (!s.big) continue;
            s.start += bigStart;
            chain(s.start,
                  static_cast<std::uint32_t>((s.entry->data.size() + sector - 1) / sector));
        }

        std::vector<char> out((std::size_t(total) + 1) * sector, 0);
        auto at = [&](std::uint32_t n) { return out.data() + (std::size_t(n) + 1) * sector; };
        WriteHeader(out.data(), static_cast<std::uint32_t>(fat), dirStart,
                    miniFatSectors ? miniFatStart : kEndOfChain, miniFatSectors,
                    difat ? difatStart : kEndOfChain, static_cast<std::uint32_t>(difat));
        for (std::uint32_t i = 0; i < fat; ++i) {
            const std::uint32_t n = fatStart + i;
            if (i < kHeaderDifat) {
                Put32(out.data() + 76 + 4 * i, n);
            } else {
                const std::uint32_t k = i - kHeaderDifat;
                Put32(at(difatStart + k / 127) + 4 * (k % 127), n);
            }
        }
        for (std::uint32_t d = 0; d < difat; ++d) {
            char* s = at(difatStart + d);
            for (std::uint32_t k = 0; k < 127; ++k) {
                if (kHeaderDifat + d * 127 + k >= fat) Put32(s + 4 * k, kFreeSect);
            }
            Put32(s + 508, d + 1 < difat ? difatStart + d + 1 : kEndOfChain);
        }
        for (std::size_t i = 0; i < table.size(); ++i) Put32(at(fatStart) + 4 * i, table[i]);
        WriteDirectory(at(dirStart), dirSectors * sector, miniSectors ? miniStart : kEndOfChain,
                       mini.size());
        for (std::size_t i = 0; i < miniFat.size(); ++i)
            Put32(at(miniFatStart) + 4 * i, miniFat[i]);
        for (std::size_t i = miniFat.size(); i < std::size_t(miniFatSectors) * 128; ++i)
            Put32(at(miniFatStart) + 4 * i, kFreeSect);
        if (!mini.empty()) std::memcpy(at(miniStart), mini.data(), mini.size());
        for (const Slot& s : m_slots) {
            if (s.big) std::memcpy(at(s.start), s.entry->data.data(), s.entry->data.size());
        }
        return out;
    }

private:
    struct Slot {
        const Entry* entry;
        std::uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
        std::uint32_t start = kEndOfChain;
        bool big = false;
        bool red = false;
    };

    // Assigns directory ids depth first and links each storage's children
    // as a balanced binary tree in name order, coloured as a red-black tree.
    std::uint32_t Collect(const Entry& e) {
        const auto id = static_cast<std::uint32_t>(m_slots.size());
        m_slots.push_back(Slot{&e});
        if (e.IsStorage()) {
            std::vector<std::uint32_t> ids;
            for (const auto& c : e.children) ids.push_back(Collect(*c));
            m_slots[id].child = Link(ids, 0, ids.size(), 0, std::bit_width(ids.size()) - 1);
        }
        return id;
    }

    // Splitting at the middle keeps every path from the top to a missing
    // child within one level of the others, and the deepest level holds only
    // leaves: colouring that level red (never the top) gives every path the
    // same number of black entries, so readers that check the colours accept
    // the tree.
    std::uint32_t Link(const std::vector<std::uint32_t>& ids, std::size_t lo, std::size_t hi,
                       std::size_t depth, std::size_t deepest) {
        if (lo >= hi) return kNoStream;
        const std::size_t mid = lo + (hi - lo) / 2;
        const std::uint32_t id = ids[mid];
        m_slots[id].red = depth > 0 && depth == deepest;
        m_slots[id].left = Link(ids, lo, mid, depth + 1, deepest);
        m_slots[id].right = Link(ids, mid + 1, hi, depth + 1, deepest);
        return id;
    }

    static void WriteHeader(char* h, std::uint32_t fat, std::uint32_t dirStart,
                            std::uint32_t miniFatStart, std::uint32_t miniFatCount,
                            std::uint32_t difatStart, std::uint32_t difatCount) {
        std::memcpy(h, kSignature, 8);
        Put16(h + 24, 0x003E);
        Put16(h + 26, 3);
        Put16(h + 28, 0xFFFE);
        Put16(h + 30, 9);
        Put16(h + 32, 6);
        Put32(h + 44, fat);
        Put32(h + 48, dirStart);
        Put32(h + 56, kMiniCutoff);
        Put32(h + 60, miniFatStart);
        Put32(h + 64, miniFatCount);
        Put32(h + 68, difatStart);
        Put32(h + 72, difatCount);
        for (std::uint32_t i = 0; i < kHeaderDifat; ++i) Put32(h + 76 + 4 * i, kFreeSect);
    }

    void WriteDirectory(char* d, std::size_t bytes, std::uint32_t miniStart,
                        std::uint64_t miniSize) {
        for (std::size_t off = 0; off < bytes; off += kDirEntry) {
            Put32(d + off + 68, kNoStream);
            Put32(d + off + 72, kNoStream);
            Put32(d + off + 76, kNoStream);
        }
        for (std::size_t i = 0; i < m_slots.size(); ++i) {
            const Slot& s = m_slots[i];
            const Entry& e = *s.entry;
            char* p = d + i * kDirEntry;
            const std::size_t units = std::min(e.name.size(), kMaxNameUnits);
            for (std::size_t k = 0; k < units; ++k) Put16(p + 2 * k, e.name[k]);
            Put16(p + 64, static_cast<std::uint16_t>(2 * (units + 1)));
            p[66] = static_cast<char>(i == 0 ? std::uint8_t(kTypeRoot) : e.type);
            p[67] = s.red ? 0 : 1;  // 0 red, 1 black
            Put32(p + 68, s.left);
            Put32(p + 72, s.right);
            Put32(p + 76, s.child);
            std::memcpy(p + 80, e.clsid, 16);
            Put32(p + 96, e.stateBits);
            Put64(p + 100, e.createdTime);
            Put64(p + 108, e.modifiedTime);
            if (i == 0) {
                Put32(p + 116, miniStart);
                Put64(p + 120, miniSize);
            } else if (!e.IsStorage()) {
                Put32(p + 116, e.data.empty() ? kEndOfChain : s.start);
                Put64(p + 120, e.data.size());
            }
        }
    }

    std::vector<Slot> m_slots;
};

}  // namespace

int CompareNames(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char16_t x = Upper(a[i]), y = Upper(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

bool IsValidName(const std::u16string& name) {
    if (name.empty() || name.size() > kMaxNameUnits) return false;
    return name.find_first_of(u"/\\:!") == std::u16string::npos;
}

std::shared_ptr<Entry> Entry::Find(const std::u16string& childName) const {
    for (const auto& c : children) {
        if (CompareNames(c->name, childName) == 0) return c;
    }
    return nullptr;
}

void Entry::Put(std::shared_ptr<Entry> child) {
    auto it = std::lower_bound(
        children.begin(), children.end(), child,
        [](const auto& a, const auto& b) { return CompareNames(a->name, b->name) < 0; });
    if (it != children.end() && CompareNames((*it)->name, child->name) == 0) {
        *it = std::move(child);
    } else {
        children.insert(it, std::move(child));
    }
}

bool Entry::Remove(const std::u16string& childName) {
    for (auto it = children.begin(); it != children.end(); ++it) {
        if (CompareNames((*it)->name, childName) == 0) {
            children.erase(it);
            return true;
        }
    }
    return false;
}

bool Entry::AnyOpenBelow() const {
    if (openCount > 0) return true;
    return std::any_of(children.begin(), children.end(),
                       [](const auto& c) { return c->AnyOpenBelow(); });
}

std::shared_ptr<Entry> Parse(const std::vector<char>& image) {
    return Reader(image).Run();
}

std::vector<char> Build(const Entry& root) {
    return Writer().Run(root);
}

}  // namespace om_cfb
