// Types shared by several stores of the library.
#pragma once

// Languages of the error texts and language packs.
enum LanguageID : int {
    LanguageID_Current = -1,  // the error store's current language
    LanguageID_SimplifiedChinese = 0,
    LanguageID_TraditionalChinese = 1,
    LanguageID_English = 3,
};
