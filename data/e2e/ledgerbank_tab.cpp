// A tab process for the data center's group tests. It joins the group, makes
// the stores (so the user store asks the main for the trade state) and
// reports to the main process:
//   52 once the stores exist: {p1 tab id, p2 1 when account 100 was still
//      locked as the user store was made (the main's answer not yet in)}
//   51 at each trade-unlock event: {p1 events so far, p2 account 100 locked}
//   49 answering 47: p1 1 unlocks account p2 here (then reports {p1 1});
//      p1 2 reports {p1 unlock events so far};
//      p1 3 stores two-dimensional item (p2, p3) "tab:<p3>" at time p4
//      (reports {p1 1 when it changed});
//      p1 4 replaces the orders of account p3 with p2 orders, hashes 1 to p2
//      (reports {p1 1});
//      p1 5 reports {p1 1 when price p2 is on spread table 7's ladder}.
// Bus channel 20 code 1 ends the process.
#include <Common/IMessageDispatch.h>
#include <Eventide/EventideReceiver.h>
#include <Eventide/IEventide.h>
#include <Eventide/IMgr_Event.h>
#include <Ledgerbank/IData_Dim2Cfg.h>
#include <Ledgerbank/IData_StockSpread.h>
#include <Ledgerbank/IData_User.h>
#include <Ledgerbank/ILedgerbank.h>
#include <Switchyard/CIPCManageHelper.h>
#include <Tabrelay/ITabIPCMgr.h>
#include <Tabrelay/ITabIPCMsgDispatch.h>
#include <vltesting_ipc/TabProcess.h>
#include <Tallyhouse/IQVData_Trd_Order.h>
#include <Tallyhouse/ITallyhouse.h>
#include <platform/windows.h>
#include <vlqv_msg.pb.h>

#include <list>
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
    vltest::TabProcess tab;
    if (!tab.Start(argc, argv)) return 2;
    tab.EndOnExitOrder();
    UnlockProbe probe;
    IMgr_Event::AddHandler(3077, &probe);
    ITabIPCMsgDispatch::Bind(
        47,
        [](unsigned, TabMsgBody body, TabMsgBody*) {
            auto out = NewBody();
            if (body->p1() == 1) {
                IData_User::Login_SetTradeLocked(body->p2(), false);
                out->set_p1(1);
            } else if (body->p1() == 3) {
                const std::string data = "tab:" + std::to_string(body->p3());
                out->set_p1(IData_Dim2Cfg::UpdateConfigData(static_cast<std::uint32_t>(body->p2()),
                                                            body->p3(), body->p4(), data.data(),
                                                            static_cast<int>(data.size()), false));
            } else if (body->p1() == 4) {
                std::list<Qdt_Trd_Order> orders(body->p2());
                std::uint64_t hash = 0;
                for (Qdt_Trd_Order& order : orders) {
                    order.nOrderIDHash = ++hash;
                    order.quantity = static_cast<std::int64_t>(hash * 10);
                }
                IQVData_Trd_Order::SetOrderList(body->p3(), orders);
                out->set_p1(1);
            } else if (body->p1() == 5) {
                out->set_p1(IData_StockSpread::IsSpreadPriceLegal(
                    7, static_cast<std::int32_t>(body->p2())));
            } else {
                out->set_p1(static_cast<std::uint64_t>(g_unlocks));
            }
            Report(49, out);
            return true;
        },
        &g_owner);

    // The user store first: making it asks the main for the trade state. The
    // answer is posted, so when the store is made the state has not come yet
    // (account 100 still locked, as every account starts).
    IData_User::Login_GetUserID();
    const bool lockedWhenMade = IData_User::Login_IsTradeLocked(100);
    ITallyhouse::InitAll();
    ILedgerbank::Init(true);
    auto hello = NewBody();
    hello->set_p1(ITabIPCMgr::GetCurTabId());
    hello->set_p2(lockedWhenMade ? 1 : 0);
    Report(52, hello);

    tab.Loop();
    IMgr_Event::RemoveReceiver(&probe);
    ILedgerbank::UnInit();
    ITallyhouse::UnInitAll();
    ITabIPCMsgDispatch::UnBind(&g_owner);
    qv_common::IMessageDispatch::UnBind(&g_owner);
    return 0;
}
