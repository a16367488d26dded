// General statics of the A-share trading protocols.
#pragma once

#include <Protoforge/ProtoforgeExport.h>

#include <cstdint>
#include <string>

// The partner broker's channel settings of one environment. The partner
// assigns them; nothing ships with the repository, and the channel refuses to
// send until they are set. The key blobs are Base64 texts of the client's
// protected-file form (default AES key) of the PEM keys. Never logged.
struct QVProto_Trd_CN_PartnerSettings {
    std::string strAppID;
    std::string strAppSecret;
    std::string strPartnerPubKeyBlob;  // enciphers request bodies
    std::string strClientPriKeyBlob;   // deciphers reply bodies
    std::string strBaseURL;            // ends in "/openapi/forward/"
    std::string strOpenID;
};

class PROTOFORGE_EXPORT IQVProto_Trd_CN {
public:
    // A-share market type (QV_MktType_CN) of a six-digit code by its leading
    // digits; 0 with a failed check for anything but six decimal digits.
    static std::int32_t GetMktTypeByCode(const char16_t* pszCode);

    // ".SZ" (types 1, 3), ".SH" (2, 4) or ".OC" (10) into pszOut (at least 16
    // units); any other type writes "" and gives false, a null out a failed
    // check.
    static bool GetCodeSuffixByMktType(std::int32_t enMkt, char16_t* pszOut);

    // Raises 33332 (P1 the account): windows showing the account reload it.
    static void NotifyRefreshAll(std::uint64_t nAccID);

    // Re-reads everything of the account: fund, positions, today's orders,
    // with bHistory also today's deals and transfers, then the bank accounts
    // and the securities accounts. The keys are dropped; the modules' events
    // bring the results.
    static void ReqAccAllProto(std::uint64_t nAccID, bool bHistory);

    // Selects the partner broker's trading environment now: production for
    // true, the test environment for false. A change is logged.
    static void SetTrdEnv_PingAn(bool bProduction);
    // The environment selected now.
    static bool IsTrdEnvProduction_PingAn();

    // The environment IProtoforge::InitAll selects: a setting, production
    // unless the host configures otherwise before InitAll.
    static void SetTrdEnvSetting_PingAn(bool bProduction);
    static bool GetTrdEnvSetting_PingAn();

    // Stores the settings of one environment; when that environment is the
    // selected one its keys are loaded again at once.
    static void SetPartnerSettings_PingAn(bool bProduction,
                                          const QVProto_Trd_CN_PartnerSettings& settings);

    // The run-time switch (the hot key) works only while the developer
    // setting allows it (off by default); false when refused.
    static void SetTrdEnvHotKeyAllowed_PingAn(bool bAllowed);
    static bool HotKeySwitchTrdEnv_PingAn(bool bProduction);
};
