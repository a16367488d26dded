#include "QVProto_Trd_AccList.h"

#include <Bedrock/OMBinSrz.h>
#include <Eventide/IMgr_Event.h>

#include <cstring>

#include "CMD2008.pb.h"
#include "QVProto_Trd_HKCC_Comm.h"

namespace {

constexpr unsigned kCmd = 2008;
constexpr unsigned kEvent = 31627;

// One base block of a fund account: id, intra id, market, broker id, broker
// name (16 wide), broker long name (32 wide); 120 bytes.
constexpr std::size_t kFundBlockLen = 120;
static_assert(sizeof(Qdt_Trd_FundAccItem) == 2 * kFundBlockLen + 2);

void PutFundBlock(unsigned char* pBlock, const VLUsrTrdAcc::FundAcc::AccBaseInfo& info) {
    std::uint64_t nID = info.has_id() ? info.id() : 0;
    std::uint64_t nIntra = info.has_intra_acc_id() ? info.intra_acc_id() : 0;
    std::int32_t nMarket = info.has_market_id() ? static_cast<std::int32_t>(info.market_id()) + 1 : 0;
    std::uint32_t nBroker = info.has_broker() ? info.broker().id() : 0;
    WCHAR szName[16] = {};
    WCHAR szLongName[32] = {};
    if (info.has_broker()) {
        QVProto_HKCC_Utf8ToWide(info.broker().name(), szName, 16);
        QVProto_HKCC_Utf8ToWide(info.broker().long_name(), szLongName, 32);
    }
    std::memcpy(pBlock, &nID, 8);
    std::memcpy(pBlock + 8, &nIntra, 8);
    std::memcpy(pBlock + 16, &nMarket, 4);
    std::memcpy(pBlock + 20, &nBroker, 4);
    std::memcpy(pBlock + 24, szName, sizeof szName);
    std::memcpy(pBlock + 56, szLongName, sizeof szLongName);
}

}  // namespace

std::atomic<int> QVProto_Trd_AccList::ms_nPageCap{100};

std::string QVProto_Trd_AccList::Frame(const std::string& strMsg) {
    OMBinSrz srz(true, 128);
    srz << OMSrzBuf(strMsg.data(), static_cast<std::uint32_t>(strMsg.size()), 4);
    return std::string(srz.GetSrzData(), srz.GetSrzDataLen());
}

bool QVProto_Trd_AccList::Unframe(const char* pData, int nLen, const char** ppMsg, int* pMsgLen) {
    if (!pData || nLen < 4) return false;
    OMBinDeSrz desrz(pData, static_cast<unsigned>(nLen), true);
    unsigned int nMsgLen = 0;
    desrz >> nMsgLen;
    if (!desrz.IsOK() || nMsgLen > static_cast<unsigned>(nLen) - 4) return false;
    *ppMsg = pData + 4;
    *pMsgLen = static_cast<int>(nMsgLen);
    return true;
}

void QVProto_Trd_AccList::ConvertAcc(const VLUsrTrdAcc::TrdAcc& acc, Qdt_Trd_AccItem& out) {
    out = Qdt_Trd_AccItem{};
    out.accountId = acc.id();
    out.extNumber = acc.intra_acc_id();
    QVProto_HKCC_Utf8ToWide(acc.card_number(), out.extText1, 32);
    out.extEnum = static_cast<std::int32_t>(acc.type()) + 1;
    out.extValue1 = acc.mixed_state();
    out.extValue2 = acc.state();
    out.extFlag = acc.has_trade_pswd();
    out.tradeMarket = (acc.has_new_market_id() ? static_cast<std::int32_t>(acc.new_market_id())
                                               : static_cast<std::int32_t>(acc.market_id())) + 1;
    out.brokerId = static_cast<QV_BrokerID>(acc.broker().id());
    QVProto_HKCC_Utf8ToWide(acc.broker().name(), out.brokerName, 16);
    QVProto_HKCC_Utf8ToWide(acc.broker().long_name(), out.brokerLongName, 32);
    out.ownerUserId32 = acc.user_profile().uid();
    out.ownerUserId = acc.user_profile().uid();
    QVProto_HKCC_Utf8ToWide(acc.user_profile().real_name(), out.ownerText1, 64);
    QVProto_HKCC_Utf8ToWide(acc.user_profile().nick(), out.ownerText2, 64);
    out.ownerUserId64 = acc.user_profile().uid64();
    out.extFlags[0] = acc.trade_disable();
    out.extFlags[1] = acc.self_trade_disable();
    out.extFlags[2] = !acc.loan_enable();
    out.extFlags[3] = !acc.self_loan_enable();
    out.extFlags[4] = acc.trade_pswd_is_6digit();
    for (const VLUsrTrdAcc::AccBusinessName& name : acc.acc_business_name())
        if (name.lang_type() <= 2)
            QVProto_HKCC_Utf8ToWide(name.acc_name(), out.businessName[name.lang_type()], 64);
    if (acc.has_acc_diy_name()) QVProto_HKCC_Utf8ToWide(acc.acc_diy_name(), out.extText2, 64);
}

