// Test doubles for the connection layer's side of the switchboard: senders
// that record what the protocol center sends and let a test answer it, push
// and close as the connection layer would (through IQVInter_TCPProto /
// IQVInter_HTTPProto), and receivers that record what the switchboard
// delivers.
//
// Every double registers itself when constructed and unregisters when
// destroyed; a sender also forgets the packets it sent that are still waiting
// for a reply, so nothing leaks into the next test.
#pragma once

#include <Crossway/QVInter_Proto.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vltest {

// Serial numbers per connection id. Categories that share a connection (login
// and SNS both use connection 1) must share one source, as they do on the
// real connection.
class SerialSource {
public:
    unsigned Next(unsigned nConnID);

private:
    std::mutex m_mutex;
    std::map<unsigned, unsigned> m_mapLast;
};

// The connection id the connection layer reports for a TCP category.
unsigned DefaultConnID(QV_TCPProtoCategory category);

struct SentPacket {
    unsigned nCmd = 0;
    unsigned nConnID = 0;
    unsigned nSerialNo = 0;
    std::string body;
    std::string extra;  // the extra bytes exactly as passed (at most 10)
    // The request key the protocol center builds from this packet.
    std::uint64_t ReqKey() const { return (std::uint64_t{nConnID} << 32) | nSerialNo; }
};

// What the fake senders share: the log of accepted sends, the refusal count,
// the online switch, the creating thread, and forgetting their unanswered
// packets at the end. `Proto` is IQVInter_TCPProto or IQVInter_HTTPProto.
template <typename Record, typename Proto>
class FakeSenderLog {
public:
    unsigned ConnID() const { return m_nConnID; }
    // Offline: every send is refused (the quote connection while not logged in).
    void SetOnline(bool bOnline) {
        std::lock_guard lock(m_mutex);
        m_bOnline = bOnline;
    }
    // Accept sends from any thread (the real senders do not).
    void AllowAnyThread() {
        std::lock_guard lock(m_mutex);
        m_bAnyThread = true;
    }

    std::vector<Record> Sent() const {
        std::lock_guard lock(m_mutex);
        return m_vecSent;
    }
    std::size_t SentCount() const {
        std::lock_guard lock(m_mutex);
        return m_vecSent.size();
    }
    // A default record when nothing was sent.
    Record Last() const {
        std::lock_guard lock(m_mutex);
        return m_vecSent.empty() ? Record{} : m_vecSent.back();
    }
    void ClearSent() {
        std::lock_guard lock(m_mutex);
        m_vecSent.clear();
    }
    // Sends refused so far.
    int Refusals() const {
        std::lock_guard lock(m_mutex);
        return m_nRefusals;
    }

protected:
    explicit FakeSenderLog(unsigned nConnID) : m_nConnID(nConnID) {}
    ~FakeSenderLog() {
        // Only this sender's packets: another sender may share the connection.
        struct PacketRecord : Proto {
            using Proto::IsReplayPackOK;
        };
        for (unsigned nSerialNo : m_vecIssued)
            PacketRecord::IsReplayPackOK(m_nConnID, nSerialNo, true);
    }

    // Refuses (and counts it) bad arguments, null out-pointers, a send while
    // offline or from a foreign thread; otherwise numbers the record with
    // nextSerial(), writes its ids out and keeps it.
    template <typename NextSerial>
    bool Accept(bool bArgsOK, Record record, unsigned* pConnID, unsigned* pSerialNo,
                NextSerial&& nextSerial) {
        std::lock_guard lock(m_mutex);
        if (!bArgsOK || !pConnID || !pSerialNo || !m_bOnline ||
            (!m_bAnyThread && std::this_thread::get_id() != m_owner)) {
            ++m_nRefusals;
            return false;
        }
        record.nConnID = m_nConnID;
        record.nSerialNo = nextSerial();
        *pConnID = record.nConnID;
        *pSerialNo = record.nSerialNo;
        m_vecIssued.push_back(record.nSerialNo);
        m_vecSent.push_back(std::move(record));
        return true;
    }

private:
    const unsigned m_nConnID;
    const std::thread::id m_owner = std::this_thread::get_id();
    mutable std::mutex m_mutex;
    bool m_bAnyThread = false;
    bool m_bOnline = true;
    int m_nRefusals = 0;
    std::vector<Record> m_vecSent;
    std::vector<unsigned> m_vecIssued;
};

