// The user's quote entitlements as the protocol center reads them, and the
// re-subscription that follows a change of them.
#pragma once

#include <Crossway/QVQuoteMktType.h>
#include <Protoforge/ProtoforgeExport.h>
#include <Tallyhouse/IQVData_Qot_Permission.h>

#include <cstdint>

class QVBiz_Qot_Permission;

class PROTOFORGE_EXPORT IQVBiz_Qot_Permission {
public:
    IQVBiz_Qot_Permission() {}
    IQVBiz_Qot_Permission& operator=(const IQVBiz_Qot_Permission&) { return *this; }

    static void Init();
    // Resets every stored entitlement, then destroys the module.
    static void UnInit();
    static bool IsInited();
    // The module has no command: nothing to register.
    static void RegisterCallBack();

    static QV_QotStatus_HK GetHKQotStatus();
    static QV_QotStatus_US GetUSQotStatus();
    static QV_QotStatus_CN GetCNQotStatus();
    // The stored HK option level.
    static QV_QotStatus_HK GetHKOptionQotStatus();
    static bool HasUSOptionsQotAuth();
    static bool IsHKQotStatusBMP();
    static bool IsUSQotStatusBMP();
    static bool IsHKOptionQotStatusBMP();
    static bool IsMarketQotStatusBMP(QV_QuoteMktType enMarket);

    // The login sequence sets the five entitlements in a burst; one
    // re-subscription follows a burst that changed any of them, once the
    // setters have been quiet for the debounce time.
    static void SetHKQotStatus(QV_QotStatus_HK status);
    static void SetUSQotStatus(QV_QotStatus_US status);
    static void SetCNQotStatus(QV_QotStatus_CN status);
    static void SetUSOptionsQotAuth(bool bAuth);
    static void SetHKOptionQotStatus(QV_QotStatus_HK status);

    // Quiet time after the last setter call before the re-subscription.
    static constexpr unsigned kResubDebounceMs = 500;

private:
    static QVBiz_Qot_Permission* ms_pImpl;
};
