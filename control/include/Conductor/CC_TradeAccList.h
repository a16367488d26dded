// The trade-account list request (Trade command 2008, paged): one paged
// sequence at a time, named by the serial of its first page. Every page's
// accounts are collected; the last page hands the whole list to the account
// store and announces the end with event 3090. A process of the main/tab
// group that did not ask receives the pages as tab message 54 and keeps its
// own copy of the list, without asking the server for more.
#pragma once

#include <Bedrock/OMCriticalSection.h>
#include <Conductor/ConductorExport.h>
#include <Ledgerbank/IData_TradeAccList.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vlqv_msg {
class msg_body;
}
namespace CCUsrTrdAcc {
class TrdAcc;
}

class CONDUCTOR_EXPORT CC_TradeAccList {
public:
    static constexpr unsigned kTabMsgAccList = 54;
    static constexpr std::uint16_t kCmdAccList = 2008;
    static constexpr unsigned kEventAccList = 3090;
    // The display card number's room, terminator included.
    static constexpr int kDisplayCardCapacity = 32;

    // Binds OnTabAccListMsg to tab message 54 with this object as owner.
    CC_TradeAccList();
    virtual ~CC_TradeAccList();
    CC_TradeAccList(const CC_TradeAccList&) = delete;
    CC_TradeAccList& operator=(const CC_TradeAccList&) = delete;

    // Starts a new sequence for the user: page 0 goes out and its serial,
    // written to *serial, names the sequence. False when the send is refused.
    bool GetAccList(unsigned* serial, std::uint64_t userId);
    // The answer function of command 2008: relays the page to the other
    // processes as tab message 54 and handles it; an answer to anything but
    // the awaited page is only logged.
    void OnGetAccList(unsigned serial, int result, const char* body, int length);

    // A reply page that another process of the group relays. False when the
    // message has no body; true otherwise, also when the page is dropped as
    // belonging to another list.
    bool OnTabAccListMsg(std::shared_ptr<vlqv_msg::msg_body> msg);

    // Handles one page (4-byte big-endian length, then the answer). With a
    // request-id slot the next page is asked for there; without one no
    // further page is asked for from this process. True when the page was
    // read and its server result was 0.
    virtual bool OnGetAccList_Result(int result, const char* data, int length, int listSeq,
                                     int* requestId);

    // One account of an answer as the account store keeps it (the owner's
    // user id is the caller's to set).
    static Dts_TradeAccItem MakeAccItem(const CCUsrTrdAcc::TrdAcc& acc);

    bool IsSvrRetSucceed();
    CONDUCTOR_TEST_ONLY int ListSeqForTesting();
    CONDUCTOR_TEST_ONLY int CookieInnerForTesting();
    CONDUCTOR_TEST_ONLY size_t AccountCountForTesting();

protected:
    // Sends one page request; the serial goes to *slot and becomes the
    // awaited one.
    bool SendPage(int* slot, std::uint64_t userId, int pageFlag);

    // Entered but never engaged: requests, answers and relayed pages all run
    // on the user-interface thread, and the store, the event and the tab
    // relay are called from inside a page's handling, never under a lock.
    OMCriticalSection m_lock;
    int m_nListSeq = 0;
    int m_nCookieInner = 0;
    std::vector<Dts_TradeAccItem> m_vtAccList;
    bool m_bSucceeded = false;
};
