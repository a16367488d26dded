// Outside text through every decoder and character-set conversion. Each
// input is copied into a block of exactly its size, so a read past the
// given length is caught.
#include <Bedrock/OMEncode.h>
#include <Bedrock/OMString.h>
#include <platform/text.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 4096) return 0;
    const int n = static_cast<int>(size);
    std::unique_ptr<char[]> exact(new char[size]);
    std::memcpy(exact.get(), data, size);

    std::vector<char> out(size + 8);
    OM::Base64_Decode(exact.get(), n, out.data(), static_cast<int>(out.size()));
    OM::Url_Decode(exact.get(), n, out.data(), static_cast<int>(out.size()));
    OM::HexStrToBin(exact.get(), n & ~1, out.data(), static_cast<int>(out.size()));

    std::vector<WCHAR> wide(size + 1);
    for (UINT cp : {UINT(CP_UTF8), UINT(936), UINT(1252)}) {
        const int units = MultiByteToWideChar(cp, 0, exact.get(), n, wide.data(), static_cast<int>(wide.size()));
        if (units <= 0) continue;
        std::vector<char> back(static_cast<std::size_t>(units) * 4);
        WideCharToMultiByte(cp, 0, wide.data(), units, back.data(), static_cast<int>(back.size()), nullptr, nullptr);
    }

    // The text as a NUL-terminated string, and its UTF-16 units as one too.
    std::vector<char> text(exact.get(), exact.get() + size);
    text.push_back('\0');
    WCHAR converted[64];
    OM::UTF8ToUnicode(text.data(), converted, 64);
    OM::AnsiToUnicode(text.data(), converted, 64);
    std::vector<WCHAR> units(size / 2 + 1, u'\0');
    std::memcpy(units.data(), data, size / 2 * 2);
    char narrow[64];
    OM::UnicodeToUTF8(units.data(), narrow, 64);
    OM::UnicodeToAnsi(units.data(), narrow, 64);

    double d = 0;
    std::int64_t i = 0;
    OM::StrToDouble(text.data(), &d);
    OM::StrToInt64(text.data(), &i);
    return 0;
}
