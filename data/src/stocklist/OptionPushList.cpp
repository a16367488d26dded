#include <Ledgerbank/IData_OptionPushList.h>

std::mutex IData_OptionPushList::ms_instanceLock;
IData_OptionPushList* IData_OptionPushList::_instance = nullptr;

IData_OptionPushList::IData_OptionPushList() = default;
IData_OptionPushList::~IData_OptionPushList() = default;

void IData_OptionPushList::Init() {
    std::lock_guard<std::mutex> guard(ms_instanceLock);
    if (!_instance) _instance = new IData_OptionPushList;
}

void IData_OptionPushList::Uninit() {
    std::lock_guard<std::mutex> guard(ms_instanceLock);
    delete _instance;
    _instance = nullptr;
}

bool IData_OptionPushList::Exists() {
    std::lock_guard<std::mutex> guard(ms_instanceLock);
    return _instance != nullptr;
}

int IData_OptionPushList::UpdateSimplePushList(const USOptionSimpleList& list) {
    std::lock_guard<std::mutex> guard(ms_instanceLock);
    if (!_instance) return 0;
    std::lock_guard<std::mutex> inner(_instance->m_lock);
    _instance->m_simple = list;
    return static_cast<int>(_instance->m_simple.size());
}

int IData_OptionPushList::UpdateSummaryPushList(const USOptionSummaryList& list) {
    std::lock_guard<std::mutex> guard(ms_instanceLock);
    if (!_instance) return 0;
    std::lock_guard<std::mutex> inner(_instance->m_lock);
    _instance->m_summary = list;
    return static_cast<int>(_instance->m_summary.size());
}

std::shared_ptr<USOptionSimpleList> IData_OptionPushList::GetSimplePushList() {
    std::lock_guard<std::mutex> guard(ms_instanceLock);
    if (!_instance) return nullptr;
    std::lock_guard<std::mutex> inner(_instance->m_lock);
    return std::make_shared<USOptionSimpleList>(_instance->m_simple);
}

std::shared_ptr<USOptionSummaryList> IData_OptionPushList::GetSummaryPushList() {
    std::lock_guard<std::mutex> guard(ms_instanceLock);
    if (!_instance) return nullptr;
    std::lock_guard<std::mutex> inner(_instance->m_lock);
    return std::make_shared<USOptionSummaryList>(_instance->m_summary);
}
