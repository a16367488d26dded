// The roster store: contacts, cached profiles, friend requests, filtered ids
// and the recent-chat list, all under one lock.
#include <Bedrock/OMHash.h>
#include <Bedrock/OMString.h>
#include <Bedrock/OMWarn.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_IM.h>
#include <Ledgerbank/IData_ServerInfo.h>
#include <Logbook/Logbook.h>

#include <algorithm>
#include <cstring>

#include "../stores/Data_StoreBase.h"
#include "../stores/LedgerbankFacade.h"
#include "IMCommon.h"

using namespace ledgerbank::im;

namespace {

constexpr std::uint32_t kFileKind = 8;
constexpr int kRosterImage = 1;
constexpr int kRecentImage = 2;
constexpr std::uint64_t kPinnedId = 100000000;
constexpr std::uint64_t kNeverListedId = 10002;
constexpr int kGroupCountKey = 11111;
constexpr const char* kNewFriends = "NewFriends";

template <typename T>
bool OutIsFree(T** out) {
    if (!out || *out) {
        OM_WARN();
        return false;
    }
    return true;
}

bool HasGroup(const std::list<std::string>& groups, const char* name) {
    return std::find(groups.begin(), groups.end(), name) != groups.end();
}

}  // namespace

class Data_IM_Roster : public Data_StoreBase {
public:
    Data_IM_Roster() { MakePinned(); }

    int PrepareSaveData(int image) override;
    bool ParseSaveData(const char* data, int length, int image) override;
    bool WriteSaveData(char* buffer, int length, int image, bool invalidate) override;
    void Clear() override;

    void MakePinned();
    void Recount();
    bool IsFiltered(std::int64_t id) const {
        return std::find(filtered.begin(), filtered.end(), id) != filtered.end();
    }
    void PutProfile(const Dts_IM_SimpleInfo& info);

    OMCriticalSection& Lock() { return m_lock; }

    std::uint64_t rosterSaveTime = 0;
    std::uint64_t recentSaveTime = 0;
    std::uint32_t lastReadNewFriendTime = 0;
    std::uint32_t unreadNewFriends = 0;
    std::uint32_t unreadNewFriendsSdk = 0;
    OMDataTree tree;
    std::string version;
    IM_RosterMap roster;
    std::map<std::uint64_t, Dts_IM_SimpleInfo> profiles;
    IM_RecentMap recent;
    std::vector<std::int64_t> filtered;
};

void Data_IM_Roster::MakePinned() {
    CAutoOMCriticalSection guard(&m_lock);
    if (recent.count(kPinnedId)) return;
    Dts_IM_RecentItem pinned;
    pinned.nUserID = kPinnedId;
    pinned.nTime = ServerTime32();
    pinned.nSubID = kPinnedId;
    recent.emplace(kPinnedId, pinned);
}

void Data_IM_Roster::Recount() {
    CAutoOMCriticalSection guard(&m_lock);
    std::uint32_t count = 0;
    for (const auto& [id, item] : roster)
        if ((item.nSubState == 4 || item.nSubState == 5) && item.nTime > lastReadNewFriendTime &&
            HasGroup(item.lstGroups, kNewFriends))
            ++count;
    unreadNewFriends = count;
}

void Data_IM_Roster::PutProfile(const Dts_IM_SimpleInfo& info) {
    if (info.nUserID == 0) {
        OM_WARN();
        return;
    }
    profiles[info.nUserID] = info;
}

void Data_IM_Roster::Clear() {
    CAutoOMCriticalSection guard(&m_lock);
    rosterSaveTime = recentSaveTime = 0;
    lastReadNewFriendTime = 0;
    unreadNewFriends = unreadNewFriendsSdk = 0;
    tree.Clear();
    version.clear();
    roster.clear();
    profiles.clear();
    recent.clear();
    MakePinned();
}

