// Community data about users: profile descriptions with medals, and the
// follow summaries, counters and follow lists. Both caches are filled and
// read on the user-interface thread only; nothing here takes a lock.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>

#include <cstdint>
#include <string>
#include <vector>

struct tagMedalInfo {
    std::int32_t nMedalID = 0;
    std::int32_t nLevel = 0;
    std::string strName;
    std::string strIconUrl;
};

// One user's profile as the user-medal query delivers it; copied whole.
struct tagProfileDesc {
    std::uint64_t nUserID = 0;
    std::string strNick;
    std::string strDesc;
    std::string strHeadUrl;
    std::int32_t nLevel = 0;
    std::int32_t nFlags = 0;
    std::vector<tagMedalInfo> vecMedals;
};

struct tagUserProfiles {
    std::int32_t nResult = 0;
    std::vector<tagProfileDesc> vecProfiles;
};

class Data_Medal;

class LEDGERBANK_EXPORT IData_Medal {
public:
    static void Init();
    static void UnInit();
    static void Clear();
    // Null: failed check. Each profile replaces the stored one of its user
    // in place (the record handed out by GetProfileDesc stays the same).
    static void UpdateUserProfileCollection(const tagUserProfiles* profiles);
    // The stored record (owned by the store) or null.
    static tagProfileDesc* GetProfileDesc(std::uint64_t userId);
    // 1 deleted, 0 not found (failed check).
    static int DeleteProfleDesc(std::uint64_t userId);

private:
    friend class ILedgerbank;
    static plat::FacadeSlot<Data_Medal> ms_pImpl;
};

struct Dts_Follow_Summary {
    std::uint64_t nUserID = 0;
    std::int32_t nFollowingCount = 0;
    std::int32_t nFollowerCount = 0;
    std::int32_t nRelation = 0;
};

struct Dts_Follow_QVCCount {
    std::uint64_t nUserID = 0;
    std::int32_t nCount = 0;
};

struct Dts_Following_Item {
    std::uint64_t nUserID = 0;
};

struct Dts_Follower_Item {
    std::uint64_t nUserID = 0;
};

class Data_SNS_Follow;

// User ids are unsigned; a negative id given as signed names a user with no data.
class LEDGERBANK_EXPORT IData_SNS_Follow {
public:
    IData_SNS_Follow() = default;
    virtual ~IData_SNS_Follow() = default;

    static void Init();
    static void UnInit();
    static void Clear();

    static bool GetFollowSummary(std::int64_t userId, Dts_Follow_Summary& out);
    static void UpdateFollowSummary(const Dts_Follow_Summary& summary);
    static bool GetFollowQVCount(std::int64_t userId, Dts_Follow_QVCCount& out);
    static void UpdateFollowQVCCount(const Dts_Follow_QVCCount& count);

    // Pointers into the store, valid until the next change of those lists.
    static void GetFollowingList(std::int64_t userId, const Dts_Following_Item** items, int* count);
    // append false: every user's following list and flag go first.
    static void UpdateFollowingList(std::int64_t userId, const Dts_Following_Item* items, int count,
                                    bool append);
    static void GetHasAllFollowingListUpdated(std::int64_t userId, int* flag);
    static void SetHasAllFollowingLisUpdated(std::int64_t userId, int flag);

    static void GetFollowerList(std::int64_t userId, const Dts_Follower_Item** items, int* count);
    static void UpdateFollowerList(std::int64_t userId, const Dts_Follower_Item* items, int count,
                                   bool append);
    static void GetHasAllFollowerListUpdated(std::int64_t userId, int* flag);
    static void SetHasAllFollowerLisUpdated(std::int64_t userId, int flag);

private:
    friend class ILedgerbank;
    static plat::FacadeSlot<Data_SNS_Follow> ms_pImpl;
};
