#include "core.h"

#include <atomic>
#include <ctime>

namespace plat::clock {
namespace {

std::atomic<bool> g_manual{false};
std::atomic<std::uint64_t> g_manualMono{0};
std::atomic<std::int64_t> g_manualUnix{0};
// Added to the real monotonic readings: a manual clock that ran ahead of real
// time hands over without the monotonic clock running backwards.
std::atomic<std::uint64_t> g_realOffset{0};

std::uint64_t RealMono() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000u +
           static_cast<std::uint64_t>(ts.tv_nsec) / 1000u;
}

std::int64_t RealUnix() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

std::uint64_t RealCoarseMono() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000u +
           static_cast<std::uint64_t>(ts.tv_nsec) / 1000u;
}

}  // namespace

std::uint64_t CoarseMonotonicMicros() {
    return g_manual.load(std::memory_order_acquire) ? g_manualMono.load()
                                                    : RealCoarseMono() + g_realOffset.load();
}

std::uint64_t MonotonicMicros() {
    return g_manual.load(std::memory_order_acquire) ? g_manualMono.load()
                                                    : RealMono() + g_realOffset.load();
}

std::int64_t UnixMicros() {
    return g_manual.load(std::memory_order_acquire) ? g_manualUnix.load() : RealUnix();
}

bool IsManual() { return g_manual.load(std::memory_order_acquire); }

void UseManual(std::uint64_t monotonicMicros, std::int64_t unixMicros) {
    g_manualMono.store(monotonicMicros);
    g_manualUnix.store(unixMicros);
    g_manual.store(true, std::memory_order_release);
    core::WakeAll();
}

void UseReal() {
    if (!IsManual()) return;
    // The coarse clock may lag the fine one by a tick; neither may go back.
    const std::uint64_t manual = g_manualMono.load();
    const std::uint64_t real = RealCoarseMono() + g_realOffset.load();
    if (manual > real) g_realOffset.fetch_add(manual - real);
    g_manual.store(false, std::memory_order_release);
    core::WakeAll();
}

bool Advance(std::uint64_t micros) {
    if (!IsManual()) return false;
    g_manualMono.fetch_add(micros);
    g_manualUnix.fetch_add(static_cast<std::int64_t>(micros));
    core::WakeAll();
    return true;
}

}  // namespace plat::clock
