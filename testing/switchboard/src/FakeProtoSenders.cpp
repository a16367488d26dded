#include <vltesting_switchboard/FakeProtoSenders.h>
#include <vltesting_switchboard/SwitchboardProbe.h>

namespace vltest {

namespace {

const char* DataOrNull(std::string_view body) {
    return body.empty() ? nullptr : body.data();
}

}  // namespace

unsigned SerialSource::Next(unsigned nConnID) {
    std::lock_guard lock(m_mutex);
    return ++m_mapLast[nConnID];
}

unsigned DefaultConnID(QV_TCPProtoCategory category) {
    switch (category) {
        case QV_TCPProtoCategory_Trade:
            return 2;
        case QV_TCPProtoCategory_Quote:
            return 3;
        case QV_TCPProtoCategory_Login:
        case QV_TCPProtoCategory_SNS:
        default:
            return 1;
    }
}

// ---- FakeTCPSender ----

FakeTCPSender::FakeTCPSender(QV_TCPProtoCategory category, std::shared_ptr<SerialSource> serials)
    : FakeTCPSender(category, DefaultConnID(category), std::move(serials)) {}

FakeTCPSender::FakeTCPSender(QV_TCPProtoCategory category, unsigned nConnID,
                             std::shared_ptr<SerialSource> serials)
    : FakeSenderLog(nConnID),
      m_category(category),
      m_serials(serials ? std::move(serials) : std::make_shared<SerialSource>()) {
    IQVInter_TCPProto::SetImpl_Sender(m_category, this);
}

FakeTCPSender::~FakeTCPSender() {
    // Unregister first, so that no send reaches a sender being destroyed.
    IQVInter_TCPProto::SetImpl_Sender(m_category, nullptr);
}

bool FakeTCPSender::Send(unsigned nCmd, unsigned* pConnID, unsigned* pSerialNo, const char* pBody,
                         int nBodyLen, const char* pExtra, int nExtraLen) {
    const bool bArgsOK = pBody && nBodyLen > 0 && nExtraLen <= 10 && (pExtra || nExtraLen <= 0);
    SentPacket packet;
    packet.nCmd = nCmd;
    if (bArgsOK) {
        packet.body.assign(pBody, static_cast<std::size_t>(nBodyLen));
        if (nExtraLen > 0) packet.extra.assign(pExtra, static_cast<std::size_t>(nExtraLen));
    }
    return Accept(bArgsOK, std::move(packet), pConnID, pSerialNo,
                  [this] { return m_serials->Next(ConnID()); });
}

std::vector<SentPacket> FakeTCPSender::SentWithCmd(unsigned nCmd) const {
    std::vector<SentPacket> sent = Sent();
    std::erase_if(sent, [nCmd](const SentPacket& packet) { return packet.nCmd != nCmd; });
    return sent;
}

bool FakeTCPSender::Reply(const SentPacket& packet, QV_ProtoRet nRet, std::string_view body) const {
    return IQVInter_TCPProto::OnRecvReply(packet.nCmd, packet.nConnID, packet.nSerialNo, nRet,
                                          DataOrNull(body), static_cast<int>(body.size()), 0);
}

bool FakeTCPSender::ReplyToLast(QV_ProtoRet nRet, std::string_view body) const {
    return Reply(Last(), nRet, body);
}

bool FakeTCPSender::Push(unsigned nCmd, std::string_view body) const {
    return IQVInter_TCPProto::OnRecvPush(nCmd, ConnID(), DataOrNull(body),
                                         static_cast<int>(body.size()));
}

void FakeTCPSender::Close() const {
    IQVInter_TCPProto::OnClose(ConnID());
}

// ---- FakeHTTPSender ----

FakeHTTPSender::FakeHTTPSender(unsigned nConnID, QV_HTTPProtoCategory category)
    : FakeSenderLog(nConnID), m_category(category) {
    IQVInter_HTTPProto::SetImpl_Sender(m_category, this);
}

FakeHTTPSender::~FakeHTTPSender() {
    IQVInter_HTTPProto::SetImpl_Sender(m_category, nullptr);
}

bool FakeHTTPSender::Get(unsigned nCmd, unsigned* pConnID, unsigned* pSerialNo,
                         const std::map<std::string, std::string>& mapHeaders, const char* pszUrl,
                         const char* pszExtra) {
    return Queue(SentHTTPRequest::Get, nCmd, pConnID, pSerialNo, mapHeaders, pszUrl, "", pszExtra);
}

bool FakeHTTPSender::PostStr(unsigned nCmd, unsigned* pConnID, unsigned* pSerialNo,
                             const std::map<std::string, std::string>& mapHeaders,
                             const char* pszUrl, const char* pszBody, const char* pszExtra) {
    return Queue(SentHTTPRequest::Post, nCmd, pConnID, pSerialNo, mapHeaders, pszUrl, pszBody,
                 pszExtra);
}

bool FakeHTTPSender::Queue(SentHTTPRequest::Method eMethod, unsigned nCmd, unsigned* pConnID,
                           unsigned* pSerialNo,
                           const std::map<std::string, std::string>& mapHeaders, const char* pszUrl,
                           const char* pszBody, const char* pszExtra) {
    SentHTTPRequest request;
    request.eMethod = eMethod;
    request.nCmd = nCmd;
    request.headers = mapHeaders;
    request.url = pszUrl ? pszUrl : "";
    request.body = pszBody ? pszBody : "";
    request.extra = pszExtra ? pszExtra : "";
    return Accept(pszUrl && pszBody, std::move(request), pConnID, pSerialNo,
                  [this] { return ++m_nLastSerial; });
}

bool FakeHTTPSender::Reply(const SentHTTPRequest& request, QV_ProtoRet nRet, std::string_view body,
                           int nExtra) const {
    return IQVInter_HTTPProto::OnRecvReply(request.nCmd, request.nConnID, request.nSerialNo, nRet,
                                           DataOrNull(body), static_cast<int>(body.size()), nExtra);
}

bool FakeHTTPSender::ReplyToLast(QV_ProtoRet nRet, std::string_view body, int nExtra) const {
    return Reply(Last(), nRet, body, nExtra);
}

void FakeHTTPSender::Close() const {
    IQVInter_HTTPProto::OnClose(ConnID());
}

// ---- FakeConnectionLayer ----

FakeConnectionLayer::FakeConnectionLayer()
    : m_login(QV_TCPProtoCategory_Login, m_serials),
      m_trade(QV_TCPProtoCategory_Trade, m_serials),
      m_quote(QV_TCPProtoCategory_Quote, m_serials),
      m_sns(QV_TCPProtoCategory_SNS, m_serials) {
    SwitchboardProbe::ResetNetStatus();
}

FakeConnectionLayer::~FakeConnectionLayer() {
    SwitchboardProbe::ResetNetStatus();
}

FakeTCPSender& FakeConnectionLayer::Tcp(QV_TCPProtoCategory category) {
    switch (category) {
        case QV_TCPProtoCategory_Login:
            return m_login;
        case QV_TCPProtoCategory_Trade:
            return m_trade;
        case QV_TCPProtoCategory_Quote:
            return m_quote;
        case QV_TCPProtoCategory_SNS:
        default:
            return m_sns;
    }
}

// ---- recording receivers ----

template <typename Receiver, typename Proto>
bool RecordingReceiverBase<Receiver, Proto>::Register() {
    if (!Proto::AddImpl_Receiver(this)) return false;
    m_bRegistered = true;
    return true;
}

template <typename Receiver, typename Proto>
bool RecordingReceiverBase<Receiver, Proto>::Unregister() {
    // Quietly nothing when the test has removed it already.
    if (!m_bRegistered) return false;
    m_bRegistered = false;
    return Proto::RemoveImpl_Receiver(this);
}

template <typename Receiver, typename Proto>
void RecordingReceiverBase<Receiver, Proto>::SetTakes(bool bTakes) {
    std::lock_guard lock(m_mutex);
    m_bTakes = bTakes;
}

template <typename Receiver, typename Proto>
std::vector<ReceivedReply> RecordingReceiverBase<Receiver, Proto>::Replies() const {
    std::lock_guard lock(m_mutex);
    return m_vecReplies;
}

template <typename Receiver, typename Proto>
std::vector<unsigned> RecordingReceiverBase<Receiver, Proto>::Closes() const {
    std::lock_guard lock(m_mutex);
    return m_vecCloses;
}

template <typename Receiver, typename Proto>
bool RecordingReceiverBase<Receiver, Proto>::OnRecvReply(unsigned nCmd, unsigned nConnID,
                                                         unsigned nSerialNo, QV_ProtoRet nRet,
                                                         const char* pData, int nLen, int nExtra) {
    ReceivedReply reply;
    reply.nCmd = nCmd;
    reply.nConnID = nConnID;
    reply.nSerialNo = nSerialNo;
    reply.nRet = nRet;
    reply.bNullData = pData == nullptr;
    if (pData && nLen > 0) reply.data.assign(pData, static_cast<std::size_t>(nLen));
    reply.nExtra = nExtra;
    return Keep(m_vecReplies, reply, OnReplyHook);
}

template <typename Receiver, typename Proto>
void RecordingReceiverBase<Receiver, Proto>::OnClose(unsigned nConnID) {
    {
        std::lock_guard lock(m_mutex);
        m_vecCloses.push_back(nConnID);
    }
    if (OnCloseHook) OnCloseHook(nConnID);
}

template class RecordingReceiverBase<QVInter_TCPProtoReceiver, IQVInter_TCPProto>;
template class RecordingReceiverBase<QVInter_HTTPProtoReceiver, IQVInter_HTTPProto>;

std::vector<ReceivedPush> RecordingTCPReceiver::Pushes() const {
    std::lock_guard lock(m_mutex);
    return m_vecPushes;
}

bool RecordingTCPReceiver::OnRecvPush(unsigned nCmd, unsigned nConnID, const char* pData,
                                      int nLen) {
    ReceivedPush push;
    push.nCmd = nCmd;
    push.nConnID = nConnID;
    if (pData && nLen > 0) push.data.assign(pData, static_cast<std::size_t>(nLen));
    return Keep(m_vecPushes, push, OnPushHook);
}

}  // namespace vltest
