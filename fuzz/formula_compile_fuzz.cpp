// Compiles arbitrary user formula text. A compile either succeeds or fails
// with one of the listed codes and a position inside the user's text.
#include <Formulacore/IndexParser.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    IIndexParser* parser = IndexObjCreator::CreateIndexParserObj();
    const bool ok = parser->Compile(text, {"n", "m"}, {5.f, 0.5f});
    IndexParseError e{};
    parser->GetLastError(&e);
    if (!ok) {
        switch (e.code) {
            case 8:
            case 10:
            case 11:
            case 12:
            case 13:
            case 14:
            case 15:
            case 16:
            case 17:
            case 18:
            case 19:
            case 21:
            case 22:
            case 23:
            case 24:
            case 26:
            case 27:
            case 28:
                break;
            default:
                std::abort();
        }
        if (e.position < 0 || e.line < 0 || e.column < 0) std::abort();
        if (e.code != 27) {
            if (static_cast<std::size_t>(e.position) > size) std::abort();
            std::size_t lines = 0;
            for (std::size_t i = 0; i < static_cast<std::size_t>(e.position) && i < size; ++i)
                lines += data[i] == '\n';
            if (static_cast<std::size_t>(e.line) != lines || e.column > e.position) std::abort();
        }
        if (e.text[255] != 0) std::abort();
    } else {
        CCalculateInfo* info = nullptr;
        int lines = 0;
        if (!parser->GetCalculateInfo(&info) || !info || !parser->GetOutputLineCount(&lines))
            std::abort();
    }
    IndexObjCreator::ReleaseIndexParserObj(&parser);
    return 0;
}
