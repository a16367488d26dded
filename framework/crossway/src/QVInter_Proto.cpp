#include <Bedrock/OMWarn.h>
#include <Crossway/QVInter_Proto.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <thread>
#include <utility>

template <typename C, typename S, typename R>
std::map<C, S*> IQVInter_ProtoBase<C, S, R>::ms_mapImpl_Sender;
template <typename C, typename S, typename R>
std::vector<R*> IQVInter_ProtoBase<C, S, R>::ms_vectImpl_Receiver;
template <typename C, typename S, typename R>
std::map<unsigned, std::set<unsigned>> IQVInter_ProtoBase<C, S, R>::ms_mapSendPacketInfo;
template <typename C, typename S, typename R>
OMCriticalSection IQVInter_ProtoBase<C, S, R>::ms_safe_Send;
template <typename C, typename S, typename R>
OMCriticalSection IQVInter_ProtoBase<C, S, R>::ms_safe_Receive;
template <typename C, typename S, typename R>
OMCriticalSection IQVInter_ProtoBase<C, S, R>::ms_safe_PacketInfo;

namespace {

// Senders and receivers are called with no lock held, so that one may call
// back into the switchboard from any thread in any order. What keeps a
// removed one from being called after its owner frees it: every call is
// recorded (object and thread) under the lock that found the object, and
// removal waits until no other thread is inside the object. The removing
// thread's own calls are not waited for, so an object may remove itself from
// inside a call.
class CallsInProgress {
public:
    // Under the list's lock.
    void Enter(const void* pObject) { m_calls.emplace_back(pObject, std::this_thread::get_id()); }
    void Leave(const void* pObject) {
        const auto it = std::find(m_calls.begin(), m_calls.end(), std::make_pair(pObject, std::this_thread::get_id()));
        if (it != m_calls.end()) m_calls.erase(it);
    }
    bool OthersInside(const void* pObject) const {
        const std::thread::id self = std::this_thread::get_id();
        return std::any_of(m_calls.begin(), m_calls.end(),
                           [&](const auto& call) { return call.first == pObject && call.second != self; });
    }

