// Numbered tab-IPC messages between the main process and its tabs, each
// carrying one msg_body; bindings and receiving live on the user-interface
// thread. Ids 1 to 61, one numbering for the whole system.
#pragma once

#include <Tabrelay/CDataCode.h>
#include <Tabrelay/TabrelayExport.h>

#include <functional>
#include <memory>
#include <vector>

class OMLParam;
namespace vlqv_msg {
class msg_body;
}

using TabMsgBody = std::shared_ptr<vlqv_msg::msg_body>;
using TabMsgReplies = std::shared_ptr<std::vector<TabMsgBody>>;
// Returns true when handled; may set *reply to its answer.
using TabMsgHandler = std::function<bool(unsigned int msgId, TabMsgBody body, TabMsgBody* reply)>;

class TABRELAY_EXPORT ITabMsgHandlerCallback {
public:
    virtual ~ITabMsgHandlerCallback() = default;
    virtual bool OnTabIPCMsg(unsigned int subMsgId, const CTabIPCData& record,
                             CTabIPCData& reply) = 0;
};

class TABRELAY_EXPORT ITabIPCMsgDispatch {
public:
    static void Init(bool isTab);
    static void Uninit();

    // Only on the thread that created the dispatch (else a failed check).
    static void Bind(unsigned int msgId, TabMsgHandler handler, void* owner);
    static void UnBind(void* owner);
    static void UnBind(unsigned int msgId, void* owner);

    // To processId, or to every other process of the group when it is 0.
    static bool Send(unsigned int msgId, TabMsgBody body, bool async, TabMsgReplies* replies,
                     unsigned int processId);
    // To the own handlers and every other process.
    static bool SendAll(unsigned int msgId, TabMsgBody body, bool async, TabMsgReplies* replies);
    static bool SendToMain(unsigned int msgId, TabMsgBody body, bool async, TabMsgReplies* replies);
    static bool SendToTab(unsigned int msgId, TabMsgBody body, bool async, TabMsgReplies* replies);

    static void NotifyEventideent(unsigned int eventId, unsigned int value, const OMLParam& param,
                                  bool async);
    static unsigned int SendMsgDispatch(unsigned int channel, unsigned int code, TabMsgBody body,
                                        bool async);
    static unsigned int SendMsgDispatch(unsigned int channel, TabMsgBody body, bool async);

    // The receiving callback of the transport (null without implementation).
    static ITabMsgHandlerCallback* Callback();
};
