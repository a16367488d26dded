// The user's trade and fund accounts, fetched page by page with command 2008
// (a protobuf message behind a 4-byte big-endian length).
#pragma once

#include <Bedrock/OMCriticalSection.h>
#include <Crossway/QVInter_Proto.h>
#include <Tallyhouse/QVData_Trd_Define.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <set>
#include <string>

namespace VLUsrTrdAcc {
class TrdAcc;
class FundAcc;
}  // namespace VLUsrTrdAcc

class QVProto_Trd_AccList {
public:
    QVProto_Trd_AccList() = default;
    QVProto_Trd_AccList(const QVProto_Trd_AccList&) = delete;
    QVProto_Trd_AccList& operator=(const QVProto_Trd_AccList&) = delete;

    std::uint64_t QueryAccList(std::uint64_t nUserID);
    void OnReply_QueryAccList(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                              const char* pData, int nLen);

    static void ConvertAcc(const VLUsrTrdAcc::TrdAcc& acc, Qdt_Trd_AccItem& out);
    static void ConvertFundAcc(const VLUsrTrdAcc::FundAcc& acc, Qdt_Trd_FundAccItem& out);
    // The 2008 frame: 4-byte big-endian length, then the message bytes.
    static std::string Frame(const std::string& strMsg);
    // The message bytes of a frame; false when the body is shorter than its
    // length says (or than the length itself).
    static bool Unframe(const char* pData, int nLen, const char** ppMsg, int* pMsgLen);

    static std::atomic<int> ms_nPageCap;

private:
    void SendPage(std::int32_t nPageFlag);

    OMCriticalSection m_cs;
    std::uint64_t m_nUserID = 0;
    std::uint64_t m_nReqKey = 0;
    std::uint64_t m_nPageReqKey = 0;
    int m_nPages = 0;
    std::set<std::int32_t> m_setPageFlag;
    std::list<Qdt_Trd_AccItem> m_lstAcc;
    std::list<Qdt_Trd_FundAccItem> m_lstFundAcc;
};
