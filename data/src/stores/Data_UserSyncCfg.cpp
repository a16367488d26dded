#include <Bedrock/OMCriticalSection.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_UserSyncCfg.h>

#include <cstring>

#include "LedgerbankFacade.h"

class Data_UserSyncCfg {
public:
    virtual ~Data_UserSyncCfg() = default;

    OMCriticalSection lock;
    UserSyncCfgMap_uint32 downloaded;
    UserSyncCfgMap_uint32 pushed;
    UserSyncCfgMap_HisCode downloadedCodes;
    UserSyncCfgMap_HisCode pushedCodes;
    std::map<std::uint16_t, UserSyncCfgItem_uint32> settings;
    UserSyncCfgMap_HisCode codes;
};

LB_FACADE_LIFECYCLE(IData_UserSyncCfg, Data_UserSyncCfg)

IData_UserSyncCfg::~IData_UserSyncCfg() = default;

namespace {

bool SameCode(const UserSyncCfgItem_HisCode& a, const UserSyncCfgItem_HisCode& b) {
    return a.value == b.value && std::strncmp(a.code, b.code, sizeof a.code) == 0;
}

// A downloaded or pushed value reaches the registered setting and clears its
// changed flag; an unregistered id is skipped.
void Apply(Data_UserSyncCfg& s, std::uint16_t id, std::uint32_t value) {
    const auto it = s.settings.find(id);
    if (it == s.settings.end()) {
        OM_WARN();
        return;
    }
    it->second.value = value;
    it->second.changed = false;
}

void Apply(Data_UserSyncCfg& s, std::uint16_t id, const UserSyncCfgItem_HisCode& item) {
    const auto it = s.codes.find(id);
    if (it == s.codes.end()) {
        OM_WARN();
        return;
    }
    it->second.id = item.id;
    std::memcpy(it->second.code, item.code, sizeof item.code);
    it->second.code[sizeof item.code - 1] = 0;
    it->second.value = item.value;
    it->second.changed = false;
}

}  // namespace

void IData_UserSyncCfg::Clear() {
    LB_CREATE_ON_USE();
}

void IData_UserSyncCfg::ResetChangedItems() {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    for (auto& [id, item] : ms_pImpl->settings) item.changed = false;
    for (auto& [id, item] : ms_pImpl->codes) item.changed = false;
}

bool IData_UserSyncCfg::GetCfgItem_uint32(std::uint16_t id, UserSyncCfgItem_uint32* out) {
    LB_CREATE_ON_USE(false);
    LB_REQUIRE(out, false);
    std::memset(out, 0, sizeof *out);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->settings.find(id);
    if (it == ms_pImpl->settings.end()) return false;
    *out = it->second;
    return true;
}

void IData_UserSyncCfg::SetCfgItem_uint32(std::uint16_t id, const UserSyncCfgItem_uint32& item) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->settings.find(id);
    if (it == ms_pImpl->settings.end()) {
        UserSyncCfgItem_uint32 stored = item;
        stored.changed = false;
        ms_pImpl->settings.emplace(id, stored);
    } else if (it->second.value != item.value) {
        it->second.value = item.value;
        it->second.changed = true;
    }
}

void IData_UserSyncCfg::SetCfgItemChanged_uint32(std::uint16_t id, bool) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->settings.find(id);
    if (it != ms_pImpl->settings.end()) it->second.changed = true;
}

bool IData_UserSyncCfg::GetCfgItem_HisCode(std::uint16_t id, UserSyncCfgItem_HisCode* out) {
    LB_CREATE_ON_USE(false);
    LB_REQUIRE(out, false);
    std::memset(out, 0, sizeof *out);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->codes.find(id);
    if (it == ms_pImpl->codes.end()) return false;
    *out = it->second;
    return true;
}

void IData_UserSyncCfg::SetCfgItem_HisCode(std::uint16_t id, const UserSyncCfgItem_HisCode& item) {
    LB_CREATE_ON_USE();
    UserSyncCfgItem_HisCode stored = item;
    stored.code[sizeof stored.code - 1] = 0;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->codes.find(id);
    if (it == ms_pImpl->codes.end()) {
        stored.changed = false;
        ms_pImpl->codes.emplace(id, stored);
    } else if (!SameCode(it->second, stored)) {
        // A new code or value is a local change, as for the 32-bit settings.
        stored.changed = true;
        it->second = stored;
    }
}

void IData_UserSyncCfg::SetCfgItemChanged_HisCode(std::uint16_t id, bool) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->codes.find(id);
    if (it != ms_pImpl->codes.end()) it->second.changed = true;
}

const std::map<std::uint16_t, UserSyncCfgItem_uint32>* IData_UserSyncCfg::GetCfgMap_uint32() {
    LB_CREATE_ON_USE(nullptr);
    return &ms_pImpl->settings;
}

const UserSyncCfgMap_HisCode* IData_UserSyncCfg::GetCfgMap_HisCode() {
    LB_CREATE_ON_USE(nullptr);
    return &ms_pImpl->codes;
}

const UserSyncCfgMap_uint32* IData_UserSyncCfg::GetDownloadCfgMap_uint32() {
    LB_CREATE_ON_USE(nullptr);
    return &ms_pImpl->downloaded;
}

const UserSyncCfgMap_HisCode* IData_UserSyncCfg::GetDownloadCfgMap_HisCode() {
    LB_CREATE_ON_USE(nullptr);
    return &ms_pImpl->downloadedCodes;
}

const UserSyncCfgMap_uint32* IData_UserSyncCfg::GetPushSyncCfgMap_uint32() {
    LB_CREATE_ON_USE(nullptr);
    return &ms_pImpl->pushed;
}

const UserSyncCfgMap_HisCode* IData_UserSyncCfg::GetPushSyncCfgMap_HisCode() {
    LB_CREATE_ON_USE(nullptr);
    return &ms_pImpl->pushedCodes;
}

void IData_UserSyncCfg::SetDownloadCfgMap_uint32(const UserSyncCfgMap_uint32& map) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    if (&map != &ms_pImpl->downloaded) ms_pImpl->downloaded = map;
    for (const auto& [id, value] : ms_pImpl->downloaded) Apply(*ms_pImpl, id, value);
}

void IData_UserSyncCfg::SetDownloadCfgMap_HisCode(const UserSyncCfgMap_HisCode& map) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    if (&map != &ms_pImpl->downloadedCodes) ms_pImpl->downloadedCodes = map;
    for (const auto& [id, item] : ms_pImpl->downloadedCodes) Apply(*ms_pImpl, id, item);
}

void IData_UserSyncCfg::AddPushSyncCfgMap_uint32(const UserSyncCfgMap_uint32& map) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const UserSyncCfgMap_uint32 incoming = map;  // the argument may be our own map
    for (const auto& [id, value] : incoming) {
        ms_pImpl->pushed.emplace(id, value);
        Apply(*ms_pImpl, id, value);
    }
}

void IData_UserSyncCfg::AddPushSyncCfgMap_HisCode(const UserSyncCfgMap_HisCode& map) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const UserSyncCfgMap_HisCode incoming = map;
    for (const auto& [id, item] : incoming) {
        ms_pImpl->pushedCodes.emplace(id, item);
        Apply(*ms_pImpl, id, item);
    }
}

void IData_UserSyncCfg::ClearPushSyncCfgMap_uint32() {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->pushed.clear();
}

void IData_UserSyncCfg::ClearPushSyncCfgMap_HisCode() {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->pushedCodes.clear();
}