int Data_IM_Roster::PrepareSaveData(int image) {
    CAutoOMCriticalSection guard(&m_lock);
    tree.Clear();
    tree.ToRootNode();
    tree.EnterNode("Root");
    if (image == kRosterImage) {
        tree.EnterNode("Roster");
        tree.Set_StrA(1, version.c_str());
        tree.Set_Int32(2, static_cast<std::int32_t>(roster.size()));
        tree.Set_Int32(3, static_cast<std::int32_t>(lastReadNewFriendTime));
        int index = 0;
        for (const auto& [id, item] : roster) {
            tree.EnterNode(index++);
            tree.Set_Int8(1, static_cast<std::int8_t>(item.nSubState));
            tree.Set_Int32(2, static_cast<std::int32_t>(item.nTime));
            tree.Set_Int64(3, static_cast<std::int64_t>(item.nUserID));
            tree.Set_StrW(4, reinterpret_cast<const WCHAR*>(item.stSimpleInfo.wstrNick.c_str()));
            tree.Set_StrA(5, item.strAddMsg.c_str());
            tree.Set_StrW(6, reinterpret_cast<const WCHAR*>(item.stSimpleInfo.wstrHeadUrl.c_str()));
            tree.Set_Int64(7, static_cast<std::int64_t>(item.stSimpleInfo.nHeadUrlHash));
            tree.Set_StrA(8, item.stSimpleInfo.strExt.c_str());
            tree.Set_Bool(9, item.bRecommend);
            tree.Set_Int8(10, static_cast<std::int8_t>(item.stSimpleInfo.nExtType));
            tree.Set_StrW(11, reinterpret_cast<const WCHAR*>(item.wstrRemark.c_str()));
            tree.Set_Int8(12, static_cast<std::int8_t>(item.stSimpleInfo.eAddMeType));
            tree.EnterNode("Groups");
            tree.Set_Int16(kGroupCountKey, static_cast<std::int16_t>(item.lstGroups.size()));
            int g = 0;
            for (const auto& group : item.lstGroups) tree.Set_StrA(g++, group.c_str());
            tree.ExitCurtNode();
            tree.ExitCurtNode();
        }
    } else if (image == kRecentImage) {
        tree.EnterNode("Recent");
        tree.Set_Int32(2, static_cast<std::int32_t>(recent.size()));
        int index = 0;
        for (const auto& [id, item] : recent) {
            tree.EnterNode(index++);
            tree.Set_Int64(1, static_cast<std::int64_t>(item.nUserID));
            tree.Set_Int32(2, static_cast<std::int32_t>(item.nTime));
            tree.Set_Int32(3, static_cast<std::int32_t>(item.nUnreadMsgCount));
            tree.Set_StrA(4, item.strLastMsg.c_str());
            tree.Set_Int32(5, static_cast<std::int32_t>(item.nSeq));
            tree.Set_Int64(6, static_cast<std::int64_t>(item.nSubID));
            tree.Set_Int64(7, static_cast<std::int64_t>(item.nMsgBelongID));
            tree.ExitCurtNode();
        }
    } else {
        OM_WARN();
        return 0;
    }
    return ImageSize(tree);
}

bool Data_IM_Roster::WriteSaveData(char* buffer, int length, int image, bool invalidate) {
    CAutoOMCriticalSection guard(&m_lock);
    std::uint64_t* saveTime = image == kRosterImage   ? &rosterSaveTime
                              : image == kRecentImage ? &recentSaveTime
                                                      : nullptr;
    if (!saveTime) {
        OM_WARN();
        return false;
    }
    *saveTime = IData_ServerInfo::GetServerTime();
    return WriteImage(tree, buffer, length, invalidate ? 0 : kFileKind, *saveTime);
}

