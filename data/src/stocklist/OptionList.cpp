#include <Ledgerbank/IData_OptionList.h>

#include <Bedrock/OMWarn.h>
#include <Logbook/Logbook.h>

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

bool IsUSOption(std::uint64_t id) {
    return id >= 20000001 && id <= 49999999;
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
    return _instance->_UpdateItems(rsp->ret(), rsp->option_list(), true);
}

int IData_OptionList::UpdateItems(const option_list_svr::GetOptionInfoByStringCodeRsp* rsp) {
    std::lock_guard<std::mutex> guard(ms_instanceLock);
    if (!_instance || !rsp) return 0;
    return _instance->_UpdateItems(rsp->ret(), rsp->option_list(), false);
}

int IData_OptionList::UpdateItems(const char* data, unsigned length) {
    std::lock_guard<std::mutex> guard(ms_instanceLock);
    if (!_instance || !data || length == 0) return 0;
    option_list_svr::GetOptionInfoListRsp rsp;
    if (!rsp.ParseFromArray(data, static_cast<int>(length))) return 0;
    return _instance->_UpdateItems(rsp.ret(), rsp.option_list(), true);
}

int IData_OptionList::_UpdateItems(
    int ret, const google::protobuf::RepeatedPtrField<option_list_svr::OptionInfo>& options,
    bool logIds) {
    if (ret != 0 || options.empty()) return 0;
    // An answer never replaces a stored description: every reader of one id
    // or code keeps seeing the same one.
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& info : options) {
        auto shared = std::make_shared<option_list_svr::OptionInfo>(info);
        m_byId.emplace(info.stock_id(), shared);
        if (!info.code().empty())
            (IsUSOption(info.stock_id()) ? m_usByCode : m_hkByCode).emplace(info.code(), shared);
        if (logIds && Logbook::IsLevelEnable(3))
            Logbook(3, "QT", "IData_OptionList", "IData_OptionList::_UpdateItems", __LINE__)
                << "IData_OptionList::_UpdateItems m_ddwStockID = " << info.stock_id();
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
            const auto& table =
                country == stocklist::kCountryUS ? _instance->m_usByCode : _instance->m_hkByCode;
            const auto it = table.find(code);
            OptionInfoPtr match = it != table.end() ? it->second : nullptr;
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
