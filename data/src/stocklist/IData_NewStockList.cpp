#include <Bedrock/OMWarn.h>
#include <Ledgerbank/IData_NewMarketTransform.h>
#include <Ledgerbank/IData_NewStockList.h>
#include <Ledgerbank/IData_QueryLanguage.h>

#include "../stores/LedgerbankFacade.h"
#include "Data_NewStockList.h"
#include "StockText.h"

LB_FACADE_LIFECYCLE(IData_NewStockList, Data_NewStockList)

namespace {

const std::u16string kOpen = u"\uFF08";
const std::u16string kClose = u"\uFF09";

std::u16string Text(const WCHAR* text) {
    return text ? std::u16string(text) : std::u16string();
}

}  // namespace

void IData_NewStockList::SetFoldersForTesting(const std::u16string& commonFolder,
                                              const std::u16string& seedFolder) {
    Data_NewStockList::SetFoldersForTesting(commonFolder, seedFolder);
}

void IData_NewStockList::ResetCommit() {
    LB_CREATE_ON_USE();
    ms_pImpl->ResetCommit();
}

void IData_NewStockList::UpdateStocks(const char* data, int length, unsigned download) {
    LB_CREATE_ON_USE();
    ms_pImpl->UpdateStocks(data, length, download);
}

bool IData_NewStockList::Commit(std::uint64_t checkSumId, std::uint64_t checkSumSeq,
                                std::uint64_t listSeq, unsigned download,
                                StockCommitCallback callback) {
    LB_CREATE_ON_USE(false);
    return ms_pImpl->Commit(checkSumId, checkSumSeq, listSeq, download, std::move(callback));
}

void IData_NewStockList::CancelCommit() {
    LB_PRESENT_ONLY();
    ms_pImpl->CancelCommit();
}

std::uint64_t IData_NewStockList::GetArrayMaxSequence() {
    LB_CREATE_ON_USE(~std::uint64_t{0});
    return ms_pImpl->GetArrayMaxSequence();
}

std::uint64_t IData_NewStockList::GetHotStockSequence() {
    LB_CREATE_ON_USE(0);
    return ms_pImpl->GetHotStockSequence();
}

bool IData_NewStockList::UpdateHotStocks(const char* data, int length) {
    LB_PRESENT_ONLY(false);
    return ms_pImpl->UpdateHotStocks(data, length);
}

unsigned IData_NewStockList::AsynSearchStockByKeyword(const WCHAR* keyword, e_country_type country,
                                                      StockSearchCallback callback,
                                                      unsigned value1, unsigned value2) {
    LB_CREATE_ON_USE(0);
    return ms_pImpl->AsynSearch(Text(keyword), country, std::move(callback), value1, value2);
}

CNewStockDataListPtr IData_NewStockList::SyncSearchStockByKeyword(const WCHAR* keyword,
                                                                  e_country_type country,
                                                                  unsigned, unsigned) {
    LB_CREATE_ON_USE(nullptr);
    return ms_pImpl->SyncSearch(keyword, country, 1, false);
}

CNewStockDataListPtr IData_NewStockList::SyncSearchWarrntByKeyword(const WCHAR* keyword, unsigned,
                                                                   unsigned) {
    LB_CREATE_ON_USE(nullptr);
    return ms_pImpl->SyncSearch(keyword, stocklist::kCountryAll, 2, true);
}

CNewStockDataListPtr IData_NewStockList::SyncSearchWarrntNormalStockByKeyword(const WCHAR* keyword,
                                                                              unsigned, unsigned) {
    LB_CREATE_ON_USE(nullptr);
    return ms_pImpl->SyncSearch(keyword, stocklist::kCountryAll, 3, true);
}

void IData_NewStockList::CancelSearch(unsigned serial) {
    LB_PRESENT_ONLY();
    ms_pImpl->CancelSearch(serial);
}

CNewStockDataPtr IData_NewStockList::GetStock(std::uint64_t stockId) {
    LB_CREATE_ON_USE(nullptr);
    return ms_pImpl->GetStock(stockId);
}

CNewStockDataPtr IData_NewStockList::GetStockByCode(const WCHAR* code, e_country_type country,
                                                    e_stock_trade_type tradeType) {
    LB_CREATE_ON_USE(nullptr);
    return ms_pImpl->GetStockByCode(Text(code), country, tradeType);
}

CNewStockDataPtr IData_NewStockList::GetStockByCode(const WCHAR* code, e_cs_market market) {
    LB_CREATE_ON_USE(nullptr);
    return ms_pImpl->GetStockByCode(Text(code), market);
}

CNewStockDataPtr IData_NewStockList::GetStockInfoByCodeAndLocalMkt(const WCHAR* code,
                                                                   unsigned localMarket) {
    static const std::pair<unsigned, e_cs_market> kLocal[] = {
        {5, 5}, {6, 6}, {11, 1}, {21, 2}, {31, 3}, {32, 4}, {33, 10}, {41, 7}, {51, 8}, {61, 9}};
    for (const auto& [local, kind] : kLocal)
        if (local == localMarket) return GetStockByCode(code, kind);
    OM_WARN();
    return nullptr;
}

std::u16string IData_NewStockList::GetStockCodeByID(std::uint64_t stockId, e_add_code_suffix mode,
                                                    bool usWithoutSuffix) {
    const auto record = GetStock(stockId);
    if (!record || (mode != e_code_plain && mode != e_code_with_suffix))
        return stocklist::IdText(stockId);
    const std::u16string code = *record->GetCode();
    if (mode == e_code_plain) return code;
    if (usWithoutSuffix && record->GetCountryMarket() == stocklist::kCountryUS) return code;
    return code + *IData_NewMarketTransform::GetMarketSuffix(record->market_code());
}

std::u16string IData_NewStockList::GetStockNameByID(std::uint64_t stockId, e_fmt_add_type type,
                                                    bool placeholderChoice) {
    const auto record = GetStock(stockId);
    if (!record) return GetEmptyNameByID(stockId, type, placeholderChoice);
    if (type == 0) return *record->GetName();
    return record->GetFmtName(type, placeholderChoice);
}

std::u16string IData_NewStockList::GetEmptyNameByID(std::uint64_t stockId, e_fmt_add_type type,
                                                    bool placeholderChoice) {
    WCHAR text[260] = {};
    IData_QueryLanguage::GetLanguage(placeholderChoice ? 215412 : 215810, text, 260);
    const std::u16string placeholder = text;
    if (type == 0) return placeholder;
    if (type >= 1 && type <= 3) return placeholder + kOpen + stocklist::IdText(stockId) + kClose;
    return {};
}

std::uint64_t IData_NewStockList::GetWarrntCount(std::uint64_t ownerId, e_warrnt_type type) {
    LB_CREATE_ON_USE(0);
    return ms_pImpl->GetWarrntCount(ownerId, type);
}

std::shared_ptr<std::vector<std::uint64_t>> IData_NewStockList::GetAllWarrntNormalStockIds() {
    LB_CREATE_ON_USE(std::make_shared<std::vector<std::uint64_t>>());
    return ms_pImpl->GetAllWarrntNormalStockIds();
}

bool IData_NewStockList::MatchBrowseStock(std::uint64_t stockId, bool forward,
                                          std::uint64_t* nextId) {
    LB_CREATE_ON_USE(false);
    return ms_pImpl->MatchBrowseStock(stockId, forward, nextId);
}
