#include <Bedrock/OMBinSrz.h>
#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMFileHelper.h>
#include <Bedrock/OMString.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_ErrCode.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "LedgerbankFacade.h"

namespace {

// Texts are held by their own length so that the table's nodes stay small
// and a lookup touches little memory.
struct ErrRecord {
    std::int16_t code = 0;
    std::u16string texts[3];  // simplified, traditional, English
};

using ErrTable = std::map<std::int32_t, ErrRecord>;

int TextIndex(LanguageID language) {
    switch (language) {
        case LanguageID_SimplifiedChinese:
            return 0;
        case LanguageID_TraditionalChinese:
            return 1;
        case LanguageID_English:
            return 2;
        default:
            return -1;
    }
}

// One text of an entry: a 1-byte length in characters, then that many
// little-endian UTF-16 characters.
std::u16string ReadText(OMBinDeSrz& reader) {
    unsigned char count = 0;
    reader >> count;
    if (!reader.IsOK() || count == 0) return {};
    char raw[2 * 255];
    reader >> OMDeSrzBuf(raw, 2u * count, 0);
    if (!reader.IsOK()) return {};
    std::u16string text(count, u'\0');
    for (unsigned i = 0; i < count; ++i)
        text[i] = static_cast<WCHAR>(static_cast<unsigned char>(raw[2 * i]) |
                                     (static_cast<unsigned char>(raw[2 * i + 1]) << 8));
    // A text ends at its first NUL, as a fixed buffer would.
    const auto nul = text.find(u'\0');
    if (nul != std::u16string::npos) text.resize(nul);
    return text;
}

}  // namespace

class Data_ErrCode {
public:
    virtual ~Data_ErrCode() = default;

    OMCriticalSection lock;
    std::int32_t version = 0;
    LanguageID language = LanguageID_SimplifiedChinese;
    std::unique_ptr<ErrTable> table = std::make_unique<ErrTable>();
};

LB_FACADE_LIFECYCLE(IData_ErrCode, Data_ErrCode)

IData_ErrCode::~IData_ErrCode() = default;

void IData_ErrCode::Clear() {
    // The table and the language belong to no user: nothing to empty.
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
}

int IData_ErrCode::GetLocalVersionNo() {
    LB_CREATE_ON_USE(0);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    return ms_pImpl->version;
}

LanguageID IData_ErrCode::GetLanguageID() {
    LB_CREATE_ON_USE(LanguageID_SimplifiedChinese);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    return ms_pImpl->language;
}

void IData_ErrCode::SetLanguageID(LanguageID language) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->language = language;
}

bool IData_ErrCode::GetErrDesc(int code, WCHAR* out, LanguageID language) {
    LB_CREATE_ON_USE(false);
    LB_REQUIRE(out, false);
    bool found = false;
    {
        CAutoOMCriticalSection guard(&ms_pImpl->lock);
        const auto it = ms_pImpl->table->find(code);
        if (it != ms_pImpl->table->end()) {
            const int index =
                TextIndex(language == LanguageID_Current ? ms_pImpl->language : language);
            if (index >= 0) {
                // Stored texts hold at most 255 characters.
                const std::u16string& text = it->second.texts[index];
                std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
                found = true;
            }
        }
    }
    if (!found) OM_WARN();
    return found;
}

bool IData_ErrCode::ReadFromBuf(const char* data, int length) {
    LB_CREATE_ON_USE(false);
    if (!data || length <= 0) {
        OM_WARN();
        return false;
    }
    OMBinDeSrz reader(data, static_cast<unsigned>(length), false);
    std::int32_t version = 0;
    std::int16_t count = 0;
    reader >> version >> count;
    if (count < 0) {
        OM_WARN();
        return false;
    }
    auto table = std::make_unique<ErrTable>();
    // A count larger than the data stops at the first failed read.
    for (int i = 0; i < count && reader.IsOK(); ++i) {
        ErrRecord record;
        reader >> record.code;
        for (auto& text : record.texts) text = ReadText(reader);
        if (!reader.IsOK()) break;
        if (!table->emplace(record.code, record).second) OM_WARN();
    }
    if (!reader.IsDeSrzFinished()) {
        OM_WARN();
        return false;
    }
    {
        CAutoOMCriticalSection guard(&ms_pImpl->lock);
        std::swap(ms_pImpl->table, table);
        ms_pImpl->version = version;
    }
    return true;  // the old table goes here, outside the lock
}

bool IData_ErrCode::ReadFromFile(const WCHAR* path) {
    if (!path || !path[0]) {
        OM_WARN();
        return false;
    }
    OMFileHelper file;
    int length = 0;
    const char* data = nullptr;
    if (file.ReadDataFromFile_DecryptUnCompress_Default(path) && file.IsOK())
        data = file.GetReadData(&length);
    if (!data || length <= 0 || !ReadFromBuf(data, length)) {
        OM_WARN();
        return false;
    }
    return true;
}
