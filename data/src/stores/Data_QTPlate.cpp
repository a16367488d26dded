#include <Bedrock/OMCriticalSection.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/CPushInfoWrap.h>
#include <Ledgerbank/IData_QTPlate.h>
#include <platform/kernel.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "LedgerbankFacade.h"

namespace {

// Rows keep reporting a change for this long after their last real one.
constexpr std::uint32_t kRecentChangeMs = 300;

std::int64_t TimesMillionUnsigned(std::uint32_t v) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(v) * 1000000u);
}
std::int64_t TimesMillionSigned(std::int32_t v) {
    return static_cast<std::int64_t>(v) * 1000000;
}

void Window(tagPlateListItem& row, bool& c) {
    const auto now = static_cast<std::uint32_t>(GetTickCount());
    if (c)
        row.nLastChangeTick = now;
    else if (now - row.nLastChangeTick <= kRecentChangeMs)
        c = true;
}

void PriceFields(tagPlateListItem& row, std::uint32_t price, bool& c) {
    c |= StoreChangedValue(row.cur_price, static_cast<std::int32_t>(price));
    c |= StoreChangedValue(row.cur_price_hp, TimesMillionUnsigned(price));
    const std::int32_t change = row.cur_price.nValue - row.last_close_price;
    if (row.last_close_price != 0) {
        const float ratio = static_cast<float>(change) * 100.0f * 1000.0f /
                            static_cast<float>(row.last_close_price);
        c |= StoreChangedValue(row.change_ratio, static_cast<std::int32_t>(ratio));
    }
    c |= StoreChangedValue(row.change_price, change);
    c |= StoreChangedValue(row.change_price_hp, TimesMillionSigned(change));
}

// The second-mask fields both merges share (0x4000 to 0x1000000).
void HistoryFields(tagPlateListItem& row, const tagPlateItem& in, bool& c) {
    Pair64* const changes[8] = {&row.change_5days,   &row.change_10days,  &row.change_20days,
                                &row.change_60days,  &row.change_120days, &row.change_250days,
                                &row.change_year,    &row.change_5mins};
    const std::uint32_t bits[8] = {0x4000,  0x8000,  0x10000,  0x20000,
                                   0x40000, 0x80000, 0x100000, 0x800000};
    for (int i = 0; i < 8; ++i)
        if (in.nMask2 & bits[i]) c |= StoreChangedValue(*changes[i], in.nChanges[i]);
    if (in.nMask2 & 0x1000000) c |= StoreChangedValue(row.after_changes, in.nAfterChanges);
}

