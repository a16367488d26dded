#include <Linkhouse/LinkhouseSettings.h>

#include <Common/CommSettings.h>

namespace linkhouse {

std::string ReportHost() {
    const std::string host = CommSettings::GetCommString(kSettingsSection, "ReportHost", kDefaultReportHost);
    return host.empty() ? std::string(kDefaultReportHost) : host;
}

std::u16string ReportUrl() {
    const std::string url = "https://" + ReportHost() + "/client_report";
    return std::u16string(url.begin(), url.end());
}

std::string RelayProxyHost() {
    const std::string host =
        CommSettings::GetCommString(kSettingsSection, "RelayProxyHost", kDefaultRelayProxyHost);
    return host.empty() ? std::string(kDefaultRelayProxyHost) : host;
}

int ConnectPort() {
    const auto port = CommSettings::GetCommInt(kSettingsSection, "ConnectPort", kDefaultConnectPort);
    return port > 0 && port <= 65535 ? static_cast<int>(port) : kDefaultConnectPort;
}

std::string CaBundle() { return CommSettings::GetCommString(kSettingsSection, "CaBundle", ""); }

}  // namespace linkhouse
