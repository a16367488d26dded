#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMString.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_CommConfig.h>
#include <platform/text.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "LedgerbankFacade.h"

namespace {

// Values are read back into 260-character buffers: 258 characters and the
// terminator, as the readers have always received them.
constexpr int kReadCopySize = 259;

std::string Trim(const std::string& text) {
    static const char kBlank[] = " \n\t\v\r\f";
    const auto first = text.find_first_not_of(kBlank);
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(kBlank);
    return text.substr(first, last - first + 1);
}

std::string ToAnsi(const WCHAR* text) {
    const int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(size) - 1);
    return out;
}

std::u16string FromAnsi(const std::string& text) {
    if (text.empty()) return {};
    const int size = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (size <= 1) return {};
    std::u16string out(static_cast<std::size_t>(size), u'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, out.data(), size);
    out.resize(static_cast<std::size_t>(size) - 1);
    return out;
}

}  // namespace

class Data_CommConfig {
public:
    virtual ~Data_CommConfig() = default;
    OMCriticalSection lock;
    std::map<std::string, std::string> values;

    void Store(const std::string& key, const std::string& value) {
        CAutoOMCriticalSection guard(&lock);
        values[Trim(key)] = Trim(value);
    }
    // The stored text, or `fallback` when the key is absent.
    std::string Find(const std::string& key, const std::string& fallback) {
        CAutoOMCriticalSection guard(&lock);
        const auto it = values.find(key);
        return it == values.end() ? fallback : it->second;
    }
    int FindInt(const std::string& key) {
        int value = 0;
        std::istringstream(Find(key, {})) >> value;
        return value;
    }
};

plat::FacadeSlot<Data_CommConfig> IData_CommConfig::ms_pImpl;

IData_CommConfig::~IData_CommConfig() = default;

void IData_CommConfig::Init() {
    ms_pImpl.Create();
}

void IData_CommConfig::Uninit() {
    ms_pImpl.Destroy();
}

void IData_CommConfig::Add(const char* key, int value) {
    LB_PRESENT_ONLY();
    if (!key) return;
    ms_pImpl->Store(key, std::to_string(value));
}

void IData_CommConfig::Add(const WCHAR* key, int value) {
    LB_PRESENT_ONLY();
    if (!key) return;
    ms_pImpl->Store(ToAnsi(key), std::to_string(value));
}

void IData_CommConfig::Add(const char* key, const char* value) {
    LB_PRESENT_ONLY();
    if (!key || !value) return;
    ms_pImpl->Store(key, value);
}

void IData_CommConfig::Add(const WCHAR* key, const WCHAR* value) {
    LB_PRESENT_ONLY();
    if (!key || !value) return;
    ms_pImpl->Store(ToAnsi(key), ToAnsi(value));
}

void IData_CommConfig::Read(const char* key, char* buffer, int capacity) {
    LB_PRESENT_ONLY();
    if (!key || !buffer || capacity <= 0) return;
    const std::string value = ms_pImpl->Find(key, {});
    if (!value.empty()) OM::StrCopy(buffer, value.c_str(), std::min(capacity, kReadCopySize));
}

void IData_CommConfig::Read(const WCHAR* key, WCHAR* buffer, int capacity) {
    LB_PRESENT_ONLY();
    if (!key || !buffer || capacity <= 0) return;
    const std::u16string value = FromAnsi(ms_pImpl->Find(ToAnsi(key), {}));
    if (!value.empty()) OM::StrCopy(buffer, value.c_str(), std::min(capacity, kReadCopySize));
}

int IData_CommConfig::ReadInt32(const char* key) {
    LB_PRESENT_ONLY(0);
    if (!key) return 0;
    return ms_pImpl->FindInt(key);
}

int IData_CommConfig::ReadInt32(const WCHAR* key) {
    LB_PRESENT_ONLY(0);
    if (!key) return 0;
    return ms_pImpl->FindInt(ToAnsi(key));
}
