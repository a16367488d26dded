// Carries tab-IPC records between the processes of one group over the pipe
// library (pipe message 300): numbered, time-stamped and enciphered with the
// group's message key; answers of synchronous sends are collected.
#pragma once

#include <Switchyard/SwitchyardTypes.h>
#include <Tabrelay/CDataCode.h>
#include <Tabrelay/ITabIPCMsgDispatch.h>
#include <Tabrelay/TabrelayExport.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tabrelay {

constexpr std::uint32_t kTabPipeMsgId = 300;
constexpr std::uint64_t kFreshnessMs = 15000;

// Whether a record sent at `sendTick` is accepted at `now` (both the 32-bit
// tick count widened), given the tick of the last accepted record.
inline bool IsFresh(std::uint64_t now, std::uint64_t sendTick, std::uint64_t lastAccepted) {
    return now < lastAccepted || now - sendTick <= kFreshnessMs;
}

class TABRELAY_EXPORT CTabIPCMsgHandler {
public:
    static CTabIPCMsgHandler* Instance();  // null while none exists
    static void Create();
    static void Destroy();

    void Start(bool isTab);
    void Stop();
    void AddPeer(const tagSwitchyardNode& node);
    void RemovePeer(const tagSwitchyardNode& node);
    void ClearPeers();
    bool HasPeer(std::uint32_t processId);
    std::size_t PeerCount();
    void AddCallback(ITabMsgHandlerCallback* callback);
    void RemoveCallback(ITabMsgHandlerCallback* callback);
    void ClearCallbacks();

    bool SendIPCMsg(unsigned int subMsgId, CTabIPCData& record, std::vector<CTabIPCData>* replies,
                    unsigned int processId, bool exclude);
    bool PostIPCMsg(unsigned int subMsgId, CTabIPCData& record, unsigned int processId,
                    bool exclude);
    long OnIPCCbMsg(ISwitchyardMessage* message);

    // The fixed text mixed into the message key: the same in every process
    // of the system. A setting, with the shipped value as default.
    static void SetKeyConstant(const std::string& guidText);
    static std::string KeyConstant();
    // MD5 of session key text + constant.
    static std::string DeriveKey(const std::string& sessionKey);

private:
    bool Send(unsigned int subMsgId, CTabIPCData& record, std::vector<CTabIPCData>* replies,
              unsigned int processId, bool exclude, bool wait);

    bool isTab_ = false;
    std::uint32_t ownProcessId_ = 0;
    std::mutex peerLock_;
    std::vector<tagSwitchyardNode> peers_;
    std::mutex callbackLock_;
    std::vector<ITabMsgHandlerCallback*> callbacks_;
    std::atomic<std::uint32_t> serial_{0};
    std::atomic<std::uint64_t> lastAccepted_{0};
    std::string key_;  // 16 bytes
};

}  // namespace tabrelay
