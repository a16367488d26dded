#include <platform/reactor.h>

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace plat::reactor {
namespace {

constexpr int kTickMs = 100;
constexpr std::uint64_t kWakeToken = 0;

struct State {
    int epfd = -1;
    int wakefd = -1;
    std::mutex lock;
    std::map<std::uint64_t, std::weak_ptr<Pollable>> clients;
    std::map<Tickable*, std::weak_ptr<Tickable>> tickers;
    std::vector<std::function<void()>> posted;
    std::uint64_t nextToken = 1;
    std::thread::id thread;
};

void RunPosted(State* s) {
    std::uint64_t count = 0;
    while (read(s->wakefd, &count, sizeof count) < 0 && errno == EINTR) {
    }
    std::vector<std::function<void()>> work;
    {
        std::lock_guard guard(s->lock);
        work.swap(s->posted);
    }
    for (auto& step : work) step();
}

void Run(State* s) {
    epoll_event events[64];
    auto lastTick = std::chrono::steady_clock::now();
    for (;;) {
        const int n = epoll_wait(s->epfd, events, 64, kTickMs);
        for (int i = 0; i < n; ++i) {
            if (events[i].data.u64 == kWakeToken) {
                RunPosted(s);
                continue;
            }
            std::shared_ptr<Pollable> client;
            {
                std::lock_guard guard(s->lock);
                auto it = s->clients.find(events[i].data.u64);
                if (it != s->clients.end()) client = it->second.lock();
            }
            if (client) client->OnEvents(events[i].events);
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - lastTick >= std::chrono::milliseconds(kTickMs)) {
            lastTick = now;
            std::vector<std::shared_ptr<Tickable>> due;
            {
                std::lock_guard guard(s->lock);
                for (auto& [raw, weak] : s->tickers) {
                    if (auto strong = weak.lock()) due.push_back(std::move(strong));
                }
            }
            for (auto& ticker : due) ticker->OnTick();
        }
    }
}

// Never destroyed: sockets may be closed by static destructors at exit.
State& S() {
    static State* state = [] {
        auto* s = new State;
        s->epfd = epoll_create1(EPOLL_CLOEXEC);
        s->wakefd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = kWakeToken;
        epoll_ctl(s->epfd, EPOLL_CTL_ADD, s->wakefd, &ev);
        std::thread thread(Run, s);
        s->thread = thread.get_id();
        thread.detach();
        return s;
    }();
    return *state;
}

std::uint64_t AddWith(int fd, std::weak_ptr<Pollable> client, std::uint32_t mask) {
    State& s = S();
    std::uint64_t token;
    {
        std::lock_guard guard(s.lock);
        token = s.nextToken++;
        s.clients.emplace(token, std::move(client));
    }
    epoll_event ev{};
    ev.events = mask;
    ev.data.u64 = token;
    if (epoll_ctl(s.epfd, EPOLL_CTL_ADD, fd, &ev) != 0) {
        std::lock_guard guard(s.lock);
        s.clients.erase(token);
        return 0;
    }
    return token;
}

}  // namespace

std::uint64_t Add(int fd, std::weak_ptr<Pollable> client, bool wantOut) {
    return AddWith(fd, std::move(client), EPOLLIN | EPOLLRDHUP | (wantOut ? EPOLLOUT : 0u));
}

std::uint64_t AddEdge(int fd, std::weak_ptr<Pollable> client) {
    return AddWith(fd, std::move(client), EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET);
}

void Modify(int fd, std::uint64_t token, bool wantOut) {
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP | (wantOut ? EPOLLOUT : 0u);
    ev.data.u64 = token;
    epoll_ctl(S().epfd, EPOLL_CTL_MOD, fd, &ev);
}

void Remove(int fd, std::uint64_t token) {
    State& s = S();
    epoll_ctl(s.epfd, EPOLL_CTL_DEL, fd, nullptr);
    std::lock_guard guard(s.lock);
    s.clients.erase(token);
}

void AddTicker(Tickable* ticker, std::weak_ptr<Tickable> holder) {
    State& s = S();
    std::lock_guard guard(s.lock);
    s.tickers[ticker] = std::move(holder);
}

void RemoveTicker(Tickable* ticker) {
    State& s = S();
    std::lock_guard guard(s.lock);
    s.tickers.erase(ticker);
}

void Post(std::function<void()> work) {
    State& s = S();
    {
        std::lock_guard guard(s.lock);
        s.posted.push_back(std::move(work));
    }
    const std::uint64_t one = 1;
    while (write(s.wakefd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

bool OnReactorThread() { return std::this_thread::get_id() == S().thread; }

}  // namespace plat::reactor
