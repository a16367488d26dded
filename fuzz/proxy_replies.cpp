// Proxy replies of every kind, fed in pieces the input chooses: the
// handshake must end in one outcome and never read past what it was given.
#include <platform/proxy.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > 16384) return 0;
    using plat::proxy::Type;
    const Type types[] = {Type::Socks4, Type::Socks4a, Type::Socks5, Type::Http11};
    const Type type = types[data[0] % 4];
    const std::size_t cut = std::size_t(data[1]) + 1;
    data += 2;
    size -= 2;
    plat::proxy::Settings settings{type, "proxy", 1080, (size & 1) ? "user" : "", "pw"};
    plat::proxy::Handshake h(settings, "broker.test", 443, 0x0100007F);
    h.Start();
    std::vector<std::uint8_t> out;
    for (std::size_t at = 0; at < size; at += cut) {
        const std::size_t n = std::min(cut, size - at);
        std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[n]);
        std::memcpy(exact.get(), data + at, n);
        if (h.Feed(exact.get(), n, out) != plat::proxy::Handshake::Step::NeedMore) break;
    }
    h.OnClosed();
    return 0;
}
