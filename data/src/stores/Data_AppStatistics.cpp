#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMString.h>
#include <Bedrock/OMSystem.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_AppStatistics.h>
#include <Ledgerbank/IData_ServerInfo.h>
#include <platform/sysinfo.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "LedgerbankFacade.h"

namespace {

AppSts_DeviceInfo GatherDeviceInfo() {
    AppSts_DeviceInfo info;
    std::memset(&info, 0, sizeof info);
    OM::StrCopy(info.deviceKind, "Windows PC", sizeof info.deviceKind);
    GetBestMacAddr(info.macAddress);
    std::snprintf(info.windowsVersion, sizeof info.windowsVersion, "%d",
                  static_cast<int>(OM::GetWindowsVer()));
    OM::GetCPUType(info.cpuType);
    info.cpuFrequency = static_cast<std::int32_t>(OM::GetCPUFreq());
    MEMORYSTATUSEX memory{};
    memory.dwLength = sizeof memory;
    if (GlobalMemoryStatusEx(&memory))
        info.memoryMiB =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(memory.ullTotalPhys >> 20));
    info.displayCount = std::clamp(OM::GetDisplayDeviceCount(), 0, 128);
    for (int i = 0; i < info.displayCount; ++i) {
        SIZE size{};
        if (OM::GetDisplayDeviceSize(i, &size))
            info.displays[i] = {static_cast<std::int32_t>(size.cx),
                                static_cast<std::int32_t>(size.cy)};
    }
    return info;
}

}  // namespace

class Data_AppStatistics {
public:
    virtual ~Data_AppStatistics() = default;

    OMCriticalSection lock;
    AppSts_DeviceInfo device = GatherDeviceInfo();
    std::map<std::uint32_t, std::uint32_t> counters;
    std::map<std::int32_t, AppSts_Disconnect_Item> disconnects;
    std::int32_t resultBoxes = 0;
};

LB_FACADE_LIFECYCLE(IData_AppStatistics, Data_AppStatistics)

IData_AppStatistics::~IData_AppStatistics() = default;

void IData_AppStatistics::Clear() {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->counters.clear();
    ms_pImpl->disconnects.clear();
}

unsigned IData_AppStatistics::GetCSResultMsgBoxWndCount() {
    LB_CREATE_ON_USE(0);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    return static_cast<unsigned>(ms_pImpl->resultBoxes);
}

void IData_AppStatistics::CSResultMsgBoxWndCountPlus() {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ++ms_pImpl->resultBoxes;
}

void IData_AppStatistics::CSResultMsgBoxWndCountMinus() {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    --ms_pImpl->resultBoxes;
}

void IData_AppStatistics::GetDeviceInfo(AppSts_DeviceInfo* out) {
    LB_CREATE_ON_USE();
    LB_REQUIRE(out, );
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    *out = ms_pImpl->device;
}

void IData_AppStatistics::PlusCount(std::uint32_t id) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ++ms_pImpl->counters[id];
}

void IData_AppStatistics::SetValue(std::uint32_t id, std::uint32_t value) {
    LB_CREATE_ON_USE();
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->counters[id] = value;
}

const std::map<std::uint32_t, std::uint32_t>& IData_AppStatistics::GetItemMap() {
    static const std::map<std::uint32_t, std::uint32_t> kNone;
    LB_CREATE_ON_USE(kNone);
    return ms_pImpl->counters;
}

void IData_AppStatistics::SetDisconnectItem(AppSts_Disconnect_ConnectNo no,
                                            AppSts_Disconnect_Type type, int value) {
    const auto now = static_cast<std::int64_t>(IData_ServerInfo::GetServerTime());
    LB_CREATE_ON_USE();
    AppSts_Disconnect_Item item{};
    item.connectNo = no;
    item.type = type;
    item.value = value;
    item.time = now;
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    ms_pImpl->disconnects[no] = item;
}

bool IData_AppStatistics::GetDisconnectItem(AppSts_Disconnect_ConnectNo no,
                                            AppSts_Disconnect_Item* out) {
    LB_CREATE_ON_USE(false);
    LB_REQUIRE(out, false);
    std::memset(out, 0, sizeof *out);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    const auto it = ms_pImpl->disconnects.find(no);
    if (it == ms_pImpl->disconnects.end()) return false;
    *out = it->second;
    return true;
}

bool IData_AppStatistics::RemoveDisconnectItem(AppSts_Disconnect_ConnectNo no) {
    LB_CREATE_ON_USE(false);
    CAutoOMCriticalSection guard(&ms_pImpl->lock);
    return ms_pImpl->disconnects.erase(no) != 0;
}

void IData_AppStatistics::GetUrlClientVer(WCHAR* out) {
    LB_REQUIRE(out, );
    const auto version = ICommConfig::GetCommBlob("App", "Version");
    int major = 0, minor = 0, build = 0;
    if (version) std::sscanf(version->c_str(), "%d %d %d", &major, &minor, &build);
    const std::string text = std::to_string(major) + "." + std::to_string(minor);
    for (std::size_t i = 0; i <= text.size(); ++i) out[i] = static_cast<WCHAR>(text.c_str()[i]);
}
