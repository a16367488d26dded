// The user store's group link over Tabrelay's tab messages.
#include <Eventide/OMLParam.h>
#include <Ledgerbank/LedgerbankTabLink.h>
#include <Tabrelay/ITabIPCMgr.h>
#include <Tabrelay/ITabIPCMsgDispatch.h>
#include <vlqv_msg.pb.h>

#include <memory>

namespace ledgerbank {

TabLink& GroupTabLink();

namespace {

TabMsgBody ToBody(const TabMessage& message) {
    auto body = std::make_shared<vlqv_msg::msg_body>();
    if (message.wParam) body->set_wparam(message.wParam);
    body->set_p1(message.p1);
    body->set_p2(message.p2);
    body->set_p3(message.p3);
    if (!message.exData.empty()) body->set_exdata(message.exData);
    return body;
}

class TabrelayLink : public TabLink {
public:
    bool IsMain() override { return ITabIPCMgr::IsMain(); }
    void Bind(unsigned id, TabMessageHandler handler, void* owner) override {
        ITabIPCMsgDispatch::Bind(
            id,
            [handler = std::move(handler)](unsigned msgId, TabMsgBody body, TabMsgBody*) {
                if (!body) return false;  // a message without a body is ignored
                TabMessage message;
                message.id = msgId;
                message.wParam = body->wparam();
                message.p1 = body->p1();
                message.p2 = body->p2();
                message.p3 = body->p3();
                message.exData = body->exdata();
                return handler(message);
            },
            owner);
    }
    void UnBind(void* owner) override { ITabIPCMsgDispatch::UnBind(owner); }
    bool Send(const TabMessage& message, bool wait) override {
        return ITabIPCMsgDispatch::Send(message.id, ToBody(message), !wait, nullptr, 0);
    }
    bool SendToMain(const TabMessage& message, bool wait) override {
        return ITabIPCMsgDispatch::SendToMain(message.id, ToBody(message), !wait, nullptr);
    }
    void NotifyEventAll(unsigned eventId, bool async) override {
        ITabIPCMsgDispatch::NotifyEventideent(eventId, 0, OMLParam(), async);
    }
};

}  // namespace

TabLink& GroupTabLink() {
    static auto* link = new TabrelayLink;  // never destroyed: stores may outlive statics
    return *link;
}

}  // namespace ledgerbank
