#include <Linkhouse/CSyncHttpNetwork.h>

#include <Linkhouse/LinkhouseSettings.h>
#include <WinHttp/WinHttpClient.h>

CSyncHttpNetwork::CSyncHttpNetwork() = default;

CSyncHttpNetwork::~CSyncHttpNetwork() { Abort(); }

void CSyncHttpNetwork::Abort() {
    std::lock_guard lock(m_mu);
    if (m_client) m_client->abort = true;
}

void CSyncHttpNetwork::Reset() {
    Abort();
    m_strContentType.clear();
    m_strHeader.clear();
}

bool CSyncHttpNetwork::IsPosting() const {
    std::lock_guard lock(m_mu);
    return m_posting;
}

std::u16string CSyncHttpNetwork::Post(const char* body, int length, int& code) {
    if (!body || length <= 0) return {};
    auto client = std::make_shared<WinHttpClient>(linkhouse::ReportUrl());
    client->userAgent = kUserAgent;
    client->resolveTimeoutMs = 1000;
    client->connectTimeoutMs = 1000;
    client->sendTimeoutMs = 1000;
    client->receiveTimeoutMs = 1000;
    client->caBundle = linkhouse::CaBundle();
    {
        std::lock_guard lock(m_mu);
        if (m_client) m_client->abort = true;
        m_client = client;
        m_posting = true;
    }
    client->SetPostBody(body, static_cast<std::size_t>(length));
    // The transport writes the one Content-Length of the body itself; a line
    // of our own would be a second one.
    std::u16string headers;
    if (!m_strContentType.empty()) headers += u"Content-Type: " + m_strContentType + u"\r\n";
    headers += m_strHeader;
    client->extraHeaders = headers;
    const bool ok = client->Request(u"POST");
    code = (ok || client->lastError != 0) ? client->lastError : 29;
    std::u16string text = client->body.empty() ? std::u16string() : client->GetText();
    std::lock_guard lock(m_mu);
    m_posting = false;
    return text;
}