    // With `lock` not held: returns once no other thread is inside the
    // object. Removal is rare and calls are short, so it polls.
    void AwaitOthersLeft(OMCriticalSection& lock, const void* pObject) const {
        for (int round = 0;; ++round) {
            lock.EnterCriticalSection();
            const bool busy = OthersInside(pObject);
            lock.LeaveCriticalSection();
            if (!busy) return;
            if (round < 64)
                std::this_thread::yield();
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

private:
    std::vector<std::pair<const void*, std::thread::id>> m_calls;
};

// Per channel and side; never destroyed, as calls may arrive during exit.
// Guarded by ms_safe_Send and ms_safe_Receive respectively.
template <typename C, typename S, typename R>
CallsInProgress& SenderCalls() {
    static CallsInProgress* calls = new CallsInProgress;
    return *calls;
}
template <typename C, typename S, typename R>
CallsInProgress& ReceiverCalls() {
    static CallsInProgress* calls = new CallsInProgress;
    return *calls;
}

// A copy of the receiver list that needs no heap for the usual few.
template <typename T>
class SmallCopy {
public:
    void Assign(const std::vector<T>& from) {
        m_size = from.size();
        if (m_size <= kInPlace) {
            std::copy(from.begin(), from.end(), m_inPlace);
        } else {
            m_more.assign(from.begin(), from.end());
        }
    }
    const T* begin() const { return m_size <= kInPlace ? m_inPlace : m_more.data(); }
    const T* end() const { return begin() + m_size; }

private:
    static constexpr std::size_t kInPlace = 8;
    T m_inPlace[kInPlace] = {};
    std::vector<T> m_more;
    std::size_t m_size = 0;
};

}  // namespace

template <typename C, typename S, typename R>
void IQVInter_ProtoBase<C, S, R>::SetImpl_Sender(C category, S* pSender) {
    S* pOld = nullptr;
    {
        OMCriticalSectionAutoEL guard(&ms_safe_Send);
        pOld = std::exchange(ms_mapImpl_Sender[category], pSender);
    }
    // The caller may free the old sender once this returns.
    if (pOld && pOld != pSender) SenderCalls<C, S, R>().AwaitOthersLeft(ms_safe_Send, pOld);
}

template <typename C, typename S, typename R>
bool IQVInter_ProtoBase<C, S, R>::AddImpl_Receiver(R* pReceiver) {
    if (!pReceiver) {
        OM_WARN();
        return false;
    }
    OMCriticalSectionAutoEL guard(&ms_safe_Receive);
    if (std::find(ms_vectImpl_Receiver.begin(), ms_vectImpl_Receiver.end(), pReceiver) !=
        ms_vectImpl_Receiver.end()) {
        OM_WARN();
        return false;
    }
    ms_vectImpl_Receiver.push_back(pReceiver);
    return true;
}

template <typename C, typename S, typename R>
bool IQVInter_ProtoBase<C, S, R>::RemoveImpl_Receiver(R* pReceiver) {
    if (!pReceiver) {
        OM_WARN();
        return false;
    }
    {
        OMCriticalSectionAutoEL guard(&ms_safe_Receive);
        auto it = std::find(ms_vectImpl_Receiver.begin(), ms_vectImpl_Receiver.end(), pReceiver);
        if (it == ms_vectImpl_Receiver.end()) {
            OM_WARN();
            return false;
        }
        ms_vectImpl_Receiver.erase(it);
    }
    // The caller may free the receiver once this returns.
    ReceiverCalls<C, S, R>().AwaitOthersLeft(ms_safe_Receive, pReceiver);
    return true;
}

template <typename C, typename S, typename R>
bool IQVInter_ProtoBase<C, S, R>::SaveSendPacketInfo(unsigned nConnID, unsigned nSerialNo) {
    OMCriticalSectionAutoEL guard(&ms_safe_PacketInfo);
    if (!ms_mapSendPacketInfo[nConnID].insert(nSerialNo).second) {
        OM_WARN();
        return false;
    }
    return true;
}

template <typename C, typename S, typename R>
bool IQVInter_ProtoBase<C, S, R>::IsReplayPackOK(unsigned nConnID, unsigned nSerialNo,
                                                 bool bErase) {
    OMCriticalSectionAutoEL guard(&ms_safe_PacketInfo);
    auto conn = ms_mapSendPacketInfo.find(nConnID);
    if (conn == ms_mapSendPacketInfo.end()) return false;
    auto serial = conn->second.find(nSerialNo);
    if (serial == conn->second.end()) return false;
    if (bErase) {
        conn->second.erase(serial);
        if (conn->second.empty()) ms_mapSendPacketInfo.erase(conn);
    }
    return true;
}

template <typename C, typename S, typename R>
void IQVInter_ProtoBase<C, S, R>::CloseEraseAllPack(unsigned nConnID) {
    OMCriticalSectionAutoEL guard(&ms_safe_PacketInfo);
    ms_mapSendPacketInfo.erase(nConnID);
}

template <typename C, typename S, typename R>
template <typename Call>
bool IQVInter_ProtoBase<C, S, R>::SendThrough(C category, unsigned* pConnID, unsigned* pSerialNo,
                                              Call&& call) {
    if (!pConnID || !pSerialNo) {
        OM_WARN();
        return false;
    }
    CallsInProgress& calls = SenderCalls<C, S, R>();
    S* pSender = nullptr;
    ms_safe_Send.EnterCriticalSection();
    auto it = ms_mapImpl_Sender.find(category);
    if (it != ms_mapImpl_Sender.end()) pSender = it->second;
    if (pSender) calls.Enter(pSender);
    ms_safe_Send.LeaveCriticalSection();
    if (!pSender) {
        OM_WARN();
        return false;
    }

    // No lock held: the sender may report a closed connection, and so call
    // every receiver, from inside the call.
    const bool sent = call(pSender);
    ms_safe_Send.EnterCriticalSection();
    calls.Leave(pSender);
    ms_safe_Send.LeaveCriticalSection();
    if (!sent) {
        OM_WARN();
        return false;
    }
    SaveSendPacketInfo(*pConnID, *pSerialNo);
    return true;
}

template <typename C, typename S, typename R>
template <typename Call, typename UnderLock>
bool IQVInter_ProtoBase<C, S, R>::DeliverToReceivers(Call&& call, UnderLock&& underLock) {
    // Receivers are called with no lock held (one may send, or register and
    // remove receivers, from inside its handler): walk a copy, and skip any
    // that left meanwhile so a removed (and possibly deleted) receiver is
    // never called. One lock round per receiver: leaving one call and
    // entering the next share it.
    CallsInProgress& calls = ReceiverCalls<C, S, R>();
    SmallCopy<R*> receivers;
    R* pInside = nullptr;
    int nTaken = 0;
    ms_safe_Receive.EnterCriticalSection();
    underLock();
    receivers.Assign(ms_vectImpl_Receiver);
    for (R* pReceiver : receivers) {
        if (pInside) calls.Leave(std::exchange(pInside, nullptr));
        if (!pReceiver) {
            OM_WARN();
            continue;
        }
        if (std::find(ms_vectImpl_Receiver.begin(), ms_vectImpl_Receiver.end(), pReceiver) ==
            ms_vectImpl_Receiver.end())
            continue;
        calls.Enter(pReceiver);
        pInside = pReceiver;
        ms_safe_Receive.LeaveCriticalSection();
        if (call(pReceiver)) ++nTaken;
        ms_safe_Receive.EnterCriticalSection();
    }
    if (pInside) calls.Leave(pInside);
    ms_safe_Receive.LeaveCriticalSection();
    if (nTaken > 1) OM_WARN();
    return nTaken > 0;
}

template <typename C, typename S, typename R>
bool IQVInter_ProtoBase<C, S, R>::DeliverReply(unsigned nCmd, unsigned nConnID, unsigned nSerialNo,
                                               QV_ProtoRet nRet, const char* pData, int nLen,
                                               int nExtra, bool* pNetStatus) {
    if (!IsReplayPackOK(nConnID, nSerialNo, true)) return false;
    return DeliverToReceivers(
        [&](R* pReceiver) {
            return pReceiver->OnRecvReply(nCmd, nConnID, nSerialNo, nRet, pData, nLen, nExtra);
        },
        [&] {
            if (pNetStatus) *pNetStatus = (nRet != QV_ProtoRet_NetErr);
        });
}

template <typename C, typename S, typename R>
void IQVInter_ProtoBase<C, S, R>::DeliverClose(unsigned nConnID) {
    CloseEraseAllPack(nConnID);
    DeliverToReceivers(
        [&](R* pReceiver) {
            pReceiver->OnClose(nConnID);
            return false;
        },
        [] {});
}

template class CROSSWAY_INSTANTIATION_EXPORT
    IQVInter_ProtoBase<QV_TCPProtoCategory, QVInter_TCPProtoSender, QVInter_TCPProtoReceiver>;
template class CROSSWAY_INSTANTIATION_EXPORT
    IQVInter_ProtoBase<QV_HTTPProtoCategory, QVInter_HTTPProtoSender, QVInter_HTTPProtoReceiver>;

// ---- TCP ----

bool IQVInter_TCPProto::ms_bNetStatus = true;

bool IQVInter_TCPProto::Send(QV_TCPProtoCategory category, unsigned nCmd, unsigned* pConnID,
                             unsigned* pSerialNo, const char* pBody, int nBodyLen,
                             const char* pExtra, int nExtraLen) {
    return SendThrough(category, pConnID, pSerialNo, [&](QVInter_TCPProtoSender* pSender) {
        return pSender->Send(nCmd, pConnID, pSerialNo, pBody, nBodyLen, pExtra, nExtraLen);
    });
}

bool IQVInter_TCPProto::OnRecvReply(unsigned nCmd, unsigned nConnID, unsigned nSerialNo,
                                    QV_ProtoRet nRet, const char* pData, int nLen, int nExtra) {
    return DeliverReply(nCmd, nConnID, nSerialNo, nRet, pData, nLen, nExtra, &ms_bNetStatus);
}

bool IQVInter_TCPProto::OnRecvPush(unsigned nCmd, unsigned nConnID, const char* pData, int nLen) {
    return DeliverToReceivers(
        [&](QVInter_TCPProtoReceiver* pReceiver) {
            return pReceiver->OnRecvPush(nCmd, nConnID, pData, nLen);
        },
        [] { ms_bNetStatus = true; });
}

void IQVInter_TCPProto::OnClose(unsigned nConnID) {
    DeliverClose(nConnID);
}

bool IQVInter_TCPProto::GetNetStatus() {
    OMCriticalSectionAutoEL guard(&ms_safe_Receive);
    return ms_bNetStatus;
}

bool IQVInter_TCPProto::IsUnencryptedProto(unsigned nCmd) {
    // clang-format off
    static constexpr unsigned kCmds[] = {
        6128, 6160, 6161, 6201, 6202, 6205, 6206, 6211, 6212, 6301, 6822,
        6823, 6365, 6366, 6514, 6516, 6517, 6518, 6526, 6621, 6644, 6821,
    };
    // clang-format on
    return std::find(std::begin(kCmds), std::end(kCmds), nCmd) != std::end(kCmds);
}

bool IQVInter_TCPProto::IsNoSecDataProto(unsigned nCmd) {
    return nCmd <= 2 || IsUnencryptedProto(nCmd);
}

// ---- HTTP ----

bool IQVInter_HTTPProto::Get(QV_HTTPProtoCategory category, unsigned nCmd, unsigned* pConnID,
                             unsigned* pSerialNo,
                             const std::map<std::string, std::string>& mapHeaders,
                             const char* pszUrl, const char* pszExtra) {
    return SendThrough(category, pConnID, pSerialNo, [&](QVInter_HTTPProtoSender* pSender) {
        return pSender->Get(nCmd, pConnID, pSerialNo, mapHeaders, pszUrl, pszExtra);
    });
}

bool IQVInter_HTTPProto::PostStr(QV_HTTPProtoCategory category, unsigned nCmd, unsigned* pConnID,
                                 unsigned* pSerialNo,
                                 const std::map<std::string, std::string>& mapHeaders,
                                 const char* pszUrl, const char* pszBody, const char* pszExtra) {
    return SendThrough(category, pConnID, pSerialNo, [&](QVInter_HTTPProtoSender* pSender) {
        return pSender->PostStr(nCmd, pConnID, pSerialNo, mapHeaders, pszUrl, pszBody, pszExtra);
    });
}

bool IQVInter_HTTPProto::OnRecvReply(unsigned nCmd, unsigned nConnID, unsigned nSerialNo,
                                     QV_ProtoRet nRet, const char* pData, int nLen, int nExtra) {
    // The HTTP channel has no network flag.
    return DeliverReply(nCmd, nConnID, nSerialNo, nRet, pData, nLen, nExtra, nullptr);
}

void IQVInter_HTTPProto::OnClose(unsigned nConnID) {
    DeliverClose(nConnID);
}
