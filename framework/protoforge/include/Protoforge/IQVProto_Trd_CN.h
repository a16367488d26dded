// General statics of the A-share trading protocols.
#pragma once

#include <Protoforge/ProtoforgeExport.h>

#include <cstdint>

class PROTOFORGE_EXPORT IQVProto_Trd_CN {
public:
    // A-share market type (QV_MktType_CN) of a six-digit code by its leading
    // digits; 0 with a failed check for anything but six decimal digits.
    static std::int32_t GetMktTypeByCode(const char16_t* pszCode);

    // Selects the partner broker's trading environment now: production for
    // true, the test environment for false. A change is logged.
    static void SetTrdEnv_PingAn(bool bProduction);
    // The environment selected now.
    static bool IsTrdEnvProduction_PingAn();

    // The environment IProtoforge::InitAll selects: a setting, production
    // unless the host configures otherwise before InitAll.
    static void SetTrdEnvSetting_PingAn(bool bProduction);
    static bool GetTrdEnvSetting_PingAn();
};
