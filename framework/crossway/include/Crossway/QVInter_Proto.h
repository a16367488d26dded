// The protocol switchboard: the connection layer registers one sender per
// connection category, the protocol center sends through it by category and
// registers receivers for what comes back. A reply is passed on only when it
// answers a packet that was sent through here, and only once.
//
// Two channels of the same design, independent of each other: TCP (server
// connections) and HTTP (requests to an outside HTTP interface).
#pragma once

#include <Bedrock/OMCriticalSection.h>
#include <Crossway/CrosswayExport.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// The result that comes with a reply. The switchboard itself reads only
// QV_ProtoRet_NetErr (the network is down); every value is passed on as it
// came. The first five never arrive with a reply: modules use them as their
// own result codes.
enum QV_ProtoRet : std::int32_t {
    QV_ProtoRet_Succeed = 0,
    QV_ProtoRet_Failed = -1,
    QV_ProtoRet_DataErr = -2000,    // answered, but the data could not be converted
    QV_ProtoRet_SvrRefuse = -2001,  // refused without an error text
    QV_ProtoRet_BodyErr = -9999,    // the body did not parse or lacked a field
    QV_ProtoRet_SvrReply = -33333,  // the server answered; the body holds the reply
    QV_ProtoRet_TimeOut = -10000,   // no answer in time
    QV_ProtoRet_NetErr = -10001,    // not sent: no connection
    QV_ProtoRet_OtherErr = -11999,  // any other failure of the connection layer
    QV_ProtoRet_Unknown = -44444,   // substituted for a value outside this list
};

enum QV_TCPProtoCategory : std::int32_t {
    QV_TCPProtoCategory_Login = 1,
    QV_TCPProtoCategory_Trade = 2,
    QV_TCPProtoCategory_Quote = 3,
    QV_TCPProtoCategory_SNS = 4,
};

enum QV_HTTPProtoCategory : std::int32_t {
    QV_HTTPProtoCategory_CNTrade = 1,  // the partner broker's A-share trade interface
};

// Implemented by the connection layer. On success Send has written the
// connection id and the serial of the packet it queued.
class CROSSWAY_EXPORT QVInter_TCPProtoSender {
public:
    virtual ~QVInter_TCPProtoSender() = default;
    virtual bool Send(unsigned nCmd, unsigned* pConnID, unsigned* pSerialNo, const char* pBody,
                      int nBodyLen, const char* pExtra, int nExtraLen) = 0;
};

class CROSSWAY_EXPORT QVInter_HTTPProtoSender {
public:
    virtual ~QVInter_HTTPProtoSender() = default;
    virtual bool Get(unsigned nCmd, unsigned* pConnID, unsigned* pSerialNo,
                     const std::map<std::string, std::string>& mapHeaders, const char* pszUrl,
                     const char* pszExtra) = 0;
    virtual bool PostStr(unsigned nCmd, unsigned* pConnID, unsigned* pSerialNo,
                         const std::map<std::string, std::string>& mapHeaders, const char* pszUrl,
                         const char* pszBody, const char* pszExtra) = 0;
};

// Implemented by the protocol center. OnRecvReply and OnRecvPush return true
// when the receiver took the message.
class CROSSWAY_EXPORT QVInter_TCPProtoReceiver {
public:
    virtual ~QVInter_TCPProtoReceiver() = default;
    virtual bool OnRecvReply(unsigned nCmd, unsigned nConnID, unsigned nSerialNo, QV_ProtoRet nRet,
                             const char* pData, int nLen, int nExtra) = 0;
    virtual bool OnRecvPush(unsigned nCmd, unsigned nConnID, const char* pData, int nLen) = 0;
    virtual void OnClose(unsigned nConnID) = 0;
};

class CROSSWAY_EXPORT QVInter_HTTPProtoReceiver {
public:
    virtual ~QVInter_HTTPProtoReceiver() = default;
    virtual bool OnRecvReply(unsigned nCmd, unsigned nConnID, unsigned nSerialNo, QV_ProtoRet nRet,
                             const char* pData, int nLen, int nExtra) = 0;
    virtual void OnClose(unsigned nConnID) = 0;
};

// One instantiation per channel, each with its own senders, receivers, packet
// record and locks. The locks guard the lists only: senders and receivers are
// called with no lock held, so a receiver may send and a sender may report a
// close from inside a call, on any thread. Senders may therefore be called by
// several threads at once. Removing a receiver or replacing a sender waits
// until other threads have left it (not the calling thread's own calls), so
// its owner may free it once the call returns.
template <typename Category, typename Sender, typename Receiver>
class CROSSWAY_EXPORT IQVInter_ProtoBase {
public:
    // Null unregisters: the category then refuses every send. Returns once no
    // other thread is inside the replaced sender.
    static void SetImpl_Sender(Category category, Sender* pSender);
    // Null or already registered: failed check, false.
    static bool AddImpl_Receiver(Receiver* pReceiver);
    // Null or not registered: failed check, false. The others keep their order.
    // Returns once no other thread is inside the receiver.
    static bool RemoveImpl_Receiver(Receiver* pReceiver);

protected:
    // The packet record: serials sent on each connection and not yet answered.
    static bool SaveSendPacketInfo(unsigned nConnID, unsigned nSerialNo);
    static bool IsReplayPackOK(unsigned nConnID, unsigned nSerialNo, bool bErase);
    static void CloseEraseAllPack(unsigned nConnID);