bool MainMerge(tagPlateListItem& row, const tagPlateItem& in) {
    bool c = false;
    const std::uint32_t m1 = in.nMask1, m2 = in.nMask2;
    const tagPlateQuoteFields& q = in.q;
    if (row.nStockID == 0) row.nStockID = in.nStockID;
    if (m1 & 0x80) {
        row.last_close_price = static_cast<std::int32_t>(q.nLastClose);
        row.last_close_price_hp = TimesMillionUnsigned(q.nLastClose);
    }
    if (m1 & 0x40) {
        row.open_price = static_cast<std::int32_t>(q.nOpen);
        row.deal_stat_1 = TimesMillionUnsigned(q.nOpen);
    }
    if (m1 & 0x100) row.fin_ind_6 = q.nValue100;
    if (m2 & 0x200000) row.fin_ind_6_copy = in.nFinInd6Copy;
    if (m2 & 0x400000) row.fin_ind_5 = in.nFinInd5;
    if (m1 & 0x80000) c |= StoreChangedValue(row.fin_ind_2, q.nValue80000);
    if (m1 & 0x1) PriceFields(row, q.nPrice, c);
    if (m1 & 0x2) c |= StoreChangedValue(row.deal_stat_12, q.nValue2);
    if (m1 & 0x4) c |= StoreChangedValue(row.deal_stat_7, q.nValue4);
    if (m1 & 0x8) c |= StoreChangedValue(row.trade_vol, q.nVolume);
    if (m1 & 0x10) {
        c |= StoreChangedValue(row.highest_price, q.nHighest);
        c |= StoreChangedValue(row.deal_stat_2, TimesMillionSigned(q.nHighest));
    }
    if (m1 & 0x20) {
        c |= StoreChangedValue(row.lowest_price, q.nLowest);
        c |= StoreChangedValue(row.deal_stat_3, TimesMillionSigned(q.nLowest));
    }
    if (m1 & 0x400) {
        c |= StoreChangedValue(row.buy_price, static_cast<std::int32_t>(q.nBuyPrice));
        c |= StoreChangedValue(row.buy_price_hp, TimesMillionUnsigned(q.nBuyPrice));
    }
    if (m1 & 0x800) {
        c |= StoreChangedValue(row.sell_price, q.nSellPrice);
        c |= StoreChangedValue(row.sell_price_hp, TimesMillionSigned(q.nSellPrice));
    }
    if (m1 & 0x1000) c |= StoreChangedValue(row.buy_vols, q.nBuyVolume);
    if (m1 & 0x2000) c |= StoreChangedValue(row.sell_vols, q.nSellVolume);
    if (m1 & 0x4000) c |= StoreChangedValue(row.deal_stat_9, q.nValue4000);
    if (m1 & 0x10000) c |= StoreChangedValue(row.deal_stat_8, q.nValue10000);
    if (m1 & 0x8000) c |= StoreChangedValue(row.deal_stat_13, q.nValue8000);
    if (m1 & 0x20000) c |= StoreChangedValue(row.amplitude, q.nValue20000);
    if (m1 & 0x100000) c |= StoreChangedValue(row.can_margin, in.nCanMargin);
    if (m1 & 0x200000) c |= StoreChangedValue(row.margin_rate, in.nMarginRate);
    if (m1 & 0x400000) c |= StoreChangedValue(row.can_short_sell, in.nCanShortSell);
    if (m1 & 0x800000) c |= StoreChangedValue(row.short_sell_fee_ratio, in.nShortSellFeeRatio);
    c |= StoreChangedValue(row.opt_interest_size, in.nOptInterestSize);
    c |= StoreChangedValue(row.open_interest, in.nOpenInterest);
    if (row.opt_strike_price != in.nOptStrikePrice) {
        row.opt_strike_price = in.nOptStrikePrice;
        c = true;
    }
    if (m2 & 0x1) c |= StoreChangedValue(row.before_price, in.nBeforePrice);
    if (m2 & 0x2) c |= StoreChangedValue(row.after_price, in.nAfterPrice);
    if (m2 & 0x10) c |= StoreChangedValue(row.before_price_raise, in.nBeforePriceRaise);
    if (m2 & 0x20) c |= StoreChangedValue(row.after_price_raise, in.nAfterPriceRaise);
    if (m2 & 0x4) c |= StoreChangedValue(row.before_raise_percent, in.nBeforeRaisePercent);
    if (m2 & 0x8) c |= StoreChangedValue(row.after_raise_percent, in.nAfterRaisePercent);
    if (m2 & 0x40) c |= StoreChangedValue(row.before_amplitude, in.nBeforeAmplitude);
    if (m2 & 0x80) c |= StoreChangedValue(row.after_amplitude, in.nAfterAmplitude);
    if (m2 & 0x100) c |= StoreChangedValue(row.before_trade_money, in.nBeforeTradeMoney);
    if (m2 & 0x200) c |= StoreChangedValue(row.after_trade_money, in.nAfterTradeMoney);
    if (m2 & 0x400) c |= StoreChangedValue(row.margin_rate_wide, in.nMarginRateWide);
    if (m2 & 0x800) c |= StoreChangedValue(row.short_margin_rate, in.nShortMarginRate);
    HistoryFields(row, in, c);
    row.timestamp = in.nTimestamp;
    Window(row, c);
    return c;
}

