// Numbered texts of the current UI language, read from the language folders
// ("Languages/<language>/*.ini", UTF-16 LE) beside the program.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class LEDGERBANK_EXPORT IData_QueryLanguage {
public:
    virtual ~IData_QueryLanguage();

    static void Init();
    static void UnInit();
    static IData_QueryLanguage* GetInstance();

    // Selects the language (0 simplified Chinese, 1 traditional Chinese, 3
    // English) and loads its texts; false when it has no folder.
    static bool SetLanguage(unsigned language);
    // The selected language; 0 while none is selected or without an object.
    static unsigned GetLanguage();
    // Copies text `id` with its terminator when it fits in `size` characters.
    static bool GetLanguage(int id, WCHAR* out, int size);

    // The folder scanned for language folders; empty restores the one beside
    // the program. Takes effect when the object is next made.
    LEDGERBANK_TEST_ONLY static void SetLanguagesFolderForTesting(const std::u16string& folder);

private:
    IData_QueryLanguage();
    bool _SetLanguage(unsigned language);
    unsigned _GetLanguage() const;
    bool _GetLanguage(int id, WCHAR* out, int size) const;
    bool _LoadFile(const std::u16string& path);
    void _Clear();

    static IData_QueryLanguage* ms_pInstance;

    unsigned m_language = 1000;
    std::map<std::int32_t, std::u16string> m_texts;
    std::map<std::u16string, std::vector<std::u16string>> m_folders;
};

namespace ledgerbank {
// Reads the texts of one language file's bytes (BOM included) into `texts`,
// keeping numbers already there; false when the bytes are no language file.
LEDGERBANK_TEST_EXPORT bool ParseLanguageFileForTesting(const char* data, std::size_t length,
                                                   std::map<std::int32_t, std::u16string>& texts);
}  // namespace ledgerbank
