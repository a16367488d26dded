#include <Ledgerbank/LedgerbankUtil.h>
#include <platform/text.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <system_error>

#include "PathText.h"

namespace fs = std::filesystem;

int CreateDirectoryPath(const WCHAR* path) {
    if (!path || !path[0]) return 0;
    const std::u16string text = ledgerbank::NormalisePath(path);
    std::error_code ec;
    for (std::size_t pos = text.find(u'/', 1); pos != std::u16string::npos;
         pos = text.find(u'/', pos + 1))
        fs::create_directory(ledgerbank::ToFsPath(text.substr(0, pos)), ec);
    return fs::create_directory(ledgerbank::ToFsPath(text), ec) ? 1 : 0;
}

namespace {

bool HasExtension(const std::u16string& name, const std::u16string& extension) {
    if (extension.empty()) return true;
    const std::u16string suffix = u"." + extension;
    if (name.size() < suffix.size()) return false;
    return std::equal(suffix.rbegin(), suffix.rend(), name.rbegin(), [](char16_t a, char16_t b) {
        return std::towlower(static_cast<wint_t>(a)) == std::towlower(static_cast<wint_t>(b));
    });
}

void Walk(const std::u16string& directory, std::vector<std::u16string>& list,
          const std::u16string& extension, bool recursive) {
    std::error_code ec;
    fs::directory_iterator it(ledgerbank::ToFsPath(directory), ec);
    if (ec) return;
    struct Entry {
        std::u16string name;
        bool isDirectory;
    };
    std::vector<Entry> entries;
    for (const auto& entry : it) {
        std::u16string name = ledgerbank::FromFsPath(entry.path().filename());
        if (name.empty() || name[0] == u'.') continue;
        entries.push_back({std::move(name), entry.is_directory(ec)});
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    for (const Entry& entry : entries) {
        if (!HasExtension(entry.name, extension)) continue;  // the pattern filters directories too
        const std::u16string full = directory + u"/" + entry.name;
        if (!entry.isDirectory)
            list.push_back(full);
        else if (recursive)
            Walk(full, list, extension, recursive);
    }
}

}  // namespace

int ListFiles(const WCHAR* directory, std::vector<std::u16string>& list, const WCHAR* extension,
              bool recursive) {
    if (directory && directory[0]) {
        std::u16string dir = ledgerbank::NormalisePath(directory);
        while (dir.size() > 1 && dir.back() == u'/') dir.pop_back();
        Walk(dir, list, extension ? std::u16string(extension) : std::u16string(), recursive);
    }
    return static_cast<int>(list.size());
}

bool IsAllDigits(const WCHAR* text) {
    if (!text || !text[0]) return false;
    for (const WCHAR* p = text; *p; ++p)
        if (*p < u'0' || *p > u'9') return false;
    return true;
}

void ForEachMapEntry(const std::map<std::int32_t, std::int32_t>& map,
                     std::function<void(const std::pair<const std::int32_t, std::int32_t>&)> fn) {
    for (const auto& entry : map) fn(entry);
}