bool ExtendedMerge(tagPlateListItem& row, const tagPlateItem& in) {
    bool c = false;
    if (row.nStockID == 0) row.nStockID = in.nStockID;
    for (int i = 0; i < 5; ++i)
        if (in.nMask1 & (0x1000000u << i)) c |= StoreChangedValue(row.ext32[i], in.nExt32[i]);
    for (int i = 0; i < 3; ++i)
        if (in.nMask1 & (0x20000000u << i)) c |= StoreChangedValue(row.ext64[i], in.nExt64[i]);
    if (in.nMask2 & 0x1000) c |= StoreChangedValue(row.ext2_64, in.nExt2_64);
    if (in.nMask2 & 0x2000) c |= StoreChangedValue(row.ext2_32, in.nExt2_32);
    HistoryFields(row, in, c);
    Window(row, c);
    return c;
}

void FreeRow(tagPlateListItem* row) {
    if (!row) return;
    delete row->pLinked;
    delete row;
}

struct PlateList {
    ~PlateList() {
        for (tagPlateListItem* row : rows) FreeRow(row);
        for (tagPlateListItem* row : retired) FreeRow(row);
    }
    std::vector<tagPlateListItem*> rows;
    std::vector<tagPlateListItem*> retired;
    std::vector<tagPlateListItem*> changed;
    std::map<std::int64_t, tagPlateListItem*> index;
    std::vector<std::int64_t> ids;
    std::int64_t key = 0;
};

struct PlateSet {
    std::vector<std::int64_t> members;
    std::int64_t value = 0;
};

}  // namespace

class Data_QTPlateInfo {
public:
    virtual ~Data_QTPlateInfo() = default;
    OMCriticalSection lock;
    std::map<std::int64_t, std::unique_ptr<tagPlateSimleInfo>> plates;

    tagPlateSimleInfo* FindOrCreate(std::int64_t id) {
        auto& slot = plates[id];
        if (!slot) {
            slot = std::make_unique<tagPlateSimleInfo>();
            std::memset(slot.get(), 0, sizeof(tagPlateSimleInfo));
        }
        return slot.get();
    }
};

class Data_QTPlateSetIDs {
public:
    virtual ~Data_QTPlateSetIDs() = default;
    OMCriticalSection lock;
    std::map<std::int64_t, PlateSet> sets;
    std::vector<std::int64_t> within;
};

class Data_QTPlateRSPData {
public:
    virtual ~Data_QTPlateRSPData() = default;
    PlateList* Find(std::int64_t key) {
        const auto it = lists.find(key);
        return it == lists.end() ? nullptr : it->second.get();
    }
    // User-interface thread only; the lock keeps it sound should that change.
    OMCriticalSection lock;
    std::map<std::int64_t, std::unique_ptr<PlateList>> lists;
};

LB_FACADE_LIFECYCLE(IData_QTPlateInfo, Data_QTPlateInfo)
LB_FACADE_LIFECYCLE(IData_QTPlateSetIDs, Data_QTPlateSetIDs)
LB_FACADE_LIFECYCLE(IData_QTPlateRSPData, Data_QTPlateRSPData)

// ---- summaries ----------------------------------------------------------

void IData_QTPlateInfo::Clear() {
    LB_PRESENT_ONLY();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->plates.clear();
}

bool IData_QTPlateInfo::GetPlateInfo(std::int64_t plateId, tagPlateSimleInfo** info) {
    LB_PRESENT_ONLY(false);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    tagPlateSimleInfo* record = ms_pImpl->FindOrCreate(plateId);
    if (info) *info = record;
    return true;
}

