// Last known trade date and trading state of every market. Logout keeps them:
// they stay valid across logins.
#pragma once

#include <Tallyhouse/QVData_Define.h>
#include <Tallyhouse/TallyhouseExport.h>
#include <platform/facade.h>
#include <platform/types.h>

#include <cstddef>
#include <cstdint>

struct Qdt_Qot_MarketTradeDate {
    QV_QuoteMktID enMarketID{};
    QV_QuoteMktType enMarketType{};
    std::int64_t nTradeDate = 0;
};
static_assert(sizeof(Qdt_Qot_MarketTradeDate) == 16);

struct Qdt_Qot_MarketStateInfo {
    QV_QuoteMktID enMarketID{};
    QV_QuoteMktType enMarketType{};
    std::int32_t nState = 0;
    WCHAR szText1[32] = {};
    WCHAR szText2[32] = {};
};
static_assert(sizeof(Qdt_Qot_MarketStateInfo) == 140);
static_assert(offsetof(Qdt_Qot_MarketStateInfo, szText1) == 12 && offsetof(Qdt_Qot_MarketStateInfo, szText2) == 76);

class QVData_Qot_EventNotice;

class TALLYHOUSE_EXPORT IQVData_Qot_EventNotice {
public:
    static void Init();
    static void UnInit();
    // Keeps every record.
    static void Clear();
    static bool IsInited();

    static void SetMarketTradeDate(const Qdt_Qot_MarketTradeDate& record);
    static void SetMarketStateInfo(const Qdt_Qot_MarketStateInfo& record);
    static bool GetMarketTradeDate(QV_QuoteMktID market, Qdt_Qot_MarketTradeDate* out);
    static bool GetMarketStateInfo(QV_QuoteMktID market, Qdt_Qot_MarketStateInfo* out);
    // Every record carrying the market type, ascending market id, in a new
    // array (ITallyhouse::DeleteArr); 0 when none, -1 on a refusal.
    static int GetMarketTradeDate(QV_QuoteMktType type, Qdt_Qot_MarketTradeDate** out);
    static int GetMarketStateInfo(QV_QuoteMktType type, Qdt_Qot_MarketStateInfo** out);

private:
    static plat::FacadeSlot<QVData_Qot_EventNotice> ms_pImpl;
};
