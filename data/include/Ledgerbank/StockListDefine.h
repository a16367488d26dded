// Market kinds, countries and the lookup and format choices of the stock
// list. Values are fixed by the callers.
#pragma once

// The client's market kinds (read from "market.xml"); 7 US options, 9 HK
// options, 0 none.
using e_cs_market = unsigned;
// Bit mask: 1 Hong Kong, 2 United States, 4 mainland China; 7 all.
using e_country_type = unsigned;

enum e_stock_trade_type : int {
    e_stock_trade_any = 0,
    e_stock_trade_type3 = 1,     // instrument_type 3 only
    e_stock_trade_tradable = 2,  // instrument_type not 6, 7 or 9
};

enum e_add_code_suffix : int { e_code_plain = 0, e_code_with_suffix = 1 };

// 0 the plain name; any other value a decorated name (CNewStockData::GetFmtName).
using e_fmt_add_type = int;
using e_code_format = int;

// 1: warrant types 1 and 2; any other value: types 3 and 4.
using e_warrnt_type = int;

namespace stocklist {
constexpr e_country_type kCountryHK = 1;
constexpr e_country_type kCountryUS = 2;
constexpr e_country_type kCountryCN = 4;
constexpr e_country_type kCountryAll = 7;
}  // namespace stocklist
