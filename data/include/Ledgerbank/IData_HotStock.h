// The hot stock list with the sequence number of the list the server last
// delivered, kept in "HotStock.dat" of the common data folder so both are
// known again after a restart. The file is read at the first read after the
// store is made or cleared.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>
#include <platform/types.h>

#include <cstdint>
#include <string>

struct Dts_HotStock_Info {
    std::uint64_t nStockID;
    std::uint32_t nSortValue;  // the list is held in descending order of it
    WCHAR szText[260];         // zero-terminated
};

class Data_HotStock;

class LEDGERBANK_EXPORT IData_HotStock {
public:
    static void Init();
    static void UnInit();
    // After the file was read: empties the list and the sequence number so
    // the next read loads the file again. The file stays.
    static void Clear();
    // A new[] copy of the list in order (free it with GetStockList_Delete);
    // 0 and the out pointer untouched when the list is empty.
    static int GetStockList(Dts_HotStock_Info** out);
    static void GetStockList_Delete(Dts_HotStock_Info* list);
    static std::uint64_t GetLastSeq();
    // Replaces list and sequence number, sorts and writes the file.
    static void UpdateStockList(const Dts_HotStock_Info* items, int count, std::uint64_t seq);

    // Tests and fuzzing: the file in place of the common folder's (empty:
    // back to it), and the file body for a list.
    LEDGERBANK_TEST_ONLY static void SetFileForTesting(const std::u16string& path);
    LEDGERBANK_TEST_ONLY static std::string BuildBodyForTesting(const Dts_HotStock_Info* items, int count,
                                           std::uint64_t seq);

private:
    friend class ILedgerbank;
    static plat::FacadeSlot<Data_HotStock> ms_pImpl;
};
