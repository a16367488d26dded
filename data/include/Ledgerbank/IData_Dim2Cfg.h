// Small per-user configuration items addressed by (type, id), each an opaque
// byte string with the time of its last change. The main process keeps them
// in the user's "Dim2Cfg.dat"; every process of the tab group sees the same
// list through the group's shared store and tab message 40.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>

#include <cstdint>
#include <string>
#include <vector>

struct Dts_Dim2Cfg_Item {
    std::uint32_t nType = 0;
    std::uint64_t nID = 0;
    std::uint64_t nTimeLastModify = 0;  // as the caller gave it; compared unsigned
    std::string strData;                // any bytes, zeros included
    bool bCloudDldOK = false;
};

class Data_Dim2Cfg;

class LEDGERBANK_EXPORT IData_Dim2Cfg {
public:
    virtual ~IData_Dim2Cfg();

    // Items longer than this are refused by UpdateConfigData: the stored
    // form could not read them back.
    static constexpr int kMaxDataLength = 65535;

    // A new copy of the item (free with GetConfigData_Delete); null when absent.
    static Dts_Dim2Cfg_Item* GetConfigData(std::uint32_t nType, std::uint64_t nID);
    static void GetConfigData_Delete(Dts_Dim2Cfg_Item* item);
    static std::uint64_t GetConfigTimeLastModify(std::uint32_t nType, std::uint64_t nID);
    // True when the stored bytes changed (then saved and published). Refused
    // (false, nothing changed): a time older than the stored one unless
    // `force`, and a length above kMaxDataLength or below 0.
    static bool UpdateConfigData(std::uint32_t nType, std::uint64_t nID, std::uint64_t time,
                                 const char* data, int length, bool force);
    // Creates the item when absent; neither saved nor published.
    static void SetCloudDldOK(std::uint32_t nType, std::uint64_t nID, bool ok);
    static bool IsCloudDldOK(std::uint32_t nType, std::uint64_t nID);
    // Empties the list; the next use loads again (for the user then logged in).
    static void Clear();

    // The stored form of a list (items with data only), and its reading: true
    // and `out` filled only when the whole stream decodes (tests, fuzzing).
    LEDGERBANK_TEST_ONLY static std::string EncodeForTesting(const std::vector<Dts_Dim2Cfg_Item>& items);
    LEDGERBANK_TEST_ONLY static bool DecodeForTesting(const std::string& bytes, std::vector<Dts_Dim2Cfg_Item>* out);

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_Dim2Cfg> ms_pImpl;
};
