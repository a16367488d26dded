#include <Bedrock/OMWarn.h>
#include <Eventide/IMgr_PreTranslateMsg.h>
#include <platform/user.h>

#include <algorithm>
#include <vector>

// No lock: handlers live on the main loop's thread, the only caller.
class Mgr_PreTranslateMsg {
public:
    std::vector<OMPreMsgReceiver*> m_handlers;
};

Mgr_PreTranslateMsg* IMgr_PreTranslateMsg::ms_pImpl = nullptr;

void IMgr_PreTranslateMsg::Init() {
    if (!ms_pImpl) ms_pImpl = new Mgr_PreTranslateMsg;
}

void IMgr_PreTranslateMsg::UnInit() {
    delete ms_pImpl;
    ms_pImpl = nullptr;
}

bool IMgr_PreTranslateMsg::IsInited() {
    return ms_pImpl != nullptr;
}

bool IMgr_PreTranslateMsg::AddHandler(OMPreMsgReceiver* receiver) {
    if (!ms_pImpl || !receiver) {
        OM_WARN();
        return false;
    }
    auto& list = ms_pImpl->m_handlers;
    if (std::find(list.begin(), list.end(), receiver) != list.end()) {
        OM_WARN();
        return false;
    }
    list.push_back(receiver);
    return true;
}

bool IMgr_PreTranslateMsg::RemoveHandler(OMPreMsgReceiver* receiver) {
    if (!ms_pImpl || !receiver) {
        OM_WARN();
        return false;
    }
    auto& list = ms_pImpl->m_handlers;
    auto it = std::find(list.begin(), list.end(), receiver);
    if (it == list.end()) {
        OM_WARN();
        return false;
    }
    list.erase(it);
    return true;
}

bool IMgr_PreTranslateMsg::TranslateMsg(MSG* message) {
    if (!ms_pImpl) {
        OM_WARN();
        return false;
    }
    for (OMPreMsgReceiver* handler : ms_pImpl->m_handlers) {
        if (handler && handler->PreTranslateMsg(message)) return true;
    }
    return false;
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
