// The connection layer's end of the tab relay: in the main process, which
// tab waits for which reply; in a tab process, whether the main process's
// connections are logged in. The handlers of the relay's tab messages live
// here too. UI thread only.
#pragma once

#include <Linkhouse/LinkhouseExport.h>

#include <cstdint>
#include <memory>

namespace vlqv_msg {
class msg_body;
}

class LINKHOUSE_EXPORT ICSTabrelay {
public:
    static void Init();            // makes the implementation, binds the handlers
    static void CreateInstance();  // makes it without binding
    static void Uninit();
    static bool Exists();
    // Main process: the tab request recorded under (type, session), taken out.
    static bool GetTabIPCSession(int connectType, std::uint32_t session, std::uint32_t* tabProcessId,
                                 std::uint32_t* tabSession);
    // Tab process: the main process's connection of that type is logged in.
    static bool IsLogin(int connectType);
    // One relay message as its handler takes it (tests feed them directly).
    static bool Handle(unsigned msgId, const std::shared_ptr<vlqv_msg::msg_body>& body);
};
