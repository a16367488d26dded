// Settings of the connection layer's HTTP users, in Common's persistent
// settings (section "Linkhouse"); each defaults to the shipped value, so an
// absent file changes nothing. Tests point them at loopback servers.
#pragma once

#include <Linkhouse/LinkhouseExport.h>

#include <string>

namespace linkhouse {

// "ReportHost": host, or host:port, of the client-report endpoint.
LINKHOUSE_EXPORT std::string ReportHost();
// https://<ReportHost>/client_report
LINKHOUSE_EXPORT std::u16string ReportUrl();
// "RelayProxyHost": the service's relay proxy (proxy type 11, port 80).
LINKHOUSE_EXPORT std::string RelayProxyHost();
// "ConnectPort": the port the connectivity probes dial (443).
LINKHOUSE_EXPORT int ConnectPort();
// "CaBundle": a PEM file of further trusted roots for every HTTPS request
// of the layer; empty: the system store only. Never a way to trust less.
LINKHOUSE_EXPORT std::string CaBundle();

inline constexpr const char* kSettingsSection = "Linkhouse";
inline constexpr const char* kDefaultReportHost = "report.vlqv.com";
inline constexpr const char* kDefaultRelayProxyHost = "relay.vlqv.com";
inline constexpr int kDefaultConnectPort = 443;

}  // namespace linkhouse
