#include <Bedrock/OMWarn.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_NewMarketTransform.h>
#include <tinyxml.h>

#include <cstdio>
#include <mutex>

#include "../stores/PathText.h"
#include "StockText.h"

plat::FacadeSlot<IData_NewMarketTransform> IData_NewMarketTransform::ms_pImpl;

namespace {

std::mutex& FileLock() {
    static auto* lock = new std::mutex;  // never destroyed: read by late callers
    return *lock;
}
std::u16string& FileForTesting() {
    static auto* path = new std::u16string;
    return *path;
}

std::u16string MarketFile() {
    std::lock_guard<std::mutex> guard(FileLock());
    if (!FileForTesting().empty()) return FileForTesting();
    return GetModuleFolderPath() + u"market.xml";
}

unsigned ReadNumber(const TiXmlElement* e, const char* name) {
    const char* text = e->Attribute(name);
    int value = 0;
    if (text) std::sscanf(text, "%d", &value);
    return static_cast<unsigned>(value);
}

}  // namespace

IData_NewMarketTransform::IData_NewMarketTransform() {
    _Load();
}

void IData_NewMarketTransform::Init() {
    ms_pImpl.Create();
}

void IData_NewMarketTransform::UnInit() {
    ms_pImpl.Destroy();
}

void IData_NewMarketTransform::SetFileForTesting(const std::u16string& path) {
    std::lock_guard<std::mutex> guard(FileLock());
    FileForTesting() = path;
}

#define LB_MARKET_ON_USE(fallback)            \
    if (!ms_pImpl.Exists()) Init();           \
    const auto hold = ms_pImpl.Get();         \
    if (!hold) return fallback;               \
    static_assert(true)

e_cs_market IData_NewMarketTransform::GetCsMarket(std::uint32_t marketCode) {
    LB_MARKET_ON_USE(0);
    return hold->_GetCsMarket(marketCode);
}

e_country_type IData_NewMarketTransform::GetCountry(e_cs_market kind) {
    LB_MARKET_ON_USE(0);
    return hold->_GetCountry(kind);
}

std::shared_ptr<std::set<e_cs_market>> IData_NewMarketTransform::GetCsMarketsByCountry(
    e_country_type mask) {
    LB_MARKET_ON_USE(std::make_shared<std::set<e_cs_market>>());
    return hold->_GetCsMarketsByCountry(mask);
}

std::shared_ptr<std::u16string> IData_NewMarketTransform::GetMarketSuffix(std::uint32_t marketCode) {
    LB_MARKET_ON_USE(std::make_shared<std::u16string>());
    return hold->_GetMarketSuffix(marketCode);
}

void IData_NewMarketTransform::_Load() {
    const std::u16string path = MarketFile();
    FILE* file = std::fopen(ledgerbank::ToFsPath(ledgerbank::NormalisePath(path)).c_str(), "rb");
    if (!file) return;
    TiXmlDocument doc;
    const bool parsed = doc.LoadFile(file);
    std::fclose(file);
    if (!parsed) return;
    const TiXmlElement* root = doc.FirstChildElement();
    if (!root) {
        OM_WARN();
        return;
    }
    const TiXmlElement* config = root->FirstChildElement("market_config");
    if (!config) {
        OM_WARN();
        return;
    }
    for (const TiXmlElement* m = config->FirstChildElement("market"); m;
         m = m->NextSiblingElement("market")) {
        const unsigned value = ReadNumber(m, "value");
        const unsigned cs = ReadNumber(m, "cs");
        if (const char* suffix = m->Attribute("suffix"))
            m_suffixes.emplace(value, stocklist::Wide(suffix));  // the first entry stays
        m_kinds.emplace(value, cs);
    }
    const TiXmlElement* classes = root->FirstChildElement("market_class");
    if (!classes) {
        OM_WARN();
        return;
    }
    for (const TiXmlElement* m = classes->FirstChildElement("market"); m;
         m = m->NextSiblingElement("market"))
        m_countries.emplace(ReadNumber(m, "cs"), ReadNumber(m, "class"));
}

e_cs_market IData_NewMarketTransform::_GetCsMarket(std::uint32_t marketCode) const {
    const auto it = m_kinds.find(marketCode);
    if (it == m_kinds.end()) return 0;
    if (marketCode >= 60 && marketCode <= 109) return 8;
    return it->second;
}

e_country_type IData_NewMarketTransform::_GetCountry(e_cs_market kind) const {
    const auto it = m_countries.find(kind);
    if (it == m_countries.end()) return 0;
    const e_country_type value = it->second;
    if (value != 1 && value != 2 && value != 4 && value != 7) OM_WARN();
    return value;
}

std::shared_ptr<std::set<e_cs_market>> IData_NewMarketTransform::_GetCsMarketsByCountry(
    e_country_type mask) const {
    auto out = std::make_shared<std::set<e_cs_market>>();
    for (const auto& [kind, country] : m_countries)
        if (country & mask) out->insert(kind);
    return out;
}

std::shared_ptr<std::u16string> IData_NewMarketTransform::_GetMarketSuffix(
    std::uint32_t marketCode) const {
    const auto it = m_suffixes.find(marketCode);
    return std::make_shared<std::u16string>(it == m_suffixes.end() ? std::u16string()
                                                                   : it->second);
}
