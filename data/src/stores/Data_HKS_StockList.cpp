#include <Bedrock/OMBinSrz.h>
#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMFileHelper.h>
#include <Bedrock/OMString.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_HKS_StockList.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "LedgerbankFacade.h"

namespace {

struct HKStock {
    std::u16string code;
    std::u16string names[4];
    std::uint32_t value1 = 0;
    std::uint32_t value2 = 0;
    std::uint8_t flag = 0;
    std::vector<std::u16string> aliases;
};

using GroupMap = std::map<std::uint8_t, std::map<std::uint32_t, std::uint32_t>>;

// A 1-byte length in characters, then that many little-endian UTF-16
// characters; at most `limit` characters are kept.
std::u16string ReadText(OMBinDeSrz& reader, std::size_t limit) {
    unsigned char count = 0;
    reader >> count;
    if (!reader.IsOK() || count == 0) return {};
    char raw[2 * 255];
    reader >> OMDeSrzBuf(raw, 2u * count, 0);
    if (!reader.IsOK()) return {};
    std::u16string text(count, u'\0');
    for (unsigned i = 0; i < count; ++i)
        text[i] = static_cast<char16_t>(static_cast<unsigned char>(raw[2 * i]) |
                                        (static_cast<unsigned char>(raw[2 * i + 1]) << 8));
    const auto nul = text.find(u'\0');
    if (nul != std::u16string::npos) text.resize(nul);
    if (text.size() > limit) text.resize(limit);
    return text;
}

}  // namespace

class Data_HKS_StockList {
public:
    virtual ~Data_HKS_StockList() = default;

    OMCriticalSection lock;
    LanguageID language = LanguageID_SimplifiedChinese;
    char versionMD5[32] = {};
    std::unique_ptr<GroupMap> groups = std::make_unique<GroupMap>();
    std::unique_ptr<std::vector<HKStock>> stocks = std::make_unique<std::vector<HKStock>>();
    std::unique_ptr<std::vector<HKStock>> second = std::make_unique<std::vector<HKStock>>();
};

class Data_HKS_StockRTInfo {
public:
    virtual ~Data_HKS_StockRTInfo() = default;

    OMCriticalSection lock;
    std::map<std::int32_t, Dts_HKS_StockRTInfo> records;
};

plat::FacadeSlot<Data_HKS_StockList> IData_HKS_StockList::ms_pImpl;

void IData_HKS_StockList::Init() {
    ms_pImpl.Create();
}

void IData_HKS_StockList::UnInit() {
    {
        // No operation of the list still runs once its lock was free.
        const auto hold = ms_pImpl.Get();
        if (hold) {
            CAutoOMCriticalSection guard(&hold->lock);
        }
    }
    ms_pImpl.Destroy();
}

IData_HKS_StockList::~IData_HKS_StockList() = default;

LB_FACADE_LIFECYCLE(IData_HKS_StockRTInfo, Data_HKS_StockRTInfo)

IData_HKS_StockRTInfo::~IData_HKS_StockRTInfo() = default;

void IData_HKS_StockList::Clear() {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
}

LanguageID IData_HKS_StockList::GetLanguageID() {
    LB_CREATE_ON_USE(LanguageID_SimplifiedChinese);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    return ms_pImpl->language;
}

void IData_HKS_StockList::SetLanguageID(LanguageID language) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->language = language;
}

void IData_HKS_StockList::GetLocalVersionMD5(char* out32) {
    LB_CREATE_ON_USE();
    LB_REQUIRE(out32, );
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    std::memcpy(out32, ms_pImpl->versionMD5, 32);
}