bool Data_IM_Roster::ParseSaveData(const char* data, int length, int image) {
    if (image != kRosterImage && image != kRecentImage) {
        OM_WARN();
        return false;
    }
    CAutoOMCriticalSection guard(&m_lock);
    OMDataTree in;
    if (!ReadImage(in, data, length, kFileKind)) return false;
    in.ToRootNode();
    in.EnterNode("Root");
    if (image == kRosterImage) {
        in.EnterNode("Roster");
        roster.clear();
        version = TreeStrA(in, 1);
        lastReadNewFriendTime = TreeU32(in, 3);
        const std::int32_t count = TreeCount(static_cast<std::int32_t>(TreeU32(in, 2)), length);
        for (std::int32_t i = 0; i < count; ++i) {
            in.EnterNode(i);
            if (!TreeHasAny(in, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})) break;
            Dts_IM_RosterItem item;
            item.nSubState = TreeI8(in, 1, item.nSubState);
            item.nTime = TreeU32(in, 2);
            item.nUserID = TreeU64(in, 3);
            item.stSimpleInfo.nUserID = item.nUserID;
            item.stSimpleInfo.wstrNick = TreeStrW(in, 4);
            item.strAddMsg = TreeStrA(in, 5);
            item.stSimpleInfo.wstrHeadUrl = TreeStrW(in, 6);
            item.stSimpleInfo.nHeadUrlHash = TreeU64(in, 7);
            item.stSimpleInfo.strExt = TreeStrA(in, 8);
            item.bRecommend = TreeBool(in, 9, false);
            item.stSimpleInfo.nExtType = TreeI8(in, 10, item.stSimpleInfo.nExtType);
            item.wstrRemark = TreeStrW(in, 11);
            item.stSimpleInfo.eAddMeType =
                static_cast<IM_MyInfoAddMeType>(TreeI8(in, 12, item.stSimpleInfo.eAddMeType));
            in.EnterNode("Groups");
            std::int16_t groups = 0;
            in.Get_Int16(kGroupCountKey, &groups);
            for (int g = 0; g < groups; ++g) {
                std::string name = TreeStrA(in, g);
                if (!name.empty()) item.lstGroups.push_back(std::move(name));
            }
            in.ExitCurtNode();
            in.ExitCurtNode();
            if (!profiles.emplace(item.nUserID, item.stSimpleInfo).second) OM_WARN();
            const std::uint64_t id = item.nUserID;
            if (!roster.emplace(id, std::move(item)).second) OM_WARN();
        }
        Recount();
    } else {
        in.EnterNode("Recent");
        recent.clear();
        const std::int32_t count = TreeCount(static_cast<std::int32_t>(TreeU32(in, 2)), length);
        for (std::int32_t i = 0; i < count; ++i) {
            in.EnterNode(i);
            if (!TreeHasAny(in, {1, 2, 3, 4, 5, 6, 7})) break;
            Dts_IM_RecentItem item;
            item.nUserID = TreeU64(in, 1);
            item.nTime = TreeU32(in, 2);
            item.nUnreadMsgCount = TreeU32(in, 3);
            item.strLastMsg = TreeStrA(in, 4);
            item.nSeq = TreeU32(in, 5);
            item.nSubID = TreeU64(in, 6);
            item.nMsgBelongID = TreeU64(in, 7);
            in.ExitCurtNode();
            if (item.nUserID == kNeverListedId ||
                IsFiltered(static_cast<std::int64_t>(item.nUserID)))
                continue;
            if (!recent.emplace(item.nUserID, item).second) OM_WARN();
        }
        MakePinned();
    }
    return true;
}

// ---- facade ----

LB_FACADE_LIFECYCLE(IData_IM_Roster, Data_IM_Roster)

#define LB_ROSTER_LOCKED(fallback)     \
    LB_CREATE_ON_USE(fallback);        \
    Data_IM_Roster& store = *ms_pImpl; \
    CAutoOMCriticalSection guard(&store.Lock())

void IData_IM_Roster::Clear() {
    LB_CREATE_ON_USE();
    ms_pImpl->Clear();
}

bool IData_IM_Roster::IsInTheGroup(const std::list<std::string>& groups, const char* id) {
    if (!id || !*id) {
        OM_WARN();
        return false;
    }
    for (const auto& group : groups)
        if (OM::StrCompare(group.c_str(), id) == 0) return true;
    return false;
}

bool IData_IM_Roster::IsVelnorID(std::uint64_t id) {
    return id >= 10000 && id <= 19999;
}

bool IData_IM_Roster::IsNormalID(std::uint64_t id) {
    if (id == 11111111111111ull) return false;
    if (IsVelnorID(id)) return false;
    return !IsRoomID(id);
}

namespace {

bool RosterFile(Data_IM_Roster& store, const char16_t* name, int image, bool save) {
    const std::u16string path = UserFile(name);
    const auto* wide = reinterpret_cast<const WCHAR*>(path.c_str());
    return save ? store.SaveToFile(wide, image) : store.LoadFromFile(wide, image);
}

}  // namespace

bool IData_IM_Roster::ReadRosterFromFile() {
    LB_CREATE_ON_USE(false);
    return RosterFile(*ms_pImpl, u"IM_Roster.dat", kRosterImage, false);
}

bool IData_IM_Roster::SaveRosterToFile() {
    LB_CREATE_ON_USE(false);
    return RosterFile(*ms_pImpl, u"IM_Roster.dat", kRosterImage, true);
}

