// Remote configuration: one JSON document fetched from the broker's
// configuration service and spread into the data center (US pre/post-market
// hours, auction and limit-order tips, the trade-password prompt, A-share
// broker switches, the partner notice, odd-lot and grey-market tips, the
// chat roster's hidden service accounts). Everything runs on the
// user-interface thread: the request is started there and the HTTP pool
// delivers its notices there.
#pragma once

#include <Conductor/ConductorExport.h>

#include <cstdint>
#include <string>

class CC_HttpConfig;

class CONDUCTOR_EXPORT ICC_HttpConfig {
public:
    ICC_HttpConfig();
    virtual ~ICC_HttpConfig();

    // Creates the implementation when missing and starts a request (a
    // request in flight is cancelled first). True when the pool took it.
    static bool GetConfig();

    // Run by the control center's start-up and shutdown.
    static void Init();
    static void UnInit();
    static void SetCallBack();
};

namespace cc_httpconfig {

// Setting "ConfigHost" of section "Conductor": host, or host:port, of the
// configuration service; the shipped host when unset.
CONDUCTOR_EXPORT std::string ConfigHost();
// https://<ConfigHost>/conf/conf_update?user_id=<id>&web_sig=0&req_conf=simple_conf
CONDUCTOR_EXPORT std::u16string ConfigUrl(std::int64_t userId);
// 100 x first + second of the first two integers of the application's
// version text (0 when missing).
CONDUCTOR_EXPORT int ClientVersionNumber();
// "H:MM" with hours 0-23 and minutes 0-59, or exactly 24:00: minutes of the
// day. False for anything else.
CONDUCTOR_EXPORT bool ParseTimeText(const std::string& text, int* minutes);
// Spreads one reply into the data center with the current language. False
// (nothing stored) when the text is not JSON or has no "simple_conf".
CONDUCTOR_EXPORT bool ApplyReply(const std::string& json);

inline constexpr const char* kSettingsSection = "Conductor";
inline constexpr const char* kDefaultConfigHost = "conf.vlqv.com";

}  // namespace cc_httpconfig
