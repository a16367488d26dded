#include <Ledgerbank/IData_OptionList.h>

#include <Bedrock/OMWarn.h>

#include <iterator>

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
    if (rsp->ret() != 0 || rsp->option_list_size() == 0) return 0;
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
    return static_cast<int>(m_byId.size());
}

std::shared_ptr<IData_OptionList::OptionInfoList> IData_OptionList::GetItems(
    const std::vector<std::uint64_t>& ids) {
    EmptyCallBack callback = nullptr;
    std::vector<std::uint64_t> missing;
    auto found = std::make_shared<OptionInfoList>();
    {
        std::lock_guard<std::mutex> guard(ms_instanceLock);
        if (!_instance) return nullptr;
        std::lock_guard<std::mutex> inner(_instance->m_lock);
        for (const std::uint64_t id : ids) {
            const auto it = _instance->m_byId.find(id);
            if (it != _instance->m_byId.end())
                found->push_back(it->second);
            else
                missing.push_back(id);
        }
        callback = _instance->m_emptyCallBack;
    }
    if (!missing.empty()) {
        // Told outside the locks: it may well ask the store again.
        if (callback)
            callback(missing, {}, static_cast<e_country_type>(0));
        else
            OM_WARN();
    }
    return found;
}

std::shared_ptr<IData_OptionList::OptionInfoList> IData_OptionList::GetItems(
    const std::vector<std::string>& codes, e_country_type country) {
    EmptyCallBack callback = nullptr;
    std::vector<std::string> missing;
    auto found = std::make_shared<OptionInfoList>();
    {
        std::lock_guard<std::mutex> guard(ms_instanceLock);
        if (!_instance) return nullptr;
        std::lock_guard<std::mutex> inner(_instance->m_lock);
        for (const auto& code : codes) {
            if (!LooksLikeOptionCode(code)) continue;
            // A code may name a US and an HK option: US options carry ids
            // 20000001 to 49999999, the others are HK options.
            OptionInfoPtr match;
            const auto range = _instance->m_byCode.equal_range(code);
            for (auto it = range.first; it != range.second && !match; ++it) {
                const std::uint64_t id = it->second->stock_id();
                const bool us = id >= 20000001 && id <= 49999999;
                if ((country == stocklist::kCountryUS) == us) match = it->second;
            }
            if (match)
                found->push_back(std::move(match));
            else
                missing.push_back(code);
        }
        callback = _instance->m_emptyCallBack;
    }
    if (!missing.empty()) {
        if (callback)
            callback({}, missing, country);
        else
            OM_WARN();
    }
    return found;
}

std::shared_ptr<option_list_svr::OptionInfo> IData_OptionList::GetItem(std::uint64_t optionId) {
    if (optionId == 0) return nullptr;
    const auto found = GetItems(std::vector<std::uint64_t>{optionId});
    return found && found->size() == 1 ? found->front() : nullptr;
}

std::shared_ptr<option_list_svr::OptionInfo> IData_OptionList::GetItem(const std::string& code,
                                                                       e_country_type country) {
    if (code.empty()) return nullptr;
    const auto found = GetItems(std::vector<std::string>{code}, country);
    return found && found->size() == 1 ? found->front() : nullptr;
}

void IData_OptionList::SetEmptyCallBack(EmptyCallBack callback) {
    std::lock_guard<std::mutex> guard(ms_instanceLock);
    if (!_instance) return;
    std::lock_guard<std::mutex> inner(_instance->m_lock);
    _instance->m_emptyCallBack = callback;
}
