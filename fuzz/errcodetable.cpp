// The error-code table reader on arbitrary bytes: it must accept or refuse
// without reading out of bounds, and a refusal keeps the loaded table.
#include <Ledgerbank/IData_ErrCode.h>

#include <cstdint>
#include <cstdlib>

namespace {
// Version 1, one entry: code 1 with the texts "a", "b" and "c".
const char kBase[] = {1, 0, 0, 0, 1, 0, 1, 0, 1, 'a', 0, 1, 'b', 0, 1, 'c', 0};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!IData_ErrCode::ReadFromBuf(kBase, sizeof kBase)) std::abort();
    const bool ok =
        IData_ErrCode::ReadFromBuf(reinterpret_cast<const char*>(data), static_cast<int>(size));
    if (!ok && IData_ErrCode::GetLocalVersionNo() != 1) std::abort();
    WCHAR text[256];
    for (int code = -2; code < 4; ++code)
        for (int language : {0, 1, 3})
            IData_ErrCode::GetErrDesc(code, text, static_cast<LanguageID>(language));
    if (!ok && !IData_ErrCode::GetErrDesc(1, text, LanguageID_English)) std::abort();
    return 0;
}
