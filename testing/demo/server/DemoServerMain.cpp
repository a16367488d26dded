// vl_demo_server: the demo broker on 127.0.0.1, on a port the system picks.
// Prints one line, then serves until SIGINT or SIGTERM:
//   VL_DEMO_SERVER port=<port> user=<id> client_key=<base64> client_sig=<base64> hk_account=<id> us_account=<id>
//   trade_password=<text> config_port=<port> ca_bundle=<path>
// The client key, signature and trade password are the demo fixture's, not
// a secret of any real account. The configuration service answers over
// HTTPS on 127.0.0.1 with a certificate of a CA made at start; ca_bundle
// names that CA's PEM file for the client's CA-bundle setting, and the file
// is removed again when the server stops.
#include <vltesting_demo/DemoServer.h>
#include <vltesting_https/HttpsServer.h>

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string Base64(const std::uint8_t* p, std::size_t n) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < n; i += 3) {
        const std::uint32_t v = (std::uint32_t(p[i]) << 16) | (i + 1 < n ? std::uint32_t(p[i + 1]) << 8 : 0) |
                                (i + 2 < n ? std::uint32_t(p[i + 2]) : 0);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < n ? kAlphabet[(v >> 6) & 63] : '=';
        out += i + 2 < n ? kAlphabet[v & 63] : '=';
    }
    return out;
}

// The remote configuration the demo serves: US extended hours and an
// auction tip in both languages, so the client has something to show.
constexpr const char* kDemoConfig = R"({"simple_conf": {
  "us_pre_post_cfg": {"pre": {"start": "04:00", "end": "09:30"}, "post": {"start": "16:00", "end": "20:00"}},
  "us_pre_market_trade_time": {"start": "4:00", "end": "9:30"},
  "us_post_market_trade_time": {"start": "16:00", "end": "20:00"},
  "hk_cas_tips": {"auction": {"sc": "Demo auction: orders queue until the 16:08 match.",
                              "tc": "Demo auction: orders queue until the 16:08 match."}}
}})";

int Usage() {
    std::fprintf(stderr, "usage: vl_demo_server [--seed <number>] [--interval-ms <ms>]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    demoworld::DemoServer::Options options;
    int intervalMs = 250;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--seed" || arg == "--interval-ms") && i + 1 < argc) {
            char* end = nullptr;
            const unsigned long long v = std::strtoull(argv[++i], &end, 10);
            if (!end || *end != '\0' || v == 0) return Usage();
            if (arg == "--seed") options.seed = v;
            else intervalMs = static_cast<int>(std::min<unsigned long long>(v, 60'000));
        } else {
            return Usage();
        }
    }

    // The signals are taken by sigwait below, never by a handler, so the
    // shut-down runs on this thread with nothing interrupted. Threads made
    // from here on inherit the mask.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    demoworld::DemoServer server(options);
    // A demo may run for hours: keep no history of requests.
    server.Broker().RecordRequests(false);
    const auto& o = server.Broker().Settings();
    const std::string password = options.tradePassword;
    {
        vltest::HttpsServer config;
        config.Get("/conf/conf_update", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kDemoConfig, "application/json");
        });
        const std::string caBundle = vltest::HttpsServer::CaBundle();
        std::printf("VL_DEMO_SERVER port=%u user=%llu client_key=%s client_sig=%s hk_account=%llu us_account=%llu "
                    "trade_password=%s config_port=%d ca_bundle=%s\n",
                    unsigned(server.Port()), static_cast<unsigned long long>(o.userId),
                    Base64(o.clientKey.data(), o.clientKey.size()).c_str(),
                    Base64(o.clientSig.data(), o.clientSig.size()).c_str(),
                    static_cast<unsigned long long>(demoworld::World::kAccountId),
                    static_cast<unsigned long long>(demoworld::World::kAccountId + 1), password.c_str(),
                    config.Port(), caBundle.c_str());
        std::fflush(stdout);
        server.StartPumping(intervalMs);

        int sig = 0;
        sigwait(&stop, &sig);
        server.StopPumping();
        std::fprintf(stderr, "vl_demo_server: stopping on signal %d after %llu pushes and %zu configuration "
                     "requests over https\n", sig, static_cast<unsigned long long>(server.PushesSent()),
                     config.RequestCount());
    }
    vltest::HttpsServer::RemoveCaBundle();
    return 0;
}
