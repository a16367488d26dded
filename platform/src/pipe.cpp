// Named pipes and completion ports over Unix-domain stream sockets on the
// platform's reactor thread. Lock order: the layer's lock, then a listener's,
// then a pipe's; completions are delivered (events, port packets) only after
// the listener's and pipe's locks are released.
#include <platform/ipc.h>
#include <platform/pipe.h>
#include <platform/reactor.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>

#include "core.h"

namespace plat::core {
namespace {

struct KPort : KObject {
    struct Packet {
        DWORD bytes;
        ULONG_PTR key;
        LPOVERLAPPED ov;
        DWORD error;
    };
    std::deque<Packet> packets;
    std::vector<ThreadState*> sleepers;
    // Under the layer's lock (CloseHandle): whoever waits learns it is gone.
    ~KPort() override {
        for (ThreadState* sleeper : sleepers) sleeper->Wake();
    }
    void WakeSleepers() {
        for (ThreadState* sleeper : sleepers) sleeper->Wake();
    }
};

// Threads in GetOverlappedResult or a synchronous operation (under the lock).
std::vector<ThreadState*>& IoWaiters() {
    static auto* waiters = new std::vector<ThreadState*>;
    return *waiters;
}

struct Op {
    LPOVERLAPPED ov = nullptr;
    char* buffer = nullptr;
    DWORD length = 0;
    DWORD done = 0;
    bool sync = false;  // a caller's own wait: no event, no packet
};

struct Done {
    Op op;
    DWORD error;
    std::weak_ptr<KPort> port;
    ULONG_PTR key;
};

void Deliver(std::vector<Done>& done) {
    if (done.empty()) return;
    Lock lock(G().mutex);
    for (Done& d : done) {
        LPOVERLAPPED ov = d.op.ov;
        // Read before the status is published: from then on the caller may
        // reuse or free the OVERLAPPED.
        const auto raw = d.op.sync ? 0 : reinterpret_cast<std::uintptr_t>(ov->hEvent);
        __atomic_store_n(&ov->InternalHigh, static_cast<ULONG_PTR>(d.op.done), __ATOMIC_RELEASE);
        __atomic_store_n(&ov->Internal, static_cast<ULONG_PTR>(d.error), __ATOMIC_RELEASE);
        if (d.op.sync) continue;
        if (raw & ~std::uintptr_t{1}) {
            if (auto event = LookupHandle(reinterpret_cast<HANDLE>(raw & ~std::uintptr_t{1}))) {
                event->Signal();
            }
        }
        if (raw & 1) continue;
        if (auto port = d.port.lock()) {
            port->packets.push_back({d.op.done, d.key, ov, d.error});
            port->WakeSleepers();
        }
    }
    for (ThreadState* waiter : IoWaiters()) waiter->Wake();
    done.clear();
}

// ---- names

// `\\.\pipe\a\b` as folder components and the socket's own name; false for
// anything that is not a pipe name or whose components could leave the folder.
bool SplitPipeName(LPCWSTR name, std::vector<std::string>& parts) {
    if (!name) return false;
    std::u16string text(name);
    static const std::u16string kPrefix = u"\\\\.\\pipe\\";
    if (text.size() <= kPrefix.size()) return false;
    for (std::size_t i = 0; i < kPrefix.size(); ++i) {
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != kPrefix[i]) return false;
    }
    std::string part;
    for (std::size_t i = kPrefix.size(); i <= text.size(); ++i) {
        if (i == text.size() || text[i] == u'\\') {
            if (part.empty() || part == "." || part == "..") return false;
            parts.push_back(part);
            part.clear();
            continue;
        }
        const char16_t c = text[i];
        const bool kept = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') ||
                          (c >= u'A' && c <= u'Z') || c == u'{' || c == u'}' || c == u'.' ||
                          c == u'_' || c == u'-';
        part.push_back(kept ? static_cast<char>(c) : '_');
    }
    return !parts.empty();
}

// The socket path; folders are made only for a server. Empty with the error set.
std::string SocketPath(LPCWSTR name, bool makeFolders, DWORD& error) {
    std::vector<std::string> parts;
    if (!SplitPipeName(name, parts)) {
        error = ERROR_INVALID_NAME;
        return {};
    }
    std::string folder = "pipe";
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) folder += "/" + parts[i];
    std::string dir = makeFolders ? RuntimeSubdir(folder) : RuntimeDir();
    if (dir.empty()) {
        error = ERROR_ACCESS_DENIED;
        return {};
    }
    if (!makeFolders) dir += "/" + folder;
    std::string path = dir + "/" + parts.back();
    if (path.size() + 5 >= sizeof(sockaddr_un{}.sun_path)) {
        error = ERROR_FILENAME_EXCED_RANGE;
        return {};
    }
    return path;
}

