#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMEncode.h>
#include <Bedrock/OMWarn.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_NationalCode.h>

#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "LedgerbankFacade.h"
#include "PathText.h"

namespace {

constexpr char16_t kSeparator = u'\u2B67';
constexpr std::size_t kMaxCode = 7;
constexpr std::size_t kMaxNumber = 63;

std::mutex g_fileLock;
std::u16string g_testFile;

// UTF-8 to UTF-16, cut to width - 1 units and terminated.
void Utf8Into(const std::string& text, WCHAR* out, int width) {
    std::vector<WCHAR> wide(text.size() + 1);
    if (OM::UTF8ToUnicode(text.c_str(), wide.data(), static_cast<int>(wide.size())) <= 0)
        wide[0] = 0;
    std::size_t n = std::char_traits<char16_t>::length(wide.data());
    if (n > static_cast<std::size_t>(width - 1)) n = static_cast<std::size_t>(width - 1);
    std::memcpy(out, wide.data(), n * sizeof(WCHAR));
    out[n] = 0;
}

}  // namespace

class Data_NationalCode {
public:
    Data_NationalCode();
    virtual ~Data_NationalCode() = default;

    OMCriticalSection lock;
    std::vector<Dts_NationalCode> table;
};

Data_NationalCode::Data_NationalCode() {
    std::u16string path;
    {
        std::lock_guard guard(g_fileLock);
        path = g_testFile;
    }
    if (path.empty()) {
        WCHAR folder[VL_COMM_PATH_CAPACITY] = {};
        if (IComm_Path::GetMainAppFolderPath(0, folder)) {
            path = reinterpret_cast<const char16_t*>(folder);
            if (!path.empty() && path.back() != u'\\' && path.back() != u'/') path += u'\\';
            path += u"NationalCode.csv";
        }
    }
    std::ifstream in(ledgerbank::ToFsPath(ledgerbank::NormalisePath(path)), std::ios::binary);
    if (!in) {
        OM_WARN();
        return;
    }
    std::string line;
    while (std::getline(in, line)) {
        const auto comma = line.find(',');
        if (line.empty() || comma == std::string::npos) continue;
        Dts_NationalCode record{};
        Utf8Into(line.substr(0, comma), record.country_name, 24);
        Utf8Into(line.substr(comma + 1), record.national_code, 10);
        table.push_back(record);
    }
}

LB_FACADE_LIFECYCLE(IData_NationalCode, Data_NationalCode)

IData_NationalCode::~IData_NationalCode() = default;

void IData_NationalCode::SetFileForTesting(const std::u16string& path) {
    std::lock_guard guard(g_fileLock);
    g_testFile = path;
}

void IData_NationalCode::Clear() {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->table.clear();
}

std::int32_t IData_NationalCode::GetNationalCodeSize() {
    LB_CREATE_ON_USE(0);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    return static_cast<std::int32_t>(ms_pImpl->table.size());
}

void IData_NationalCode::GetOneCountryNameAndNationalCode(std::int32_t index,
                                                          Dts_NationalCode* out) {
    LB_CREATE_ON_USE();
    LB_REQUIRE(out, );
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    if (index < 0 || static_cast<std::size_t>(index) >= ms_pImpl->table.size()) return;
    *out = ms_pImpl->table[static_cast<std::size_t>(index)];
}

void IData_NationalCode::GetNationalCode(std::int32_t index, WCHAR (&code)[10]) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const std::int64_t i = static_cast<std::int64_t>(index) - 2;
    if (i < 0 || static_cast<std::size_t>(i) >= ms_pImpl->table.size()) return;
    std::memcpy(code, ms_pImpl->table[static_cast<std::size_t>(i)].national_code, sizeof code);
}

std::int32_t IData_NationalCode::IsNationalPhoneNumAcc(const WCHAR* account, WCHAR (&number)[64],
                                                       WCHAR (&code)[10]) {
    LB_CREATE_ON_USE(-1);
    if (!account) {
        OM_WARN();
        return 0;
    }
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const std::u16string text(account);
    std::int32_t result = -1;
    // Position 0 is the leading character; a separator there has no code.
    for (std::size_t p = 1; p < text.size(); ++p) {
        if (text[p] != kSeparator) continue;
        const std::u16string part = text.substr(1, p - 1);
        if (part.size() > kMaxCode) {
            OM_WARN();
            continue;
        }
        const std::u16string rest = text.substr(p + 1);
        for (std::size_t i = 0; i < ms_pImpl->table.size(); ++i) {
            if (part != reinterpret_cast<const char16_t*>(ms_pImpl->table[i].national_code))
                continue;
            if (rest.size() > kMaxNumber) {
                OM_WARN();
                continue;
            }
            std::memcpy(number, rest.data(), rest.size() * sizeof(WCHAR));
            number[rest.size()] = 0;
            // The leading character and the code: at most 8 units.
            std::memcpy(code, text.data(), p * sizeof(WCHAR));
            code[p] = 0;
            result = static_cast<std::int32_t>(i + 2);
            break;
        }
    }
    return result;
}