// A TCP sender with the connection layer's refusals: null out-pointers, a null
// body, a body length of 0 or less, more than 10 extra bytes (or a null extra
// with a length), a call from another thread than the creating one, and any
// send while SetOnline(false).
class FakeTCPSender : public QVInter_TCPProtoSender,
                      public FakeSenderLog<SentPacket, IQVInter_TCPProto> {
public:
    explicit FakeTCPSender(QV_TCPProtoCategory category,
                           std::shared_ptr<SerialSource> serials = nullptr);
    FakeTCPSender(QV_TCPProtoCategory category, unsigned nConnID,
                  std::shared_ptr<SerialSource> serials = nullptr);
    ~FakeTCPSender() override;
    FakeTCPSender(const FakeTCPSender&) = delete;
    FakeTCPSender& operator=(const FakeTCPSender&) = delete;

    bool Send(unsigned nCmd, unsigned* pConnID, unsigned* pSerialNo, const char* pBody,
              int nBodyLen, const char* pExtra, int nExtraLen) override;

    QV_TCPProtoCategory Category() const { return m_category; }
    std::vector<SentPacket> SentWithCmd(unsigned nCmd) const;

    // Into the switchboard, as the connection layer does. Reply returns what
    // IQVInter_TCPProto::OnRecvReply returned. An empty body is passed as
    // (nullptr, 0).
    bool Reply(const SentPacket& packet, QV_ProtoRet nRet, std::string_view body = {}) const;
    bool ReplyToLast(QV_ProtoRet nRet, std::string_view body = {}) const;
    bool Push(unsigned nCmd, std::string_view body) const;
    void Close() const;

private:
    QV_TCPProtoCategory m_category;
    std::shared_ptr<SerialSource> m_serials;
};

struct SentHTTPRequest {
    enum Method { Get, Post };
    Method eMethod = Get;
    unsigned nCmd = 0;
    unsigned nConnID = 0;
    unsigned nSerialNo = 0;
    std::map<std::string, std::string> headers;
    std::string url;
    std::string body;   // PostStr only
    std::string extra;  // a null extra text is recorded as empty
};

// An HTTP sender for HTTP category 1. Refuses null out-pointers, a null URL
// and (PostStr) a null body; otherwise as FakeTCPSender.
class FakeHTTPSender : public QVInter_HTTPProtoSender,
                       public FakeSenderLog<SentHTTPRequest, IQVInter_HTTPProto> {
public:
    explicit FakeHTTPSender(unsigned nConnID = 1,
                            QV_HTTPProtoCategory category = QV_HTTPProtoCategory_CNTrade);
    ~FakeHTTPSender() override;
    FakeHTTPSender(const FakeHTTPSender&) = delete;
    FakeHTTPSender& operator=(const FakeHTTPSender&) = delete;

    bool Get(unsigned nCmd, unsigned* pConnID, unsigned* pSerialNo,
             const std::map<std::string, std::string>& mapHeaders, const char* pszUrl,
             const char* pszExtra) override;
    bool PostStr(unsigned nCmd, unsigned* pConnID, unsigned* pSerialNo,
                 const std::map<std::string, std::string>& mapHeaders, const char* pszUrl,
                 const char* pszBody, const char* pszExtra) override;

    // nExtra is the value the connection layer passes as the reply's extra.
    bool Reply(const SentHTTPRequest& request, QV_ProtoRet nRet, std::string_view body = {},
               int nExtra = 0) const;
    bool ReplyToLast(QV_ProtoRet nRet, std::string_view body = {}, int nExtra = 0) const;
    void Close() const;

private:
    // A Get carries an empty body.
    bool Queue(SentHTTPRequest::Method eMethod, unsigned nCmd, unsigned* pConnID,
               unsigned* pSerialNo, const std::map<std::string, std::string>& mapHeaders,
               const char* pszUrl, const char* pszBody, const char* pszExtra);

    QV_HTTPProtoCategory m_category;
    unsigned m_nLastSerial = 0;  // guarded by the log's lock (only used inside Accept)
};

