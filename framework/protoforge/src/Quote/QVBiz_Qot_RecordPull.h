// Pulls whose reply is a list of fixed-size records for one id (a broker, a
// security): the requests in flight with the id each was sent for, and a
// reply turned into the event the screens read. The event carries the
// request key (P1), the id (P2) and, on success, the number of records (P3)
// with the packed records as its extra data.
#pragma once

#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMWarn.h>
#include <Eventide/IMgr_Event.h>
#include <Eventide/OMLParam.h>
#include <Protoforge/IProtoforge.h>
#include <Protoforge/Protoforge_Inner_Inline.h>
#include <Tallyhouse/IQVData_LoginUser.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class QVBiz_Qot_RecordPulls {
public:
    // Sends the request of command nCmd for id nID on the quote connection
    // and keeps it in flight; the request key (0: not sent, a failed check).
    template <class Req>
    std::uint64_t Send(unsigned nCmd, const Req& req, std::uint64_t nID) {
        const std::uint64_t nKey =
            QVProto_SendReq(QV_TCPProtoCategory_Quote, nCmd, req, nullptr, 0);
        if (nKey != 0)
            Add(nKey, nID);
        else
            OM_WARN();
        return nKey;
    }

    void Add(std::uint64_t nKey, std::uint64_t nID) {
        OMCriticalSectionAutoEL lock(&m_lock);
        m_pending[nKey] = nID;
    }

    // The id the request was sent for, taken out of the table; false for a
    // key not in flight (answered already, or never ours).
    bool Take(std::uint64_t nKey, std::uint64_t* pID) {
        OMCriticalSectionAutoEL lock(&m_lock);
        const auto it = m_pending.find(nKey);
        if (it == m_pending.end()) return false;
        *pID = it->second;
        m_pending.erase(it);
        return true;
    }

    std::vector<std::uint64_t> KeysOn(unsigned nConnID) {
        OMCriticalSectionAutoEL lock(&m_lock);
        return QVProto_KeysOnConn(m_pending, nConnID);
    }

private:
    OMCriticalSection m_lock;
    std::map<std::uint64_t, std::uint64_t> m_pending;  // request key -> id, under m_lock
};

struct QVBiz_Qot_RecordReply {
    int nResult = 0;  // 0: the records are there; else the failure's code
    int nSvrRet = 0;  // the server's result, when it answered
    std::size_t nCount = 0;
    std::string records;
};

// The reply of command nCmd as records. count(rsp) is the number of records
// of a successful reply, pack(rsp, count, &out) writes them; a reply that
// cannot be packed counts as an empty list (with a failed check). A server
// error is logged with the caller's file and line.
template <class Rsp, class Count, class Pack>
QVBiz_Qot_RecordReply QVBiz_Qot_ReadRecordReply(unsigned nCmd, const char* pszFile, int nLine,
                                                int nRet, const char* pData, int nLen, Count count,
                                                Pack pack) {
    QVBiz_Qot_RecordReply reply;
    reply.nResult = nRet;
    if (nRet != QV_ProtoRet_SvrReply) return reply;
    Rsp rsp;
    if (QVProto_ParseFromArray(rsp, pData, nLen) && rsp.has_result()) {
        reply.nSvrRet = rsp.result();
        reply.nResult = -1;
        if (reply.nSvrRet == 0) {
            reply.nCount = count(rsp);
            if (reply.nCount > 0 && !pack(rsp, reply.nCount, &reply.records)) {
                OM_WARN();
                reply.nCount = 0;
                reply.records.clear();
            }
            reply.nResult = 0;
        }
    }
    QVProto_LogSvrReplyErr(nCmd, reply.nResult, pData, nLen, pszFile, nLine);
    return reply;
}

inline void QVBiz_Qot_NotifyRecords(unsigned nEvent, std::uint64_t nKey, std::uint64_t nID,
                                    const QVBiz_Qot_RecordReply& reply) {
    OMLParam param(static_cast<std::int64_t>(nKey), static_cast<std::int64_t>(nID),
                   reply.nResult == 0 ? static_cast<std::int64_t>(reply.nCount) : 0, 0, 0);
    if (reply.nResult == 0 && !reply.records.empty())
        param.SetExData(reply.records.data(), static_cast<int>(reply.records.size()));
    IMgr_Event::NotifyEvent(nEvent, static_cast<unsigned>(reply.nResult), param, true);
}

// The log line of a pull request up to its own details:
// "<pszName> Ret= UID= AID=0 RK= SNO= ".
inline IOMLog& QVBiz_Qot_LogPull(const char* pszName, std::uint64_t nKey) {
    return QVBase_LogBegin(2, 4, "Quote", nullptr, 0)
           << pszName << " Ret=" << (nKey != 0 ? 1 : 0)
           << " UID=" << QVProto_UInt64Text(IQVData_LoginUser::GetUserID()).c_str() << " AID=" << 0
           << " RK=" << QVProto_UInt64Text(nKey).c_str() << " SNO=" << QVProto_GetReqKeySNO(nKey)
           << " ";
}

// The log line of a reply, "<pszName> nReqKey= ... <pszIDName>:<id>", and a
// failed check for a failed reply.
inline void QVBiz_Qot_LogRecordReply(const char* pszName, std::uint64_t nKey, unsigned nConnID,
                                     unsigned nSerialNo, const QVBiz_Qot_RecordReply& reply,
                                     const char* pszIDName, std::uint64_t nID) {
    QVBase_LogBegin(2, 4, "Quote", nullptr, 0)
        << pszName << " nReqKey=" << QVProto_UInt64Text(nKey).c_str() << " nSenderID=" << nConnID
        << " nSerialNo=" << nSerialNo << " enProtoRet=" << reply.nResult
        << " nSvrRet=" << reply.nSvrRet << " " << pszIDName << ":"
        << QVProto_UInt64Text(nID).c_str() << OMLog_End;
    if (reply.nResult != 0) OM_WARN();
}

// A facade's reply callback: the reply goes to the implementation's
// OnReply(key, connection, serial, code, data, length) while the facade is
// up; a reply without a request key is refused.
template <class Impl>
void QVBiz_Qot_RouteReply(Impl* pImpl, unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                          const char* pData, int nLen) {
    const std::uint64_t nKey =
        nConnID != 0 && nSerialNo != 0 ? QVProto_MakeReqKey(nConnID, nSerialNo) : 0;
    if (nKey == 0) {
        OM_WARN();
        OM_WARN();
        return;
    }
    if (!pImpl) {
        OM_WARN();
        return;
    }
    pImpl->OnReply(nKey, nConnID, nSerialNo, enRet, pData, nLen);
}

// A facade's close callback: every pull in flight on the connection ends as
// a network error.
template <class Impl>
void QVBiz_Qot_RouteClose(Impl* pImpl, unsigned nConnID) {
    if (!pImpl) return;
    for (const std::uint64_t nKey : pImpl->KeysOn(nConnID))
        pImpl->OnReply(nKey, nConnID, QVProto_GetReqKeySNO(nKey), QV_ProtoRet_NetErr, nullptr, 0);
}
