// A tab process of the connection tests: it owns no socket; its trade
// facade works through the main process's connection. On tab message 47
// {p1 tag} it sends command 3001 with the body "tab<tag>" through the
// facade and reports the answer to the main process as message 49 {p1 the
// error, p2 its process id, p3 the answered session, p4 the sent session,
// ExData the reply body}, or {p1 -99} when the facade refused the send
// (no login state from the main process yet). It ends when the group tells its tabs to end.
#include <Common/IMessageDispatch.h>
#include <Eventide/IEventide.h>
#include <Linkhouse/ICS_ProtocolInterface.h>
#include <Linkhouse/ILinkhouse.h>
#include <Switchyard/CIPCManageHelper.h>
#include <Tabrelay/ITabIPCMgr.h>
#include <Tabrelay/ITabIPCMsgDispatch.h>
#include <vltesting_ipc/TabProcess.h>
#include <Tabrelay/ITabIPCMsgWrapper.h>
#include <platform/windows.h>
#include <vlqv_msg.pb.h>

#include <string>
#include <vector>

namespace {

int g_owner;

}  // namespace

int main(int argc, char** argv) {
    vltest::TabProcess tab;
    if (!tab.Start(argc, argv)) return 2;
    ILinkhouse::Init();
    ICS_TradeProtocolInterface::GetInstance();
    ITabIPCMsgDispatch::Bind(47, [](unsigned, TabMsgBody body, TabMsgBody*) {
        const std::string text = "tab" + std::to_string(body->p1());
        auto sent = std::make_shared<std::uint32_t>(0);
        *sent = ICS_TradeProtocolInterface::SendCmd(
            3001, text.data(), std::uint32_t(text.size()),
            [sent](std::uint32_t session, std::uint16_t, qv_cs_error error, const char* data,
                   std::uint32_t length, CallBackExtraParameter*) {
                auto out = std::make_shared<vlqv_msg::msg_body>();
                out->set_p1(std::uint64_t(std::int64_t(error)));
                out->set_p2(GetCurrentProcessId());
                out->set_p3(session);
                out->set_p4(*sent);
                if (data) out->set_exdata(data, length);
                ITabIPCMsgDispatch::SendToMain(49, out, true, nullptr);
            },
            &g_owner, 0);
        if (*sent == 0) {
            // Refused (the login state has not come yet): say so.
            auto out = std::make_shared<vlqv_msg::msg_body>();
            out->set_p1(std::uint64_t(std::int64_t(-99)));
            out->set_p2(GetCurrentProcessId());
            ITabIPCMsgDispatch::SendToMain(49, out, true, nullptr);
        }
        return true;
    }, &g_owner);
    tab.EndOnExitOrder();
    // Announce the tab again now that the relay listens: the main process
    // answers with the connections' login state.
    ITabIPCMsgWrapper::T2MLogin();
    tab.Loop();
    ICS_TradeProtocolInterface::Unbind(&g_owner);
    ILinkhouse::UnInit();
    ITabIPCMsgDispatch::UnBind(&g_owner);
    qv_common::IMessageDispatch::UnBind(&g_owner);
    return 0;
}
