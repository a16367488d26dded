// A tab process for the data center's group tests. It joins the group, makes
// the stores (so the user store asks the main for the trade state) and
// reports to the main process:
//   52 once the stores exist: {p1 tab id, p2 milliseconds the user store
//      took to start}
//   51 at each trade-unlock event: {p1 events so far, p2 account 100 locked}
//   49 answering 47: p1 1 unlocks account p2 here (then reports {p1 1});
//      p1 2 reports {p1 unlock events so far}.
// Bus channel 20 code 1 ends the process.
#include <Common/IMessageDispatch.h>
#include <Eventide/EventideReceiver.h>
#include <Eventide/IEventide.h>
#include <Eventide/IMgr_Event.h>
#include <Ledgerbank/IData_User.h>
#include <Ledgerbank/ILedgerbank.h>
#include <Switchyard/CIPCManageHelper.h>
#include <Tabrelay/ITabIPCMgr.h>
#include <Tabrelay/ITabIPCMsgDispatch.h>
#include <platform/windows.h>
#include <vlqv_msg.pb.h>

#include <string>
#include <vector>

namespace {

int g_owner;
int g_unlocks = 0;

TabMsgBody NewBody() {
    return std::make_shared<vlqv_msg::msg_body>();
}

void Report(unsigned id, TabMsgBody body) {
    ITabIPCMsgDispatch::SendToMain(id, std::move(body), true, nullptr);
}

class UnlockProbe : public EventideReceiver {
public:
    void EventideProc(unsigned eventId, unsigned, const OMLParam*) override {
        if (eventId != 3077) return;
        ++g_unlocks;
        auto body = NewBody();
        body->set_p1(static_cast<std::uint64_t>(g_unlocks));
        body->set_p2(IData_User::Login_IsTradeLocked(100) ? 1 : 0);
        Report(51, body);
    }
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::uint64_t key = 0;
    std::uint8_t tabId = 0;
    std::uint32_t mainId = 0, runTime = 0;
    if (!ITabIPCMgr::ParseCommandLine(args, &key, &tabId, &mainId, &runTime)) return 2;
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    qv_common::IMessageDispatch::Init();
    IEventide::Init();
    ITabIPCMgr::SetInitInfo(key, tabId, mainId, runTime);
    CIPCManageHelper::Init({3, GetCurrentProcessId(), 80});
    ITabIPCMgr::Init();
    qv_common::IMessageDispatch::Bind(
        ITabIPCMgr::kExitChannel,
        [](unsigned, unsigned code, qv_common::MsgBodyPtr) {
            if (code == 1) PostQuitMessage(0);
        },
        &g_owner);
    UnlockProbe probe;
    IMgr_Event::AddHandler(3077, &probe);
    ITabIPCMsgDispatch::Bind(
        47,
        [](unsigned, TabMsgBody body, TabMsgBody*) {
            auto out = NewBody();
            if (body->p1() == 1) {
                IData_User::Login_SetTradeLocked(body->p2(), false);
                out->set_p1(1);
            } else {
                out->set_p1(static_cast<std::uint64_t>(g_unlocks));
            }
            Report(49, out);
            return true;
        },
        &g_owner);

    // The user store first: making it asks the main for the trade state.
    const ULONGLONG start = GetTickCount64();
    IData_User::Login_GetUserID();
    const ULONGLONG userStoreMs = GetTickCount64() - start;
    ILedgerbank::Init(true);
    auto hello = NewBody();
    hello->set_p1(ITabIPCMgr::GetCurTabId());
    hello->set_p2(userStoreMs);
    Report(52, hello);

    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    IMgr_Event::RemoveReceiver(&probe);
    ILedgerbank::UnInit();
    ITabIPCMsgDispatch::UnBind(&g_owner);
    qv_common::IMessageDispatch::UnBind(&g_owner);
    ITabIPCMgr::Uninit();
    CIPCManageHelper::Uninit();
    IEventide::UnInit();
    qv_common::IMessageDispatch::UnInit();
    return 0;
}
