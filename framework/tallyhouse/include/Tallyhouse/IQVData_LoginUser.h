// The logged-in user's id and authority flags.
#pragma once

#include <Tallyhouse/TallyhouseExport.h>
#include <platform/facade.h>

#include <cstdint>

class QVData_LoginUser;

class TALLYHOUSE_EXPORT IQVData_LoginUser {
public:
    static void Init();
    static void UnInit();
    // Forgets the user id and the authority flags.
    static void Clear();
    static bool IsInited();

    static void SetUserID(std::uint64_t userId);
    static std::uint64_t GetUserID();
    static void SetAuthFlag(std::uint32_t flags);
    // True when mask and the flags share a bit.
    static bool IsHaveAuth(std::uint32_t mask);
    // Bits 0x02, 0x04 and 0x10 each make an administrator.
    static bool IsAdminUser();
    static bool IsLogined();

private:
    static plat::FacadeSlot<QVData_LoginUser> ms_pImpl;
};