bool IData_IM_Roster::ReadRecentFromFile() {
    LB_CREATE_ON_USE(false);
    return RosterFile(*ms_pImpl, u"IM_Recent.dat", kRecentImage, false);
}

bool IData_IM_Roster::SaveRecentToFile() {
    LB_CREATE_ON_USE(false);
    return RosterFile(*ms_pImpl, u"IM_Recent.dat", kRecentImage, true);
}

void IData_IM_Roster::GetRosterVer(char* buffer) {
    LB_ROSTER_LOCKED();
    LB_REQUIRE(buffer, );
    const std::size_t n = std::min<std::size_t>(store.version.size(), 259);
    std::memcpy(buffer, store.version.data(), n);
    buffer[n] = 0;
}

void IData_IM_Roster::SetRosterVer(const char* text) {
    LB_ROSTER_LOCKED();
    LB_REQUIRE(text, );
    store.version = text;
}

bool IData_IM_Roster::IsRoomID(std::uint64_t id) {
    return IsRoomForMode(id);
}

namespace {

// The IM service's group ids of the market rooms; deployments set their own.
std::uint64_t MarketRoom(const char* key, const char* builtIn, std::uint64_t rangeId) {
    if (!IsUseTIMSDK()) return rangeId;
    const auto setting = ICommConfig::GetCommBlob("IM", key);
    const std::string text = setting && !setting->empty() ? *setting : builtIn;
    return OM::HashStrToUInt64(text.c_str());
}

}  // namespace

std::uint64_t IData_IM_Roster::GetHKRoomID() {
    return MarketRoom("HKRoomGroupID", "@VLRoom#HK0001", 100000001);
}

std::uint64_t IData_IM_Roster::GetUSRoomID() {
    return MarketRoom("USRoomGroupID", "@VLRoom#US0001", 100000002);
}

std::uint64_t IData_IM_Roster::GetCNRoomID() {
    return MarketRoom("CNRoomGroupID", "@VLRoom#CN0001", 100000003);
}

bool IData_IM_Roster::GetRosterList(IM_RosterMap** out) {
    LB_ROSTER_LOCKED(false);
    if (!OutIsFree(out)) return false;
    *out = new IM_RosterMap(store.roster);
    return true;
}

bool IData_IM_Roster::SetRosterList(const IM_RosterMap& roster) {
    LB_ROSTER_LOCKED(false);
    for (const auto& [id, item] : roster) store.PutProfile(item.stSimpleInfo);
    store.roster = roster;
    return true;
}

bool IData_IM_Roster::SetRosterList_NewFriend(const IM_RosterMap& requests) {
    LB_ROSTER_LOCKED(false);
    for (const auto& [id, given] : requests) {
        auto it = store.roster.find(id);
        if (it == store.roster.end()) {
            Dts_IM_RosterItem item = given;
            item.lstGroups.push_back(kNewFriends);
            store.roster.emplace(id, std::move(item));
            store.PutProfile(given.stSimpleInfo);
        } else {
            it->second.nSubState = given.nSubState;
            it->second.nTime = given.nTime;
            it->second.strAddMsg = given.strAddMsg;
            it->second.bRecommend = given.bRecommend;
            it->second.lstGroups.push_back(kNewFriends);
        }
    }
    return true;
}

bool IData_IM_Roster::GetUserSimpleInfo(std::uint64_t userId, Dts_IM_SimpleInfo** out) {
    LB_ROSTER_LOCKED(false);
    if (!OutIsFree(out)) return false;
    auto it = store.profiles.find(userId);
    if (it == store.profiles.end()) return false;
    *out = new Dts_IM_SimpleInfo(it->second);
    return true;
}

bool IData_IM_Roster::SetUserSimpleInfo(const Dts_IM_SimpleInfo& info) {
    LB_ROSTER_LOCKED(false);
    if (info.nUserID == 0) {
        OM_WARN();
        return false;
    }
    auto it = store.roster.find(info.nUserID);
    if (it != store.roster.end()) it->second.stSimpleInfo = info;
    store.profiles[info.nUserID] = info;
    return true;
}

bool IData_IM_Roster::IsHaveUserSimpleInfo(std::uint64_t userId) {
    LB_ROSTER_LOCKED(false);
    return store.profiles.count(userId) != 0;
}

