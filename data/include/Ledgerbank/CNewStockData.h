// The in-memory record of one security: the stored stock-list item plus a
// few values derived from it on first use. Records are shared by pointer and
// never changed by their holders once handed out.
//
// The generated message classes are final, so the record holds its item
// (Item()) and forwards the item's field readers under their own names.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <Ledgerbank/StockListDefine.h>
#include <VLCmd6515.pb.h>
#include <option_list_svr.pb.h>
#include <platform/types.h>

#include <cstdint>
#include <memory>
#include <string>

#define CNSD_FIELD(name)                                 \
    auto name() const { return m_item.name(); }          \
    bool has_##name() const { return m_item.has_##name(); }
#define CNSD_TEXT(name)                                              \
    const std::string& name() const { return m_item.name(); }        \
    bool has_##name() const { return m_item.has_##name(); }

class LEDGERBANK_EXPORT CNewStockData {
public:
    CNewStockData();
    // A deep copy of the item (serialised and parsed back).
    explicit CNewStockData(const VLCMD6515::CSStockItem& item);
    CNewStockData(const CNewStockData& other);
    CNewStockData& operator=(const CNewStockData& other);
    virtual ~CNewStockData();

    const VLCMD6515::CSStockItem& Item() const { return m_item; }
    // For filling a fresh record; the cached texts are not reset.
    VLCMD6515::CSStockItem* MutableItem() { return &m_item; }
    bool ParseFromArray(const void* data, int size) { return m_item.ParseFromArray(data, size); }
    std::string SerializePartialAsString() const { return m_item.SerializePartialAsString(); }

    CNSD_FIELD(stock_id)
    CNSD_FIELD(sequence)
    CNSD_TEXT(code)
    CNSD_FIELD(instrument_type)
    CNSD_FIELD(sub_instrument_type)
    CNSD_TEXT(tc_name)
    CNSD_TEXT(sc_name)
    CNSD_TEXT(pinyin)
    CNSD_TEXT(short_pinyin)
    CNSD_TEXT(eng_name)
    CNSD_TEXT(key_words)
    CNSD_FIELD(currency_code)
    CNSD_FIELD(lot_size)
    CNSD_FIELD(spread_table_code)
    CNSD_FIELD(listing_date)
    CNSD_FIELD(market_code)
    CNSD_FIELD(warrnt_stock_owner)
    CNSD_FIELD(warrnt_type)
    CNSD_FIELD(delete_flag)
    CNSD_FIELD(linkage_stock_id)
    CNSD_FIELD(plate_type)
    CNSD_FIELD(tradetime_table_code)
    CNSD_FIELD(u32_value)
    CNSD_FIELD(no_search)
    CNSD_FIELD(no_subscription)
    CNSD_FIELD(cas_flag)
    CNSD_FIELD(vcm_flag)
    CNSD_FIELD(margin_flag)
    CNSD_FIELD(sell_short_flag)
    CNSD_FIELD(underlying_stock_id)
    CNSD_FIELD(adr_linkage_stock_id)
    CNSD_FIELD(limited_date_time)

    // The code, or for an item without one the id's low 32 bits as "%05d".
    std::shared_ptr<std::u16string> GetCode();
    // The name in the query language, with the fallbacks of the stock list.
    std::shared_ptr<std::u16string> GetName();
    std::u16string GetFmtName(e_fmt_add_type type, bool placeholderChoice);
    std::u16string GetFmtCode(e_code_format format);
    std::shared_ptr<std::u16string> GetShortPinyin();
    std::shared_ptr<std::u16string> GetKeyWords();

    e_cs_market cs_market_type();
    void set_cs_market_type(e_cs_market kind) { m_csMarket = kind; }
    e_country_type GetCountryMarket();
    bool is_plate() const;
    bool IsCanTrade() const;
    std::uint32_t GetListingDate() const;

    std::shared_ptr<option_list_svr::OptionInfo> GetOptionInfo() const { return m_optionInfo; }
    void SetUSOptionInfo(std::shared_ptr<option_list_svr::OptionInfo> info);
    void SetHKOptionInfo(std::shared_ptr<option_list_svr::OptionInfo> info);
    void SetStockCode(const WCHAR* code);
    int OptionFlag() const { return m_optionFlag; }

private:
    void SetOptionInfo(std::shared_ptr<option_list_svr::OptionInfo> info, bool us);

    VLCMD6515::CSStockItem m_item;
    int m_optionFlag = 0;
    e_cs_market m_csMarket = 0;
    std::shared_ptr<std::u16string> m_code;
    std::shared_ptr<std::u16string> m_name;
    std::shared_ptr<std::u16string> m_shortPinyin;
    std::shared_ptr<std::u16string> m_keyWords;
    std::shared_ptr<option_list_svr::OptionInfo> m_optionInfo;
    int m_nameLanguage = 1000;
};

#undef CNSD_FIELD
#undef CNSD_TEXT

using CNewStockDataPtr = std::shared_ptr<CNewStockData>;