void QVProto_Trd_AccList::ConvertFundAcc(const VLUsrTrdAcc::FundAcc& acc,
                                         Qdt_Trd_FundAccItem& out) {
    out = Qdt_Trd_FundAccItem{};
    unsigned char raw[sizeof(Qdt_Trd_FundAccItem)] = {};
    if (acc.has_fund_acc_id()) PutFundBlock(raw, acc.fund_acc_id());
    if (acc.has_association_acc_id()) PutFundBlock(raw + kFundBlockLen, acc.association_acc_id());
    raw[2 * kFundBlockLen] = acc.has_flag_3() && acc.flag_3();
    raw[2 * kFundBlockLen + 1] = acc.has_flag_4() && acc.flag_4();
    std::memcpy(&out, raw, sizeof raw);
}

void QVProto_Trd_AccList::SendPage(std::int32_t nPageFlag) {
    m_nPageReqKey = 0;
    ++m_nPages;
    m_setPageFlag.insert(nPageFlag);
    VLCmd2008::Request req;
    req.set_be_uid64(m_nUserID);
    req.set_page_flag(nPageFlag);
    std::string strMsg;
    QVProto_SerializeToString(req, strMsg);
    std::string strBody = Frame(strMsg);
    m_nPageReqKey = QVProto_SendTrd(kCmd, strBody);
    if (m_nPageReqKey == 0) OM_WARN();
}

std::uint64_t QVProto_Trd_AccList::QueryAccList(std::uint64_t nUserID) {
    if (nUserID == 0) {
        OM_WARN();
        return 0;
    }
    OMCriticalSectionAutoEL lock(&m_cs);
    m_lstAcc.clear();
    m_lstFundAcc.clear();
    m_setPageFlag.clear();
    m_nPages = 0;
    m_nReqKey = 0;
    m_nUserID = nUserID;
    SendPage(0);
    m_nReqKey = m_nPageReqKey;
    if (m_nReqKey == 0) OM_WARN();
    return m_nReqKey;
}

