#include <Conductor/CC_TradeAccList.h>

#include <Tabrelay/ITabIPCMsgDispatch.h>

#include "vlqv_msg.pb.h"

CC_TradeAccList::CC_TradeAccList() {
    ITabIPCMsgDispatch::Bind(
        kTabMsgAccList,
        [this](unsigned int, TabMsgBody body, TabMsgBody*) { return OnTabAccListMsg(body); },
        this);
}

CC_TradeAccList::~CC_TradeAccList() { ITabIPCMsgDispatch::UnBind(this); }

bool CC_TradeAccList::OnTabAccListMsg(std::shared_ptr<vlqv_msg::msg_body> msg) {
    if (!msg || msg->exdata().empty()) return false;
    OMCriticalSectionAutoEL guard(&m_lock);
    const int listSeq = static_cast<int>(static_cast<std::uint32_t>(msg->p2()));
    if (msg->p3() != 0) {
        m_vtAccPages.clear();
        m_nListSeq = listSeq;
        m_nCookieInner = 0;
    }
    if (listSeq == m_nListSeq) {
        const std::string& page = msg->exdata();
        OnGetAccList_Result(static_cast<int>(static_cast<std::uint32_t>(msg->p1())), page.data(),
                            static_cast<int>(page.size()), listSeq, nullptr);
    }
    return true;
}

bool CC_TradeAccList::OnGetAccList_Result(int result, const char* data, int length, int,
                                          int* requestId) {
    OMCriticalSectionAutoEL guard(&m_lock);
    if (result != 0 || !data || length <= 0) return false;
    m_vtAccPages.emplace_back(data, static_cast<size_t>(length));
    if (requestId) *requestId = 0;
    return true;
}

int CC_TradeAccList::ListSeqForTesting() {
    OMCriticalSectionAutoEL guard(&m_lock);
    return m_nListSeq;
}

int CC_TradeAccList::CookieInnerForTesting() {
    OMCriticalSectionAutoEL guard(&m_lock);
    return m_nCookieInner;
}

size_t CC_TradeAccList::AccountCountForTesting() {
    OMCriticalSectionAutoEL guard(&m_lock);
    return m_vtAccPages.size();
}
