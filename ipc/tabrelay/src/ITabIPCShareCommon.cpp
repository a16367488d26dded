#include <Tabrelay/CShareAgent.h>
#include <Tabrelay/ITabIPCShareCommon.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include <platform/kernel.h>

#include "TabLog.h"

namespace {

struct Holder {
    std::unique_ptr<CShareAgent> store;  // null after an open failure
};

std::mutex& FacadeLock() {
    static auto* lock = new std::mutex;  // never destroyed: calls may come during exit
    return *lock;
}
Holder* ms_pImpl = nullptr;

std::u16string Format(const char* pattern, unsigned id) {
    char buffer[101];
    std::snprintf(buffer, sizeof buffer, pattern, id, "Common");
    return std::u16string(buffer, buffer + std::strlen(buffer));
}

void Set(const char* key, const std::string& text) {
    std::lock_guard guard(FacadeLock());
    if (ms_pImpl && ms_pImpl->store) ms_pImpl->store->SetValue(key, ShareValue::Bytes(text));
}

std::shared_ptr<std::string> Get(const char* key) {
    std::lock_guard guard(FacadeLock());
    if (!ms_pImpl) return nullptr;
    auto out = std::make_shared<std::string>();
    ShareValue value;
    if (ms_pImpl->store && ms_pImpl->store->GetValue(key, &value) &&
        value.type == ShareValue::kBytes) {
        *out = value.bytes;
    }
    return out;
}

}  // namespace

void ITabIPCShareCommon::Init(unsigned int mainProcessId) {
    std::lock_guard guard(FacadeLock());
    if (ms_pImpl) return;
    ms_pImpl = new Holder;
    CShareAgent::SetDiagnosticCallback([](const std::u16string& text) {
        TABLOG(4) << text;
    });
    auto store = std::make_unique<CShareAgent>();
    const int error =
        store->Open(Format("VLQVSHARE{49DE155C-6303-47E4-BA8F-8038A736A30C}_%u_%s", mainProcessId),
                    Format("QVPROCESS_%u_%s", GetCurrentProcessId()));
    if (error != 0) {
        TABLOG(4) << "CTabIPCShareAgent::Init Error = " << error;
        store->Close();
        return;
    }
    ms_pImpl->store = std::move(store);
}

void ITabIPCShareCommon::Uninit() {
    std::lock_guard guard(FacadeLock());
    delete ms_pImpl;
    ms_pImpl = nullptr;
}

void ITabIPCShareCommon::SetSessionKey(const std::string& t) { Set("TabIPCSessionKey", t); }
void ITabIPCShareCommon::SetUserCfg(const std::string& t) { Set("UserCfg", t); }
void ITabIPCShareCommon::SetAppCfg(const std::string& t) { Set("AppCfg", t); }
void ITabIPCShareCommon::SetStockScreenerStrateCfg(const std::string& t) { Set("StrateCfg", t); }
void ITabIPCShareCommon::SetAdptCfg(const std::string& t) { Set("AdptCfg", t); }
void ITabIPCShareCommon::SetSyncCfg(const std::string& t) { Set("SyncCfg", t); }
void ITabIPCShareCommon::SetDim2Cfg(const std::string& t) { Set("Dim2Cfg", t); }
std::shared_ptr<std::string> ITabIPCShareCommon::GetSessionKey() { return Get("TabIPCSessionKey"); }
std::shared_ptr<std::string> ITabIPCShareCommon::GetUserCfg() { return Get("UserCfg"); }
std::shared_ptr<std::string> ITabIPCShareCommon::GetAppCfg() { return Get("AppCfg"); }
std::shared_ptr<std::string> ITabIPCShareCommon::GetStockScreenerStrateCfg() { return Get("StrateCfg"); }
std::shared_ptr<std::string> ITabIPCShareCommon::GetAdptCfg() { return Get("AdptCfg"); }
std::shared_ptr<std::string> ITabIPCShareCommon::GetSyncCfg() { return Get("SyncCfg"); }
std::shared_ptr<std::string> ITabIPCShareCommon::GetDim2Cfg() { return Get("Dim2Cfg"); }

void ITabIPCShareCommon::SetTabProcessIds(const std::list<unsigned int>& ids) {
    std::string text;
    for (unsigned id : ids) {
        if (!text.empty()) text += ';';
        text += std::to_string(id);
    }
    Set("TabProcessIds", text);
}

std::list<unsigned int> ITabIPCShareCommon::ParseIds(const std::string& text) {
    std::list<unsigned int> ids;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        unsigned long long value = 0;
        for (std::size_t i = start; i < end && text[i] >= '0' && text[i] <= '9'; ++i) {
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
            if (value > 0xFFFFFFFFull) break;
        }
        if (value != 0 && value <= 0xFFFFFFFFull) ids.push_back(static_cast<unsigned>(value));
        start = end + 1;
    }
    return ids;
}

std::shared_ptr<std::list<unsigned int>> ITabIPCShareCommon::GetTabProcessIds() {
    auto text = Get("TabProcessIds");
    if (!text) return nullptr;
    return std::make_shared<std::list<unsigned int>>(ParseIds(*text));
}
