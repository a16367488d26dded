#include <Conductor/CC_TradeAccList.h>

#include <Conductor/CC_RecordHelpers.h>

#include <Bedrock/OMEncode.h>
#include <Bedrock/OMWarn.h>
#include <Eventide/IMgr_Event.h>
#include <Eventide/OMLParam.h>
#include <Ledgerbank/IData_HttpConfig.h>
#include <Ledgerbank/IData_User.h>
#include <Linkhouse/ICS_ProtocolInterface.h>
#include <Logbook/Logbook.h>
#include <Tabrelay/ITabIPCMsgDispatch.h>
#include <Tallyhouse/IQVData_ErrDesc.h>

#include <algorithm>

#include "CCCmd2008.pb.h"
#include "CCUsrTrdAcc.pb.h"
#include "vlqv_msg.pb.h"

namespace {

constexpr int kLastPage = -1;

// A text that does not fit its field leaves the field empty.
template <std::size_t N>
void Text(const std::string& utf8, WCHAR (&field)[N]) {
    if (OM::UTF8ToUnicode(utf8.c_str(), field, static_cast<int>(N)) < 0) field[0] = 0;
}

Logbook MainLog(const char* function, int line) { return Logbook(3, "MAIN", "CC_TradeAccList", function, line); }

}  // namespace

CC_TradeAccList::CC_TradeAccList() {
    ITabIPCMsgDispatch::Bind(
        kTabMsgAccList,
        [this](unsigned int, TabMsgBody body, TabMsgBody*) { return OnTabAccListMsg(body); },
        this);
}

CC_TradeAccList::~CC_TradeAccList() { ITabIPCMsgDispatch::UnBind(this); }

Dts_TradeAccItem CC_TradeAccList::MakeAccItem(const CCUsrTrdAcc::TrdAcc& acc) {
    Dts_TradeAccItem item;
    item.accountId = acc.id();
    item.intraAccountId = acc.intra_acc_id();
    Text(acc.card_number(), item.cardNumber);
    const int market = acc.has_new_market_id() ? acc.new_market_id() : static_cast<int>(acc.market_id());
    item.market = market >= TradeMarket_HK && market <= TradeMarket_AConnect ? market : TradeMarket_Other;
    if (item.market == TradeMarket_A) {
        std::copy(std::begin(item.cardNumber), std::end(item.cardNumber), item.displayCardNumber);
    } else {
        WCHAR grouped[kGroupByFourCapacity] = {};
        CC_GroupByFour(item.cardNumber, grouped);
        // The display field keeps its terminator; a longer grouping is cut.
        std::copy_n(grouped, kDisplayCardCapacity - 1, item.displayCardNumber);
    }
    item.profileUserId = acc.user_profile().uid64();
    item.profileUid = acc.user_profile().uid();
    Text(acc.user_profile().real_name(), item.fullName);
    Text(acc.user_profile().nick(), item.nickName);
    item.accountType = static_cast<std::int32_t>(acc.type());
    item.state = static_cast<std::uint8_t>(acc.mixed_state());
    item.tradePassSet = acc.has_trade_pswd() ? 1 : 0;
    item.brokerId = static_cast<std::int32_t>(acc.broker().id());
    Text(acc.broker().name(), item.brokerName);
    Text(acc.broker().long_name(), item.brokerLongName);
    for (const CCUsrTrdAcc::AccBusinessName& entry : acc.acc_business_name()) {
        if (!entry.has_acc_name()) continue;
        Dts_TradeAccName name;
        name.language = static_cast<std::int32_t>(entry.lang_type());
        Text(entry.acc_name(), name.name);
        if (name.name[0] != 0) item.names.push_back(name);
    }
    item.loanEnabled = acc.loan_enable();
    item.selfLoanEnabled = acc.self_loan_enable();
    // Stock Connect accounts are margin accounts of the A-share market.
    if (item.market == TradeMarket_AConnect &&
        (acc.market_id() != CCUsrTrdAcc::A_SEC || acc.type() != CCUsrTrdAcc::MARGIN))
        OM_WARN();
    return item;
}

bool CC_TradeAccList::SendPage(int* slot, std::uint64_t userId, int pageFlag) {
    CCCmd2008::Request request;
    request.set_be_uid64(userId);
    request.set_page_flag(pageFlag);
    std::string body;
    if (!CC_PackMsgWithLen(&request, body)) return false;
    std::uint32_t serial = static_cast<std::uint32_t>(*slot);
    const bool sent = ICS_TradeProtocolInterface::SendCMD(kCmdAccList, &serial, body.data(),
                                                          static_cast<std::uint32_t>(body.size()));
    *slot = static_cast<int>(serial);
    m_nCookieInner = *slot;
    if (!sent) OM_WARN();
    return sent;
}

bool CC_TradeAccList::GetAccList(unsigned* serial, std::uint64_t userId) {
    if (!serial) {
        OM_WARN();
        return false;
    }
    OMCriticalSectionAutoEL guard(&m_lock, false);
    m_vtAccList.clear();
    int slot = static_cast<int>(*serial);
    const bool sent = SendPage(&slot, userId, 0);
    *serial = static_cast<unsigned>(slot);
    m_nListSeq = slot;
    MainLog("CC_TradeAccList::GetAccList", __LINE__)
        << "GetAccList Ret=" << std::to_string(sent) << " UID=" << std::to_string(userId)
        << " PID=" << std::to_string(*serial);
    return sent;
}

