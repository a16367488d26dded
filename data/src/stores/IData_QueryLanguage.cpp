#include <Bedrock/OMWarn.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_QueryLanguage.h>
#include <Ledgerbank/LedgerbankUtil.h>
#include <Logbook/Logbook.h>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <fstream>
#include <iterator>
#include <mutex>
#include <new>

#include "PathText.h"

namespace {

constexpr unsigned kNoLanguage = 1000;

std::u16string Lower(std::u16string text) {
    for (char16_t& c : text)
        if (c < 0x80) c = static_cast<char16_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

const char16_t* FolderOf(unsigned language) {
    switch (language) {
        case 0:
            return u"simplifiedchinese";
        case 1:
            return u"traditionalchinese";
        case 3:
            return u"english";
        default:
            return u"";
    }
}

std::mutex& FolderLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

std::u16string& FolderForTesting() {
    static auto* folder = new std::u16string;
    return *folder;
}

std::u16string LanguagesFolder() {
    {
        std::lock_guard<std::mutex> guard(FolderLock());
        if (!FolderForTesting().empty()) return FolderForTesting();
    }
    return GetModuleFolderPath() + u"Languages";
}

// One line: digits (spaces and tabs around them) "=" text.
void ParseLine(const char16_t* begin, const char16_t* end,
               std::map<std::int32_t, std::u16string>& texts) {
    const char16_t* eq = std::find(begin, end, u'=');
    if (eq == end) return;
    const char16_t* numBegin = begin;
    const char16_t* numEnd = eq;
    while (numBegin < numEnd && (*numBegin == u' ' || *numBegin == u'\t')) ++numBegin;
    while (numEnd > numBegin && (numEnd[-1] == u' ' || numEnd[-1] == u'\t')) --numEnd;
    if (numBegin == numEnd) return;
    std::int64_t number = 0;
    for (const char16_t* p = numBegin; p < numEnd; ++p) {
        if (*p < u'0' || *p > u'9') return;
        number = number * 10 + (*p - u'0');
        if (number > INT32_MAX) return;  // does not fit: the line is skipped
    }
    std::u16string text(eq + 1, end);
    const auto cr = text.find(u'\r');
    if (cr != std::u16string::npos) text.erase(cr, 1);
    texts.emplace(static_cast<std::int32_t>(number), std::move(text));
}

}  // namespace

namespace ledgerbank {

bool ParseLanguageFileForTesting(const char* data, std::size_t length,
                                 std::map<std::int32_t, std::u16string>& texts) {
    if (!data || length <= 1 || static_cast<unsigned char>(data[0]) != 0xFF ||
        static_cast<unsigned char>(data[1]) != 0xFE)
        return false;
    std::u16string units((length - 2) / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(data[2 + 2 * i]) |
                                         (static_cast<unsigned char>(data[3 + 2 * i]) << 8));
    const char16_t* p = units.data();
    const char16_t* end = p + units.size();
    while (p < end) {
        const char16_t* lineEnd = std::find(p, end, u'\n');
        ParseLine(p, lineEnd, texts);
        p = lineEnd == end ? end : lineEnd + 1;
    }
    return true;
}

}  // namespace ledgerbank

IData_QueryLanguage* IData_QueryLanguage::ms_pInstance = nullptr;

IData_QueryLanguage::~IData_QueryLanguage() = default;

IData_QueryLanguage::IData_QueryLanguage() {
    const std::u16string root = LanguagesFolder();
    std::error_code ec;
    std::vector<std::pair<std::u16string, bool>> entries;
    for (const auto& entry : std::filesystem::directory_iterator(ledgerbank::ToFsPath(root), ec)) {
        std::u16string name = ledgerbank::FromFsPath(entry.path().filename());
        if (name.empty() || name[0] == u'.') continue;
        entries.emplace_back(std::move(name), entry.is_directory(ec));
    }
    std::sort(entries.begin(), entries.end());
    for (const auto& [name, isDirectory] : entries) {
        if (!isDirectory) continue;
        std::vector<std::u16string> files;
        const std::u16string folder = root + u"/" + name;
        ListFiles(folder.c_str(), files, u"ini", false);
        if (!files.empty())
            m_folders.emplace(Lower(name), std::move(files));  // the first record wins
    }
}

void IData_QueryLanguage::Init() {
    if (!ms_pInstance) ms_pInstance = new (std::nothrow) IData_QueryLanguage;
}

void IData_QueryLanguage::UnInit() {
    delete ms_pInstance;
    ms_pInstance = nullptr;
}

IData_QueryLanguage* IData_QueryLanguage::GetInstance() {
    Init();
    return ms_pInstance;
}

bool IData_QueryLanguage::SetLanguage(unsigned language) {
    return ms_pInstance && ms_pInstance->_SetLanguage(language);
}

unsigned IData_QueryLanguage::GetLanguage() {
    return ms_pInstance ? ms_pInstance->_GetLanguage() : 0;
}

bool IData_QueryLanguage::GetLanguage(int id, WCHAR* out, int size) {
    return ms_pInstance && ms_pInstance->_GetLanguage(id, out, size);
}

void IData_QueryLanguage::SetLanguagesFolderForTesting(const std::u16string& folder) {
    std::lock_guard<std::mutex> guard(FolderLock());
    FolderForTesting() = folder;
}

bool IData_QueryLanguage::_SetLanguage(unsigned language) {
    if (language == m_language && !m_texts.empty()) return true;
    m_language = language;
    const auto it = m_folders.find(FolderOf(language));
    if (it == m_folders.end()) return false;
    _Clear();
    for (const std::u16string& file : it->second) _LoadFile(file);
    return true;
}

unsigned IData_QueryLanguage::_GetLanguage() const {
    return m_language == kNoLanguage ? 0 : m_language;
}

bool IData_QueryLanguage::_GetLanguage(int id, WCHAR* out, int size) const {
    const auto it = m_texts.find(id);
    if (it == m_texts.end()) return false;
    if (!out || size <= 0 || it->second.size() >= static_cast<std::size_t>(size)) {
        OM_WARN();
        return false;
    }
    std::memcpy(out, it->second.c_str(), (it->second.size() + 1) * sizeof(WCHAR));
    return true;
}

bool IData_QueryLanguage::_LoadFile(const std::u16string& path) {
    std::ifstream file(ledgerbank::ToFsPath(path), std::ios::binary);
    if (!file) {
        if (Logbook::IsLevelEnable(4))
            Logbook(4, "COMMON", "IData_QueryLanguage", "IData_QueryLanguage::_LoadFile", __LINE__)
                << "IData_QueryLanguage CreateFile Name = " << path << " Error!!";
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    if (file.bad()) return false;
    return ledgerbank::ParseLanguageFileForTesting(bytes.data(), bytes.size(), m_texts);
}

void IData_QueryLanguage::_Clear() {
    m_texts.clear();
}
