#include <Conductor/CLoginHttpsReader.h>

#include <Conductor/ICC_HttpConfig.h>

#include <Bedrock/OMEncode.h>
#include <Bedrock/OMWarn.h>
#include <Common/CommSettings.h>
#include <Ledgerbank/CLogicReportHelper.h>
#include <Ledgerbank/IData_ErrCode.h>
#include <WinHttp/WinHttpClient.h>
#include <WinHttp/WinHttpCrackUrl.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::string ToUtf8(const char16_t* text) {
    if (!text) {
        OM_WARN();
        return {};
    }
    std::size_t n = 0;
    while (text[n]) ++n;
    std::vector<char> buffer(n * 4 + 1);
    if (OM::UnicodeToUTF8(text, buffer.data(), static_cast<int>(buffer.size())) < 1) return {};
    return std::string(buffer.data());
}

}  // namespace

namespace cc_loginreader {
std::u16string DefaultAuthServer() {
    const std::string value =
        CommSettings::GetCommString(cc_httpconfig::kSettingsSection, "AuthServer", kDefaultAuthServer);
    std::vector<WCHAR> wide(value.size() + 1);
    if (OM::UTF8ToUnicode(value.c_str(), wide.data(), static_cast<int>(wide.size())) < 0) return Ascii(kDefaultAuthServer);
    return wide.data();
}
}  // namespace cc_loginreader

CLoginHttpsReader::CLoginHttpsReader() {
    FillHeaders();
    RebuildServerQueue();
}

CLoginHttpsReader::~CLoginHttpsReader() { Unregister(); }

void CLoginHttpsReader::FillHeaders() {
    m_headers.clear();
    m_headers[u"X-Velnor-Client-Type"] = u"win";
    m_headers[u"X-Velnor-Client-Version"] = Ascii(std::to_string(cc_httpconfig::ClientVersionNumber()));
    const char16_t* lang = u"sc";
    switch (IData_ErrCode::GetLanguageID()) {
    case 1: lang = u"tc"; break;
    case 3: lang = u"en"; break;
    default: break;
    }
    m_headers[u"X-Velnor-Client-Lang"] = lang;
    m_headers[u"Content-Type"] = u"application/json";
}

void CLoginHttpsReader::SetAuthServerList(const std::vector<std::u16string>& hosts) {
    m_authServers = hosts;
    RebuildServerQueue();
}

void CLoginHttpsReader::RebuildServerQueue() {
    m_servers.clear();
    m_servers.push_back(cc_loginreader::DefaultAuthServer());
    for (const auto& host : m_authServers) m_servers.push_back(u"https://" + host);
}

std::u16string CLoginHttpsReader::CurrentUrl(const std::u16string& path) const {
    return (m_servers.empty() ? cc_loginreader::DefaultAuthServer() : m_servers.front()) + path;
}

void CLoginHttpsReader::Unregister() {
    m_pObserver = nullptr;
    UnregisterCallBack();
}

void CLoginHttpsReader::Cancel() {
    m_fn = nullptr;
    m_nPending = 0;
    m_strPath.clear();
    Stop();
}

void CLoginHttpsReader::Report(bool before, int code) {
    if (!m_pObserver || m_strUrl.size() <= 10) return;
    WCHAR host[1024] = {}, path[1024] = {};
    URL_COMPONENTS parts;
    parts.lpszHostName = host;
    parts.dwHostNameLength = 1024;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = 1024;
    if (!WinHttpCrackUrl(m_strUrl.c_str(), 0, ICU_ESCAPE, &parts)) return;
    if (before)
        m_pObserver->OnBeforeSend(m_strUrl.c_str(), host, path);
    else
        m_pObserver->OnCallback(m_strUrl.c_str(), host, path, code);
}