bool IData_IM_Roster::DeleteUserSimpleInfo(std::uint64_t userId) {
    LB_ROSTER_LOCKED(false);
    store.roster.erase(userId);
    return store.profiles.erase(userId) != 0;
}

IM_MyInfoAddMeType IData_IM_Roster::GetUserAuthType(std::uint64_t userId) {
    LB_ROSTER_LOCKED(IM_AddMe_NoProfile);
    auto it = store.profiles.find(userId);
    return it == store.profiles.end() ? IM_AddMe_NoProfile : it->second.eAddMeType;
}

bool IData_IM_Roster::RosterItem_IsInGroup(std::uint64_t userId, const char* group) {
    LB_ROSTER_LOCKED(false);
    if (!group || !*group) {
        OM_WARN();
        return false;
    }
    auto it = store.roster.find(userId);
    return it != store.roster.end() && IsInTheGroup(it->second.lstGroups, group);
}

bool IData_IM_Roster::RosterItem_IsInBuddies(std::uint64_t userId) {
    return RosterItem_IsInGroup(userId, "Buddies");
}

bool IData_IM_Roster::RosterItem_IsHave(std::uint64_t userId) {
    LB_ROSTER_LOCKED(false);
    return store.roster.count(userId) != 0;
}

bool IData_IM_Roster::RosterItem_Get(std::uint64_t userId, Dts_IM_RosterItem** out) {
    LB_ROSTER_LOCKED(false);
    if (!OutIsFree(out)) return false;
    auto it = store.roster.find(userId);
    if (it == store.roster.end()) return false;
    *out = new Dts_IM_RosterItem(it->second);
    return true;
}

bool IData_IM_Roster::RosterItem_Update(const Dts_IM_RosterItem& item, bool* isNew) {
    LB_ROSTER_LOCKED(false);
    LB_REQUIRE(isNew, false);
    bool result = false;
    if (item.nUserID == 0 || store.IsFiltered(static_cast<std::int64_t>(item.nUserID))) {
        OM_WARN();
    } else {
        auto it = store.roster.find(item.nUserID);
        if (it == store.roster.end()) {
            store.roster.emplace(item.nUserID, item);
            *isNew = true;
        } else {
            Dts_IM_RosterItem& stored = it->second;
            stored.nSubState = item.nSubState;
            stored.lstGroups = item.lstGroups;
            stored.nTime = item.nTime;
            stored.strAddMsg = item.strAddMsg;
            stored.bRecommend = item.bRecommend;
            stored.wstrRemark = item.wstrRemark;
            *isNew = false;
        }
        result = true;
    }
    store.Recount();
    return result;
}

bool IData_IM_Roster::RosterItem_Delete(std::uint64_t userId) {
    LB_ROSTER_LOCKED(false);
    const bool removed = store.roster.erase(userId) != 0;
    if (!removed) OM_WARN();
    store.Recount();
    return removed;
}

unsigned IData_IM_Roster::GetUnreadNewFriendCount() {
    LB_ROSTER_LOCKED(0);
    return store.unreadNewFriends;
}

void IData_IM_Roster::SetLastReadNewFriendTime(std::uint32_t time) {
    LB_ROSTER_LOCKED();
    if (time > store.lastReadNewFriendTime) store.lastReadNewFriendTime = time;
    store.Recount();
}

unsigned IData_IM_Roster::GetUnreadNewFriendCount_TIM() {
    LB_ROSTER_LOCKED(0);
    return store.unreadNewFriendsSdk;
}

void IData_IM_Roster::SetUnreadNewFriendCount_TIM(unsigned count) {
    LB_ROSTER_LOCKED();
    store.unreadNewFriendsSdk = count;
}

bool IData_IM_Roster::IsNeedFilterUserID(std::int64_t userId) {
    LB_ROSTER_LOCKED(false);
    return store.IsFiltered(userId);
}

void IData_IM_Roster::UpdateFilterUserID(const std::vector<std::int64_t>& ids) {
    LB_ROSTER_LOCKED();
    store.filtered = ids;
}

void IData_IM_Roster::Delete_SimpleInfo(Dts_IM_SimpleInfo* info) {
    delete info;
}

void IData_IM_Roster::Delete_RosterItem(Dts_IM_RosterItem* item) {
    delete item;
}

