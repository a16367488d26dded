// One endpoint: the node's listening socket, its connections, the handler
// table, pending requests and the workers that run handlers.
#pragma once

#include <Switchyard/DescriptorStream.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BufferPool.h"
#include "Message.h"
#include "Reactor.h"

namespace switchyard {

class Endpoint;

// One socket connection between two endpoints.
class Conn final : public Pollable, public std::enable_shared_from_this<Conn> {
public:
    Conn(int fd, bool accepted, std::weak_ptr<Endpoint> owner, std::uint32_t maxMessage);
    ~Conn() override;
    void OnEvents(std::uint32_t events) override;
    // Queues whole messages; false when the connection is closed or broken.
    bool Send(const std::vector<std::uint8_t>& bytes);
    // Shuts the socket down; the reactor sees the hang-up and reports the loss.
    void Shut();
    bool Closed() const { return closed_.load(); }
    void Register();

    const std::uint64_t id;
    const bool accepted;
    std::atomic<std::uint64_t> lastActivity{0};
    bool sawFirst = false;  // reactor thread only
    std::atomic<bool> lostReported{false};

private:
    void Flush();  // under writeLock_
    void Lost();
    int fd_;
    std::uint64_t token_ = 0;
    std::weak_ptr<Endpoint> owner_;
    DescriptorStream reader_;
    std::mutex writeLock_;
    std::vector<std::uint8_t> out_;
    std::size_t outPos_ = 0;
    bool wantOut_ = false;
    std::atomic<bool> closed_{false};
};

class Listener final : public Pollable {
public:
    Listener(int fd, std::weak_ptr<Endpoint> owner) : fd_(fd), owner_(std::move(owner)) {}
    ~Listener() override;
    void OnEvents(std::uint32_t events) override;
    void Register(const std::shared_ptr<Listener>& self);
    int fd_;
    std::uint64_t token_ = 0;
    std::weak_ptr<Endpoint> owner_;
    std::atomic<bool> failed{false};
};

class Endpoint final : public ISwitchyard,
                       public ISwitchyardInit,
                       public Tickable,
                       public std::enable_shared_from_this<Endpoint> {
public:
    Endpoint(std::u16string netName, tagSwitchyardNode node);
    ~Endpoint() override;
    // The manager keeps the object alive through `self_` while COM references exist.
    void Adopt(std::shared_ptr<Endpoint> self) { self_ = std::move(self); }

    // IUnknown (one body for both interfaces).
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    std::uint32_t RefCount() const { return refs_.load(); }

    // ISwitchyard
    HRESULT GetNetName(BSTR* name) override;
    HRESULT GetNode(tagSwitchyardNode* node) override;
    HRESULT GetThreadCount(std::uint32_t* count) override;
    HRESULT GetMaxMessageSize(std::uint32_t* size) override;
    HRESULT GetBufferSize(std::uint32_t* size) override;
    HRESULT GetState(std::uint32_t* state) override;
    HRESULT PostRequest(const tagSwitchyardNode* target, std::uint32_t msgId,
                        const std::uint8_t* data, std::uint32_t length,
                        ISwitchyardResponseHandle* handler, std::uint32_t timeout,
                        std::uint32_t user) override;
    HRESULT SendRequest(const tagSwitchyardNode* target, std::uint32_t msgId,
                        const std::uint8_t* data, std::uint32_t length, std::uint32_t timeout,
                        HANDLE extraWait, ISwitchyardMessage** response) override;
    HRESULT PostLocalRequest(std::uint32_t msgId, const std::uint8_t* data, std::uint32_t length,
                             ISwitchyardResponseHandle* handler, std::uint32_t timeout,
                             std::uint32_t user) override;
    HRESULT SendLocalRequest(std::uint32_t msgId, const std::uint8_t* data,
                             std::uint32_t length, std::uint32_t timeout, HANDLE extraWait,
                             ISwitchyardMessage** response) override;
    HRESULT PostResponse(ISwitchyardMessage* request, std::uint32_t status,
                         const std::uint8_t* data, std::uint32_t length) override;
    HRESULT CancelResponseHandler(ISwitchyardResponseHandle* handler) override;
    HRESULT RegisterHandler(std::uint32_t msgId, ISwitchyardRequestHandle* handler) override;
    HRESULT UnregisterHandler(ISwitchyardRequestHandle* handler) override;

    // ISwitchyardInit
    HRESULT SetThreadCount(std::uint32_t count) override;
    HRESULT SetAutoThreads(std::uint32_t on) override;
    HRESULT SetMaxMessageSize(std::uint32_t size) override;
    HRESULT SetBufferSize(std::uint32_t size) override;
    HRESULT SetNodeFlags(const tagSwitchyardNode* node, std::uint32_t set, std::uint32_t clear,
                         std::uint32_t* result) override;
    HRESULT Open(void* owner) override;
    HRESULT Close(void* owner) override;
    HRESULT Shutdown() override;
    HRESULT SetMinThreads(std::uint32_t count) override;
    HRESULT SetMaxThreads(std::uint32_t count) override;

    void OnTick() override;

    // Transport hooks.
    void OnMessages(const std::shared_ptr<Conn>& conn,
                    std::vector<std::vector<std::uint8_t>>& messages);
    void OnConnLost(const std::shared_ptr<Conn>& conn);
    void OnAccepted(int fd);
    void OnListenerFailed();

    const std::u16string netName;
    tagSwitchyardNode Node() const;
    // Re-targets an endpoint made for the any node (manager lock held).
    void Retarget(const tagSwitchyardNode& node);
    std::uint32_t MaxMessage() const { return maxMessage_.load(); }

private:
    struct Pending {
        std::uint32_t msgId = 0;
        std::uint32_t serial = 0;
        std::uint64_t start = 0;
        std::uint32_t timeout = INFINITE;
        ISwitchyardResponseHandle* handler = nullptr;
        std::uint32_t user = 0;
        HANDLE event = nullptr;
        UINT_PTR conn = 0;
        ISwitchyardMessage* response = nullptr;
        bool expiryQueued = false;
        bool synthetic = false;  // completed by the library (time-out, lost connection)
        ~Pending();
    };
    struct Item {
        std::vector<std::uint8_t> bytes;
        UINT_PTR origin;
    };

    HRESULT Start();
    void Stop(std::uint32_t finalState);
    void StartListening();
    void StopListening();
    std::shared_ptr<Conn> FindOrConnect(const tagSwitchyardNode& node);
    std::shared_ptr<Conn> ConnById(UINT_PTR id);
    HRESULT BuildAndQueue(const tagSwitchyardNode* target, std::uint32_t msgId,
                          const std::uint8_t* data, std::uint32_t length, bool wait,
                          ISwitchyardResponseHandle* handler, std::uint32_t timeout,
                          std::uint32_t user, HANDLE extraWait, ISwitchyardMessage** response);
    HRESULT WaitPending(const std::shared_ptr<Pending>& record, HANDLE extraWait,
                        ISwitchyardMessage** response);
    void EnqueueLocalResponse(std::uint32_t msgId, std::uint32_t serial, std::uint32_t status);
    void Enqueue(Item item);
    // A worker thread and what the pool sizing judges it by.
    struct Worker {
        std::thread thread;
        bool busy = false;        // under queueLock_
        std::uint64_t stamp = 0;  // when it last turned busy or idle, or was judged
        bool ended = false;       // retired; joined by the next tick
    };
    void StartWorkerLocked();  // under queueLock_
    void AdjustWorkers();
    void WorkerLoop(Worker* self);
    void Process(Item& item);
    void DeliverResponse(Item& item);
    void DeliverRequest(Item& item);
    HRESULT SendResponse(const Descriptor& request, UINT_PTR origin, std::uint32_t status,
                         const std::uint8_t* data, std::uint32_t length);
    ISwitchyardRequestHandle* EnterHandler(std::uint32_t msgId, bool fallback);
    void LeaveHandler(const void* handler);
    void WaitHandlerIdle(const void* handler);
    bool Running() const { return state_.load() == kStateRunning; }

    std::atomic<ULONG> refs_{1};
    std::shared_ptr<Endpoint> self_;

    mutable std::mutex stateLock_;
    std::atomic<std::uint32_t> state_{kStateStopped};
    tagSwitchyardNode node_;
    std::set<void*> owners_;
    std::string socketPath_;
    std::atomic<std::uint32_t> threadCount_;
    std::atomic<std::uint32_t> minThreads_{2};
    std::atomic<std::uint32_t> maxThreads_{10};
    std::atomic<std::uint32_t> autoThreads_{1};
    std::atomic<std::uint32_t> maxMessage_{kDefaultMaxMessage};
    BufferPool buffers_;

    std::mutex flagsLock_;
    std::map<tagSwitchyardNode, std::uint32_t> nodeFlags_;

    std::mutex pendingLock_;
    std::map<std::uint32_t, std::shared_ptr<Pending>> pending_;

    std::mutex handlerLock_;
    std::map<std::uint32_t, ISwitchyardRequestHandle*> handlers_;
    std::condition_variable handlerIdle_;
    std::multimap<const void*, std::thread::id> inUse_;  // under handlerLock_

    // Connections: all live ones by id, and those reachable by node.
    std::mutex nodeLock_;
    std::map<std::uint64_t, std::shared_ptr<Conn>> conns_;
    std::multimap<tagSwitchyardNode, std::uint64_t> nodeMap_;

    std::mutex listenLock_;
    std::shared_ptr<Listener> listener_;
    int ownerLockFd_ = -1;
    bool listenWanted_ = false;
    std::uint64_t nextListenTry_ = 0;
    std::uint32_t listenBackoff_ = 100;

    std::mutex queueLock_;
    std::condition_variable queueCv_;
    std::deque<Item> responses_;
    std::deque<Item> requests_;
    std::set<UINT_PTR> busyOrigins_;  // origins with a request in a handler right now
    std::uint32_t dispatchingRequests_ = 0;
    std::size_t workerCount_ = 0;  // registered workers (not retired)
    bool stopWorkers_ = false;
    std::uint32_t retire_ = 0;     // workers asked to end
    bool workerEnded_ = false;
    std::vector<std::unique_ptr<Worker>> workers_;  // under queueLock_

    std::atomic<std::uint64_t> nextReap_{0};
};

// The process-wide manager's table.
void ManagerForget(Endpoint* endpoint);

}  // namespace switchyard
