#include <Bedrock/OMWarn.h>
#include <Common/IMessageDispatch.h>
#include <Eventide/IMgr_Event.h>
#include <Eventide/OMLParam.h>
#include <Tabrelay/ITabIPCMsgDispatch.h>
#include <platform/kernel.h>
#include <vlqv_msg.pb.h>

#include <list>
#include <map>

#include "CTabIPCMsgHandler.h"
#include "TabLog.h"

using tabrelay::CTabIPCMsgHandler;

namespace {

enum : unsigned { kNotifyEvent = 34, kSendMsgDispatch = 35 };

class CTabIPCMsgDispatch final : public ITabMsgHandlerCallback {
public:
    CTabIPCMsgDispatch() : creator_(GetCurrentThreadId()) {}
    ~CTabIPCMsgDispatch() override {
        if (auto* transport = CTabIPCMsgHandler::Instance()) transport->RemoveCallback(this);
        qv_common::IMessageDispatch::UnBind(this);
    }

    void Start(bool isTab) {
        isTab_ = isTab;
        if (auto* transport = CTabIPCMsgHandler::Instance()) transport->AddCallback(this);
        Bind(kNotifyEvent, [this](unsigned, TabMsgBody body, TabMsgBody*) {
            return OnNotifyEvent(body);
        }, this);
        Bind(kSendMsgDispatch, [this](unsigned, TabMsgBody body, TabMsgBody*) {
            return OnSendMsgDispatch(body);
        }, this);
    }

    void Bind(unsigned msgId, TabMsgHandler handler, void* owner) {
        if (GetCurrentThreadId() != creator_) {
            OM_WARN();
            return;
        }
        auto& list = handlers_[msgId];
        for (auto& binding : list) {
            if (binding.owner == owner) return;
        }
        list.push_back({owner, std::move(handler)});
    }

    void UnBind(void* owner) {
        for (auto it = handlers_.begin(); it != handlers_.end();) {
            it->second.remove_if([&](const Binding& b) { return b.owner == owner; });
            it = it->second.empty() ? handlers_.erase(it) : std::next(it);
        }
    }

    void UnBind(unsigned msgId, void* owner) {
        auto it = handlers_.find(msgId);
        if (it == handlers_.end()) return;
        it->second.remove_if([&](const Binding& b) { return b.owner == owner; });
        if (it->second.empty()) handlers_.erase(it);
    }

    void Clear() { handlers_.clear(); }
    bool IsTab() const { return isTab_; }

    static bool Ready() {
        auto* transport = CTabIPCMsgHandler::Instance();
        return transport && transport->PeerCount() > 0;
    }

