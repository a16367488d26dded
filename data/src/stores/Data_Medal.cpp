// Profile descriptions and follow data: user-interface-thread caches filled
// from server replies. The facade slot keeps UnInit from freeing a store
// that a call is using; the stores themselves take no lock.
#include <Bedrock/OMWarn.h>
#include <Ledgerbank/IData_Medal.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "LedgerbankFacade.h"

class Data_Medal {
public:
    std::map<std::uint64_t, std::unique_ptr<tagProfileDesc>> profiles;
};

LB_FACADE_LIFECYCLE(IData_Medal, Data_Medal)

void IData_Medal::Clear() {
    LB_CREATE_ON_USE();
    ms_pImpl->profiles.clear();
}

void IData_Medal::UpdateUserProfileCollection(const tagUserProfiles* profiles) {
    LB_CREATE_ON_USE();
    LB_REQUIRE(profiles, );
    for (const auto& desc : profiles->vecProfiles) {
        auto& slot = ms_pImpl->profiles[desc.nUserID];
        if (slot)
            *slot = desc;
        else
            slot = std::make_unique<tagProfileDesc>(desc);
    }
}

tagProfileDesc* IData_Medal::GetProfileDesc(std::uint64_t userId) {
    LB_CREATE_ON_USE(nullptr);
    auto it = ms_pImpl->profiles.find(userId);
    return it == ms_pImpl->profiles.end() ? nullptr : it->second.get();
}

int IData_Medal::DeleteProfleDesc(std::uint64_t userId) {
    LB_CREATE_ON_USE(0);
    if (ms_pImpl->profiles.erase(userId) == 0) {
        OM_WARN();
        return 0;
    }
    return 1;
}

class Data_SNS_Follow {
public:
    virtual ~Data_SNS_Follow() = default;

    template <typename Item>
    struct Lists {
        std::map<std::uint64_t, std::vector<Item>> lists;
        std::map<std::uint64_t, int> complete;

        void Update(std::uint64_t user, const Item* items, int count, bool append) {
            if (!append) {
                lists.clear();
                complete.clear();
            }
            std::vector<Item>& list = lists[user];
            std::vector<std::uint64_t> known;
            known.reserve(list.size());
            for (const Item& item : list) known.push_back(item.nUserID);
            std::sort(known.begin(), known.end());
            std::vector<Item> collected;
            for (int i = 0; items && i < count; ++i)
                if (!std::binary_search(known.begin(), known.end(), items[i].nUserID))
                    collected.push_back(items[i]);
            list.insert(list.end(), collected.begin(), collected.end());
        }
        void Get(std::int64_t user, const Item** items, int* count) const {
            if (items) *items = nullptr;
            if (count) *count = 0;
            if (user < 0) return;
            auto it = lists.find(static_cast<std::uint64_t>(user));
            if (it == lists.end() || !items || !count) return;
            *items = it->second.empty() ? nullptr : it->second.data();
            *count = static_cast<int>(it->second.size());
        }
        void GetFlag(std::int64_t user, int* flag) const {
            if (!flag) return;
            *flag = 0;
            if (user < 0) return;
            auto it = complete.find(static_cast<std::uint64_t>(user));
            if (it != complete.end()) *flag = it->second;
        }
    };

    void Clear() {
        summaries.clear();
        counts.clear();
        following = {};
        followers = {};
    }

    std::map<std::uint64_t, Dts_Follow_Summary> summaries;
    std::map<std::uint64_t, Dts_Follow_QVCCount> counts;
    Lists<Dts_Following_Item> following;
    Lists<Dts_Follower_Item> followers;
};

LB_FACADE_LIFECYCLE(IData_SNS_Follow, Data_SNS_Follow)

void IData_SNS_Follow::Clear() {
    LB_CREATE_ON_USE();
    ms_pImpl->Clear();
}

namespace {

template <typename Record>
bool GetRecord(const std::map<std::uint64_t, Record>& map, std::int64_t userId, Record& out) {
    out.nUserID = static_cast<std::uint64_t>(userId);
    if (userId < 0) return false;
    auto it = map.find(static_cast<std::uint64_t>(userId));
    if (it == map.end()) return false;
    out = it->second;
    return true;
}

}  // namespace

bool IData_SNS_Follow::GetFollowSummary(std::int64_t userId, Dts_Follow_Summary& out) {
    LB_PRESENT_ONLY(false);
    return GetRecord(ms_pImpl->summaries, userId, out);
}

void IData_SNS_Follow::UpdateFollowSummary(const Dts_Follow_Summary& summary) {
    LB_PRESENT_ONLY();
    ms_pImpl->summaries[summary.nUserID] = summary;
}

bool IData_SNS_Follow::GetFollowQVCount(std::int64_t userId, Dts_Follow_QVCCount& out) {
    LB_PRESENT_ONLY(false);
    return GetRecord(ms_pImpl->counts, userId, out);
}

void IData_SNS_Follow::UpdateFollowQVCCount(const Dts_Follow_QVCCount& count) {
    LB_PRESENT_ONLY();
    ms_pImpl->counts[count.nUserID] = count;
}

void IData_SNS_Follow::GetFollowingList(std::int64_t userId, const Dts_Following_Item** items,
                                        int* count) {
    LB_PRESENT_ONLY();
    ms_pImpl->following.Get(userId, items, count);
}

void IData_SNS_Follow::UpdateFollowingList(std::int64_t userId, const Dts_Following_Item* items,
                                           int count, bool append) {
    LB_PRESENT_ONLY();
    if (userId < 0) return;
    ms_pImpl->following.Update(static_cast<std::uint64_t>(userId), items, count, append);
}

void IData_SNS_Follow::GetHasAllFollowingListUpdated(std::int64_t userId, int* flag) {
    LB_PRESENT_ONLY();
    ms_pImpl->following.GetFlag(userId, flag);
}

void IData_SNS_Follow::SetHasAllFollowingLisUpdated(std::int64_t userId, int flag) {
    LB_PRESENT_ONLY();
    if (userId < 0) return;
    ms_pImpl->following.complete[static_cast<std::uint64_t>(userId)] = flag;
}

void IData_SNS_Follow::GetFollowerList(std::int64_t userId, const Dts_Follower_Item** items,
                                       int* count) {
    LB_PRESENT_ONLY();
    ms_pImpl->followers.Get(userId, items, count);
}

void IData_SNS_Follow::UpdateFollowerList(std::int64_t userId, const Dts_Follower_Item* items,
                                          int count, bool append) {
    LB_PRESENT_ONLY();
    if (userId < 0) return;
    ms_pImpl->followers.Update(static_cast<std::uint64_t>(userId), items, count, append);
}

void IData_SNS_Follow::GetHasAllFollowerListUpdated(std::int64_t userId, int* flag) {
    LB_PRESENT_ONLY();
    ms_pImpl->followers.GetFlag(userId, flag);
}

void IData_SNS_Follow::SetHasAllFollowerLisUpdated(std::int64_t userId, int flag) {
    LB_PRESENT_ONLY();
    if (userId < 0) return;
    ms_pImpl->followers.complete[static_cast<std::uint64_t>(userId)] = flag;
}
