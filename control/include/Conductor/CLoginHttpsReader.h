// The HTTPS account login's request object: a queue of authority servers,
// the request's URL built from the current one, a fixed set of request
// headers, a move to the next server when a request fails, and the answer
// handed as UTF-8 text to the request's completion function. Everything runs
// on the thread that built the reader (notices arrive there); no lock.
#pragma once

#include <Conductor/ConductorExport.h>
#include <Linkhouse/CHttpAsyn.h>

#include <platform/types.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

class CONDUCTOR_EXPORT CLoginHttpsReaderEventInterface {
public:
    virtual ~CLoginHttpsReaderEventInterface() = default;
    virtual void OnBeforeSend(const WCHAR* url, const WCHAR* host, const WCHAR* path) = 0;
    virtual void OnCallback(const WCHAR* url, const WCHAR* host, const WCHAR* path, int code) = 0;
};

class CONDUCTOR_EXPORT CLoginHttpsReader : public CHttpAsyn {
public:
    // (request id, kind, UTF-8 text, code)
    using Completion = std::function<void(unsigned requestId, int kind, const char* text, int code)>;

    CLoginHttpsReader();
    ~CLoginHttpsReader() override;

    // Starts a request for `path` on the current server: POST with a body,
    // GET without. The request id, 0 when refused (null path, or the HTTP
    // object still busy after 1000 ms).
    unsigned StartRequest(const WCHAR* path, const char* body, Completion fn);
    // Copies the host names and rebuilds the server queue.
    void SetAuthServerList(const std::vector<std::u16string>& hosts);
    void SetObserver(CLoginHttpsReaderEventInterface* observer) { m_pObserver = observer; }
    void Unregister();
    void Cancel();
    // The default server, then "https://" + host for each listed host.
    void RebuildServerQueue();
    std::u16string CurrentUrl(const std::u16string& path) const;

    const std::deque<std::u16string>& ServerQueue() const { return m_servers; }
    const std::map<std::u16string, std::u16string>& Headers() const { return m_headers; }

    static constexpr int kMaxServerChanges = 10;

protected:
    void _call(int taskId, int kind, void* data, int code) override;

private:
    static bool AddressedByName(const std::u16string& url, std::u16string* byName, std::u16string* connectTo);
    void FillHeaders();
    void Report(bool before, int code);
    bool Send();

    std::vector<std::u16string> m_authServers;
    std::deque<std::u16string> m_servers;
    CLoginHttpsReaderEventInterface* m_pObserver = nullptr;
    int m_nRetry = 0;
    unsigned m_nPending = 0;
    std::u16string m_strPath;
    std::u16string m_strUrl;
    std::u16string m_strMethod = u"GET";
    std::string m_strBody;
    Completion m_fn;
    std::map<std::u16string, std::u16string> m_headers;
};

namespace cc_loginreader {
// Setting "AuthServer" of section "Conductor": the default authority
// server's base URL; the shipped one when unset.
CONDUCTOR_EXPORT std::u16string DefaultAuthServer();
inline constexpr const char* kDefaultAuthServer = "https://auth.vlqv.com";
}  // namespace cc_loginreader
