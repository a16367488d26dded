#include <Bedrock/OMWarn.h>
#include <Eventide/IMgr_PreTranslateMsg.h>
#include <platform/user.h>

#include <algorithm>
#include <vector>

// No lock: handlers live on the main loop's thread, the only caller.
class Mgr_PreTranslateMsg {
public:
    std::vector<OMPreMsgReceiver*> m_handlers;
    // Offers under way (a handler may run a nested loop). Meanwhile a leaving
    // handler's place is only cleared, so the walk over the list stays valid;
    // the cleared places go when the outermost offer ends.
    int m_offers = 0;
};

plat::FacadeSlot<Mgr_PreTranslateMsg> IMgr_PreTranslateMsg::ms_pImpl;

void IMgr_PreTranslateMsg::Init() {
    ms_pImpl.Create();
}

void IMgr_PreTranslateMsg::UnInit() {
    ms_pImpl.Destroy();
}

bool IMgr_PreTranslateMsg::IsInited() {
    return ms_pImpl.Exists();
}

bool IMgr_PreTranslateMsg::AddHandler(OMPreMsgReceiver* receiver) {
    const auto impl = ms_pImpl.Get();
    if (!impl || !receiver) {
        OM_WARN();
        return false;
    }
    auto& list = impl->m_handlers;
    if (std::find(list.begin(), list.end(), receiver) != list.end()) {
        OM_WARN();
        return false;
    }
    list.push_back(receiver);
    return true;
}

bool IMgr_PreTranslateMsg::RemoveHandler(OMPreMsgReceiver* receiver) {
    const auto impl = ms_pImpl.Get();
    if (!impl || !receiver) {
        OM_WARN();
        return false;
    }
    auto& list = impl->m_handlers;
    auto it = std::find(list.begin(), list.end(), receiver);
    if (it == list.end()) {
        OM_WARN();
        return false;
    }
    if (impl->m_offers > 0)
        *it = nullptr;
    else
        list.erase(it);
    return true;
}

bool IMgr_PreTranslateMsg::TranslateMsg(MSG* message) {
    const auto impl = ms_pImpl.Get();
    if (!impl) {
        OM_WARN();
        return false;
    }
    Mgr_PreTranslateMsg& m = *impl;
    ++m.m_offers;
    // Handlers that join during the offer are asked from the next message on.
    const std::size_t count = m.m_handlers.size();
    bool consumed = false;
    for (std::size_t i = 0; i < count && !consumed; ++i) {
        OMPreMsgReceiver* handler = m.m_handlers[i];
        consumed = handler && handler->PreTranslateMsg(message);
    }
    if (--m.m_offers == 0) std::erase(m.m_handlers, nullptr);
    return consumed;
}

OMPreMsgReceiver::OMPreMsgReceiver() {
    IMgr_PreTranslateMsg::AddHandler(this);
}

OMPreMsgReceiver::~OMPreMsgReceiver() {
    if (IMgr_PreTranslateMsg::IsInited())
        IMgr_PreTranslateMsg::RemoveHandler(this);
    else
        OM_WARN();
}
