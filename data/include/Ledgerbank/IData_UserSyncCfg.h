// User settings kept equal with the server: registered numbered settings
// with changed flags, the last download and the pushed values waiting.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>

#include <cstdint>
#include <map>

struct UserSyncCfgItem_uint32 {
    std::uint32_t id;
    std::uint32_t value;
    bool changed;
};

struct UserSyncCfgItem_HisCode {
    std::uint16_t id;
    char code[14];
    std::int16_t value;
    bool changed;
};

using UserSyncCfgMap_uint32 = std::map<std::uint16_t, std::uint32_t>;
using UserSyncCfgMap_HisCode = std::map<std::uint16_t, UserSyncCfgItem_HisCode>;

class Data_UserSyncCfg;

class LEDGERBANK_EXPORT IData_UserSyncCfg {
public:
    virtual ~IData_UserSyncCfg();

    static void ResetChangedItems();
    static bool GetCfgItem_uint32(std::uint16_t id, UserSyncCfgItem_uint32* out);
    // Registers a setting (changed false), or records a new value (changed).
    static void SetCfgItem_uint32(std::uint16_t id, const UserSyncCfgItem_uint32& item);
    static void SetCfgItemChanged_uint32(std::uint16_t id, bool changed);  // always marks
    static bool GetCfgItem_HisCode(std::uint16_t id, UserSyncCfgItem_HisCode* out);
    static void SetCfgItem_HisCode(std::uint16_t id, const UserSyncCfgItem_HisCode& item);
    static void SetCfgItemChanged_HisCode(std::uint16_t id, bool changed);

    // The store's own maps, read in place on the user-interface thread.
    static const std::map<std::uint16_t, UserSyncCfgItem_uint32>* GetCfgMap_uint32();
    static const UserSyncCfgMap_HisCode* GetCfgMap_HisCode();
    static const UserSyncCfgMap_uint32* GetDownloadCfgMap_uint32();
    static const UserSyncCfgMap_HisCode* GetDownloadCfgMap_HisCode();
    static void SetDownloadCfgMap_uint32(const UserSyncCfgMap_uint32& map);
    static void SetDownloadCfgMap_HisCode(const UserSyncCfgMap_HisCode& map);
    static const UserSyncCfgMap_uint32* GetPushSyncCfgMap_uint32();
    static const UserSyncCfgMap_HisCode* GetPushSyncCfgMap_HisCode();
    static void AddPushSyncCfgMap_uint32(const UserSyncCfgMap_uint32& map);
    static void AddPushSyncCfgMap_HisCode(const UserSyncCfgMap_HisCode& map);
    static void ClearPushSyncCfgMap_uint32();
    static void ClearPushSyncCfgMap_HisCode();

    // The store keeps its settings across a logout: nothing to empty.
    static void Clear();

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_UserSyncCfg> ms_pImpl;
};
