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

// A TCP sender with the connection layer's refusals: null out-pointers, a null
// body, a body length of 0 or less, more than 10 extra bytes (or a null extra
// with a length), a call from another thread than the creating one, and any
// send while SetOnline(false).
class FakeTCPSender : public QVInter_TCPProtoSender {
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
    unsigned ConnID() const { return m_nConnID; }

    // Offline: every send is refused (the quote connection while not logged in).
    void SetOnline(bool bOnline);
    // Accept sends from any thread (the real sender does not).
    void AllowAnyThread() { m_bAnyThread = true; }

    std::vector<SentPacket> Sent() const;
    std::vector<SentPacket> SentWithCmd(unsigned nCmd) const;
    std::size_t SentCount() const;
    SentPacket Last() const;  // a default packet when nothing was sent
    void ClearSent();
    int Refusals() const;  // sends refused so far

    // Into the switchboard, as the connection layer does. Reply returns what
    // IQVInter_TCPProto::OnRecvReply returned. An empty body is passed as
    // (nullptr, 0).
    bool Reply(const SentPacket& packet, QV_ProtoRet nRet, std::string_view body = {}) const;
    bool ReplyToLast(QV_ProtoRet nRet, std::string_view body = {}) const;
    bool Push(unsigned nCmd, std::string_view body) const;
    void Close() const;

private:
    QV_TCPProtoCategory m_category;
    unsigned m_nConnID;
    std::shared_ptr<SerialSource> m_serials;
    std::thread::id m_owner = std::this_thread::get_id();
    bool m_bAnyThread = false;
    mutable std::mutex m_mutex;
    bool m_bOnline = true;
    int m_nRefusals = 0;
    std::vector<SentPacket> m_vecSent;
    std::vector<unsigned> m_vecIssued;  // serials handed out, to forget at the end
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
class FakeHTTPSender : public QVInter_HTTPProtoSender {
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

    unsigned ConnID() const { return m_nConnID; }
    void SetOnline(bool bOnline);
    void AllowAnyThread() { m_bAnyThread = true; }

    std::vector<SentHTTPRequest> Sent() const;
    std::size_t SentCount() const;
    SentHTTPRequest Last() const;
    void ClearSent();
    int Refusals() const;

    // nExtra is the value the connection layer passes as the reply's extra.
    bool Reply(const SentHTTPRequest& request, QV_ProtoRet nRet, std::string_view body = {},
               int nExtra = 0) const;
    bool ReplyToLast(QV_ProtoRet nRet, std::string_view body = {}, int nExtra = 0) const;
    void Close() const;

private:
    bool Record(SentHTTPRequest request, unsigned* pConnID, unsigned* pSerialNo);

    QV_HTTPProtoCategory m_category;
    unsigned m_nConnID;
    std::thread::id m_owner = std::this_thread::get_id();
    bool m_bAnyThread = false;
    mutable std::mutex m_mutex;
    bool m_bOnline = true;
    int m_nRefusals = 0;
    unsigned m_nLastSerial = 0;
    std::vector<SentHTTPRequest> m_vecSent;
    std::vector<unsigned> m_vecIssued;
};

// The whole connection layer as the switchboard sees it: TCP senders for
// categories 1 (connection 1), 2 (connection 2), 3 (connection 3) and 4
// (connection 1, sharing serials with category 1) and the HTTP sender.
class FakeConnectionLayer {
public:
    FakeConnectionLayer();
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
// (true by default). OnReply/OnPush/OnClose, when set, run inside the
// delivery, after the record, so a test can send or (un)register from there.
template <typename Receiver>
class RecordingReceiverBase : public Receiver {
public:
    void SetTakes(bool bTakes);
    std::vector<ReceivedReply> Replies() const;
    std::vector<unsigned> Closes() const;

    std::function<void(const ReceivedReply&)> OnReply;
    std::function<void(unsigned nConnID)> OnCloseHook;

    bool OnRecvReply(unsigned nCmd, unsigned nConnID, unsigned nSerialNo, QV_ProtoRet nRet,
                     const char* pData, int nLen, int nExtra) override;
    void OnClose(unsigned nConnID) override;

protected:
    mutable std::mutex m_mutex;
    bool m_bRegistered = false;
    bool m_bTakes = true;
    std::vector<ReceivedReply> m_vecReplies;
    std::vector<unsigned> m_vecCloses;
};

class RecordingTCPReceiver : public RecordingReceiverBase<QVInter_TCPProtoReceiver> {
public:
    RecordingTCPReceiver();  // registers with IQVInter_TCPProto
    ~RecordingTCPReceiver() override;
    RecordingTCPReceiver(const RecordingTCPReceiver&) = delete;
    RecordingTCPReceiver& operator=(const RecordingTCPReceiver&) = delete;

    // Unregister() is what the destructor does; Register() again to put the
    // receiver back (at the end of the list). Both answer the switchboard's
    // result.
    bool Register();
    bool Unregister();

    std::vector<ReceivedPush> Pushes() const;
    std::function<void(const ReceivedPush&)> OnPush;

    bool OnRecvPush(unsigned nCmd, unsigned nConnID, const char* pData, int nLen) override;

private:
    std::vector<ReceivedPush> m_vecPushes;
};

class RecordingHTTPReceiver : public RecordingReceiverBase<QVInter_HTTPProtoReceiver> {
public:
    RecordingHTTPReceiver();  // registers with IQVInter_HTTPProto
    ~RecordingHTTPReceiver() override;
    RecordingHTTPReceiver(const RecordingHTTPReceiver&) = delete;
    RecordingHTTPReceiver& operator=(const RecordingHTTPReceiver&) = delete;

    // Unregister() is what the destructor does; Register() again to put the
    // receiver back (at the end of the list). Both answer the switchboard's
    // result.
    bool Register();
    bool Unregister();
};

}  // namespace vltest
