// What the client reports about itself: the computer, usage counters, the
// last disconnect of each connection, open connection-result boxes.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>
#include <platform/types.h>

#include <cstdint>
#include <map>

enum AppSts_Disconnect_ConnectNo : std::int32_t {};
enum AppSts_Disconnect_Type : std::int32_t {};

struct AppSts_DisplaySize {
    std::int32_t width;
    std::int32_t height;
};

struct AppSts_DeviceInfo {
    char deviceKind[64];
    char macAddress[32];
    char windowsVersion[32];
    char cpuType[64];
    std::int32_t cpuFrequency;
    std::int32_t memoryMiB;
    std::int32_t displayCount;  // at most 128
    AppSts_DisplaySize displays[128];
};

struct AppSts_Disconnect_Item {
    std::int32_t connectNo;
    std::int32_t type;
    std::int32_t value;
    std::uint8_t reserved[4];
    std::int64_t time;  // server time of the disconnect
};

class Data_AppStatistics;

class LEDGERBANK_EXPORT IData_AppStatistics {
public:
    virtual ~IData_AppStatistics();

    static void Clear();
    static unsigned GetCSResultMsgBoxWndCount();
    static void CSResultMsgBoxWndCountPlus();
    static void CSResultMsgBoxWndCountMinus();
    static void GetDeviceInfo(AppSts_DeviceInfo* out);
    static void PlusCount(std::uint32_t id);
    static void SetValue(std::uint32_t id, std::uint32_t value);
    // The counters themselves, for readers on the user-interface thread.
    static const std::map<std::uint32_t, std::uint32_t>& GetItemMap();
    static void SetDisconnectItem(AppSts_Disconnect_ConnectNo no, AppSts_Disconnect_Type type,
                                  int value);
    static bool GetDisconnectItem(AppSts_Disconnect_ConnectNo no, AppSts_Disconnect_Item* out);
    static bool RemoveDisconnectItem(AppSts_Disconnect_ConnectNo no);
    static void GetUrlClientVer(WCHAR* out);  // "major.minor"

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_AppStatistics> ms_pImpl;
};
