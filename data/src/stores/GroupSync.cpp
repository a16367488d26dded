// The group link of the stores kept equal across the tab group, over
// Tabrelay's message dispatch and shared store. Before the tab layer is set
// up it is a main process alone: nothing is bound, sent or shared.
#include <Ledgerbank/LedgerbankGroupSync.h>
#include <Tabrelay/ITabIPCMgr.h>
#include <Tabrelay/ITabIPCMsgDispatch.h>
#include <Tabrelay/ITabIPCShareCommon.h>
#include <signal.h>
#include <vlqv_msg.pb.h>

#include <atomic>
#include <cerrno>

namespace ledgerbank {

GroupSync::~GroupSync() = default;

namespace {

TabMsgBody ToBody(const GroupMessage& message) {
    auto body = std::make_shared<vlqv_msg::msg_body>();
    if (message.hasWParam) body->set_wparam(message.wParam);
    body->set_p1(message.p[0]);
    body->set_p2(message.p[1]);
    body->set_p3(message.p[2]);
    body->set_p4(message.p[3]);
    body->set_p5(message.p[4]);
    if (message.hasExParam) body->set_exparam(message.exParam);
    if (message.hasExData) body->set_exdata(message.exData);
    return body;
}

GroupMessage FromBody(unsigned id, const vlqv_msg::msg_body& body) {
    GroupMessage message;
    message.id = id;
    message.hasWParam = body.has_wparam();
    message.wParam = body.wparam();
    message.p[0] = body.p1();
    message.p[1] = body.p2();
    message.p[2] = body.p3();
    message.p[3] = body.p4();
    message.p[4] = body.p5();
    message.hasExParam = body.has_exparam();
    if (message.hasExParam) message.exParam = body.exparam();
    message.hasExData = body.has_exdata();
    if (message.hasExData) message.exData = body.exdata();
    return message;
}

class TabrelaySync : public GroupSync {
public:
    bool IsTab() override { return ITabIPCMgr::IsTab(); }
    bool IsPeerRunning(std::uint32_t processId) override {
        // Not the group's lists: a peer that has just joined may send before
        // this process learns of it. An ended tab is reaped by its main.
        if (processId == 0 || processId > 0x7FFFFFFFu) return false;
        return kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM;
    }
    void Bind(unsigned id, GroupMessageHandler handler, void* owner) override {
        ITabIPCMsgDispatch::Bind(
            id,
            [handler = std::move(handler)](unsigned msgId, TabMsgBody body, TabMsgBody*) {
                // A body-less message reaches the handler as an empty one
                // without the sender's id; the stores judge it themselves.
                if (body) return handler(FromBody(msgId, *body));
                GroupMessage empty;
                empty.id = msgId;
                return handler(empty);
            },
            owner);
    }
    void UnBind(void* owner) override { ITabIPCMsgDispatch::UnBind(owner); }
    bool Post(const GroupMessage& message, std::uint32_t target) override {
        return ITabIPCMsgDispatch::Send(message.id, ToBody(message), true, nullptr, target);
    }
    bool PostToTabs(const GroupMessage& message) override {
        return ITabIPCMsgDispatch::SendToTab(message.id, ToBody(message), true, nullptr);
    }
    void SetSharedDim2Cfg(const std::string& bytes) override {
        ITabIPCShareCommon::SetDim2Cfg(bytes);
    }
    std::shared_ptr<std::string> GetSharedDim2Cfg() override {
        return ITabIPCShareCommon::GetDim2Cfg();
    }
};

std::atomic<GroupSync*> g_testSync{nullptr};

GroupSync& TabrelayGroupSync() {
    static auto* sync = new TabrelaySync;  // never destroyed: stores may outlive statics
    return *sync;
}

}  // namespace

void SetGroupSyncForTesting(GroupSync* link) {
    g_testSync = link;
}

GroupSync& CurrentGroupSync() {
    GroupSync* link = g_testSync.load();
    return link ? *link : TabrelayGroupSync();
}

}  // namespace ledgerbank
