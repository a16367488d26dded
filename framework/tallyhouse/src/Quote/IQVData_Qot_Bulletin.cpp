#include <Tallyhouse/IQVData_Qot_Bulletin.h>

#include "QVData_Facade.h"

#include <algorithm>
#include <list>
#include <map>
#include <vector>

class QVData_Qot_Bulletin {
public:
    using List = std::list<Qdt_Qot_Bulletin>;
    OMCriticalSection m_lock;
    std::map<std::uint64_t, List> m_maps[3];

    static bool ValidType(QV_BulletinType type) { return type >= 1 && type <= 3; }
    std::map<std::uint64_t, List>& MapOf(QV_BulletinType type) { return m_maps[type - 1]; }
    const List* Find(std::uint64_t nSecID, QV_BulletinType type) {
        const auto& map = MapOf(type);
        const auto it = map.find(nSecID);
        return it == map.end() ? nullptr : &it->second;
    }
};

QV_DATA_FACADE_LIFECYCLE(IQVData_Qot_Bulletin, QVData_Qot_Bulletin)

void IQVData_Qot_Bulletin::Clear() {
    QV_DATA_REQUIRE_IMPL();
    ClearCache(0);
}

void IQVData_Qot_Bulletin::ClearCache(std::uint64_t nSecID) {
    QV_DATA_REQUIRE_IMPL();
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    for (auto& map : ms_pImpl->m_maps) {
        if (nSecID == 0)
            map.clear();
        else
            map.erase(nSecID);
    }
}

int IQVData_Qot_Bulletin::AddItemList(std::uint64_t nSecID, QV_BulletinType type, const Qdt_Qot_Bulletin* items,
                                      unsigned count) {
    QV_DATA_REQUIRE_IMPL(-1);
    QV_DATA_REQUIRE_OUT(QVData_Qot_Bulletin::ValidType(type), -1);
    QV_DATA_REQUIRE_OUT(items && count > 0, -1);
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    auto& map = ms_pImpl->MapOf(type);
    const auto it = map.find(nSecID);
    if (it == map.end()) {
        map.emplace(nSecID, QVData_Qot_Bulletin::List(items, items + count));
        return static_cast<int>(count);
    }
    auto& list = it->second;
    int inserted = 0;
    for (unsigned i = 0; i < count; ++i) {
        const Qdt_Qot_Bulletin& item = items[i];
        auto same = std::find_if(list.begin(), list.end(), [&](const auto& b) { return b.nID == item.nID; });
        if (same != list.end()) {
            *same = item;
            continue;
        }
        auto before = std::find_if(list.begin(), list.end(), [&](const auto& b) { return b.nTime <= item.nTime; });
        list.insert(before, item);
        ++inserted;
    }
    return inserted;
}

int IQVData_Qot_Bulletin::GetItemList(std::uint64_t nSecID, QV_BulletinType type, unsigned from, unsigned to,
                                      Qdt_Qot_Bulletin** out) {
    QV_DATA_REQUIRE_IMPL(-1);
    QV_DATA_REQUIRE_OUT(QVData_Qot_Bulletin::ValidType(type) && from <= to, -1);
    QV_DATA_REQUIRE_OUT(out, -1);
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    std::vector<Qdt_Qot_Bulletin> found;
    if (const auto* list = ms_pImpl->Find(nSecID, type)) {
        for (const auto& b : *list)
            if (b.nTime > from && b.nTime < to) found.push_back(b);
    }
    return qv_data::HandOut(found, out);
}

namespace {

// Copies the first bulletin of the list that matches, false when none does.
template <typename Pick>
bool CopyPicked(const std::list<Qdt_Qot_Bulletin>* list, Qdt_Qot_Bulletin* out, Pick pick) {
    if (!list || list->empty()) return false;
    const Qdt_Qot_Bulletin* picked = pick(*list);
    if (!picked) return false;
    *out = *picked;
    return true;
}

}  // namespace

#define QV_BULLETIN_GETTER_PROLOGUE()                                   \
    QV_DATA_REQUIRE_IMPL(false);                                        \
    QV_DATA_REQUIRE_OUT(QVData_Qot_Bulletin::ValidType(type), false);   \
    QV_DATA_REQUIRE_OUT(out, false);                                    \
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock)

bool IQVData_Qot_Bulletin::GetItemNewest(std::uint64_t nSecID, QV_BulletinType type, Qdt_Qot_Bulletin* out) {
    QV_BULLETIN_GETTER_PROLOGUE();
    return CopyPicked(ms_pImpl->Find(nSecID, type), out, [](const auto& l) { return &l.front(); });
}

bool IQVData_Qot_Bulletin::GetItemOldest(std::uint64_t nSecID, QV_BulletinType type, Qdt_Qot_Bulletin* out) {
    QV_BULLETIN_GETTER_PROLOGUE();
    return CopyPicked(ms_pImpl->Find(nSecID, type), out, [](const auto& l) { return &l.back(); });
}

bool IQVData_Qot_Bulletin::GetItem(std::uint64_t nSecID, QV_BulletinType type, unsigned id, Qdt_Qot_Bulletin* out) {
    QV_BULLETIN_GETTER_PROLOGUE();
    return CopyPicked(ms_pImpl->Find(nSecID, type), out, [id](const auto& l) -> const Qdt_Qot_Bulletin* {
        for (const auto& b : l)
            if (static_cast<unsigned>(b.nID) == id) return &b;
        return nullptr;
    });
}
