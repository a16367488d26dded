#include <Ledgerbank/CNewStockData.h>
#include <Ledgerbank/IData_NewMarketTransform.h>
#include <Ledgerbank/IData_QueryLanguage.h>

#include "StockText.h"

using stocklist::Wide;

namespace {

// Full-width parentheses of the display forms.
const std::u16string kOpen = u"\uFF08";
const std::u16string kClose = u"\uFF09";

std::u16string Placeholder(bool choice) {
    WCHAR text[260] = {};
    if (!IData_QueryLanguage::GetLanguage(choice ? 215412 : 215810, text, 260)) return {};
    return text;
}

int CurrentLanguage() {
    const unsigned language = IData_QueryLanguage::GetLanguage();
    return language == 1000 ? 0 : static_cast<int>(language);
}

}  // namespace

CNewStockData::CNewStockData() = default;

CNewStockData::CNewStockData(const VLCMD6515::CSStockItem& item) {
    m_item.ParsePartialFromString(item.SerializePartialAsString());
}

CNewStockData::CNewStockData(const CNewStockData& other) {
    *this = other;
}

CNewStockData& CNewStockData::operator=(const CNewStockData& other) {
    if (this == &other) return *this;
    m_item.CopyFrom(other.m_item);
    m_optionFlag = other.m_optionFlag;
    m_csMarket = other.m_csMarket;
    m_code = other.m_code;
    m_name = other.m_name;
    m_shortPinyin = other.m_shortPinyin;
    m_keyWords = other.m_keyWords;
    m_optionInfo = other.m_optionInfo;
    m_nameLanguage = other.m_nameLanguage;
    return *this;
}

CNewStockData::~CNewStockData() = default;

std::shared_ptr<std::u16string> CNewStockData::GetCode() {
    if (!m_code)
        m_code = std::make_shared<std::u16string>(has_code() ? Wide(code())
                                                              : stocklist::IdText(stock_id()));
    return m_code;
}

std::shared_ptr<std::u16string> CNewStockData::GetName() {
    const int language = CurrentLanguage();
    if (!m_name || language != m_nameLanguage) {
        m_nameLanguage = language;
        if (language == 0)
            m_name = std::make_shared<std::u16string>(Wide(sc_name()));
        else if (language == 1)
            m_name = std::make_shared<std::u16string>(Wide(tc_name()));
        else if (language == 3 && !eng_name().empty())
            m_name = std::make_shared<std::u16string>(Wide(eng_name()));
    }
    if (!m_name || m_name->empty()) {
        if (has_eng_name())
            m_name = std::make_shared<std::u16string>(Wide(eng_name()));
        else if (has_sc_name())
            m_name = std::make_shared<std::u16string>(Wide(sc_name()));
    }
    return m_name ? m_name : std::make_shared<std::u16string>();
}

std::u16string CNewStockData::GetFmtName(e_fmt_add_type type, bool placeholderChoice) {
    const std::u16string name = *GetName();
    const std::u16string base = name.empty() ? Placeholder(placeholderChoice) : name;
    const std::u16string codeText = *GetCode();
    const bool us = GetCountryMarket() == stocklist::kCountryUS;
    auto withSuffix = [&] {
        return base + kOpen + codeText +
               *IData_NewMarketTransform::GetMarketSuffix(market_code()) + kClose;
    };
    switch (type) {
    case 1:
        return base + kOpen + codeText + kClose;
    case 3:
        return us ? base + kOpen + codeText + kClose : withSuffix();
    case 4:
        return withSuffix();
    default:
        if (!name.empty() && us) return base;
        return base + kOpen + *IData_NewMarketTransform::GetMarketSuffix(market_code()) + kClose;
    }
}

std::u16string CNewStockData::GetFmtCode(e_code_format) {
    const std::u16string codeText = *GetCode();
    switch (GetCountryMarket()) {
    case stocklist::kCountryHK:
        return codeText + u".HK";
    case stocklist::kCountryCN:
        if (cs_market_type() == 3) return codeText + u".SH";
        if (cs_market_type() == 4) return codeText + u".SZ";
        return codeText;
    default:
        return codeText;
    }
}

std::shared_ptr<std::u16string> CNewStockData::GetShortPinyin() {
    if (!m_shortPinyin) m_shortPinyin = std::make_shared<std::u16string>(Wide(short_pinyin()));
    return m_shortPinyin;
}

std::shared_ptr<std::u16string> CNewStockData::GetKeyWords() {
    if (!m_keyWords) m_keyWords = std::make_shared<std::u16string>(Wide(key_words()));
    return m_keyWords;
}

e_cs_market CNewStockData::cs_market_type() {
    if (m_csMarket == 0) m_csMarket = IData_NewMarketTransform::GetCsMarket(market_code());
    return m_csMarket;
}

e_country_type CNewStockData::GetCountryMarket() {
    switch (cs_market_type()) {
    case 2:
    case 7:
    case 8:
        return stocklist::kCountryUS;
    case 3:
    case 4:
    case 10:
        return stocklist::kCountryCN;
    default:
        return stocklist::kCountryHK;
    }
}

bool CNewStockData::is_plate() const {
    return instrument_type() == 7 || instrument_type() == 9;
}

bool CNewStockData::IsCanTrade() const {
    const auto type = instrument_type();
    if (type == 6 || type == 7 || type == 9) return false;
    return stock_id() != 0;
}

std::uint32_t CNewStockData::GetListingDate() const {
    return has_listing_date() ? listing_date() : 0;
}

void CNewStockData::SetUSOptionInfo(std::shared_ptr<option_list_svr::OptionInfo> info) {
    SetOptionInfo(std::move(info), true);
}

void CNewStockData::SetHKOptionInfo(std::shared_ptr<option_list_svr::OptionInfo> info) {
    SetOptionInfo(std::move(info), false);
}

void CNewStockData::SetOptionInfo(std::shared_ptr<option_list_svr::OptionInfo> info, bool us) {
    if (!info) return;
    m_item.set_stock_id(static_cast<std::int64_t>(info->stock_id()));
    m_item.set_eng_name(info->eng_name());
    m_item.set_sc_name(info->sc_name());
    m_item.set_tc_name(info->tc_name());
    m_item.set_code(info->code());
    m_item.set_warrnt_stock_owner(static_cast<std::int64_t>(info->owner_stock_id()));
    m_item.set_lot_size(info->lot_size());
    m_item.set_u32_value(info->num12());
    if (us) {
        m_item.set_market_code(41);
    } else {
        m_item.set_market_code(info->market_code());
        m_item.set_spread_table_code(info->spread_table_code());
    }
    m_item.set_instrument_type(8);
    m_csMarket = us ? 7 : 9;
    m_optionFlag = 1;
    m_optionInfo = std::move(info);
}

void CNewStockData::SetStockCode(const WCHAR* codeText) {
    if (!codeText) return;
    m_code = std::make_shared<std::u16string>(codeText);
    m_item.set_code(stocklist::Utf8(*m_code));
}