void IData_IM_Roster::Delete_RosterMap(IM_RosterMap* map) {
    delete map;
}

// ---- recent chats ----

bool IData_IM_Roster::GetRecentList(IM_RecentMap** out) {
    LB_ROSTER_LOCKED(false);
    if (!OutIsFree(out)) return false;
    *out = new IM_RecentMap(store.recent);
    return true;
}

bool IData_IM_Roster::SetRecentList(const IM_RecentMap& recent) {
    LB_ROSTER_LOCKED(false);
    store.MakePinned();
    const Dts_IM_RecentItem pinned = store.recent.at(kPinnedId);
    store.recent.clear();
    store.recent.emplace(kPinnedId, pinned);
    bool ok = true;
    for (const auto& [id, item] : recent) {
        if (item.nUserID == 0 || IsRoomForMode(item.nUserID)) {
            ok = false;
            continue;
        }
        if (item.nUserID == kNeverListedId) continue;
        if (!store.recent.emplace(item.nUserID, item).second) ok = false;
    }
    if (!ok) OM_WARN();
    return ok;
}

bool IData_IM_Roster::GetLastUnreadRecentItem(Dts_IM_RecentItem** out) {
    LB_ROSTER_LOCKED(false);
    if (!OutIsFree(out)) return false;
    const Dts_IM_RecentItem* best = nullptr;
    for (const auto& [id, item] : store.recent) {
        if (item.nUnreadMsgCount == 0 || IsRoomID(id)) continue;
        // Ascending ids: an equal time later in the map is the larger id.
        if (!best || item.nTime >= best->nTime) best = &item;
    }
    if (!best) return false;
    *out = new Dts_IM_RecentItem(*best);
    return true;
}

unsigned IData_IM_Roster::GetRecentTotalUnreadCount() {
    LB_ROSTER_LOCKED(0);
    unsigned sum = 0;
    for (const auto& [id, item] : store.recent)
        if (!IsRoomForMode(id)) sum += item.nUnreadMsgCount;
    return sum;
}

bool IData_IM_Roster::RecentItem_IsHave(std::uint64_t id) {
    LB_ROSTER_LOCKED(false);
    return store.recent.count(id) != 0;
}

bool IData_IM_Roster::RecentItem_Get(std::uint64_t id, Dts_IM_RecentItem** out) {
    LB_ROSTER_LOCKED(false);
    if (!OutIsFree(out)) return false;
    auto it = store.recent.find(id);
    if (it == store.recent.end()) return false;
    *out = new Dts_IM_RecentItem(it->second);
    return true;
}

bool IData_IM_Roster::RecentItem_Update(const Dts_IM_RecentItem& item, bool* isNew) {
    LB_ROSTER_LOCKED(false);
    LB_REQUIRE(isNew, false);
    if (item.nUserID == 0 || store.IsFiltered(static_cast<std::int64_t>(item.nUserID))) {
        OM_WARN();
        return false;
    }
    auto it = store.recent.find(item.nUserID);
    if (it != store.recent.end()) {
        it->second = item;
        *isNew = false;
    } else if (item.nUserID != kNeverListedId) {
        store.recent.emplace(item.nUserID, item);
        *isNew = true;
    }
    return true;
}

bool IData_IM_Roster::RecentItem_Delete(std::uint64_t id) {
    LB_ROSTER_LOCKED(false);
    if (store.recent.erase(id) == 0) {
        OM_WARN();
        return false;
    }
    return true;
}

bool IData_IM_Roster::RecentItem_SetUnreadMsgCount(std::uint64_t id, std::uint32_t count) {
    LB_ROSTER_LOCKED(false);
    auto it = store.recent.find(id);
    if (it == store.recent.end()) {
        if (Logbook::IsLevelEnable(3))
            Logbook(3, "TIM", "Data_IM_Roster", "IData_IM_Roster::RecentItem_SetUnreadMsgCount",
                    __LINE__)
                << "QVLogID = 1034: Can not find userID " << id
                << "; To Set nUnreadMsgCount = " << count;
        OM_WARN();
        return false;
    }
    it->second.nUnreadMsgCount = count;
    return true;
}

void IData_IM_Roster::Delete_RecentItem(Dts_IM_RecentItem* item) {
    delete item;
}

void IData_IM_Roster::Delete_RecentMap(IM_RecentMap* map) {
    delete map;
}