bool IData_HKS_StockList::ReadFromBuf(const char* data, int length) {
    LB_CREATE_ON_USE(false);
    if (!data || length <= 0) {
        OM_WARN();
        return false;
    }
    OMBinDeSrz reader(data, static_cast<unsigned>(length), false);
    char digest[32] = {};
    reader >> OMDeSrzBuf(digest, 32, 0);
    auto groups = std::make_unique<GroupMap>();
    unsigned char groupCount = 0;
    reader >> groupCount;
    for (unsigned g = 0; g < groupCount && reader.IsOK(); ++g) {
        unsigned char key = 0, pairs = 0;
        reader >> key >> pairs;
        std::map<std::uint32_t, std::uint32_t> group;
        for (unsigned p = 0; p < pairs && reader.IsOK(); ++p) {
            std::uint32_t a = 0, b = 0;
            reader >> a >> b;
            group.emplace(a, b);  // a repeated key keeps its first value
        }
        groups->emplace(key, std::move(group));  // a repeated group keeps the first
    }
    auto stocks = std::make_unique<std::vector<HKStock>>();
    std::int32_t stockCount = 0;
    reader >> stockCount;
    // Every stock takes at least 14 bytes: a count beyond the data stops at
    // the first failed read and never reserves for it.
    for (std::int32_t i = 0; i < stockCount && reader.IsOK(); ++i) {
        HKStock stock;
        stock.code = ReadText(reader, 15);
        reader >> stock.value1 >> stock.value2 >> stock.flag;
        for (auto& name : stock.names) name = ReadText(reader, 127);
        unsigned char aliasCount = 0;
        reader >> aliasCount;
        for (unsigned a = 0; a < aliasCount && reader.IsOK(); ++a)
            stock.aliases.push_back(ReadText(reader, 127));
        if (stock.names[2].empty()) stock.names[2] = stock.code;
        if (stock.names[1].empty()) stock.names[1] = stock.names[2];
        if (stock.names[0].empty()) stock.names[0] = stock.names[1];
        if (reader.IsOK()) stocks->push_back(std::move(stock));
    }
    if (stockCount < 0 || !reader.IsDeSrzFinished()) {
        OM_WARN();
        return false;
    }
    auto second = std::make_unique<std::vector<HKStock>>();
    {
        CAutoOMCriticalSection guard(&ms_pImpl->lock);
        std::memcpy(ms_pImpl->versionMD5, digest, 32);
        std::swap(ms_pImpl->groups, groups);
        std::swap(ms_pImpl->stocks, stocks);
        std::swap(ms_pImpl->second, second);
    }
    return true;  // the old structures go here, outside the lock
}

bool IData_HKS_StockList::ReadFromFile(const WCHAR* path) {
    if (!path || !path[0]) {
        OM_WARN();
        return false;
    }
    OMFileHelper file;
    int length = 0;
    const char* data = nullptr;
    if (file.ReadDataFromFile_DecryptUnCompress_Default(path) && file.IsOK())
        data = file.GetReadData(&length);
    if (!data || length <= 0) {
        OM_WARN();
        return false;
    }
    if (!ReadFromBuf(data, length)) {
        OM_WARN();
        return false;
    }
    return true;
}

int IData_HKS_StockList::GetStockCountForTesting() {
    LB_PRESENT_ONLY(0);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    return static_cast<int>(ms_pImpl->stocks->size());
}

bool IData_HKS_StockList::GetStockNamesForTesting(int index, WCHAR names[4][128]) {
    LB_PRESENT_ONLY(false);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    if (index < 0 || static_cast<std::size_t>(index) >= ms_pImpl->stocks->size()) return false;
    for (int i = 0; i < 4; ++i)
        OM::StrCopy(names[i], (*ms_pImpl->stocks)[index].names[i].c_str(), 128);
    return true;
}

void IData_HKS_StockRTInfo::Clear() {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->records.clear();
}

bool IData_HKS_StockRTInfo::FindRTInfo(int stockNumber, Dts_HKS_StockRTInfo* out) {
    LB_CREATE_ON_USE(false);
    LB_REQUIRE(out, false);
    std::memset(out, 0, sizeof *out);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->records.find(stockNumber);
    if (it == ms_pImpl->records.end()) return false;
    *out = it->second;
    return true;
}

void IData_HKS_StockRTInfo::UpdateRTInfo(const Dts_HKS_StockRTInfo& info) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->records[info.stockNumber] = info;
}
