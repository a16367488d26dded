#include <Ledgerbank/IData_OptionList.h>

#include "StockText.h"

std::mutex IData_OptionList::ms_instanceLock;
IData_OptionList* IData_OptionList::_instance = nullptr;

namespace {

template <typename Text>
bool LooksLikeOptionCode(const Text& code) {
    if (code.size() < 9) return false;
    int digits = 0;
    for (const auto c : code)
        if (c >= '0' && c <= '9') ++digits;
    return digits >= 3;
}

}  // namespace

IData_OptionList::IData_OptionList() = default;
IData_OptionList::~IData_OptionList() = default;

void IData_OptionList::Init() {
    std::lock_guard<std::mutex> guard(ms_instanceLock);
    if (!_instance) _instance = new IData_OptionList;
}

void IData_OptionList::Uninit() {
    std::lock_guard<std::mutex> guard(ms_instanceLock);
    delete _instance;
    _instance = nullptr;
}

bool IData_OptionList::Exists() {
    std::lock_guard<std::mutex> guard(ms_instanceLock);
    return _instance != nullptr;
}

bool IData_OptionList::IsOptionCode(const std::string& code) {
    return LooksLikeOptionCode(code);
}

bool IData_OptionList::IsOptionCode(const std::u16string& code) {
    return LooksLikeOptionCode(code);
}

int IData_OptionList::UpdateItems(const option_list_svr::GetOptionInfoListRsp* rsp) {
    std::lock_guard<std::mutex> guard(ms_instanceLock);
    if (!_instance || !rsp) return 0;
    return _instance->_UpdateItems(rsp);
}

int IData_OptionList::UpdateItems(const char* data, unsigned length) {
    std::lock_guard<std::mutex> guard(ms_instanceLock);
    if (!_instance || !data || length == 0) return 0;
    option_list_svr::GetOptionInfoListRsp rsp;
    if (!rsp.ParseFromArray(data, static_cast<int>(length))) return 0;
    return _instance->_UpdateItems(&rsp);
}

int IData_OptionList::_UpdateItems(const option_list_svr::GetOptionInfoListRsp* rsp) {
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& info : rsp->option_list()) {
        auto shared = std::make_shared<option_list_svr::OptionInfo>(info);
        // A newer answer replaces what was known of the same id or code.
        m_byId.erase(info.stock_id());
        m_byId.emplace(info.stock_id(), shared);
        if (!info.code().empty()) {
            for (auto it = m_byCode.lower_bound(info.code());
                 it != m_byCode.end() && it->first == info.code();) {
                if (it->second->market_code() == info.market_code() ||
                    it->second->stock_id() == info.stock_id())
                    it = m_byCode.erase(it);
                else
                    ++it;
            }
            m_byCode.emplace(info.code(), shared);
        }
    }
    return 1;
}

std::shared_ptr<option_list_svr::OptionInfo> IData_OptionList::GetItem(std::uint64_t optionId) {
    std::lock_guard<std::mutex> guard(ms_instanceLock);
    if (!_instance || optionId == 0) return {};
    std::lock_guard<std::mutex> inner(_instance->m_lock);
    const auto range = _instance->m_byId.equal_range(optionId);
    if (range.first != range.second && std::next(range.first) == range.second)
        return range.first->second;
    if (_instance->m_emptyCallBack) _instance->m_emptyCallBack(optionId, {}, 0);
    return {};
}

std::shared_ptr<option_list_svr::OptionInfo> IData_OptionList::GetItem(const std::string& code,
                                                                       e_country_type country) {
    std::lock_guard<std::mutex> guard(ms_instanceLock);
    if (!_instance || code.empty()) return {};
    std::lock_guard<std::mutex> inner(_instance->m_lock);
    std::shared_ptr<option_list_svr::OptionInfo> found;
    int matches = 0;
    const auto range = _instance->m_byCode.equal_range(code);
    for (auto it = range.first; it != range.second; ++it) {
        // US options all carry market 41 in the stock list; anything else
        // the store holds under a code is a HK option.
        const bool us = it->second->stock_id() >= 20000001 && it->second->stock_id() <= 49999999;
        if ((country == stocklist::kCountryUS) == us) {
            found = it->second;
            ++matches;
        }
    }
    if (matches == 1) return found;
    if (_instance->m_emptyCallBack) _instance->m_emptyCallBack(0, code, country);
    return {};
}

void IData_OptionList::SetEmptyCallBack(EmptyCallBack callback) {
    std::lock_guard<std::mutex> guard(ms_instanceLock);
    if (!_instance) return;
    std::lock_guard<std::mutex> inner(_instance->m_lock);
    _instance->m_emptyCallBack = callback;
}
