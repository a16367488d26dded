// A tab process applying the main process's trade-state tree from arbitrary
// bytes: it must apply or refuse without reading out of bounds or running
// on with counts the bytes do not hold.
#include <Ledgerbank/IData_User.h>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    IData_User::Clear();
    IData_User::ApplyTradeStateTree(reinterpret_cast<const char*>(data), static_cast<int>(size));
    char cipher[256];
    std::uint64_t tradeUser = 0;
    IData_User::Login_GetAccCipherAndUserID(1, cipher, &tradeUser);
    IData_User::Login_IsTradeLocked(1);
    return 0;
}
