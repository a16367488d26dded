// Notices of pending important matters per stock, and the cookies of the
// requests still waiting for them (replies carry only the cookie).
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>
#include <platform/types.h>

#include <cstdint>

struct Dts_ImportantMattersNotice {
    WCHAR text1[256];
    WCHAR text2[256];
    std::int32_t value;
    WCHAR text3[256];
};
static_assert(sizeof(Dts_ImportantMattersNotice) == 1540);

class Data_ImportantMattersNotice;

class LEDGERBANK_EXPORT IData_ImportantMattersNotice {
public:
    virtual ~IData_ImportantMattersNotice();

    static void SetSendStockIDAndCookie(const unsigned cookie, const std::uint64_t stockId);
    // True (and the stock id, when asked) once for a pending cookie.
    static bool ResetSendStockIDAndCookie(const unsigned cookie, std::uint64_t* stockId);
    // Replaces the stock's notices; null or a count of 0 leaves it none.
    static void UpdateImportantMattersNoticeInfo(const Dts_ImportantMattersNotice* notices,
                                                 const int count, const std::uint64_t stockId);
    // A new array (free it with ..._Delete) and its count; 0 and out
    // untouched when the stock has none.
    static int GetImportantMattersNoticeInfo(const std::uint64_t stockId,
                                             Dts_ImportantMattersNotice** out);
    static void GetImportantMattersNoticeInfo_Delete(Dts_ImportantMattersNotice* array);
    static void Clear();

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_ImportantMattersNotice> ms_pImpl;
};