sockaddr_un AddressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

bool SameUser(int fd) {
    ucred cred{};
    socklen_t size = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && cred.uid == geteuid();
}

// ---- pipes

struct Listener;

enum class PipeState { Idle, Listening, Connected, Broken, Disconnected };

struct Pipe : plat::Pollable, std::enable_shared_from_this<Pipe> {
    std::mutex m;
    int fd = -1;
    std::uint64_t token = 0;
    bool overlapped = false;
    bool server = false;
    PipeState state = PipeState::Idle;
    std::shared_ptr<Listener> listener;
    std::deque<Op> reads;
    std::deque<Op> writes;
    std::optional<Op> connect;
    bool associated = false;
    std::weak_ptr<KPort> port;
    ULONG_PTR key = 0;

    Done Finish(const Op& op, DWORD error) { return Done{op, error, port, key}; }

    // Under m. True when the operation finished (fully or by the peer's end).
    enum class Io { Finished, Pending, Broken };
    Io TryRead(Op& op) {
        char probe;
        const bool peek = op.length == 0;
        const ssize_t n = peek ? recv(fd, &probe, 1, MSG_DONTWAIT | MSG_PEEK)
                               : recv(fd, op.buffer, op.length, MSG_DONTWAIT);
        if (n > 0) {
            op.done = peek ? 0 : static_cast<DWORD>(n);
            return Io::Finished;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return Io::Pending;
        return Io::Broken;
    }
    Io TryWrite(Op& op) {
        while (op.done < op.length) {
            const ssize_t n = send(fd, op.buffer + op.done, op.length - op.done,
                                   MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0) {
                op.done += static_cast<DWORD>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Io::Pending;
            return Io::Broken;
        }
        return Io::Finished;
    }

    // Under m: the peer is gone; what waits completes with 0 bytes and 109.
    void Break(std::vector<Done>& done) {
        state = PipeState::Broken;
        for (Op& op : reads) done.push_back(Finish(op, ERROR_BROKEN_PIPE));
        for (Op& op : writes) done.push_back(Finish(op, ERROR_BROKEN_PIPE));
        reads.clear();
        writes.clear();
    }

    void Pump(std::vector<Done>& done) {
        while (state == PipeState::Connected && !reads.empty()) {
            const Io io = TryRead(reads.front());
            if (io == Io::Pending) break;
            if (io == Io::Broken) {
                Break(done);
                break;
            }
            done.push_back(Finish(reads.front(), ERROR_SUCCESS));
            reads.pop_front();
        }
        while (state == PipeState::Connected && !writes.empty()) {
            const Io io = TryWrite(writes.front());
            if (io == Io::Pending) break;
            if (io == Io::Broken) {
                Break(done);
                break;
            }
            done.push_back(Finish(writes.front(), ERROR_SUCCESS));
            writes.pop_front();
        }
    }

    void OnEvents(std::uint32_t) override {
        std::vector<Done> done;
        {
            std::lock_guard guard(m);
            Pump(done);
        }
        Deliver(done);
    }

    // Under m: gives up the socket; pending operations end with `error`.
    void DropSocket(DWORD error, std::vector<Done>& done) {
        if (fd >= 0) {
            plat::reactor::Remove(fd, token);
            close(fd);
            fd = -1;
        }
        for (Op& op : reads) done.push_back(Finish(op, error));
        for (Op& op : writes) done.push_back(Finish(op, error));
        reads.clear();
        writes.clear();
        if (connect) done.push_back(Finish(*connect, error));
        connect.reset();
    }

    // A client for this instance; false when it no longer waits for one.
    bool TryAttach(int client, std::vector<Done>& done) {
        std::lock_guard guard(m);
        if (!connect || state != PipeState::Listening) return false;
        fd = client;
        state = PipeState::Connected;
        token = plat::reactor::AddEdge(fd, weak_from_this());
        done.push_back(Finish(*connect, ERROR_SUCCESS));
        connect.reset();
        return true;
    }
};

// The listening socket of one pipe name in this process, shared by its
// instances; its owner lock keeps other processes from serving the name.
struct Listener : plat::Pollable, std::enable_shared_from_this<Listener> {
    static constexpr std::size_t kMaxAccepted = 64;
    std::mutex m;
    std::string path;
    int fd = -1;
    int lockFd = -1;
    std::uint64_t token = 0;
    DWORD maxInstances = PIPE_UNLIMITED_INSTANCES;
    DWORD instances = 0;
    std::deque<int> accepted;                // checked clients without an instance yet
    std::deque<std::weak_ptr<Pipe>> waiting;  // instances in ConnectNamedPipe

    ~Listener() override {
        if (fd >= 0) {
            plat::reactor::Remove(fd, token);
            close(fd);
        }
        for (int client : accepted) close(client);
        unlink(path.c_str());
        unlink((path + ".lock").c_str());
        if (lockFd >= 0) close(lockFd);
    }

    // Under m: accepts what the backlog holds and hands it to waiting instances.
    void AcceptLocked(std::vector<Done>& done) {
        while (accepted.size() < kMaxAccepted) {
            const int client = accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (client < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                break;
            }
            if (!SameUser(client)) {
                close(client);
                continue;
            }
            accepted.push_back(client);
        }
        while (!accepted.empty() && !waiting.empty()) {
            auto pipe = waiting.front().lock();
            waiting.pop_front();
            if (pipe && pipe->TryAttach(accepted.front(), done)) accepted.pop_front();
        }
    }

    void OnEvents(std::uint32_t) override {
        std::vector<Done> done;
        {
            std::lock_guard guard(m);
            AcceptLocked(done);
        }
        Deliver(done);
    }
};

std::mutex& ListenersLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
std::map<std::string, std::weak_ptr<Listener>>& Listeners() {
    static auto* listeners = new std::map<std::string, std::weak_ptr<Listener>>;
    return *listeners;
}

std::shared_ptr<Listener> OpenListener(const std::string& path, DWORD maxInstances,
                                       DWORD& error) {
    std::lock_guard guard(ListenersLock());
    if (auto existing = Listeners()[path].lock()) {
        std::lock_guard inner(existing->m);
        if (existing->instances >= existing->maxInstances) {
            error = ERROR_PIPE_BUSY;
            return nullptr;
        }
        ++existing->instances;
        return existing;
    }
    // What crashed processes left beside it goes first.
    plat::SweepUnowned(path.substr(0, path.rfind('/')));
    const int lockFd = plat::TakeOwnerLock(path + ".lock");
    if (lockFd < 0) {
        error = ERROR_PIPE_BUSY;  // served by another live process: leave its files alone
        return nullptr;
    }
    auto listener = std::make_shared<Listener>();
    listener->path = path;
    listener->maxInstances = maxInstances;
    listener->lockFd = lockFd;
    unlink(path.c_str());  // what a crashed owner left
    listener->fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const sockaddr_un address = AddressOf(path);
    if (listener->fd < 0 ||
        bind(listener->fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener->fd, 128) != 0) {
        error = errno == EMFILE || errno == ENFILE ? ERROR_OUTOFMEMORY : ERROR_ACCESS_DENIED;
        return nullptr;
    }
    listener->token = plat::reactor::AddEdge(listener->fd, listener->weak_from_this());
    listener->instances = 1;
    Listeners()[path] = listener;
    return listener;
}

struct KPipe : KObject {
    std::shared_ptr<Pipe> pipe;
    // May run under the layer's lock (CloseHandle): completions of what was
    // pending are delivered from the reactor thread.
    ~KPipe() override {
        std::vector<Done> done;
        std::shared_ptr<Listener> listener;
        {
            std::lock_guard guard(pipe->m);
            pipe->DropSocket(ERROR_OPERATION_ABORTED, done);
            pipe->state = PipeState::Broken;
            listener.swap(pipe->listener);
        }
        if (listener) {
            std::lock_guard guard(listener->m);
            --listener->instances;
        }
        if (!done.empty() || listener) {
            plat::reactor::Post([done = std::move(done), listener = std::move(listener)]() mutable {
                Deliver(done);
                listener.reset();
            });
        }
    }
};

std::shared_ptr<Pipe> PipeOf(HANDLE handle) {
    Lock lock(G().mutex);
    auto object = std::dynamic_pointer_cast<KPipe>(LookupHandle(handle));
    return object ? object->pipe : nullptr;
}

HANDLE AddPipe(std::shared_ptr<Pipe> pipe) {
    auto object = std::make_shared<KPipe>();
    object->pipe = std::move(pipe);
    Lock lock(G().mutex);
    return AddHandle(std::move(object));
}

// Waits, unbounded, until the operation behind `ov` has completed.
void AwaitCompletion(LPOVERLAPPED ov) {
    ThreadState& self = Self();
    Lock lock(G().mutex);
    auto& waiters = IoWaiters();
    waiters.push_back(&self);
    while (__atomic_load_n(&ov->Internal, __ATOMIC_ACQUIRE) == STATUS_PENDING) {
        WaitStep(lock, self, kNoDeadline);
    }
    waiters.erase(std::find(waiters.begin(), waiters.end(), &self));
}

BOOL Result(LPOVERLAPPED ov, LPDWORD transferred) {
    const auto status = static_cast<DWORD>(__atomic_load_n(&ov->Internal, __ATOMIC_ACQUIRE));
    if (transferred) *transferred = static_cast<DWORD>(ov->InternalHigh);
    if (status != ERROR_SUCCESS) {
        SetLastError(status);
        return FALSE;
    }
    return TRUE;
}

enum class Dir { Read, Write };

BOOL StartIo(HANDLE file, Dir dir, void* buffer, DWORD length, LPDWORD transferred,
             LPOVERLAPPED overlapped) {
    auto pipe = PipeOf(file);
    if (!pipe) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if ((!buffer && length) || (pipe->overlapped && !overlapped) ||
        (!pipe->overlapped && !overlapped && !transferred)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    OVERLAPPED local{};
    const bool sync = !pipe->overlapped;
    if (sync && !overlapped) overlapped = &local;
    Op op{overlapped, static_cast<char*>(buffer), length, 0, sync && overlapped == &local};
    __atomic_store_n(&overlapped->Internal, ULONG_PTR{STATUS_PENDING}, __ATOMIC_RELEASE);
    overlapped->InternalHigh = 0;
    DWORD error = ERROR_IO_PENDING;
    std::vector<Done> done;
    {
        std::lock_guard guard(pipe->m);
        auto& queue = dir == Dir::Read ? pipe->reads : pipe->writes;
        switch (pipe->state) {
        case PipeState::Idle:
        case PipeState::Listening: error = ERROR_PIPE_LISTENING; break;
        case PipeState::Disconnected: error = ERROR_PIPE_NOT_CONNECTED; break;
        case PipeState::Broken: error = dir == Dir::Read ? ERROR_BROKEN_PIPE : ERROR_NO_DATA; break;
        case PipeState::Connected:
            if (queue.empty()) {
                const auto io = dir == Dir::Read ? pipe->TryRead(op) : pipe->TryWrite(op);
                if (io == Pipe::Io::Finished) {
                    done.push_back(pipe->Finish(op, ERROR_SUCCESS));
                    error = ERROR_SUCCESS;
                } else if (io == Pipe::Io::Broken) {
                    pipe->Break(done);
                    error = dir == Dir::Read ? ERROR_BROKEN_PIPE : ERROR_NO_DATA;
                }
            }
            if (error == ERROR_IO_PENDING) queue.push_back(op);
            break;
        }
    }
    if (error != ERROR_SUCCESS && error != ERROR_IO_PENDING) {
        Deliver(done);
        overlapped->Internal = error;
        if (transferred) *transferred = 0;
        SetLastError(error);
        return FALSE;
    }
    Deliver(done);
    if (error == ERROR_IO_PENDING && !sync) {
        SetLastError(ERROR_IO_PENDING);
        return FALSE;
    }
    if (error == ERROR_IO_PENDING) AwaitCompletion(overlapped);
    return Result(overlapped, transferred);
}

}  // namespace
}  // namespace plat::core

using namespace plat::core;

HANDLE CreateNamedPipeW(LPCWSTR name, DWORD openMode, DWORD pipeMode, DWORD maxInstances,
                        DWORD, DWORD, DWORD, LPSECURITY_ATTRIBUTES) {
    if ((openMode & PIPE_ACCESS_DUPLEX) == 0 || pipeMode != 0 || maxInstances == 0 ||
        maxInstances > PIPE_UNLIMITED_INSTANCES) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    DWORD error = ERROR_SUCCESS;
    const std::string path = SocketPath(name, true, error);
    if (path.empty()) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    auto listener = OpenListener(path, maxInstances, error);
    if (!listener) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    auto pipe = std::make_shared<Pipe>();
    pipe->server = true;
    pipe->overlapped = (openMode & FILE_FLAG_OVERLAPPED) != 0;
    pipe->listener = std::move(listener);
    return AddPipe(std::move(pipe));
}

BOOL ConnectNamedPipe(HANDLE handle, LPOVERLAPPED overlapped) {
    auto pipe = PipeOf(handle);
    if (!pipe) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!pipe->server) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
    if (pipe->overlapped && !overlapped) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    OVERLAPPED local{};
    const bool sync = !pipe->overlapped;
    if (sync && !overlapped) overlapped = &local;
    __atomic_store_n(&overlapped->Internal, ULONG_PTR{STATUS_PENDING}, __ATOMIC_RELEASE);
    overlapped->InternalHigh = 0;
    DWORD error = ERROR_SUCCESS;
    std::shared_ptr<Listener> listener;
    {
        std::lock_guard guard(pipe->m);
        switch (pipe->state) {
        case PipeState::Connected: error = ERROR_PIPE_CONNECTED; break;
        case PipeState::Broken: error = ERROR_NO_DATA; break;
        case PipeState::Listening: error = ERROR_INVALID_PARAMETER; break;
        default:
            pipe->state = PipeState::Listening;
            pipe->connect = Op{overlapped, nullptr, 0, 0, overlapped == &local};
            listener = pipe->listener;
        }
    }
    if (!listener) {
        overlapped->Internal = error;
        SetLastError(error);
        return FALSE;
    }
    std::vector<Done> done;
    bool already = false;
    {
        std::lock_guard guard(listener->m);
        listener->AcceptLocked(done);
        if (!listener->accepted.empty() && pipe->TryAttach(listener->accepted.front(), done)) {
            listener->accepted.pop_front();
            already = true;
        } else {
            listener->waiting.push_back(pipe);
        }
    }
    if (already) {
        // A client that came first: reported at once, with no completion.
        for (auto it = done.begin(); it != done.end(); ++it) {
            if (it->op.ov == overlapped) {
                done.erase(it);
                break;
            }
        }
        Deliver(done);
        overlapped->Internal = ERROR_SUCCESS;
        SetLastError(ERROR_PIPE_CONNECTED);
        return FALSE;
    }
    Deliver(done);
    if (!sync) {
        SetLastError(ERROR_IO_PENDING);
        return FALSE;
    }
    AwaitCompletion(overlapped);
    return Result(overlapped, nullptr);
}

