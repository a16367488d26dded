// Plate (sector) data of the market lists: plate summaries merged by field
// mask, plate sets with their member plates, and the row lists of the plate
// list windows, merged field by field from list replies and quote pushes.
// Pointers handed out stay valid until the next change of the same record,
// list or set.
#pragma once

#include <Ledgerbank/ChangedValue.h>
#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>

#include <cstdint>

using Pair32 = tagChangedValue<std::int32_t>;
using Pair64 = tagChangedValue<std::int64_t>;

// The quote fields plate records share, each selected by one bit of the
// first field mask (named after their bit).
struct tagPlateQuoteFields {
    std::uint32_t nPrice;            // 0x1, the last price
    std::int32_t nValue2;            // 0x2
    std::int64_t nValue4;            // 0x4
    std::int64_t nVolume;            // 0x8
    std::int32_t nHighest;           // 0x10
    std::int32_t nLowest;            // 0x20
    std::uint32_t nOpen;             // 0x40
    std::uint32_t nLastClose;        // 0x80, the reference price of the change
    std::int32_t nValue100;          // 0x100
    std::int64_t nValue200;          // 0x200
    std::uint32_t nBuyPrice;         // 0x400
    std::int32_t nSellPrice;         // 0x800
    std::int64_t nBuyVolume;         // 0x1000
    std::int64_t nSellVolume;        // 0x2000
    std::int32_t nValue4000;         // 0x4000
    std::int32_t nValue8000;         // 0x8000
    std::int32_t nValue10000;        // 0x10000
    std::int32_t nValue20000;        // 0x20000
    std::int16_t nValue40000;        // 0x40000
    std::int64_t nValue80000;        // 0x80000
};

struct tagPlateSimleInfo {
    std::int64_t nPlateID;
    tagPlateQuoteFields q;
    std::uint32_t nMask1;
    std::uint32_t nMask2;
    std::int64_t reserved[8];  // cleared, never written
};

// One input row of a plate list reply.
struct tagPlateItem {
    std::int64_t nStockID;
    tagPlateQuoteFields q;
    std::uint32_t nMask1;
    std::uint32_t nMask2;
    // First mask 0x100000 to 0x800000.
    std::int32_t nCanMargin, nMarginRate, nCanShortSell, nShortSellFeeRatio;
    // First mask 0x1000000 to 0x10000000 and 0x20000000 to 0x80000000
    // (extended rows only).
    std::int32_t nExt32[5];
    std::int64_t nExt64[3];
    // Second mask 0x1 to 0x800.
    std::int32_t nBeforePrice, nAfterPrice;                // 0x1, 0x2
    std::int64_t nBeforeRaisePercent, nAfterRaisePercent;  // 0x4, 0x8
    std::int32_t nBeforePriceRaise, nAfterPriceRaise;      // 0x10, 0x20
    std::int32_t nBeforeAmplitude, nAfterAmplitude;        // 0x40, 0x80
    std::int64_t nBeforeTradeMoney, nAfterTradeMoney;      // 0x100, 0x200
    std::int64_t nMarginRateWide, nShortMarginRate;        // 0x400, 0x800
    std::int64_t nExt2_64;                                 // 0x1000 (extended rows only)
    std::int32_t nExt2_32;                                 // 0x2000 (extended rows only)
    // Second mask 0x4000 ... 0x100000, 0x800000: the changes against 5, 10,
    // 20, 60, 120 and 250 days, a year and 5 minutes; 0x1000000 the value
    // after them.
    std::int64_t nChanges[8];
    std::int64_t nAfterChanges;
    std::int32_t nFinInd6Copy;  // second mask 0x200000
    std::int32_t nFinInd5;      // second mask 0x400000
    // In every row.
    std::int32_t nOptInterestSize, nOpenInterest;
    std::int64_t nOptStrikePrice;
    std::int32_t nTimestamp;
    tagPlateItem* pLinked;
};

