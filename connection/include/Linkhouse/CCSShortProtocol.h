// The on-demand short connection: opened when a command is sent while it is
// down, sends the commands that waited for it once up, delivers each reply
// to its command's callback, and closes itself after 20 s without commands.
// SendCmd, Clear and unbind may be called from any thread; the socket work
// always runs on the thread that made the connection.
#pragma once

#include <Linkhouse/CBaseSenderProtocol.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class LINKHOUSE_EXPORT CCSShortProtocol : public CBaseSenderProtocol {
public:
    static constexpr unsigned kCheckTimerId = 400004;

    CCSShortProtocol();
    ~CCSShortProtocol() override;

    // A session when sent at once, else the serial the callback will get;
    // 0 when a direct send failed.
    std::uint32_t SendCmd(std::uint16_t cmd, const void* body, std::uint32_t length,
                          CSCmdCallBack callback, const void* owner);
    void Clear(std::uint16_t cmd);
    void unbind(const void* owner) override;
    void OnConnect(int error, CVLWinTCPSocket* socket) override;
    void OnClose(int error, CVLWinTCPSocket* socket) override;
    void OnCheckConnect(unsigned timerId);
    std::size_t WaitingCount() const;

protected:
    void OnRecvPackCmd(std::uint32_t session, std::uint16_t cmd, qv_cs_error error,
                       const char* body, std::uint32_t length, const char* header,
                       CVLWinTCPSocket* socket) override;
    void OnPushPackCmd(std::uint32_t session, std::uint16_t cmd, qv_cs_error error,
                       const char* body, std::uint32_t length, const char* header,
                       CVLWinTCPSocket* socket) override;
    void SendCloseMsg(int, const char*) override {}
    void SendStartConnect() override {}

private:
    struct tagSendPack {
        std::vector<char> body;
        std::uint16_t cmd = 0;
        std::uint32_t created = 0;
        std::uint32_t serial = 0;
        const void* owner = nullptr;
        CSCmdCallBack callback;
        std::uint32_t session = 0;
    };
    using PackPtr = std::shared_ptr<tagSendPack>;

    bool OnOwnerThread() const { return std::this_thread::get_id() == m_ownerThread; }
    void Flush();
    void ConnectIfIdle(std::uint32_t minGapMs);

    mutable std::recursive_mutex m_lock;
    std::vector<PackPtr> m_vecSendPack;
    std::map<std::uint32_t, PackPtr> m_mapSendPack;
    std::atomic<std::uint32_t> m_uSerial{0};
    std::atomic<std::uint32_t> m_dwLastConnectTick{0};
    std::atomic<std::uint32_t> m_dwLastSendTick{0};
    std::thread::id m_ownerThread;
};
