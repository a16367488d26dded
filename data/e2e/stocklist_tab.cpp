// A tab process for the stock-list group tests. It joins the group, makes
// the stock list (its files come from $XDG_CONFIG_HOME, set by the test) and
// reports to the main process:
//   52 once the stock list has opened its files: {p1 tab id}
//   51 at each stock-list-committed event: {p1 events so far}
//   49 answering 47: p1 1 looks stock p2 up (reports {p1 1 when found});
//      p1 2 takes the stock database's write mutex (reports {p1 1 when
//      taken}); p1 3 releases it (reports {p1 1}); p1 4 reports
//      {p1 the inode of the file the tab's own connection reads}.
// Bus channel 20 code 1 ends the process.
#include <Common/IMessageDispatch.h>
#include <Eventide/EventideReceiver.h>
#include <Eventide/IEventide.h>
#include <Eventide/IMgr_Event.h>
#include <Ledgerbank/IData_NewStockList.h>
#include <Switchyard/CIPCManageHelper.h>
#include <Tabrelay/ITabIPCMgr.h>
#include <Tabrelay/ITabIPCMsgDispatch.h>
#include <vltesting_ipc/TabProcess.h>
#include <platform/process.h>
#include <platform/windows.h>
#include <sys/stat.h>
#include <vlqv_msg.pb.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

int g_owner;
int g_commits = 0;
HANDLE g_writeMutex = nullptr;

TabMsgBody NewBody() {
    return std::make_shared<vlqv_msg::msg_body>();
}

void Report(unsigned id, TabMsgBody body) {
    ITabIPCMsgDispatch::SendToMain(id, std::move(body), true, nullptr);
}

class CommitProbe : public EventideReceiver {
public:
    void EventideProc(unsigned eventId, unsigned, const OMLParam*) override {
        if (eventId != 25129) return;
        auto body = NewBody();
        body->set_p1(static_cast<std::uint64_t>(++g_commits));
        Report(51, body);
    }
};

std::uint64_t Answer(std::uint64_t what, std::uint64_t arg) {
    switch (what) {
    case 1:
        return IData_NewStockList::GetStock(arg) ? 1 : 0;
    case 2:
        if (!g_writeMutex)
            g_writeMutex = CreateMutexW(nullptr, FALSE, u"VLQV_{D73A25E6-1A5F-4CAD-BB1F-FB2045C11132}");
        return WaitForSingleObject(g_writeMutex, 5000) == WAIT_OBJECT_0 ? 1 : 0;
    case 3:
        return ReleaseMutex(g_writeMutex) ? 1 : 0;
    case 4: {
        const std::string path = std::string(std::getenv("XDG_CONFIG_HOME")) + "/VLQV/1.0/Common/stock.db";
        struct stat st {};
        return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }
    default:
        return 0;
    }
}

}  // namespace

int main(int argc, char** argv) {
    vltest::TabProcess tab;
    if (!tab.Start(argc, argv)) return 2;
    MSG msg;
    tab.EndOnExitOrder();
    CommitProbe probe;
    IMgr_Event::AddHandler(25129, &probe);
    ITabIPCMsgDispatch::Bind(
        47,
        [](unsigned, TabMsgBody body, TabMsgBody*) {
            auto out = NewBody();
            out->set_p1(Answer(body->p1(), body->p2()));
            Report(49, out);
            return true;
        },
        &g_owner);

    IData_NewStockList::Init();
    // The start-up task runs from the queue; the store is ready once it has.
    while (IData_NewStockList::GetArrayMaxSequence() == ~std::uint64_t{0}) {
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            Sleep(1);
            continue;
        }
        DispatchMessageW(&msg);
    }
    auto hello = NewBody();
    hello->set_p1(ITabIPCMgr::GetCurTabId());
    Report(52, hello);

    tab.Loop();
    IMgr_Event::RemoveReceiver(&probe);
    IData_NewStockList::UnInit();
    if (g_writeMutex) CloseHandle(g_writeMutex);
    ITabIPCMsgDispatch::UnBind(&g_owner);
    qv_common::IMessageDispatch::UnBind(&g_owner);
    return 0;
}