void IData_QTPlateInfo::UpdatePlateInfo(std::int64_t plateId, const tagPlateSimleInfo* in,
                                        std::int32_t* changed) {
    LB_PRESENT_ONLY();
    if (!in) return;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    tagPlateSimleInfo& st = *ms_pImpl->FindOrCreate(plateId);
    const std::uint32_t m = in->nMask1;
    st.nMask1 |= in->nMask1;
    st.nMask2 |= in->nMask2;
    if (m & 0x40) st.q.nOpen = in->q.nOpen;
    if (m & 0x80) st.q.nLastClose = in->q.nLastClose;
    if (m & 0x100) st.q.nValue100 = in->q.nValue100;
    if (m & 0x200) st.q.nValue200 = in->q.nValue200;
    bool c = false;
    auto merge = [&](std::uint32_t bit, auto& to, const auto& from) {
        if ((m & bit) && to != from) {
            to = from;
            c = true;
        }
    };
    merge(0x1, st.q.nPrice, in->q.nPrice);
    merge(0x2, st.q.nValue2, in->q.nValue2);
    merge(0x4, st.q.nValue4, in->q.nValue4);
    merge(0x8, st.q.nVolume, in->q.nVolume);
    merge(0x10, st.q.nHighest, in->q.nHighest);
    merge(0x20, st.q.nLowest, in->q.nLowest);
    merge(0x400, st.q.nBuyPrice, in->q.nBuyPrice);
    merge(0x800, st.q.nSellPrice, in->q.nSellPrice);
    merge(0x1000, st.q.nBuyVolume, in->q.nBuyVolume);
    merge(0x2000, st.q.nSellVolume, in->q.nSellVolume);
    merge(0x4000, st.q.nValue4000, in->q.nValue4000);
    merge(0x8000, st.q.nValue8000, in->q.nValue8000);
    merge(0x10000, st.q.nValue10000, in->q.nValue10000);
    merge(0x20000, st.q.nValue20000, in->q.nValue20000);
    merge(0x40000, st.q.nValue40000, in->q.nValue40000);
    if (changed) *changed = c ? 1 : 0;
}

// ---- sets ---------------------------------------------------------------

void IData_QTPlateSetIDs::Clear() {
    LB_PRESENT_ONLY();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->sets.clear();
}

void IData_QTPlateSetIDs::UpdatePlateSet(std::int64_t setId, const std::int64_t* ids,
                                         std::int32_t count, std::int64_t value) {
    LB_PRESENT_ONLY();
    if (setId == 0) return;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    PlateSet& set = ms_pImpl->sets[setId];
    if (ids && count > 0)
        set.members.assign(ids, ids + count);
    else
        set.members.clear();
    set.value = value;
}

bool IData_QTPlateSetIDs::GetPlateSetIDsInfo(std::int64_t setId, std::int64_t*& ids,
                                             std::int32_t& count, std::int64_t& value) {
    LB_PRESENT_ONLY(false);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->sets.find(setId);
    if (it == ms_pImpl->sets.end()) return false;
    ids = it->second.members.empty() ? nullptr : it->second.members.data();
    count = static_cast<std::int32_t>(it->second.members.size());
    value = it->second.value;
    return true;
}

void IData_QTPlateSetIDs::GetWithinPlateSetIDs(std::int64_t memberId, std::int64_t*& ids,
                                               std::int32_t& count) {
    LB_PRESENT_ONLY();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    auto& within = ms_pImpl->within;
    within.clear();
    for (const auto& [id, set] : ms_pImpl->sets)
        if (std::find(set.members.begin(), set.members.end(), memberId) != set.members.end())
            within.push_back(id);
    ids = within.empty() ? nullptr : within.data();
    count = static_cast<std::int32_t>(within.size());
}

// ---- lists --------------------------------------------------------------

void IData_QTPlateRSPData::Clear() {
    LB_PRESENT_ONLY();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->lists.clear();
}

