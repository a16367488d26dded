// Saves logins into user.db from a process of its own:
//   vl_login_writer <folder> <prefix> <count>
// Each login is its own operation, so two writers interleave on the file.
#include <Ledgerbank/IData_Https_Login.h>

#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const std::string folder = argv[1];
    const std::string prefix = argv[2];
    const int count = std::atoi(argv[3]);
    IData_Https_Login::SetFolderForTesting(std::u16string(folder.begin(), folder.end()) + u"/");
    IData_Https_Login::Init();
    for (int i = 0; i < count; ++i) {
        auto info = std::make_shared<StoreUserInfo>();
        std::memset(info.get(), 0, sizeof(StoreUserInfo));
        const std::string account = prefix + std::to_string(i);
        for (std::size_t k = 0; k < account.size() && k < 127; ++k) info->account[k] = account[k];
        std::strcpy(info->user_tgtgt_base64, "VElDS0VU");
        std::strcpy(info->user_rand_key_base64, "S0VZ");
        info->user_id = static_cast<std::uint64_t>(i + 1);
        IData_Https_Login::AddStoreUserInfo(info, 0);
    }
    IData_Https_Login::Uninit();
    return 0;
}