    bool SendRecord(unsigned msgId, bool async, TabMsgReplies* replies, bool relay,
                    unsigned processId, bool exclude, const TabMsgBody& body) {
        auto* transport = CTabIPCMsgHandler::Instance();
        if (!transport || transport->PeerCount() == 0) return false;
        CTabIPCData record;
        if (body) {
            const std::string bytes = body->SerializeAsString();
            record.SetBytes(8, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        }
        record.SetU64(5, async ? 1 : 0);
        record.SetU64(6, relay ? 1 : 0);
        unsigned target = processId;
        bool excludeTarget = exclude;
        if (isTab_ && processId != 0 && !exclude && !transport->HasPeer(processId)) {
            // Another tab: through the main process, which passes it on.
            record.SetU64(7, processId);
            target = 0;
            excludeTarget = false;
        } else {
            record.SetU64(7, 0);
        }
        if (async) return transport->PostIPCMsg(msgId, record, target, excludeTarget);
        std::vector<CTabIPCData> answers;
        const bool ok = transport->SendIPCMsg(msgId, record, &answers, target, excludeTarget);
        if (replies && !answers.empty()) {
            auto list = std::make_shared<std::vector<TabMsgBody>>();
            for (auto& answer : answers) {
                auto reply = std::make_shared<vlqv_msg::msg_body>();
                std::uint32_t n = 0;
                if (const std::uint8_t* data = answer.GetBytes(8, &n)) reply->ParseFromArray(data, static_cast<int>(n));
                list->push_back(std::move(reply));
            }
            *replies = std::move(list);
        }
        return ok;
    }

    // Runs the own handlers; the first reply body wins.
    bool DeliverLocal(unsigned msgId, const TabMsgBody& body, TabMsgBody* firstReply,
                      std::vector<TabMsgBody>* allReplies) {
        auto it = handlers_.find(msgId);
        if (it == handlers_.end()) return true;
        const auto bindings = it->second;  // handlers may bind and unbind
        bool ok = true;
        for (const auto& binding : bindings) {
            TabMsgBody reply;
            const bool handled = binding.handler(msgId, body, &reply);
            ok = ok && handled;
            if (handled && reply) {
                if (!reply->has_wparam()) reply->set_wparam(GetCurrentProcessId());
                if (allReplies) allReplies->push_back(reply);
                if (firstReply && !*firstReply) *firstReply = reply;
            }
        }
        return ok;
    }

    bool OnTabIPCMsg(unsigned subMsgId, const CTabIPCData& record, CTabIPCData& reply) override {
        auto body = std::make_shared<vlqv_msg::msg_body>();
        std::uint32_t n = 0;
        if (const std::uint8_t* data = record.GetBytes(8, &n)) body->ParseFromArray(data, static_cast<int>(n));
        const std::uint32_t source = record.GetU32(2);
        if (!body->has_wparam()) body->set_wparam(source);
        const bool async = record.GetU64(5) == 1;
        if (!isTab_ && record.GetU64(6) == 1) {
            const std::uint64_t target = record.GetU64(7);
            if (target != 0 && target != ~0ull) {
                TabMsgReplies replies;
                const bool ok = SendRecord(subMsgId, async, &replies, false,
                                           static_cast<unsigned>(target), false, body);
                if (replies && !replies->empty()) {
                    const std::string bytes = replies->front()->SerializeAsString();
                    reply.SetBytes(8, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
                }
                return ok;
            }
            SendRecord(subMsgId, async, nullptr, false, source, true, body);
        }
        TabMsgBody first;
        const bool ok = DeliverLocal(subMsgId, body, &first, nullptr);
        if (first) {
            const std::string bytes = first->SerializeAsString();
            reply.SetBytes(8, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        }
        return ok;
    }

    bool OnNotifyEvent(const TabMsgBody& body) {
        vlqv_msg::msg_body envelope;
        if (!body || !envelope.ParseFromString(body->describe())) {
            TABLOG(4) << "OnTabIPC_MT2ONotifyEventideent parse error";
            return false;
        }
        const auto eventId = static_cast<std::uint32_t>(envelope.p1());
        if (eventId != 0) {
            OMLParam param(static_cast<std::int64_t>(body->p1()), static_cast<std::int64_t>(body->p2()),
                           static_cast<std::int64_t>(body->p3()), static_cast<std::int64_t>(body->p4()),
                           static_cast<std::int64_t>(body->p5()));
            param.SetExParam(body->exparam().data(), static_cast<int>(body->exparam().size()));
            param.SetExData(body->exdata().data(), static_cast<int>(body->exdata().size()));
            IMgr_Event::NotifyEvent(eventId, static_cast<std::uint32_t>(envelope.p2()), param,
                                    envelope.p3() != 0);
        }
        return true;
    }

    bool OnSendMsgDispatch(const TabMsgBody& body) {
        vlqv_msg::msg_body envelope;
        if (!body || !envelope.ParseFromString(body->describe())) {
            TABLOG(4) << "OnTabIPC_MT2OSendMsgDispatch parse error";
            return false;
        }
        const auto channel = static_cast<unsigned>(envelope.p1());
        if (channel != 0) {
            body->set_wparam(static_cast<std::uint32_t>(envelope.p2()));
            body->set_describe(envelope.describe());
            qv_common::IMessageDispatch::Send(channel, body, envelope.p3() == 0);
        }
        return true;
    }

private:
    struct Binding {
        void* owner;
        TabMsgHandler handler;
    };
    DWORD creator_;
    bool isTab_ = false;
    std::map<unsigned, std::list<Binding>> handlers_;
};

CTabIPCMsgDispatch* ms_pImpl = nullptr;

}  // namespace

void ITabIPCMsgDispatch::Init(bool isTab) {
    if (!ms_pImpl) ms_pImpl = new CTabIPCMsgDispatch;
    ms_pImpl->Start(isTab);
}

void ITabIPCMsgDispatch::Uninit() {
    if (!ms_pImpl) return;
    ms_pImpl->Clear();
    delete ms_pImpl;
    ms_pImpl = nullptr;
}

void ITabIPCMsgDispatch::Bind(unsigned int msgId, TabMsgHandler handler, void* owner) {
    if (ms_pImpl) ms_pImpl->Bind(msgId, std::move(handler), owner);
}
void ITabIPCMsgDispatch::UnBind(void* owner) {
    if (ms_pImpl) ms_pImpl->UnBind(owner);
}
void ITabIPCMsgDispatch::UnBind(unsigned int msgId, void* owner) {
    if (ms_pImpl) ms_pImpl->UnBind(msgId, owner);
}

bool ITabIPCMsgDispatch::Send(unsigned int msgId, TabMsgBody body, bool async,
                              TabMsgReplies* replies, unsigned int processId) {
    return ms_pImpl && ms_pImpl->SendRecord(msgId, async, replies, true, processId, false, body);
}

bool ITabIPCMsgDispatch::SendAll(unsigned int msgId, TabMsgBody body, bool async,
                                 TabMsgReplies* replies) {
    if (!ms_pImpl) return false;
    if (body && !body->has_wparam()) body->set_wparam(GetCurrentProcessId());
    if (async) {
        CTabIPCMsgDispatch* impl = ms_pImpl;
        qv_common::IMessageDispatch::Asyn([impl, msgId, body](qv_common::MsgBodyPtr) {
            if (impl == ms_pImpl) impl->DeliverLocal(msgId, body, nullptr, nullptr);
        }, ms_pImpl);
    } else {
        std::vector<TabMsgBody> local;
        ms_pImpl->DeliverLocal(msgId, body, nullptr, &local);
        if (replies && !local.empty()) {
            *replies = std::make_shared<std::vector<TabMsgBody>>(std::move(local));
        }
    }
    TabMsgReplies remote;
    const bool ok = ms_pImpl->SendRecord(msgId, async, replies ? &remote : nullptr, true, 0, false, body);
    if (replies && remote) {
        if (!*replies) *replies = std::make_shared<std::vector<TabMsgBody>>();
        (*replies)->insert((*replies)->end(), remote->begin(), remote->end());
    }
    return ok;
}

bool ITabIPCMsgDispatch::SendToMain(unsigned int msgId, TabMsgBody body, bool async,
                                    TabMsgReplies* replies) {
    return ms_pImpl && ms_pImpl->IsTab() &&
           ms_pImpl->SendRecord(msgId, async, replies, false, 0, false, body);
}

bool ITabIPCMsgDispatch::SendToTab(unsigned int msgId, TabMsgBody body, bool async,
                                   TabMsgReplies* replies) {
    return ms_pImpl && !ms_pImpl->IsTab() &&
           ms_pImpl->SendRecord(msgId, async, replies, false, 0, false, body);
}

void ITabIPCMsgDispatch::NotifyEventideent(unsigned int eventId, unsigned int value,
                                           const OMLParam& param, bool async) {
    IMgr_Event::NotifyEvent(eventId, value, param, async);
    if (!ms_pImpl || !CTabIPCMsgDispatch::Ready()) return;
    auto body = std::make_shared<vlqv_msg::msg_body>();
    body->set_p1(static_cast<std::uint64_t>(param.P1));
    body->set_p2(static_cast<std::uint64_t>(param.P2));
    body->set_p3(static_cast<std::uint64_t>(param.P3));
    body->set_p4(static_cast<std::uint64_t>(param.P4));
    body->set_p5(static_cast<std::uint64_t>(param.P5));
    int n = 0;
    if (const char* ex = param.GetExParam(&n); ex && n > 0) body->set_exparam(ex, static_cast<std::size_t>(n));
    if (const char* ex = param.GetExData(&n); ex && n > 0) body->set_exdata(ex, static_cast<std::size_t>(n));
    vlqv_msg::msg_body envelope;
    envelope.set_p1(eventId);
    envelope.set_p2(value);
    envelope.set_p3(async ? 1 : 0);
    body->set_describe(envelope.SerializeAsString());
    Send(kNotifyEvent, body, async, nullptr, 0);
}

unsigned int ITabIPCMsgDispatch::SendMsgDispatch(unsigned int channel, unsigned int code,
                                                 TabMsgBody body, bool async) {
    const unsigned result = qv_common::IMessageDispatch::Send(channel, body, !async);
    if (!ms_pImpl || !CTabIPCMsgDispatch::Ready()) return result;
    auto travelling = body ? std::make_shared<vlqv_msg::msg_body>(*body)
                           : std::make_shared<vlqv_msg::msg_body>();
    vlqv_msg::msg_body envelope;
    envelope.set_p1(channel);
    envelope.set_p2(code);
    envelope.set_p3(async ? 1 : 0);
    envelope.set_describe(travelling->describe());
    travelling->set_describe(envelope.SerializeAsString());
    Send(kSendMsgDispatch, travelling, async, nullptr, 0);
    return result;
}

unsigned int ITabIPCMsgDispatch::SendMsgDispatch(unsigned int channel, TabMsgBody body,
                                                 bool async) {
    return SendMsgDispatch(channel, 0, std::move(body), async);
}

ITabMsgHandlerCallback* ITabIPCMsgDispatch::Callback() { return ms_pImpl; }
