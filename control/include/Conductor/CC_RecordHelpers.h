// Helpers of the account-list and personal-information requests: a protocol
// buffer behind a 4-byte big-endian length, card-number grouping, and the
// readers of the big-endian personal-information and last-login bodies.
#pragma once

#include <Conductor/ConductorExport.h>
#include <platform/types.h>

#include <string>

namespace google::protobuf {
class Message;
}
class OMBinDeSrz;
struct Dts_PersonalInfo;
struct Dts_LastLoginInfo;

CONDUCTOR_EXPORT bool CC_PackMsgWithLen(const google::protobuf::Message* msg, std::string& out);
CONDUCTOR_EXPORT bool CC_UnpackMsgWithLen(const char* data, int length,
                                          google::protobuf::Message* msg);

// Room of CC_GroupByFour's destination, in characters.
inline constexpr int kGroupByFourCapacity = 64;
// Writes src with a blank after every four characters (never after the last)
// into dst, which holds 64 characters and is zero-filled by the caller; no
// terminator is written. A text that needs more logs a failed check and keeps
// the first 64.
CONDUCTOR_EXPORT void CC_GroupByFour(const WCHAR* src, WCHAR* dst);

CONDUCTOR_EXPORT bool CC_DeSrzPersonalInfo(OMBinDeSrz& reader, Dts_PersonalInfo& info);
CONDUCTOR_EXPORT bool CC_DeSrzLastLoginInfo(OMBinDeSrz& reader, Dts_LastLoginInfo& info);