BOOL DisconnectNamedPipe(HANDLE handle) {
    auto pipe = PipeOf(handle);
    if (!pipe || !pipe->server) {
        SetLastError(pipe ? ERROR_INVALID_FUNCTION : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::vector<Done> done;
    {
        std::lock_guard guard(pipe->m);
        pipe->DropSocket(ERROR_PIPE_NOT_CONNECTED, done);
        pipe->state = PipeState::Disconnected;
    }
    Deliver(done);
    return TRUE;
}

HANDLE CreateFileW(LPCWSTR name, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD creation, DWORD flags,
                   HANDLE) {
    DWORD error = ERROR_SUCCESS;
    const std::string path = SocketPath(name, false, error);
    if (path.empty()) {
        // Only pipe names exist in this layer so far.
        SetLastError(error == ERROR_INVALID_NAME ? ERROR_FILE_NOT_FOUND : error);
        return INVALID_HANDLE_VALUE;
    }
    if (creation != OPEN_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        SetLastError(ERROR_OUTOFMEMORY);
        return INVALID_HANDLE_VALUE;
    }
    const sockaddr_un address = AddressOf(path);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int cause = errno;
        close(fd);
        SetLastError(cause == EAGAIN ? ERROR_PIPE_BUSY
                     : cause == EACCES ? ERROR_ACCESS_DENIED
                                       : ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    if (!SameUser(fd)) {
        close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    auto pipe = std::make_shared<Pipe>();
    pipe->overlapped = (flags & FILE_FLAG_OVERLAPPED) != 0;
    pipe->fd = fd;
    pipe->state = PipeState::Connected;
    {
        std::lock_guard guard(pipe->m);
        pipe->token = plat::reactor::AddEdge(fd, pipe->weak_from_this());
    }
    return AddPipe(std::move(pipe));
}

BOOL WaitNamedPipeW(LPCWSTR name, DWORD) {
    DWORD error = ERROR_SUCCESS;
    const std::string path = SocketPath(name, false, error);
    struct stat info{};
    if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) {
        SetLastError(path.empty() ? error : ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}

BOOL SetNamedPipeHandleState(HANDLE handle, LPDWORD mode, LPDWORD maxCollection,
                             LPDWORD collectTimeout) {
    if (!PipeOf(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if ((mode && *mode != (PIPE_READMODE_BYTE | PIPE_WAIT)) || maxCollection || collectTimeout) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) {
    return StartIo(file, Dir::Read, buffer, toRead, read, overlapped);
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written,
               LPOVERLAPPED overlapped) {
    return StartIo(file, Dir::Write, const_cast<void*>(buffer), toWrite, written, overlapped);
}

BOOL GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD transferred, BOOL wait) {
    if (!overlapped || !PipeOf(file)) {
        SetLastError(overlapped ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (__atomic_load_n(&overlapped->Internal, __ATOMIC_ACQUIRE) == STATUS_PENDING) {
        if (!wait) {
            SetLastError(ERROR_IO_INCOMPLETE);
            return FALSE;
        }
        AwaitCompletion(overlapped);
    }
    return Result(overlapped, transferred);
}

BOOL CancelIo(HANDLE file) {
    auto pipe = PipeOf(file);
    if (!pipe) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::vector<Done> done;
    {
        std::lock_guard guard(pipe->m);
        for (Op& op : pipe->reads) done.push_back(pipe->Finish(op, ERROR_OPERATION_ABORTED));
        for (Op& op : pipe->writes) done.push_back(pipe->Finish(op, ERROR_OPERATION_ABORTED));
        pipe->reads.clear();
        pipe->writes.clear();
        if (pipe->connect) {
            done.push_back(pipe->Finish(*pipe->connect, ERROR_OPERATION_ABORTED));
            pipe->connect.reset();
            pipe->state = PipeState::Idle;
        }
    }
    Deliver(done);
    return TRUE;
}

HANDLE CreateIoCompletionPort(HANDLE file, HANDLE existing, ULONG_PTR key, DWORD) {
    if (file == INVALID_HANDLE_VALUE) {
        if (existing) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        Lock lock(G().mutex);
        return AddHandle(std::make_shared<KPort>());
    }
    auto pipe = PipeOf(file);
    if (!pipe) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    std::shared_ptr<KPort> port;
    {
        Lock lock(G().mutex);
        if (existing) {
            port = std::dynamic_pointer_cast<KPort>(LookupHandle(existing));
        } else {
            port = std::make_shared<KPort>();
            existing = AddHandle(port);
        }
    }
    if (!port) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    std::lock_guard guard(pipe->m);
    if (pipe->associated) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    pipe->associated = true;
    pipe->port = port;
    pipe->key = key;
    return existing;
}

BOOL GetQueuedCompletionStatus(HANDLE port, LPDWORD transferred, PULONG_PTR key,
                               LPOVERLAPPED* overlapped, DWORD milliseconds) {
    if (!transferred || !key || !overlapped) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *overlapped = nullptr;
    ThreadState& self = Self();
    Lock lock(G().mutex);
    std::weak_ptr<KPort> weak = std::dynamic_pointer_cast<KPort>(LookupHandle(port));
    if (weak.expired()) {
        lock.unlock();
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const ULONGLONG deadline = milliseconds == INFINITE ? kNoDeadline : NowMs() + milliseconds;
    for (;;) {
        auto object = weak.lock();
        if (!object) {
            lock.unlock();
            SetLastError(ERROR_ABANDONED_WAIT_0);
            return FALSE;
        }
        if (!object->packets.empty()) {
            const KPort::Packet packet = object->packets.front();
            object->packets.pop_front();
            lock.unlock();
            *transferred = packet.bytes;
            *key = packet.key;
            *overlapped = packet.ov;
            if (packet.error != ERROR_SUCCESS) {
                SetLastError(packet.error);
                return FALSE;
            }
            return TRUE;
        }
        if (deadline != kNoDeadline && NowMs() >= deadline) {
            lock.unlock();
            SetLastError(WAIT_TIMEOUT);
            return FALSE;
        }
        object->sleepers.push_back(&self);
        object.reset();  // a close meanwhile must be able to destroy it and wake us
        if (!weak.expired()) WaitStep(lock, self, deadline);
        if (auto again = weak.lock()) {
            auto& sleepers = again->sleepers;
            sleepers.erase(std::find(sleepers.begin(), sleepers.end(), &self));
        }
    }
}

BOOL PostQueuedCompletionStatus(HANDLE port, DWORD transferred, ULONG_PTR key,
                                LPOVERLAPPED overlapped) {
    Lock lock(G().mutex);
    auto object = std::dynamic_pointer_cast<KPort>(LookupHandle(port));
    if (!object) {
        lock.unlock();
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    object->packets.push_back({transferred, key, overlapped, ERROR_SUCCESS});
    object->WakeSleepers();
    return TRUE;
}
