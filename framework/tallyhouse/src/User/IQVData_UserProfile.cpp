#include <Tallyhouse/IQVData_UserProfile.h>

#include "QVData_Facade.h"

#include <cstring>
#include <map>

class QVData_UserProfile {
public:
    OMCriticalSection m_lock;
    std::map<std::uint64_t, Qdt_UserProfile> m_mapProfile;
};

QV_DATA_FACADE_LIFECYCLE(IQVData_UserProfile, QVData_UserProfile)

namespace {

// Copies a text field of the caller's record without reading past the field:
// a field without a terminator is cut to N-1 units, with a failed check.
template <std::size_t N>
void CopyField(WCHAR (&dst)[N], const WCHAR (&src)[N]) {
    std::size_t len = 0;
    while (len < N && src[len] != 0) ++len;
    if (len == N) {
        OM_WARN();
        len = N - 1;
    }
    std::memcpy(dst, src, len * sizeof(WCHAR));
    dst[len] = 0;
}

}  // namespace

void IQVData_UserProfile::Clear() {
    QV_DATA_REQUIRE_IMPL();
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    ms_pImpl->m_mapProfile.clear();
}

void IQVData_UserProfile::SetUserProfile(std::uint64_t userId, const Qdt_UserProfile& profile,
                                         const QV_UserProfileFlag* flags, int count) {
    QV_DATA_REQUIRE_IMPL();
    if (!flags || count <= 0) {
        OM_WARN();
        return;
    }
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    auto [it, inserted] = ms_pImpl->m_mapProfile.try_emplace(userId);
    Qdt_UserProfile& stored = it->second;
    if (inserted) stored.userId = userId;
    for (int i = 0; i < count; ++i) {
        switch (flags[i]) {
            case QV_UserProfileFlag_NickName:
                CopyField(stored.nickName, profile.nickName);
                break;
            case QV_UserProfileFlag_Avatar:
                CopyField(stored.avatar, profile.avatar);
                break;
            case QV_UserProfileFlag_ProfileByte:
                stored.profileByte = profile.profileByte;
                break;
            default:
                break;
        }
    }
}

bool IQVData_UserProfile::GetUserProfile(std::uint64_t userId, Qdt_UserProfile* out) {
    QV_DATA_REQUIRE_IMPL(false);
    QV_DATA_REQUIRE_OUT(out, false);
    *out = Qdt_UserProfile{};
    OMCriticalSectionAutoEL guard(&ms_pImpl->m_lock);
    const auto it = ms_pImpl->m_mapProfile.find(userId);
    QV_DATA_REQUIRE_OUT(it != ms_pImpl->m_mapProfile.end(), false);
    *out = it->second;
    return true;
}