void IData_QTPlateRSPData::InitPlateListStatic(std::int64_t key, const std::int64_t* ids,
                                               const std::int64_t* linkedIds, std::int32_t count,
                                               std::int32_t force) {
    LB_PRESENT_ONLY();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    auto& slot = ms_pImpl->lists[key];
    if (!slot) {
        slot = std::make_unique<PlateList>();
        slot->key = key;
    }
    PlateList& list = *slot;
    if (!list.rows.empty() && force == 0) return;
    const std::vector<tagPlateListItem*> old = list.rows;
    std::vector<tagPlateListItem*> kept;
    for (std::int32_t i = 0; ids && i < count; ++i) {
        const auto it = list.index.find(ids[i]);
        if (it != list.index.end()) {
            if (std::find(kept.begin(), kept.end(), it->second) == kept.end())
                kept.push_back(it->second);
            continue;
        }
        auto* row = new tagPlateListItem{};
        row->nStockID = ids[i];
        if (linkedIds) {
            row->pLinked = new tagPlateListItem{};
            row->pLinked->nStockID = linkedIds[i];
        }
        list.rows.push_back(row);
        list.index[ids[i]] = row;
    }
    if (kept.size() != old.size()) {
        for (tagPlateListItem* row : old) {
            if (std::find(kept.begin(), kept.end(), row) != kept.end()) continue;
            list.retired.push_back(row);
            list.rows.erase(std::find(list.rows.begin(), list.rows.end(), row));
            list.index.erase(row->nStockID);
        }
    }
}

void IData_QTPlateRSPData::UpdatePlateList(std::int64_t key, tagPlateItem* const* rows,
                                           std::int32_t count, tagPlateListItem**& changed,
                                           std::int32_t& changedCount, Copy_Stock_Data_Type kind) {
    LB_PRESENT_ONLY();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    PlateList* list = ms_pImpl->Find(key);
    if (!list) return;
    list->changed.clear();
    changedCount = 0;
    for (std::int32_t i = 0; rows && i < count; ++i) {
        const tagPlateItem* in = rows[i];
        if (!in) continue;
        const auto it = list->index.find(in->nStockID);
        if (it == list->index.end()) continue;
        tagPlateListItem& row = *it->second;
        bool c = false;
        if (kind == Copy_Stock_Data_All || kind == Copy_Stock_Data_Main) c |= MainMerge(row, *in);
        if ((kind == Copy_Stock_Data_All || kind == Copy_Stock_Data_Linked) && in->pLinked &&
            row.pLinked)
            c |= MainMerge(*row.pLinked, *in->pLinked);
        if (kind == Copy_Stock_Data_Ext) c |= ExtendedMerge(row, *in);
        if (c) list->changed.push_back(&row);
    }
    changedCount = static_cast<std::int32_t>(list->changed.size());
    changed = list->changed.empty() ? nullptr : list->changed.data();
}

bool IData_QTPlateRSPData::GetPlateListData(std::int64_t key, tagPlateListItem*** rows,
                                            std::int32_t* count) {
    LB_PRESENT_ONLY(false);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    PlateList* list = ms_pImpl->Find(key);
    if (!list) return false;
    if (rows) *rows = list->rows.empty() ? nullptr : list->rows.data();
    if (count) *count = static_cast<std::int32_t>(list->rows.size());
    return true;
}

bool IData_QTPlateRSPData::GetPlateListIDs(std::int64_t key, std::int64_t*& ids,
                                           std::int32_t& count) {
    LB_PRESENT_ONLY(false);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    PlateList* list = ms_pImpl->Find(key);
    if (!list) return false;
    list->ids.clear();
    for (const tagPlateListItem* row : list->rows) list->ids.push_back(row->nStockID);
    ids = list->ids.empty() ? nullptr : list->ids.data();
    count = static_cast<std::int32_t>(list->ids.size());
    return true;
}

void IData_QTPlateRSPData::UpdateStockInfo(std::int64_t key, std::int64_t stockId,
                                           CPushInfoWrap& wrap) {
    LB_PRESENT_ONLY();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    PlateList* list = ms_pImpl->Find(key);
    if (!list) return;
    const auto it = list->index.find(stockId);
    if (it != list->index.end()) wrap.CopyAllInfoToPLItem(it->second);
}

void IData_QTPlateRSPData::ClearPlateListData(std::int64_t key) {
    LB_PRESENT_ONLY();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->lists.erase(key);
}
