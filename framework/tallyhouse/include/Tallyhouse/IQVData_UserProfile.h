// Display data of users by user id, as profile queries answered them.
#pragma once

#include <Tallyhouse/TallyhouseExport.h>
#include <platform/facade.h>
#include <platform/types.h>

#include <cstddef>
#include <cstdint>

// Names one field of a profile.
enum QV_UserProfileFlag : std::int32_t {
    QV_UserProfileFlag_NickName = 1,
    QV_UserProfileFlag_Avatar = 2,
    QV_UserProfileFlag_ProfileByte = 6,
};

struct Qdt_UserProfile {
    std::uint64_t userId = 0;
    WCHAR nickName[64] = {};
    WCHAR avatar[128] = {};
    std::uint8_t profileByte = 0;
};
static_assert(sizeof(Qdt_UserProfile) == 400);
static_assert(offsetof(Qdt_UserProfile, avatar) == 136 && offsetof(Qdt_UserProfile, profileByte) == 392);

class QVData_UserProfile;

class TALLYHOUSE_EXPORT IQVData_UserProfile {
public:
    static void Init();
    static void UnInit();
    static void Clear();
    static bool IsInited();

    // Merges the flagged fields of profile into the user's stored profile.
    static void SetUserProfile(std::uint64_t userId, const Qdt_UserProfile& profile, const QV_UserProfileFlag* flags,
                               int count);
    static bool GetUserProfile(std::uint64_t userId, Qdt_UserProfile* out);

private:
    static plat::FacadeSlot<QVData_UserProfile> ms_pImpl;
};
