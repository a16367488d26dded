// The live-gap file's plain content on arbitrary bytes: whatever it claims,
// only entries of the last hour come back, each key once.
#include <Bedrock/OMFileHelper.h>
#include <Ledgerbank/IData_SNS_ZhiBo_FileCfg.h>
#include <Ledgerbank/IData_ServerInfo.h>
#include <Ledgerbank/ILedgerbank.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string file = (std::filesystem::temp_directory_path() /
                                     ("vl_fuzz_livegap_" + std::to_string(getpid()) + ".dat"))
                                        .string();
    static const std::u16string wide(file.begin(), file.end());
    IData_SNS_ZhiBo_FileCfg::SetFileForTesting(wide);
    ILedgerbank::UnInit();
    OMFileHelper::SaveDataToFile_CompressEncrypt_Default(
        reinterpret_cast<const WCHAR*>(wide.c_str()), reinterpret_cast<const char*>(data),
        static_cast<int>(size));
    constexpr std::uint64_t kNow = 1'800'000'000;
    IData_ServerInfo::SetServerTime(kNow);
    for (std::uint32_t key = 1; key < 4; ++key) {
        Dts_LiveGap out{};
        if (IData_SNS_ZhiBo_FileCfg::GetLiveGap(key, &out)) {
            const std::int64_t age = static_cast<std::int64_t>(kNow) - out.gap_time;
            if (age < 0 || age >= 3600) std::abort();
        }
    }
    ILedgerbank::UnInit();
    return 0;
}
