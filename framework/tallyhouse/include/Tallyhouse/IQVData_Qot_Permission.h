// The user's quote entitlements as the permission protocol last received them.
#pragma once

#include <Tallyhouse/TallyhouseExport.h>
#include <platform/facade.h>

#include <cstdint>

// Levels are numbered by the permission protocol; the store keeps any value.
enum QV_QotStatus_HK : std::int32_t {};
enum QV_QotStatus_US : std::int32_t {};
enum QV_QotStatus_CN : std::int32_t {};

class QVData_Qot_Permission;

class TALLYHOUSE_EXPORT IQVData_Qot_Permission {
public:
    static void Init();
    static void UnInit();
    // Resets every entitlement, the HK option level included: the next user
    // of the client starts without the last one's entitlements.
    static void Clear();
    static bool IsInited();

    static QV_QotStatus_HK GetHKQotStatus();
    static void SetHKQotStatus(QV_QotStatus_HK status);
    static QV_QotStatus_US GetUSQotStatus();
    static void SetUSQotStatus(QV_QotStatus_US status);
    static QV_QotStatus_CN GetCNQotStatus();
    static void SetCNQotStatus(QV_QotStatus_CN status);
    static QV_QotStatus_HK GetHKOptionQotStatus();
    static void SetHKOptionQotStatus(QV_QotStatus_HK status);
    static bool HasUSOptionsQotAuth();
    static void SetUSOptionsQotAuth(bool auth);

private:
    static plat::FacadeSlot<QVData_Qot_Permission> ms_pImpl;
};
