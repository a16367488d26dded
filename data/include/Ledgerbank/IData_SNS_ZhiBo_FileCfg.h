// A small setting per live broadcast that survives a restart for an hour,
// kept in an enciphered file of the common data folder.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>

#include <cstdint>
#include <string>

struct Dts_LiveGap {
    std::uint64_t gap_value;  // not interpreted here
    std::int64_t gap_time;    // server time (seconds) of the last set or touch
};
static_assert(sizeof(Dts_LiveGap) == 16);

class Data_SNS_ZhiBo_FileCfg;

class LEDGERBANK_EXPORT IData_SNS_ZhiBo_FileCfg {
public:
    virtual ~IData_SNS_ZhiBo_FileCfg();

    // False for key 0, a null out, or a key without an entry.
    static bool GetLiveGap(std::uint32_t key, Dts_LiveGap* out);
    // Stores the entry; the file is written only when the 16 bytes changed.
    static bool SetLiveGap(std::uint32_t key, const Dts_LiveGap& gap);
    // Dates a stored entry now; nothing for an unknown key.
    static void SetLiveGapCur(std::uint32_t key);

    // Tests: the file in place of the common folder's (empty: back to it).
    LEDGERBANK_TEST_ONLY static void SetFileForTesting(const std::u16string& path);
    // The plain content the file holds for the given entries (tests, fuzzing).
    LEDGERBANK_TEST_ONLY static std::string BuildPlainForTesting(const std::uint32_t* keys, const Dts_LiveGap* gaps,
                                            int count);

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_SNS_ZhiBo_FileCfg> ms_pImpl;
};
