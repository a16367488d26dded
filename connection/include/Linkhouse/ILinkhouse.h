// The center of the connection layer: start-up and shutdown of the five
// connection facades and of the switchboard senders, the server address
// setting of every connection, and closing them all. UI thread only.
#pragma once

#include <Crossway/QVInter_Proto.h>
#include <Eventide/EventideReceiver.h>
#include <Linkhouse/LinkhouseExport.h>

#include <memory>
#include <string>
#include <thread>

class HttpThreadPool;

// Sends the protocol center's TCP requests of one category over the login,
// trade or quote connection. Only the thread that made it may send.
class LINKHOUSE_EXPORT QVProtoSenderImpl_TCP : public QVInter_TCPProtoSender {
public:
    explicit QVProtoSenderImpl_TCP(QV_TCPProtoCategory category);
    bool Send(unsigned nCmd, unsigned* pConnID, unsigned* pSerialNo, const char* pData, int nLen,
              const char* pExtra, int nExtraLen) override;

private:
    QV_TCPProtoCategory m_category;
    std::thread::id m_thread;
};

// Sends the protocol center's HTTP requests through its own pool; the
// completion reaches the switchboard on the thread that made the sender.
class LINKHOUSE_EXPORT QVProtoSenderImpl_HTTP : public QVInter_HTTPProtoSender,
                                                public EventideReceiver {
public:
    static constexpr unsigned kReplyEvent = 2175;
    explicit QVProtoSenderImpl_HTTP(int senderId);
    ~QVProtoSenderImpl_HTTP() override;
    bool Get(unsigned nCmd, unsigned* pConnID, unsigned* pSerialNo,
             const std::map<std::string, std::string>& mapHeaders, const char* pszUrl,
             const char* pszExtra) override;
    bool PostStr(unsigned nCmd, unsigned* pConnID, unsigned* pSerialNo,
                 const std::map<std::string, std::string>& mapHeaders, const char* pszUrl,
                 const char* pszBody, const char* pszExtra) override;
    virtual void Stop();
    void EventideProc(unsigned eventId, unsigned value, const OMLParam* param) override;

    // The switchboard result of a finished pool request.
    static QV_ProtoRet ResultOf(int resultCode, bool hasText);

private:
    bool AddTask(unsigned cmd, unsigned* connId, unsigned* serial,
                 const std::map<std::string, std::string>& headers, const char* url,
                 const char* verb, const char* body);
    void CallBack(int taskId, unsigned cmd, int kind, void* data, int code);

    int m_senderId;
    std::unique_ptr<HttpThreadPool> m_pool;
};

class LINKHOUSE_EXPORT ILinkhouse {
public:
    virtual ~ILinkhouse();
    static void Init();
    static void UnInit();
    static void SetIPList(const char* const* list, int count);
    static void SetAutoServerAddr();
    static void SetFixedServerAddr(const char* address, const char* unused);
    // Copies the fixed address (empty when none) into `out`, which must hold it.
    static void GetFixedServerAddr(char* out);
    static void CloseAllConnect(bool includeShort);
    // UnInit, then every connection facade back to its first state.
    LINKHOUSE_TEST_ONLY static void ResetForTesting();

private:
    std::string m_fixedAddress;
};