// A stored row of a plate list, shared with the list windows.
struct tagPlateListItem {
    std::int64_t nStockID;
    std::int32_t open_price;
    std::int32_t last_close_price;
    std::int32_t fin_ind_6;
    std::int32_t fin_ind_6_copy;
    std::int32_t fin_ind_5;
    std::int64_t fin_ind_1;
    Pair32 cur_price, buy_price, sell_price, change_ratio, change_price, deal_stat_12;
    Pair64 deal_stat_7, trade_vol;
    Pair32 highest_price, lowest_price;
    Pair64 fin_ind_2;
    std::int64_t dividend_ratio, lfy_dividend_ratio, fin_ind_4, fin_ind_1_copy, fin_ind_3;
    Pair64 buy_vols, sell_vols;
    Pair32 deal_stat_9, deal_stat_8, deal_stat_13, amplitude;
    Pair64 deal_stat_14, deal_stat_15;
    Pair32 can_margin, margin_rate, can_short_sell, short_sell_fee_ratio;
    Pair32 opt_interest_size, open_interest;
    std::int64_t opt_strike_price;
    Pair32 before_price, after_price, before_price_raise, after_price_raise;
    Pair64 before_raise_percent, after_raise_percent;
    Pair32 before_amplitude, after_amplitude;
    Pair64 before_trade_money, after_trade_money;
    Pair64 margin_rate_wide, short_margin_rate;
    Pair64 change_5days, change_10days, change_20days, change_60days, change_120days,
        change_250days, change_year, change_5mins;
    Pair64 after_changes;
    std::int32_t timestamp;
    std::int64_t deal_stat_1;
    std::int64_t last_close_price_hp;
    Pair64 cur_price_hp, buy_price_hp, sell_price_hp, change_price_hp, deal_stat_2, deal_stat_3;
    Pair32 ext32[5];
    Pair64 ext64[3];
    Pair64 ext2_64;
    Pair32 ext2_32;
    std::uint32_t nLastChangeTick;
    tagPlateListItem* pLinked;  // owned
};

enum Copy_Stock_Data_Type : std::int32_t {
    Copy_Stock_Data_All = 0,     // the row and its linked row
    Copy_Stock_Data_Main = 1,    // the row only
    Copy_Stock_Data_Linked = 2,  // the linked row only
    Copy_Stock_Data_Ext = 3,     // the extended fields
};

class CPushInfoWrap;
class Data_QTPlateInfo;
class Data_QTPlateSetIDs;
class Data_QTPlateRSPData;

class LEDGERBANK_EXPORT IData_QTPlateInfo {
public:
    static void Clear();
    // Makes an all-zero record for a new plate; true when a record is at hand.
    static bool GetPlateInfo(std::int64_t plateId, tagPlateSimleInfo** info);
    // `changed` (optional) receives 1 when a compared field changed.
    static void UpdatePlateInfo(std::int64_t plateId, const tagPlateSimleInfo* info,
                                std::int32_t* changed);

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_QTPlateInfo> ms_pImpl;
};

class LEDGERBANK_EXPORT IData_QTPlateSetIDs {
public:
    static void Clear();
    static void UpdatePlateSet(std::int64_t setId, const std::int64_t* ids, std::int32_t count,
                               std::int64_t value);
    static bool GetPlateSetIDsInfo(std::int64_t setId, std::int64_t*& ids, std::int32_t& count,
                                   std::int64_t& value);
    // The sets (ascending) that hold `memberId`; valid until the next call.
    static void GetWithinPlateSetIDs(std::int64_t memberId, std::int64_t*& ids,
                                     std::int32_t& count);

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_QTPlateSetIDs> ms_pImpl;
};

// User-interface thread only.
class LEDGERBANK_EXPORT IData_QTPlateRSPData {
public:
    static void Clear();
    static void InitPlateListStatic(std::int64_t key, const std::int64_t* ids,
                                    const std::int64_t* linkedIds, std::int32_t count,
                                    std::int32_t force);
    static void UpdatePlateList(std::int64_t key, tagPlateItem* const* rows, std::int32_t count,
                                tagPlateListItem**& changed, std::int32_t& changedCount,
                                Copy_Stock_Data_Type kind);
    static bool GetPlateListData(std::int64_t key, tagPlateListItem*** rows, std::int32_t* count);
    static bool GetPlateListIDs(std::int64_t key, std::int64_t*& ids, std::int32_t& count);
    static void UpdateStockInfo(std::int64_t key, std::int64_t stockId, CPushInfoWrap& wrap);
    static void ClearPlateListData(std::int64_t key);

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_QTPlateRSPData> ms_pImpl;
};