void QVProto_Trd_AccList::OnReply_QueryAccList(unsigned nConnID, unsigned nSerialNo,
                                               QV_ProtoRet enRet, const char* pData, int nLen) {
    OMCriticalSectionAutoEL lock(&m_cs);
    const bool bRKMatch = m_nPageReqKey != 0 && QVProto_IsReqKeyMatch(nConnID, nSerialNo, m_nPageReqKey);
    if (!bRKMatch) {
        QVBase_LogBegin(1, 4, "Trade", nullptr, 0)
            << "OnTrade_AccList_GetAccList" << " RKMatch=" << false << " Ret=" << true
            << " ProtoRet=" << static_cast<int>(enRet) << " SvrRet=" << 0 << " UID=" << m_nUserID
            << " AID=" << 0 << " SNO=" << nSerialNo << OMLog_End;
        return;
    }
    // Answered: a second copy of this reply no longer matches.
    m_nPageReqKey = 0;
    int nResult = enRet;
    bool bRet = false;
    bool bLastPage = false;
    bool bPrompt = false;
    if (enRet == QV_ProtoRet_SvrReply) {
        const char* pMsg = nullptr;
        int nMsgLen = 0;
        VLCmd2008::Response rsp;
        if (Unframe(pData, nLen, &pMsg, &nMsgLen) && QVProto_ParseFromArray(rsp, pMsg, nMsgLen) &&
            rsp.has_result()) {
            if (rsp.result() != VLCmd2008::ok) {
                const std::string& strText = rsp.data_non_ok().err_text();
                bRet = !strText.empty();
                nResult = bRet ? QV_ProtoRet_Failed : QV_ProtoRet_SvrRefuse;
                QVBase_LogBegin(1, 4, "Trade", nullptr, 0)
                    << "OnTrade_AccList_GetAccList" << " RKMatch=" << bRKMatch << " Ret=" << bRet
                    << " ProtoRet=" << nResult << " SvrRet=" << 0 << " UID=" << m_nUserID
                    << " AID=" << 0 << " SNO=" << nSerialNo << " " << "ErrorText=" << strText
                    << OMLog_End;
            } else {
                const VLCmd2008::ResponseDataOk& ok = rsp.data_ok();
                if (ok.has_trade_pswd_upgrade_prompt()) bPrompt = ok.trade_pswd_upgrade_prompt();
                bool bOK = true;
                for (const VLUsrTrdAcc::TrdAcc& acc : ok.acc_list()) {
                    Qdt_Trd_AccItem item;
                    ConvertAcc(acc, item);
                    bool bDup = false;
                    for (const Qdt_Trd_AccItem& have : m_lstAcc) bDup = bDup || have.accountId == item.accountId;
                    if (bDup) {
                        OM_WARN();
                        bOK = false;
                        break;
                    }
                    m_lstAcc.push_back(item);
                }
                for (int i = 0; bOK && i < ok.fund_acc_list_size(); ++i) {
                    Qdt_Trd_FundAccItem item;
                    ConvertFundAcc(ok.fund_acc_list(i), item);
                    bool bDup = false;
                    for (const Qdt_Trd_FundAccItem& have : m_lstFundAcc)
                        bDup = bDup || have.fundAccountId == item.fundAccountId;
                    if (bDup) {
                        OM_WARN();
                        bOK = false;
                        break;
                    }
                    m_lstFundAcc.push_back(item);
                }
                nResult = bOK ? QV_ProtoRet_Succeed : QV_ProtoRet_DataErr;
                bRet = bOK;
                const std::int32_t nNext = ok.next_page_flag();
                if (nNext == -1) {
                    bLastPage = true;
                    IQVData_Trd_AccList::SetAccList(m_nUserID, m_lstAcc);
                    IQVData_Trd_AccList::SetFundAccList(m_nUserID, m_lstFundAcc);
                } else if (m_setPageFlag.count(nNext) != 0 || m_nPages >= ms_nPageCap.load()) {
                    // A server that names a page again, or never ends, would
                    // be asked for ever: the list ends here, unstored.
                    OM_WARN();
                    nResult = QV_ProtoRet_DataErr;
                    bRet = false;
                } else {
                    SendPage(nNext);
                }
            }
        }
        // The account list names the user's accounts and owners: the line
        // is written, the body is not dumped.
        QVProto_LogSvrReplyErr(kCmd, nResult, nullptr, nLen, "QVProto_Trd_AccList", __LINE__);
    }
    if (nResult != QV_ProtoRet_Succeed || bLastPage) {
        OMLParam param;
        param.P1 = static_cast<std::int64_t>(m_nReqKey);
        param.P2 = bPrompt ? 1 : 0;
        IMgr_Event::NotifyEvent(kEvent, static_cast<unsigned>(nResult), param, true);
    }
    QVBase_LogBegin(1, 4, "Trade", nullptr, 0)
        << "OnTrade_AccList_GetAccList" << " RKMatch=" << bRKMatch << " Ret=" << bRet
        << " ProtoRet=" << nResult << " SvrRet=" << 0 << " UID=" << m_nUserID << " AID=" << 0
        << " SNO=" << nSerialNo << OMLog_End;
    if (!bRet) OM_WARN();
}
