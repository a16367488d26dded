#include <Conductor/CC_RecordHelpers.h>

#include <Bedrock/OMBinSrz.h>
#include <Bedrock/OMEncode.h>
#include <Bedrock/OMString.h>
#include <Bedrock/OMWarn.h>
#include <Ledgerbank/IData_PersonalInfo.h>

#include <google/protobuf/message.h>

#include <cstdint>
#include <cstring>

bool CC_PackMsgWithLen(const google::protobuf::Message* msg, std::string& out) {
    if (!msg) {
        OM_WARN();
        return false;
    }
    const size_t n = msg->ByteSizeLong();
    if (n > 0xFFFFFFFFu - 4) {
        OM_WARN();
        return false;
    }
    out.resize(n + 4);
    out[0] = static_cast<char>(n >> 24);
    out[1] = static_cast<char>(n >> 16);
    out[2] = static_cast<char>(n >> 8);
    out[3] = static_cast<char>(n);
    return msg->SerializeToArray(out.data() + 4, static_cast<int>(n));
}

bool CC_UnpackMsgWithLen(const char* data, int length, google::protobuf::Message* msg) {
    if (!data || length <= 4 || !msg) {
        OM_WARN();
        return false;
    }
    const auto* b = reinterpret_cast<const unsigned char*>(data);
    const std::uint64_t n = std::uint64_t(b[0]) << 24 | std::uint64_t(b[1]) << 16 |
                            std::uint64_t(b[2]) << 8 | std::uint64_t(b[3]);
    if (n + 4 != static_cast<std::uint64_t>(length)) return false;
    return msg->ParseFromArray(data + 4, static_cast<int>(n));
}

void CC_GroupByFour(const WCHAR* src, WCHAR* dst) {
    if (!src || !dst) return;
    const int length = OM::StrLen(src);
    int pos = 0;
    for (int i = 0; i < length; ++i) {
        const bool blank = i > 0 && i % 4 == 0;
        if (pos + (blank ? 2 : 1) > kGroupByFourCapacity) {
            // Callers' card numbers are far shorter; stop at the bound.
            OM_WARN();
            return;
        }
        if (blank) dst[pos++] = u' ';
        dst[pos++] = src[i];
    }
}

namespace {

bool ReadText(OMBinDeSrz& reader, char* target, std::uint32_t capacity, std::uint8_t width) {
    reader >> OMDeSrzStr_A(target, capacity, width);
    return reader.IsOK();
}

}  // namespace

bool CC_DeSrzPersonalInfo(OMBinDeSrz& reader, Dts_PersonalInfo& info) {
    std::memset(&info, 0, sizeof info);
    char profile[512] = {};
    if (ReadText(reader, info.nickName, 128, 1) && ReadText(reader, info.name, 128, 1) &&
        ReadText(reader, info.tradeAcc, 128, 1)) {
        reader >> info.value1 >> info.value2 >> info.value3 >> info.value4;
        if (reader.IsOK()) ReadText(reader, profile, 512, 2);
    }
    OM::UTF8ToUnicode(info.nickName, info.nickNameW, 128);
    OM::UTF8ToUnicode(info.name, info.nameW, 128);
    OM::UTF8ToUnicode(info.tradeAcc, info.tradeAccW, 128);
    OM::UTF8ToUnicode(profile, info.profile, 1024);
    return reader.IsOK();
}

bool CC_DeSrzLastLoginInfo(OMBinDeSrz& reader, Dts_LastLoginInfo& info) {
    std::memset(&info, 0, sizeof info);
    reader >> info.value;
    if (reader.IsOK() && ReadText(reader, info.address, 128, 1)) ReadText(reader, info.text, 128, 1);
    OM::UTF8ToUnicode(info.address, info.addressW, 128);
    OM::UTF8ToUnicode(info.text, info.textW, 128);
    return reader.IsOK();
}
