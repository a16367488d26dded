// Server notices of commands 1005 (Login), 2005 (Trade) and 4005 (Data):
// the built-in action of each known kind, then the handler bound under the
// notice's "main:sub" key.
#pragma once

#include <Conductor/ConductorExport.h>
#include <Linkhouse/CSTypes.h>

#include <cstdint>
#include <functional>
#include <string>

struct CallBackNotifyParameter {
    std::int32_t nReserved1 = 0;
    std::int32_t nReserved2 = 0;
    const char* pNotify = nullptr;  // the whole notice, header included
    std::uint32_t nNotifyLen = 0;
};

using SvrNotifyHandler = std::function<void(std::uint16_t, const std::u16string& key,
                                            qv_cs_error error, const char* content,
                                            std::uint32_t contentLength,
                                            CallBackNotifyParameter* param)>;

class CONDUCTOR_EXPORT ICC_SvrNotify {
public:
    static void Init();
    static void UnInit();
    // Creates the service when missing, then processes one notice.
    static void OnNotify(const char* data, int length);
    // Refused (failed check, false) before the service exists and for a null
    // key; a key bound already keeps its first handler (still true).
    static bool BindNotifyCmd(int cmd, const char16_t* key, SvrNotifyHandler handler,
                              const void* owner);
    static void Unbind(const void* owner);
    CONDUCTOR_TEST_ONLY static bool ExistsForTesting();
};
