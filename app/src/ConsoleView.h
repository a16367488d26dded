// The terminal view of a running client: logs in to the server a demo line
// names, subscribes the watch list and prints quotes, one order book, and
// the account's orders and positions until asked to stop.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace vlqv {

// What the demo server prints on start:
//   VL_DEMO_SERVER port=<p> user=<id> client_key=<b64> client_sig=<b64>
//   hk_account=<id> us_account=<id> trade_password=<text>
//   [config_port=<p> ca_bundle=<path>]
// The last two name the demo's HTTPS configuration service and the PEM file
// of the test CA that signed its certificate.
struct DemoLine {
    unsigned port = 0;
    std::uint64_t userId = 0;
    std::string clientKey, clientSig, tradePassword;
    std::uint64_t hkAccount = 0, usAccount = 0;
    unsigned configPort = 0;  // 0: no configuration service
    std::string caBundle;
};

// Nothing when the line is not a demo line, misses a field the login needs
// or names a port out of range.
std::optional<DemoLine> ParseDemoLine(const std::string& line);

struct ConsoleOptions {
    DemoLine demo;
    bool placeDemoOrder = false;
};

// Runs until SIGINT, SIGTERM, SIGHUP or SIGQUIT, `q` on a terminal, or a
// failed login; the framework must be up on this thread. On a terminal, `b`
// places the demo orders. Returns the process exit code.
int RunConsole(const ConsoleOptions& options);

// Billionths as a price text without trailing zeros ("38.5", "4.12", "187").
std::string PriceText(std::int64_t billionths);

}  // namespace vlqv
