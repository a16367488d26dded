// The dialling-code file and the phone-account split on arbitrary bytes: the
// first half is the file, the second a UTF-16 account.
#include <Ledgerbank/IData_NationalCode.h>
#include <Ledgerbank/ILedgerbank.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string file =
        (std::filesystem::temp_directory_path() /
         ("vl_fuzz_nationalcode_" + std::to_string(getpid()) + ".csv"))
            .string();
    const std::size_t half = size / 2;
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(half));
    IData_NationalCode::SetFileForTesting(std::u16string(file.begin(), file.end()));
    ILedgerbank::UnInit();

    const int count = IData_NationalCode::GetNationalCodeSize();
    for (int i = 0; i < count; ++i) {
        Dts_NationalCode r{};
        IData_NationalCode::GetOneCountryNameAndNationalCode(i, &r);
        if (r.country_name[23] != 0 || r.national_code[9] != 0) std::abort();
    }
    std::u16string account((size - half) / 2, u'\0');
    std::memcpy(account.data(), data + half, account.size() * 2);
    WCHAR number[64] = {};
    WCHAR code[10] = {};
    const int result = IData_NationalCode::IsNationalPhoneNumAcc(account.c_str(), number, code);
    if (result != -1 && (result < 2 || result >= count + 2)) std::abort();
    if (result != -1 && (number[63] != 0 || code[9] != 0)) std::abort();
    ILedgerbank::UnInit();
    return 0;
}
