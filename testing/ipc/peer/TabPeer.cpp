// A tab process of a test group. Besides what the group layer binds:
//   47 (from main): do route p1 with message 48 (1 Send to all, 2 Send to
//      process p2, 3 SendAll, 4 SendToMain, 5 SendToTab), synchronously,
//      and report 49 {p1 result, p2 replies, p3 first reply's wParam, p4 route}.
//   48: report 50 {p2 the body's wParam} to main; answer with an unset wParam.
//   47 route 6: T2MSendCSData(2, 2009, "req") and report 49 {p3 session}.
//   18-23 (the relay double): each reported as 32 {the body, describe = id}.
//   event 14000: report 51 {p1 value, p2 P1, ExData the data block}.
// On start it reports 52 {p1 tab id, p2 main id, ExData the group's tab ids}.
// Bus channel 20 code 1 prints "exit1 <pid>" and ends the process.
//
// Group-main mode ("groupmain"): starts two tabs of this program, prints
// "ready <pid> <tab> <tab>" once both logged in, ends on channel 20 code 2.
#include "TabPeer.h"

#include <Common/IMessageDispatch.h>
#include <Eventide/EventideReceiver.h>
#include <Eventide/IEventide.h>
#include <Eventide/IMgr_Event.h>
#include <Eventide/OMLParam.h>
#include <Switchyard/CIPCManageHelper.h>
#include <Tabrelay/ITabIPCMgr.h>
#include <Tabrelay/ITabIPCMsgDispatch.h>
#include <vltesting_ipc/TabProcess.h>
#include <Tabrelay/ITabIPCMsgWrapper.h>
#include <Tabrelay/ITabIPCShareCommon.h>
#include <vltesting_ipc/RelayDouble.h>
#include <platform/windows.h>
#include <vlqv_msg.pb.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

int g_owner;

TabMsgBody NewBody() { return std::make_shared<vlqv_msg::msg_body>(); }

void Report(unsigned id, TabMsgBody body) { ITabIPCMsgDispatch::SendToMain(id, std::move(body), true, nullptr); }

class EventProbe : public EventideReceiver {
public:
    void EventideProc(unsigned eventId, unsigned value, const OMLParam* param) override {
        if (eventId != 14000 || !param) return;
        auto body = NewBody();
        body->set_p1(value);
        body->set_p2(static_cast<std::uint64_t>(param->P1));
        int n = 0;
        if (const char* data = param->GetExData(&n); data && n > 0) body->set_exdata(data, static_cast<std::size_t>(n));
        Report(51, body);
    }
};

void RunLoop() {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
}

}  // namespace

int RunTab(int argc, char** argv) {
    vltest::TabProcess tab;
    if (!tab.Start(argc, argv)) return 2;
    // VL_PEER_STUBBORN: a tab that ignores the order to end (the main's
    // fallback delay is tested with it).
    tab.EndOnExitOrder(std::getenv("VL_PEER_STUBBORN") != nullptr, [] {
        std::printf("exit1 %u\n", static_cast<unsigned>(GetCurrentProcessId()));
        std::fflush(stdout);
    });
    ITabIPCMsgDispatch::Bind(47, [](unsigned, TabMsgBody body, TabMsgBody*) {
        TabMsgReplies replies;
        auto payload = NewBody();
        bool result = false;
        switch (body->p1()) {
            case 1: result = ITabIPCMsgDispatch::Send(48, payload, false, &replies, 0); break;
            case 2: result = ITabIPCMsgDispatch::Send(48, payload, false, &replies, static_cast<unsigned>(body->p2())); break;
            case 3: result = ITabIPCMsgDispatch::SendAll(48, payload, false, &replies); break;
            case 4: result = ITabIPCMsgDispatch::SendToMain(48, payload, false, &replies); break;
            case 5: result = ITabIPCMsgDispatch::SendToTab(48, payload, false, &replies); break;
            case 6: {
                unsigned session = 0;
                const signed char request[] = {'r', 'e', 'q'};
                result = ITabIPCMsgWrapper::T2MSendCSData(2, 2009, request, 3, nullptr, 0, &session);
                auto out = NewBody();
                out->set_p1(result ? 1 : 0);
                out->set_p3(session);
                out->set_p4(6);
                Report(49, out);
                return true;
            }
        }
        auto out = NewBody();
        out->set_p1(result ? 1 : 0);
        out->set_p2(replies ? replies->size() : 0);
        out->set_p3(replies && !replies->empty() ? replies->front()->wparam() : 0);
        out->set_p4(body->p1());
        Report(49, out);
        return true;
    }, &g_owner);
    ITabIPCMsgDispatch::Bind(48, [](unsigned, TabMsgBody body, TabMsgBody* reply) {
        auto out = NewBody();
        out->set_p2(body->wparam());
        Report(50, out);
        *reply = NewBody();
        return true;
    }, &g_owner);
    // The relay double records; each record goes to the main process as 32.
    static vltest::RelayDouble relay;
    relay.BindTab();
    for (unsigned id = 18; id <= 23; ++id) {
        if (id == 21) continue;
        ITabIPCMsgDispatch::Bind(id, [](unsigned msgId, TabMsgBody body, TabMsgBody*) {
            auto copy = std::make_shared<vlqv_msg::msg_body>(*body);
            copy->set_describe(std::to_string(msgId));
            Report(32, copy);
            return true;
        }, &g_owner);
    }
    EventProbe probe;
    IMgr_Event::AddHandler(14000, &probe);
    auto hello = NewBody();
    hello->set_p1(ITabIPCMgr::GetCurTabId());
    hello->set_p2(ITabIPCMgr::GetMainProcessId());
    std::string ids;
    if (auto list = ITabIPCMgr::GetTabProcessIds()) {
        for (auto id : *list) ids += std::to_string(id) + ";";
    }
    hello->set_exdata(ids);
    Report(52, hello);
    tab.Loop();
    IMgr_Event::RemoveReceiver(&probe);
    ITabIPCMsgDispatch::UnBind(&g_owner);
    qv_common::IMessageDispatch::UnBind(&g_owner);
    return 0;
}

int RunGroupMain(int, char** argv) {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    qv_common::IMessageDispatch::Init();
    ITabIPCMgr::SetInitInfo(0, 0, 0, 0);
    CIPCManageHelper::Init({3, GetCurrentProcessId(), 80});
    std::error_code ec;
    ITabIPCMgr::SetTabProgram(std::filesystem::read_symlink("/proc/self/exe", ec).string());
    (void)argv;
    ITabIPCMgr::Init();
    static std::set<unsigned> logged;
    ITabIPCMsgDispatch::Bind(1, [](unsigned, TabMsgBody body, TabMsgBody*) {
        logged.insert(body->wparam());
        if (logged.size() == 2) {
            std::printf("ready %u", static_cast<unsigned>(GetCurrentProcessId()));
            for (unsigned pid : logged) std::printf(" %u", pid);
            std::printf("\n");
            std::fflush(stdout);
        }
        return true;
    }, &g_owner);
    qv_common::IMessageDispatch::Bind(ITabIPCMgr::kExitChannel, [](unsigned, unsigned code, qv_common::MsgBodyPtr) {
        if (code == 2) PostQuitMessage(0);
    }, &g_owner);
    ITabIPCMgr::CreateTabProcess(101);
    ITabIPCMgr::CreateTabProcess(102);
    RunLoop();
    ITabIPCMgr::Uninit();
    CIPCManageHelper::Uninit();
    qv_common::IMessageDispatch::UnInit();
    return 0;
}
