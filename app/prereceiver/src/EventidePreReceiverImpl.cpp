#include <AppPreReceiver/EventidePreReceiverImpl.h>
#include <Eventide/OMLParam.h>

#include <mutex>
#include <set>
#include <string>

#include "vlqv_msg.pb.h"

namespace {

// The portable form of an event parameter: p1..p5 always present, the blocks
// only when they hold bytes.
void FillFromParam(vlqv_msg::msg_body& body, const OMLParam& param) {
    body.set_p1(static_cast<std::uint64_t>(param.P1));
    body.set_p2(static_cast<std::uint64_t>(param.P2));
    body.set_p3(static_cast<std::uint64_t>(param.P3));
    body.set_p4(static_cast<std::uint64_t>(param.P4));
    body.set_p5(static_cast<std::uint64_t>(param.P5));
    int len = 0;
    const char* data = param.GetExData(&len);
    if (len > 0) body.set_exdata(data, static_cast<std::size_t>(len));
    data = param.GetExParam(&len);
    if (len > 0) body.set_exparam(data, static_cast<std::size_t>(len));
}

void FillParam(OMLParam& param, const vlqv_msg::msg_body& body) {
    param.P1 = static_cast<std::int64_t>(body.p1());
    param.P2 = static_cast<std::int64_t>(body.p2());
    param.P3 = static_cast<std::int64_t>(body.p3());
    param.P4 = static_cast<std::int64_t>(body.p4());
    param.P5 = static_cast<std::int64_t>(body.p5());
    param.SetExData(body.exdata().data(), static_cast<int>(body.exdata().size()));
    param.SetExParam(body.exparam().data(), static_cast<int>(body.exparam().size()));
}

}  // namespace

struct EventidePreReceiverImpl::KnownTasks {
    void Add(OMTimerTaskFunc func) {
        std::lock_guard<std::mutex> guard(lock);
        funcs.insert(func);
    }
    bool Has(OMTimerTaskFunc func) {
        std::lock_guard<std::mutex> guard(lock);
        return funcs.count(func) != 0;
    }

    std::mutex lock;  // added on the timer-task thread, read on the UI thread
    std::set<OMTimerTaskFunc> funcs;
};

EventidePreReceiverImpl::EventidePreReceiverImpl(ICNTradeUnlockActions* actions)
    : m_pActions(actions),
      m_pKnownTasks(std::make_unique<KnownTasks>()),
      m_pReceiver(std::make_unique<qv_common::MsgReceiver<EventidePreReceiverImpl>>(this)) {
    m_pReceiver->Bind(kTimerTaskMsg, &EventidePreReceiverImpl::OnTimerTaskMsg);
    m_pReceiver->Bind(kEventCNTradeLogin, &EventidePreReceiverImpl::OnCNTradeMsg);
    m_pReceiver->Bind(kEventCNTradeLoginDone, &EventidePreReceiverImpl::OnCNTradeMsg);
    m_pReceiver->Bind(kEventCNTradeLogout, &EventidePreReceiverImpl::OnCNTradeMsg);
}

EventidePreReceiverImpl::~EventidePreReceiverImpl() = default;

unsigned EventidePreReceiverImpl::OnEvent(unsigned eventId, unsigned value, const OMLParam& param,
                                          bool) {
    if (eventId != kEventCNTradeLogin && eventId != kEventCNTradeLoginDone &&
        eventId != kEventCNTradeLogout)
        return 0;
    auto body = std::make_shared<vlqv_msg::msg_body>();
    if (value != 0) body->set_wparam(value);
    FillFromParam(*body, param);
    // Queued, never a blocking send: this runs under the event manager's
    // lock, on whatever thread raised the event.
    return qv_common::IMessageDispatch::Send(eventId, std::move(body), false);
}

void EventidePreReceiverImpl::OnTimerTask(OMTimerTaskFunc func, std::uint64_t handle,
                                          std::uint64_t taskId, const OMLParam& param) {
    if (!func) return;
    m_pKnownTasks->Add(func);
    vlqv_msg::msg_body inner;
    FillFromParam(inner, param);
    auto body = std::make_shared<vlqv_msg::msg_body>();
    body->set_p1(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(func)));
    body->set_p2(handle);
    body->set_p3(taskId);
    std::string bytes;
    inner.SerializeToString(&bytes);
    body->set_exdata(std::move(bytes));
    qv_common::IMessageDispatch::Send(kTimerTaskMsg, std::move(body), false);
}

void EventidePreReceiverImpl::OnTimerTaskMsg(unsigned id, unsigned, qv_common::MsgBodyPtr body) {
    if (id != kTimerTaskMsg || !body || body->p1() == 0) return;
    auto func = reinterpret_cast<OMTimerTaskFunc>(static_cast<std::uintptr_t>(body->p1()));
    if (!m_pKnownTasks->Has(func)) return;
    OMLParam param;
    if (!body->exdata().empty()) {
        vlqv_msg::msg_body inner;
        if (inner.ParseFromString(body->exdata())) FillParam(param, inner);
    }
    func(body->p2(), body->p3(), param);
}

void EventidePreReceiverImpl::OnCNTradeMsg(unsigned id, unsigned code, qv_common::MsgBodyPtr body) {
    if (!body || !m_pActions) return;
    OMLParam param;
    FillParam(param, *body);
    switch (id) {
        case kEventCNTradeLogin:
            if (code != 0) return;
            m_pActions->LoginOrLogoutCNTrade(static_cast<std::uint64_t>(param.P2), false);
            m_pActions->GetAccList();
            return;
        case kEventCNTradeLoginDone:
            if (code != 0) return;
            if (m_pActions->OnLoginOrLogoutCNTrade(static_cast<std::uint64_t>(param.P2), true))
                m_pActions->ReqAccAllProto(static_cast<std::uint64_t>(param.P2), true);
            return;
        case kEventCNTradeLogout:
            m_pActions->OnLoginOrLogoutCNTrade(static_cast<std::uint64_t>(param.P1), false);
            return;
        default:
            return;
    }
}
