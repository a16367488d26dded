// The trade-account list request (Trade command 2008, paged). For now it
// carries what the relay of its reply pages between the main and tab
// processes needs; the request itself and the page conversion are completed
// here when the account-list schema lands.
#pragma once

#include <Bedrock/OMCriticalSection.h>
#include <Conductor/ConductorExport.h>

#include <memory>
#include <string>
#include <vector>

namespace vlqv_msg {
class msg_body;
}

class CONDUCTOR_EXPORT CC_TradeAccList {
public:
    static constexpr unsigned kTabMsgAccList = 54;

    // Binds OnTabAccListMsg to tab message 54 with this object as owner.
    CC_TradeAccList();
    virtual ~CC_TradeAccList();
    CC_TradeAccList(const CC_TradeAccList&) = delete;
    CC_TradeAccList& operator=(const CC_TradeAccList&) = delete;

    // A reply page that another process of the group relays. False when the
    // message has no body; true otherwise, also when the page is dropped as
    // belonging to another list.
    bool OnTabAccListMsg(std::shared_ptr<vlqv_msg::msg_body> msg);

    // Called with the lock held. Without a request-id slot no further page
    // is asked for from this process.
    virtual bool OnGetAccList_Result(int result, const char* data, int length, int listSeq,
                                     int* requestId);

    CONDUCTOR_TEST_ONLY int ListSeqForTesting();
    CONDUCTOR_TEST_ONLY int CookieInnerForTesting();
    CONDUCTOR_TEST_ONLY size_t AccountCountForTesting();

protected:
    OMCriticalSection m_lock;
    int m_nListSeq = 0;
    int m_nCookieInner = 0;
    // Pages of the current list; each becomes account records once the
    // conversion lands.
    std::vector<std::string> m_vtAccPages;
};
