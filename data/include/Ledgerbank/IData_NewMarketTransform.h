// The market table: market codes of the server to the client's market kinds,
// countries and code suffixes, read once from "market.xml" beside the program.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <Ledgerbank/StockListDefine.h>
#include <platform/facade.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

class LEDGERBANK_EXPORT IData_NewMarketTransform {
public:
    IData_NewMarketTransform();

    static void Init();
    static void UnInit();
    // Each creates the table when missing.
    static e_cs_market GetCsMarket(std::uint32_t marketCode);
    static e_country_type GetCountry(e_cs_market kind);
    static std::shared_ptr<std::set<e_cs_market>> GetCsMarketsByCountry(e_country_type mask);
    static std::shared_ptr<std::u16string> GetMarketSuffix(std::uint32_t marketCode);

    // The file read when the table is next made; empty restores the one
    // beside the program.
    LEDGERBANK_TEST_ONLY static void SetFileForTesting(const std::u16string& path);

    void _Load();
    e_cs_market _GetCsMarket(std::uint32_t marketCode) const;
    e_country_type _GetCountry(e_cs_market kind) const;
    std::shared_ptr<std::set<e_cs_market>> _GetCsMarketsByCountry(e_country_type mask) const;
    std::shared_ptr<std::u16string> _GetMarketSuffix(std::uint32_t marketCode) const;

    static plat::FacadeSlot<IData_NewMarketTransform> ms_pImpl;

private:
    std::map<std::uint32_t, e_cs_market> m_kinds;
    std::map<std::uint32_t, std::u16string> m_suffixes;
    std::map<e_cs_market, e_country_type> m_countries;
};
