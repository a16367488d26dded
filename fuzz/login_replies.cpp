// Login-reply decoders of the broker connections. The first byte picks the
// decoder (modulo 6): 0 the 1001 reply, 1 2001, 2 4001, 3 the 6001 reply with its
// enciphered part and entitlements, 4 a key renewal (2004, or 1004 when the
// byte divided by 6 is odd), 5 a 1003 keep-alive.
// The client key is 00 01 .. 0F, as in the seeds.
#include <Linkhouse/LoginWire.h>

#include <cstdint>
#include <cstdlib>

#include "QtaAuthComm.pb.h"
#include "VLCmdLogin.pb.h"

namespace {

const linkhouse::Bytes kKey{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

template <class Rec>
void CheckShort(const std::shared_ptr<Rec>& rec) {
    if (!rec) return;
    if (rec->result_code() == 0 && rec->session_key().size() != 16) std::abort();
    if (rec->result_code() == -3 && rec->has_session_key()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 1 << 17) return 0;
    const int which = data[0] % 6;
    const char* body = reinterpret_cast<const char*>(data + 1);
    const auto length = std::uint32_t(size - 1);
    switch (which) {
    case 0: {
        linkhouse::ErrCodeTable table;
        auto rec = linkhouse::UnPackCMD1001(length ? body : nullptr, length, kKey, &table);
        if (rec && rec->result_code() == 0) {
            if (rec->session_key().size() != 16 || rec->web_url_head().size() > 127) std::abort();
            if (table.zipped.size() != (table.zipped.empty() ? 0 : rec->err_code_date_len_zip()))
                std::abort();
        }
        break;
    }
    case 1: CheckShort(linkhouse::UnPackCMD2001(length ? body : nullptr, length, kKey)); break;
    case 2: CheckShort(linkhouse::UnPackCMD4001(length ? body : nullptr, length, kKey)); break;
    case 3: {
        VLCmdLogin::LoginRsp rsp;
        if (!rsp.ParseFromArray(body, int(length))) break;
        linkhouse::Bytes plain;
        if (!linkhouse::DecipherWithClientKey(
                kKey, reinterpret_cast<const std::uint8_t*>(rsp.encrypt_data().data()),
                rsp.encrypt_data().size(), plain))
            break;
        VLCmdLogin::RspEncryptData enc;
        if (!enc.ParseFromArray(plain.data(), int(plain.size()))) break;
        QtaAuthComm::QtaAuthInfo info;
        info.ParseFromString(enc.quota_auth_buf());
        break;
    }
    case 4: {
        std::uint8_t key[16], web[16];
        const std::uint16_t cmd = (data[0] / 6) & 1 ? 1004 : 2004;
        if (linkhouse::ReadRenewal(cmd, length ? body : nullptr, length, key, web) &&
            (body[0] != 0 || (cmd == 1004 && length != 33)))
            std::abort();
        break;
    }
    case 5: {
        std::uint64_t t = 0;
        bool exact = false;
        if (linkhouse::ReadKeepAliveTime(length ? body : nullptr, length, t, exact) &&
            (length < 9 || body[0] != 0))
            std::abort();
        break;
    }
    }
    return 0;
}
