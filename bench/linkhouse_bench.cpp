// Broker framing plus session cipher on a loopback TCP connection, against
// the least the same bytes need: a bare AES-128-CBC (OpenSSL EVP) of each
// body, the MD5 digest the format carries, and a raw send. Ours adds the
// counter, the trailer block and the 32-byte header. A reader thread drains
// the connection for both sides alike.
#include "TimeCollector.h"

#include <Linkhouse/PacketFrame.h>
#include <Linkhouse/SessionCipher.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <numeric>
#include <thread>
#include <vector>

namespace {

struct Loopback {
    int writer = -1;
    std::thread reader;
    Loopback() {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(listener, 1);
        socklen_t len = sizeof addr;
        getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
        writer = socket(AF_INET, SOCK_STREAM, 0);
        connect(writer, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        const int one = 1;
        setsockopt(writer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        const int peer = accept(listener, nullptr, nullptr);
        close(listener);
        reader = std::thread([peer] {
            std::vector<char> sink(1 << 16);
            while (recv(peer, sink.data(), sink.size(), 0) > 0) {}
            close(peer);
        });
    }
    ~Loopback() {
        shutdown(writer, SHUT_WR);
        reader.join();
        close(writer);
    }
    void SendAll(const std::uint8_t* data, std::size_t size) const {
        while (size > 0) {
            const ssize_t n = send(writer, data, size, MSG_NOSIGNAL);
            if (n <= 0) return;
            data += n;
            size -= std::size_t(n);
        }
    }
};

void BM_FrameCipherSend(benchmark::State& state) {
    const std::size_t bodySize = std::size_t(state.range(0));
    constexpr int kPackets = 64;
    std::vector<std::uint8_t> body(bodySize);
    std::iota(body.begin(), body.end(), std::uint8_t(1));
    qv_cs::SessionKey key;
    std::iota(key.begin(), key.end(), std::uint8_t(3));
    Loopback link;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::vector<std::uint8_t> baseOut(bodySize + 16);
    std::uint8_t digest[16];
    std::uint32_t counter = 0, session = 0;
    vlbench::SideBySide sides;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < kPackets; ++i) {
            const auto cipher = qv_cs::EncipherRequest(key, ++counter, body.data(), body.size());
            qv_cs::PROTOCOL_HEADER h;
            h.clientVersion = 1203;
            h.session = qv_cs::NextSession(session);
            h.command = 2008;
            h.bodyLength = std::uint32_t(cipher.size());
            std::vector<std::uint8_t> packet(qv_cs::kHeaderSize + cipher.size());
            qv_cs::PackHeader(h, packet.data());
            std::copy(cipher.begin(), cipher.end(), packet.begin() + qv_cs::kHeaderSize);
            link.SendAll(packet.data(), packet.size());
        }
        const double ours = std::chrono::duration<double>(Clock::now() - t0).count();

        t0 = Clock::now();
        for (int i = 0; i < kPackets; ++i) {
            const std::uint8_t iv[16] = {};
            int n = 0, m = 0;
            EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key.data(), iv);
            EVP_CIPHER_CTX_set_padding(ctx, 1);
            EVP_EncryptUpdate(ctx, baseOut.data(), &n, body.data(), int(body.size()));
            EVP_EncryptFinal_ex(ctx, baseOut.data() + n, &m);
            unsigned digestLen = 0;
            EVP_Digest(body.data(), body.size(), digest, &digestLen, EVP_md5(), nullptr);
            link.SendAll(baseOut.data(), std::size_t(n + m));
            link.SendAll(digest, digestLen);
        }
        const double base = std::chrono::duration<double>(Clock::now() - t0).count();
        sides.Add(ours, base);
    }
    EVP_CIPHER_CTX_free(ctx);
    sides.Report(state, "ours_us", "base_us", 1e6);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kPackets * std::int64_t(bodySize));
}

}  // namespace

BENCHMARK(BM_FrameCipherSend)->Arg(256)->Arg(4096)->Arg(65536)->Iterations(200)->UseRealTime();

int main(int argc, char** argv) {
    return vlbench::RunWithRatios(argc, argv, [](vlbench::TimeCollector& times) {
        for (const char* size : {"256", "4096", "65536"})
            times.AddRatio(std::string("linkhouse_frame_cipher_send_") + size,
                           times.Counter(std::string("BM_FrameCipherSend/") + size, "ratio"), 1.75);
    });
}
