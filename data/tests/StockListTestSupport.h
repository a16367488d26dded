// Shared pieces of the stock-list tests: items, pages, a market table file
// and a temporary folder.
#pragma once

#include <Ledgerbank/CNewStockData.h>
#include <Ledgerbank/IData_NewMarketTransform.h>
#include <VLCmd6515.pb.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace lbtest {

// Market codes used by the tests: 1 HK (kind 1), 10 US (kind 2), 21 SH
// (kind 3), 22 SZ (kind 4), 5 an HK-country market of kind 5, 75 inside the
// 60-109 band.
inline const char* kMarketXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<markets>
  <market_config>
    <market value="1" cs="1" suffix=".HK"/>
    <market value="10" cs="2" suffix=".US"/>
    <market value="21" cs="3" suffix=".SH"/>
    <market value="22" cs="4" suffix=".SZ"/>
    <market value="5" cs="5"/>
    <market value="75" cs="3"/>
    <market value="1" cs="9" suffix=".XX"/>
  </market_config>
  <market_class>
    <market cs="1" class="1"/>
    <market cs="2" class="2"/>
    <market cs="3" class="4"/>
    <market cs="4" class="4"/>
    <market cs="5" class="1"/>
    <market cs="8" class="2"/>
    <market cs="6" class="3"/>
  </market_class>
</markets>
)";

class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/vlstocklist-XXXXXX";
        m_path = mkdtemp(pattern);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    std::u16string Wide() const { return std::u16string(m_path.begin(), m_path.end()) + u"/"; }

private:
    std::string m_path;
};

// Installs a market table read from `xml` for the scope's lifetime.
class MarketTableScope {
public:
    explicit MarketTableScope(const std::string& xml = kMarketXml) {
        const std::string file = m_folder.File("market.xml");
        std::ofstream(file) << xml;
        IData_NewMarketTransform::UnInit();
        IData_NewMarketTransform::SetFileForTesting(std::u16string(file.begin(), file.end()));
    }
    ~MarketTableScope() {
        IData_NewMarketTransform::UnInit();
        IData_NewMarketTransform::SetFileForTesting({});
    }

private:
    TempFolder m_folder;
};

inline VLCMD6515::CSStockItem Item(std::int64_t id, const std::string& code, std::uint32_t market,
                                   std::int64_t sequence = 1) {
    VLCMD6515::CSStockItem item;
    item.set_stock_id(id);
    item.set_sequence(sequence);
    item.set_code(code);
    item.set_market_code(market);
    item.set_instrument_type(3);
    return item;
}

inline std::string Page(const std::vector<VLCMD6515::CSStockItem>& items, int result = 0) {
    VLCMD6515::StockList_Rsp page;
    page.set_result(result);
    for (const auto& item : items) *page.add_stock_list() = item;
    return page.SerializeAsString();
}

}  // namespace lbtest
