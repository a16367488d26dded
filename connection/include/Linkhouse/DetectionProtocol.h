// The connectivity test: for a list of server addresses, how long a TCP
// connection takes and (ping method 1, the default) how long one request in
// the broker's packet framing takes to be answered. Each address is probed
// on a thread of its own; each result goes to the result callback as it
// arrives (on the probe's thread), and the whole list to the finish
// callback on the thread that built the test, once every probe reported or
// the 30-second limit ran out.
//
// Probes dial the port of the "Linkhouse"/"ConnectPort" setting (443).
// "IPOptimization"/"PingMethod" (Common settings, 1 by default): 1 sends the
// request, any other value measures the connection only. A reply body is
// refused above 1 MiB before anything is allocated for it.
#pragma once

#include <Linkhouse/LinkhouseExport.h>

#include <Eventide/EventideReceiver.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct ConnectTestResult {
    std::int32_t nResponseTime = -1;  // ms, -1: none
    std::int32_t nConnectTime = -1;   // ms, -1: none
    std::int32_t nPort = 0;
    std::string strIP;
};

class CCheckThread;
struct DetectionLink;

class LINKHOUSE_EXPORT DetectionProtocol : public EventideReceiver {
public:
    // Writes the request body into (buffer, capacity) and its command id;
    // returns the body length, 0 for nothing to send.
    using SendFn = std::function<int(char* buffer, int capacity, int* command)>;
    // True when (body, length, command) is a valid answer.
    using RecvFn = std::function<bool(const char* body, int length, std::uint16_t command)>;
    // (address, port, response time or -1), on the probe's thread under the
    // test's lock.
    using ResultFn = std::function<void(const char* address, int port, int responseMs)>;
    // (const std::vector<ConnectTestResult>*, the test), on the test's
    // thread, at most once per test.
    using FinishFn = std::function<void(const void* results, const void* test)>;

    DetectionProtocol();
    ~DetectionProtocol() override;

    // False (nothing started) for a null or empty list.
    bool StartConnectTest(const std::vector<std::string>* addresses, SendFn send, RecvFn recv, ResultFn result,
                          FinishFn finish);
    bool StopTest();
    void TerminateAll(std::uint32_t budgetMs);
    bool IsBusy() const;
    // kind: 0 none, 1 SOCKS4, 2 SOCKS4A, 3 SOCKS5, 4 HTTP, 5 the system
    // proxy (probes then connect directly), 11 the service's relay (HTTP,
    // port 80).
    void SetProxy(int kind, const char16_t* host, int port, const char16_t* user, const char16_t* password);

    static constexpr unsigned kTimerId = 300001;
    static constexpr unsigned kDoneEvent = 24026;
    static constexpr std::uint32_t kTimeLimitMs = 30000;
    static constexpr std::uint32_t kMaxReplyBody = 1u << 20;

    struct Proxy {
        int kind = 0;
        int port = 0;
        std::string host, user, password;
    };

protected:
    void EventideProc(unsigned eventId, unsigned value, const OMLParam* param) override;
    virtual void OnTimer(unsigned timerId);
    void CallFinish();

private:
    friend class CCheckThread;
    void ThreadFinshedCallBack(CCheckThread* probe);

    mutable std::recursive_mutex m_lock;
    ResultFn m_result;
    FinishFn m_finish;
    std::vector<ConnectTestResult> m_results;
    std::map<std::uint32_t, std::unique_ptr<CCheckThread>> m_probes;
    std::size_t m_addressCount = 0;
    std::uint32_t m_serial = 0;
    bool m_busy = false;
    Proxy m_proxy;
    unsigned m_id;  // tells this test's completion event from others'
    std::shared_ptr<DetectionLink> m_link;
};

LINKHOUSE_EXPORT long CreateDetectionProtocol(DetectionProtocol** out);
LINKHOUSE_EXPORT void DestroyDetectionProtocol(DetectionProtocol* test);
