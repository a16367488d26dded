// The language-file reader on arbitrary bytes.
#include <Ledgerbank/IData_QueryLanguage.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::map<std::int32_t, std::u16string> texts;
    const bool ok =
        ledgerbank::ParseLanguageFileForTesting(reinterpret_cast<const char*>(data), size, texts);
    if (!ok && !texts.empty()) std::abort();
    for (const auto& [id, text] : texts)
        if (id < 0 || text.size() > size) std::abort();
    return 0;
}
