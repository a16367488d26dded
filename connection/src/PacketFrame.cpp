#include <Linkhouse/PacketFrame.h>

#include <algorithm>
#include <cstring>

namespace qv_cs {

namespace {

void Put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = std::uint8_t(v >> 8);
    p[1] = std::uint8_t(v);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}
std::uint16_t Get16(const std::uint8_t* p) { return std::uint16_t(p[0] << 8 | p[1]); }
std::uint32_t Get32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

}  // namespace

void PackHeader(const PROTOCOL_HEADER& h, std::uint8_t* out) {
    out[0] = kMagic0;
    out[1] = kMagic1;
    out[2] = kHeaderVersion;
    out[3] = kFixedByte;
    Put16(out + 4, h.clientVersion);
    out[6] = h.versionType;
    Put32(out + 7, h.userId);
    out[11] = h.flags;
    Put32(out + 12, h.session);
    Put16(out + 16, h.command);
    Put32(out + 18, h.bodyLength);
    std::memcpy(out + 22, h.route.data(), kRouteSize);
}

PROTOCOL_HEADER UnpackHeader(const std::uint8_t* in) {
    PROTOCOL_HEADER h;
    h.clientVersion = Get16(in + 4);
    h.versionType = in[6];
    h.userId = Get32(in + 7);
    h.flags = in[11];
    h.session = Get32(in + 12);
    h.command = Get16(in + 16);
    h.bodyLength = Get32(in + 18);
    std::memcpy(h.route.data(), in + 22, kRouteSize);
    return h;
}

std::uint32_t NextSession(std::uint32_t& counter) {
    counter = (counter + 1) & 0xFFFFFF;
    if (counter == 0) counter = 1;
    return counter;
}

void StreamFramer::Reset() {
    m_error = Error::None;
    m_headerFill = 0;
    m_body.clear();
    m_bodyFill = 0;
}

StreamFramer::Error StreamFramer::Feed(const std::uint8_t* data, std::size_t size,
                                       std::vector<Packet>& out) {
    if (m_error != Error::None) return m_error;
    while (size > 0) {
        if (m_headerFill < kHeaderSize) {
            const std::size_t take = std::min(size, kHeaderSize - m_headerFill);
            std::memcpy(m_header.data() + m_headerFill, data, take);
            m_headerFill += take;
            data += take;
            size -= take;
            if (m_headerFill < kHeaderSize) break;
            if (m_header[2] != kHeaderVersion) return m_error = Error::BadVersion;
            m_current = UnpackHeader(m_header.data());
            if (m_current.clientVersion != m_clientVersion) return m_error = Error::BadClientVersion;
            if (m_header[0] != kMagic0 || m_header[1] != kMagic1) return m_error = Error::BadMagic;
            if (m_current.bodyLength > kMaxBodyLength) return m_error = Error::BodyTooLong;
            m_body.assign(m_current.bodyLength, 0);
            m_bodyFill = 0;
        }
        const std::size_t take = std::min(size, m_body.size() - m_bodyFill);
        if (take) std::memcpy(m_body.data() + m_bodyFill, data, take);
        m_bodyFill += take;
        data += take;
        size -= take;
        if (m_bodyFill == m_body.size()) {
            Packet p;
            p.header = m_current;
            p.raw = m_header;
            p.body = std::move(m_body);
            out.push_back(std::move(p));
            m_body.clear();
            m_bodyFill = 0;
            m_headerFill = 0;
        }
    }
    return Error::None;
}

}  // namespace qv_cs
