#include <vltesting_switchboard/FakeProtoSenders.h>

namespace vltest {

namespace {

// Reaches the switchboard's packet record so that a sender can forget the
// packets it sent that were never answered, and only those: another sender
// may share the connection.
template <typename Proto>
struct PacketRecord : Proto {
    static void Forget(unsigned nConnID, const std::vector<unsigned>& serials) {
        for (unsigned nSerialNo : serials) Proto::IsReplayPackOK(nConnID, nSerialNo, true);
    }
};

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
    : m_category(category),
      m_nConnID(nConnID),
      m_serials(serials ? std::move(serials) : std::make_shared<SerialSource>()) {
    IQVInter_TCPProto::SetImpl_Sender(m_category, this);
}

FakeTCPSender::~FakeTCPSender() {
    // Unregister first, so that no send reaches a sender being destroyed.
    IQVInter_TCPProto::SetImpl_Sender(m_category, nullptr);
    PacketRecord<IQVInter_TCPProto>::Forget(m_nConnID, m_vecIssued);
}

bool FakeTCPSender::Send(unsigned nCmd, unsigned* pConnID, unsigned* pSerialNo, const char* pBody,
                         int nBodyLen, const char* pExtra, int nExtraLen) {
    std::lock_guard lock(m_mutex);
    const bool bRefused = !pConnID || !pSerialNo || !pBody || nBodyLen <= 0 || nExtraLen > 10 ||
                          (!pExtra && nExtraLen > 0) || !m_bOnline ||
                          (!m_bAnyThread && std::this_thread::get_id() != m_owner);
    if (bRefused) {
        ++m_nRefusals;
        return false;
    }
    SentPacket packet;
    packet.nCmd = nCmd;
    packet.nConnID = m_nConnID;
    packet.nSerialNo = m_serials->Next(m_nConnID);
    packet.body.assign(pBody, static_cast<std::size_t>(nBodyLen));
    if (nExtraLen > 0) packet.extra.assign(pExtra, static_cast<std::size_t>(nExtraLen));
    *pConnID = packet.nConnID;
    *pSerialNo = packet.nSerialNo;
    m_vecIssued.push_back(packet.nSerialNo);
    m_vecSent.push_back(std::move(packet));
    return true;
}

void FakeTCPSender::SetOnline(bool bOnline) {
    std::lock_guard lock(m_mutex);
    m_bOnline = bOnline;
}

std::vector<SentPacket> FakeTCPSender::Sent() const {
    std::lock_guard lock(m_mutex);
    return m_vecSent;
}

std::vector<SentPacket> FakeTCPSender::SentWithCmd(unsigned nCmd) const {
    std::vector<SentPacket> sent = Sent();
    std::erase_if(sent, [nCmd](const SentPacket& packet) { return packet.nCmd != nCmd; });
    return sent;
}

std::size_t FakeTCPSender::SentCount() const {
    std::lock_guard lock(m_mutex);
    return m_vecSent.size();
}

SentPacket FakeTCPSender::Last() const {
    std::lock_guard lock(m_mutex);
    return m_vecSent.empty() ? SentPacket{} : m_vecSent.back();
}

void FakeTCPSender::ClearSent() {
    std::lock_guard lock(m_mutex);
    m_vecSent.clear();
}

int FakeTCPSender::Refusals() const {
    std::lock_guard lock(m_mutex);
    return m_nRefusals;
}

bool FakeTCPSender::Reply(const SentPacket& packet, QV_ProtoRet nRet, std::string_view body) const {
    return IQVInter_TCPProto::OnRecvReply(packet.nCmd, packet.nConnID, packet.nSerialNo, nRet,
                                          DataOrNull(body), static_cast<int>(body.size()), 0);
}

bool FakeTCPSender::ReplyToLast(QV_ProtoRet nRet, std::string_view body) const {
    return Reply(Last(), nRet, body);
}

bool FakeTCPSender::Push(unsigned nCmd, std::string_view body) const {
    return IQVInter_TCPProto::OnRecvPush(nCmd, m_nConnID, DataOrNull(body),
                                         static_cast<int>(body.size()));
}

void FakeTCPSender::Close() const {
    IQVInter_TCPProto::OnClose(m_nConnID);
}

// ---- FakeHTTPSender ----

FakeHTTPSender::FakeHTTPSender(unsigned nConnID, QV_HTTPProtoCategory category)
    : m_category(category), m_nConnID(nConnID) {
    IQVInter_HTTPProto::SetImpl_Sender(m_category, this);
}

FakeHTTPSender::~FakeHTTPSender() {
    IQVInter_HTTPProto::SetImpl_Sender(m_category, nullptr);
    PacketRecord<IQVInter_HTTPProto>::Forget(m_nConnID, m_vecIssued);
}

bool FakeHTTPSender::Record(SentHTTPRequest request, unsigned* pConnID, unsigned* pSerialNo) {
    // The caller holds m_mutex.
    if (!pConnID || !pSerialNo || !m_bOnline ||
        (!m_bAnyThread && std::this_thread::get_id() != m_owner)) {
        ++m_nRefusals;
        return false;
    }
    request.nConnID = m_nConnID;
    request.nSerialNo = ++m_nLastSerial;
    *pConnID = request.nConnID;
    *pSerialNo = request.nSerialNo;
    m_vecIssued.push_back(request.nSerialNo);
    m_vecSent.push_back(std::move(request));
    return true;
}

bool FakeHTTPSender::Get(unsigned nCmd, unsigned* pConnID, unsigned* pSerialNo,
                         const std::map<std::string, std::string>& mapHeaders, const char* pszUrl,
                         const char* pszExtra) {
    std::lock_guard lock(m_mutex);
    if (!pszUrl) {
        ++m_nRefusals;
        return false;
    }
    SentHTTPRequest request;
    request.eMethod = SentHTTPRequest::Get;
    request.nCmd = nCmd;
    request.headers = mapHeaders;
    request.url = pszUrl;
    request.extra = pszExtra ? pszExtra : "";
    return Record(std::move(request), pConnID, pSerialNo);
}

bool FakeHTTPSender::PostStr(unsigned nCmd, unsigned* pConnID, unsigned* pSerialNo,
                             const std::map<std::string, std::string>& mapHeaders,
                             const char* pszUrl, const char* pszBody, const char* pszExtra) {
    std::lock_guard lock(m_mutex);
    if (!pszUrl || !pszBody) {
        ++m_nRefusals;
        return false;
    }
    SentHTTPRequest request;
    request.eMethod = SentHTTPRequest::Post;
    request.nCmd = nCmd;
    request.headers = mapHeaders;
    request.url = pszUrl;
    request.body = pszBody;
    request.extra = pszExtra ? pszExtra : "";
    return Record(std::move(request), pConnID, pSerialNo);
}

void FakeHTTPSender::SetOnline(bool bOnline) {
    std::lock_guard lock(m_mutex);
    m_bOnline = bOnline;
}

std::vector<SentHTTPRequest> FakeHTTPSender::Sent() const {
    std::lock_guard lock(m_mutex);
    return m_vecSent;
}

std::size_t FakeHTTPSender::SentCount() const {
    std::lock_guard lock(m_mutex);
    return m_vecSent.size();
}

SentHTTPRequest FakeHTTPSender::Last() const {
    std::lock_guard lock(m_mutex);
    return m_vecSent.empty() ? SentHTTPRequest{} : m_vecSent.back();
}

void FakeHTTPSender::ClearSent() {
    std::lock_guard lock(m_mutex);
    m_vecSent.clear();
}

int FakeHTTPSender::Refusals() const {
    std::lock_guard lock(m_mutex);
    return m_nRefusals;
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
    IQVInter_HTTPProto::OnClose(m_nConnID);
}

// ---- FakeConnectionLayer ----

FakeConnectionLayer::FakeConnectionLayer()
    : m_login(QV_TCPProtoCategory_Login, m_serials),
      m_trade(QV_TCPProtoCategory_Trade, m_serials),
      m_quote(QV_TCPProtoCategory_Quote, m_serials),
      m_sns(QV_TCPProtoCategory_SNS, m_serials) {}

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

template <typename Receiver>
void RecordingReceiverBase<Receiver>::SetTakes(bool bTakes) {
    std::lock_guard lock(m_mutex);
    m_bTakes = bTakes;
}

template <typename Receiver>
std::vector<ReceivedReply> RecordingReceiverBase<Receiver>::Replies() const {
    std::lock_guard lock(m_mutex);
    return m_vecReplies;
}

template <typename Receiver>
std::vector<unsigned> RecordingReceiverBase<Receiver>::Closes() const {
    std::lock_guard lock(m_mutex);
    return m_vecCloses;
}

template <typename Receiver>
bool RecordingReceiverBase<Receiver>::OnRecvReply(unsigned nCmd, unsigned nConnID,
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
    bool bTakes;
    {
        std::lock_guard lock(m_mutex);
        m_vecReplies.push_back(reply);
        bTakes = m_bTakes;
    }
    if (OnReply) OnReply(reply);
    return bTakes;
}

template <typename Receiver>
void RecordingReceiverBase<Receiver>::OnClose(unsigned nConnID) {
    {
        std::lock_guard lock(m_mutex);
        m_vecCloses.push_back(nConnID);
    }
    if (OnCloseHook) OnCloseHook(nConnID);
}

template class RecordingReceiverBase<QVInter_TCPProtoReceiver>;
template class RecordingReceiverBase<QVInter_HTTPProtoReceiver>;

RecordingTCPReceiver::RecordingTCPReceiver() {
    Register();
}
RecordingTCPReceiver::~RecordingTCPReceiver() {
    Unregister();
}

bool RecordingTCPReceiver::Register() {
    if (!IQVInter_TCPProto::AddImpl_Receiver(this)) return false;
    m_bRegistered = true;
    return true;
}

bool RecordingTCPReceiver::Unregister() {
    if (!m_bRegistered) return false;
    m_bRegistered = false;
    return IQVInter_TCPProto::RemoveImpl_Receiver(this);
}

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
    bool bTakes;
    {
        std::lock_guard lock(m_mutex);
        m_vecPushes.push_back(push);
        bTakes = m_bTakes;
    }
    if (OnPush) OnPush(push);
    return bTakes;
}

RecordingHTTPReceiver::RecordingHTTPReceiver() {
    Register();
}
RecordingHTTPReceiver::~RecordingHTTPReceiver() {
    Unregister();
}

bool RecordingHTTPReceiver::Register() {
    if (!IQVInter_HTTPProto::AddImpl_Receiver(this)) return false;
    m_bRegistered = true;
    return true;
}

bool RecordingHTTPReceiver::Unregister() {
    if (!m_bRegistered) return false;
    m_bRegistered = false;
    return IQVInter_HTTPProto::RemoveImpl_Receiver(this);
}

}  // namespace vltest