// The whole connection layer as the switchboard sees it: TCP senders for
// categories 1 (connection 1), 2 (connection 2), 3 (connection 3) and 4
// (connection 1, sharing serials with category 1) and the HTTP sender. The
// switchboard's network flag reads "up" when it starts and again when it ends.
class FakeConnectionLayer {
public:
    FakeConnectionLayer();
    ~FakeConnectionLayer();
    FakeConnectionLayer(const FakeConnectionLayer&) = delete;
    FakeConnectionLayer& operator=(const FakeConnectionLayer&) = delete;
    FakeTCPSender& Login() { return m_login; }
    FakeTCPSender& Trade() { return m_trade; }
    FakeTCPSender& Quote() { return m_quote; }
    FakeTCPSender& SNS() { return m_sns; }
    FakeTCPSender& Tcp(QV_TCPProtoCategory category);
    FakeHTTPSender& Http() { return m_http; }

private:
    std::shared_ptr<SerialSource> m_serials = std::make_shared<SerialSource>();
    FakeTCPSender m_login;
    FakeTCPSender m_trade;
    FakeTCPSender m_quote;
    FakeTCPSender m_sns;
    FakeHTTPSender m_http;
};

struct ReceivedReply {
    unsigned nCmd = 0;
    unsigned nConnID = 0;
    unsigned nSerialNo = 0;
    QV_ProtoRet nRet = QV_ProtoRet_Succeed;
    std::string data;
    bool bNullData = false;  // the data pointer was null
    int nExtra = 0;
};

struct ReceivedPush {
    unsigned nCmd = 0;
    unsigned nConnID = 0;
    std::string data;
};

// Records everything the switchboard delivers and answers "taken" as set
// (true by default). Registers with `Proto` when constructed and unregisters
// when destroyed. OnReplyHook/OnPushHook/OnCloseHook, when set, run inside
// the delivery after the record, so a test can send or (un)register from there.
template <typename Receiver, typename Proto>
class RecordingReceiverBase : public Receiver {
public:
    RecordingReceiverBase() { Register(); }
    ~RecordingReceiverBase() override { Unregister(); }
    RecordingReceiverBase(const RecordingReceiverBase&) = delete;
    RecordingReceiverBase& operator=(const RecordingReceiverBase&) = delete;

    // Unregister() is what the destructor does; Register() puts the receiver
    // back, at the end of the list. Both answer the switchboard's result.
    bool Register();
    bool Unregister();

    void SetTakes(bool bTakes);
    std::vector<ReceivedReply> Replies() const;
    std::vector<unsigned> Closes() const;

    std::function<void(const ReceivedReply&)> OnReplyHook;
    std::function<void(unsigned nConnID)> OnCloseHook;

    bool OnRecvReply(unsigned nCmd, unsigned nConnID, unsigned nSerialNo, QV_ProtoRet nRet,
                     const char* pData, int nLen, int nExtra) override;
    void OnClose(unsigned nConnID) override;

protected:
    // Records the item, runs the hook outside the lock and answers "taken".
    template <typename Item>
    bool Keep(std::vector<Item>& log, const Item& item,
              const std::function<void(const Item&)>& hook) {
        bool bTakes;
        {
            std::lock_guard lock(m_mutex);
            log.push_back(item);
            bTakes = m_bTakes;
        }
        if (hook) hook(item);
        return bTakes;
    }

    mutable std::mutex m_mutex;
    bool m_bRegistered = false;
    bool m_bTakes = true;
    std::vector<ReceivedReply> m_vecReplies;
    std::vector<unsigned> m_vecCloses;
};

extern template class RecordingReceiverBase<QVInter_TCPProtoReceiver, IQVInter_TCPProto>;
extern template class RecordingReceiverBase<QVInter_HTTPProtoReceiver, IQVInter_HTTPProto>;

class RecordingTCPReceiver
    : public RecordingReceiverBase<QVInter_TCPProtoReceiver, IQVInter_TCPProto> {
public:
    // Leaves before its push log goes.
    ~RecordingTCPReceiver() override { Unregister(); }

    std::vector<ReceivedPush> Pushes() const;
    std::function<void(const ReceivedPush&)> OnPushHook;

    bool OnRecvPush(unsigned nCmd, unsigned nConnID, const char* pData, int nLen) override;

private:
    std::vector<ReceivedPush> m_vecPushes;
};

using RecordingHTTPReceiver = RecordingReceiverBase<QVInter_HTTPProtoReceiver, IQVInter_HTTPProto>;

}  // namespace vltest