// An authority server given as an IPv4 address is reached by the default
// authority server's host name and connected to at that address, so its
// certificate is checked against the name as for every other server.
bool CLoginHttpsReader::AddressedByName(const std::u16string& url, std::u16string* byName,
                                        std::u16string* connectTo) {
    bool isIp = false;
    if (!IsUrlHostIPv4(url.c_str(), &isIp) || !isIp) return false;
    const std::u16string def = cc_loginreader::DefaultAuthServer();
    WCHAR defHost[1024] = {}, ipHost[1024] = {}, path[1024] = {}, extra[1024] = {};
    URL_COMPONENTS d, a;
    d.lpszHostName = defHost;
    d.dwHostNameLength = 1024;
    a.lpszHostName = ipHost;
    a.dwHostNameLength = 1024;
    a.lpszUrlPath = path;
    a.dwUrlPathLength = 1024;
    a.lpszExtraInfo = extra;
    a.dwExtraInfoLength = 1024;
    if (!WinHttpCrackUrl(def.c_str(), 0, 0, &d) || !WinHttpCrackUrl(url.c_str(), 0, 0, &a)) return false;
    bool defIsIp = false;
    if (IsUrlHostIPv4(def.c_str(), &defIsIp) && defIsIp) return false;
    const std::u16string port = Ascii(std::to_string(a.nPort));
    *byName = u"https://" + std::u16string(defHost) + u":" + port + path + extra;
    *connectTo = std::u16string(defHost) + u":" + port + u":" + ipHost + u":" + port;
    return true;
}

bool CLoginHttpsReader::Send() {
    IHttpTaskInfo info;
    info.m_strUrl = m_strUrl;
    std::u16string byName, connectTo;
    if (AddressedByName(m_strUrl, &byName, &connectTo)) {
        info.m_strUrl = byName;
        info.m_strConnectTo = connectTo;
    }
    info.m_strMethod = m_strMethod;
    info.m_strPostData = m_strBody;
    info.m_mapHeader = m_headers;
    // The worker of the previous attempt may still be finishing after its
    // answer was delivered.
    for (int waited = 0; IsBusy() && waited < 1000; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (IsBusy()) return false;
    const int id = CHttpAsyn::Start(&info);
    if (id <= 0) return false;
    m_nPending = static_cast<unsigned>(id);
    return true;
}

unsigned CLoginHttpsReader::StartRequest(const WCHAR* path, const char* body, Completion fn) {
    if (!path) {
        OM_WARN();
        return 0;
    }
    if (m_nPending != 0) OM_WARN();  // a request still pending: it is replaced
    m_strPath = path;
    m_fn = std::move(fn);
    m_nRetry = 0;
    m_strUrl = CurrentUrl(m_strPath);
    m_strBody = body ? body : "";
    m_strMethod = body ? u"POST" : u"GET";
    Report(true, 0);
    if (!Send()) {
        OM_WARN();
        m_nPending = 0;
        return 0;
    }
    return m_nPending;
}

void CLoginHttpsReader::_call(int, int kind, void* data, int code) {
    if (kind != HTTP_NOTICE_TEXT) return;
    Report(false, code);
    if (code != 0 && m_servers.size() > 1) {
        if (!m_fn) {
            m_nPending = 0;
            m_fn = nullptr;
            return;
        }
        if (m_nPending != 0 && m_nRetry < kMaxServerChanges) {
            ++m_nRetry;
            m_servers.pop_front();
            m_strUrl = CurrentUrl(m_strPath);
            Report(true, 0);
            CLogicReportHelper::AddAuthFailCount();
            if (Send()) return;
            OM_WARN();
        }
    }
    if (m_fn && m_nPending != 0) {
        const std::string text = data ? ToUtf8(static_cast<const char16_t*>(data)) : std::string();
        const Completion fn = m_fn;
        const unsigned id = m_nPending;
        m_nPending = 0;
        m_fn = nullptr;
        fn(id, HTTP_NOTICE_TEXT, text.c_str(), code);
        return;
    }
    m_nPending = 0;
    m_fn = nullptr;
}