void CC_TradeAccList::OnGetAccList(unsigned serial, int result, const char* body, int length) {
    OMCriticalSectionAutoEL guard(&m_lock, false);
    if (static_cast<int>(serial) != m_nCookieInner) {
        MainLog("CC_TradeAccList::OnGetAccList", __LINE__)
            << "On_GetAccList Ret=" << std::to_string(result) << " PID=" << std::to_string(serial)
            << " m_nCookieInner=" << std::to_string(m_nCookieInner);
        OM_WARN();
        return;
    }
    m_nCookieInner = 0;
    if (body && length >= 1) {
        auto msg = std::make_shared<vlqv_msg::msg_body>();
        msg->set_p1(static_cast<std::uint64_t>(static_cast<std::int64_t>(result)));
        msg->set_p2(static_cast<std::uint32_t>(m_nListSeq));
        msg->set_p3(m_nListSeq == 0 ? 1 : 0);
        msg->set_exdata(std::string(body, static_cast<size_t>(length)));
        ITabIPCMsgDispatch::Send(kTabMsgAccList, msg, true, nullptr, 0);
    } else {
        OM_WARN();
    }
    OnGetAccList_Result(result, body, length, m_nListSeq, &m_nCookieInner);
}

bool CC_TradeAccList::OnTabAccListMsg(std::shared_ptr<vlqv_msg::msg_body> msg) {
    if (!msg || msg->exdata().empty()) return false;
    OMCriticalSectionAutoEL guard(&m_lock, false);
    const int listSeq = static_cast<int>(static_cast<std::uint32_t>(msg->p2()));
    if (msg->p3() != 0) {
        m_vtAccList.clear();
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

bool CC_TradeAccList::OnGetAccList_Result(int result, const char* data, int length, int listSeq,
                                          int* requestId) {
    OMCriticalSectionAutoEL guard(&m_lock, false);
    int ret = result;
    std::uint64_t userId = 0;
    std::int64_t errHash = 0;
    int nextPage = 0;
    bool stored = false;
    bool read = false;
    if (ret != -4 && ret != -2) {
        CCCmd2008::Response response;
        if (CC_UnpackMsgWithLen(data, length, &response)) {
            ret = response.result();
            userId = response.be_uid64();
            if (ret != 0) {
                if (response.has_data_non_ok())
                    errHash = IQVData_ErrDesc::AddErrDesc(response.data_non_ok().err_text().c_str());
                OM_WARN();
            } else if (!response.has_data_ok()) {
                ret = -101;
                OM_WARN();
            } else {
                read = true;
                const CCCmd2008::ResponseDataOk& page = response.data_ok();
                nextPage = page.next_page_flag();
                if (page.has_trade_pswd_upgrade_prompt())
                    IData_HttpConfig::SetNeedTipTradePwdUpdate(page.trade_pswd_upgrade_prompt());
                for (const CCUsrTrdAcc::TrdAcc& acc : page.acc_list()) {
                    Dts_TradeAccItem item = MakeAccItem(acc);
                    item.ownerUserId = userId;
                    m_vtAccList.push_back(std::move(item));
                    IData_User::Login_SetAccUserID(acc.id(), acc.user_profile().uid64());
                }
                if (nextPage == kLastPage) {
                    IData_TradeAccList::SetAllAccList(userId, m_vtAccList);
                    m_vtAccList.clear();
                    m_bSucceeded = true;
                    stored = true;
                } else if (requestId) {
                    SendPage(requestId, userId, nextPage);
                }
            }
        } else {
            // Too short, a prefix that disagrees with the length, or not an
            // answer: logged, and announced only when the connection failed.
            OM_WARN();
        }
    }
    if (ret != 0 || stored) {
        OMLParam param(listSeq, static_cast<std::int64_t>(userId), errHash, 0, 0);
        IMgr_Event::NotifyEvent(kEventAccList, static_cast<unsigned>(ret), param, true);
    }
    MainLog("CC_TradeAccList::OnGetAccList_Result", __LINE__)
        << "On_GetAccList Ret=" << std::to_string(ret) << " UID=" << std::to_string(userId)
        << " PID=" << std::to_string(listSeq) << " PageFlag=" << std::to_string(nextPage);
    return read;
}

bool CC_TradeAccList::IsSvrRetSucceed() {
    OMCriticalSectionAutoEL guard(&m_lock, false);
    return m_bSucceeded;
}

int CC_TradeAccList::ListSeqForTesting() {
    OMCriticalSectionAutoEL guard(&m_lock, false);
    return m_nListSeq;
}

int CC_TradeAccList::CookieInnerForTesting() {
    OMCriticalSectionAutoEL guard(&m_lock, false);
    return m_nCookieInner;
}

size_t CC_TradeAccList::AccountCountForTesting() {
    OMCriticalSectionAutoEL guard(&m_lock, false);
    return m_vtAccList.size();
}