    // Calls `call(sender)` on the category's sender, with no lock held, and
    // records the packet it reports. Defined where the channels are built.
    template <typename Call>
    static bool SendThrough(Category category, unsigned* pConnID, unsigned* pSerialNo, Call&& call);
    // Runs `underLock()` under ms_safe_Receive, then calls `call(receiver)`,
    // with no lock held, on every receiver of a copy of the list that is
    // still registered when its turn comes, in registration order; true when
    // at least one took it.
    template <typename Call, typename UnderLock>
    static bool DeliverToReceivers(Call&& call, UnderLock&& underLock);
    // A reply to a recorded packet forgets it, sets *pNetStatus (when given)
    // and goes to every receiver; any other reply is dropped with false.
    static bool DeliverReply(unsigned nCmd, unsigned nConnID, unsigned nSerialNo, QV_ProtoRet nRet,
                             const char* pData, int nLen, int nExtra, bool* pNetStatus);
    // Forgets the connection's packets, then tells every receiver.
    static void DeliverClose(unsigned nConnID);

    static std::map<Category, Sender*> ms_mapImpl_Sender;
    static std::vector<Receiver*> ms_vectImpl_Receiver;
    static std::map<unsigned, std::set<unsigned>> ms_mapSendPacketInfo;
    static OMCriticalSection ms_safe_Send;
    static OMCriticalSection ms_safe_Receive;
    static OMCriticalSection ms_safe_PacketInfo;
};

// Clang gives an instantiation the narrowest visibility of its arguments (the
// category enums are hidden), so the two instantiations name their export
// themselves there; GCC takes it from the template.
#if defined(__clang__)
#define CROSSWAY_INSTANTIATION_EXPORT CROSSWAY_EXPORT
#else
#define CROSSWAY_INSTANTIATION_EXPORT
#endif
extern template class CROSSWAY_INSTANTIATION_EXPORT
    IQVInter_ProtoBase<QV_TCPProtoCategory, QVInter_TCPProtoSender, QVInter_TCPProtoReceiver>;
extern template class CROSSWAY_INSTANTIATION_EXPORT
    IQVInter_ProtoBase<QV_HTTPProtoCategory, QVInter_HTTPProtoSender, QVInter_HTTPProtoReceiver>;

class CROSSWAY_EXPORT IQVInter_TCPProto
    : public IQVInter_ProtoBase<QV_TCPProtoCategory, QVInter_TCPProtoSender,
                                QVInter_TCPProtoReceiver> {
public:
    // Null out-pointers, no sender for the category or a refusing sender:
    // failed check, false, nothing recorded.
    static bool Send(QV_TCPProtoCategory category, unsigned nCmd, unsigned* pConnID,
                     unsigned* pSerialNo, const char* pBody, int nBodyLen, const char* pExtra,
                     int nExtraLen);

    // Called by the connection layer. A reply that answers no recorded packet
    // (never sent here, already answered, or its connection closed) is
    // dropped: false, no receiver sees it and the network flag stays.
    static bool OnRecvReply(unsigned nCmd, unsigned nConnID, unsigned nSerialNo, QV_ProtoRet nRet,
                            const char* pData, int nLen, int nExtra);
    static bool OnRecvPush(unsigned nCmd, unsigned nConnID, const char* pData, int nLen);
    static void OnClose(unsigned nConnID);

    // Whether the network looked reachable at the last accepted reply or push.
    static bool GetNetStatus();

    // Commands whose bodies travel without the session cipher.
    static bool IsUnencryptedProto(unsigned nCmd);
    // Those commands and the connection's own commands 0, 1 and 2.
    static bool IsNoSecDataProto(unsigned nCmd);

protected:
    // True at load; guarded by ms_safe_Receive.
    static bool ms_bNetStatus;
};

class CROSSWAY_EXPORT IQVInter_HTTPProto
    : public IQVInter_ProtoBase<QV_HTTPProtoCategory, QVInter_HTTPProtoSender,
                                QVInter_HTTPProtoReceiver> {
public:
    // Headers and texts are passed to the sender unchanged. Refusals as for
    // IQVInter_TCPProto::Send.
    static bool Get(QV_HTTPProtoCategory category, unsigned nCmd, unsigned* pConnID,
                    unsigned* pSerialNo, const std::map<std::string, std::string>& mapHeaders,
                    const char* pszUrl, const char* pszExtra);
    static bool PostStr(QV_HTTPProtoCategory category, unsigned nCmd, unsigned* pConnID,
                        unsigned* pSerialNo, const std::map<std::string, std::string>& mapHeaders,
                        const char* pszUrl, const char* pszBody, const char* pszExtra);

    static bool OnRecvReply(unsigned nCmd, unsigned nConnID, unsigned nSerialNo, QV_ProtoRet nRet,
                            const char* pData, int nLen, int nExtra);
    static void OnClose(unsigned nConnID);
};
