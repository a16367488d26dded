// The partner broker's login result as the JSON text that carries it to the
// other processes. It holds the login token, so both directions keep the
// token out of every buffer they do not wipe: the text is written into a
// buffer sized beforehand, and read straight into its destination.
#pragma once

#include <Tallyhouse/QVData_Trd_Define.h>

#include <cstddef>
#include <string>

namespace qv_trade {

// Compact JSON, members in name order, ending in a line feed: the bytes the
// JSON library's compact writer gives (quotes, backslashes and control
// characters escaped, every character beyond ASCII as \u escapes of its
// UTF-16 units, U+FFFD for a byte that starts no valid UTF-8 character).
// The caller wipes the result.
std::string LoginResultToJson(const Qdt_Trd_LoginRetInfo_PingAn& info);

// Reads a JSON object of `len` bytes into *out: its four text members by
// name (the last of duplicates wins); members that are missing or not text
// come out empty, other members are passed over, and anything after the
// object is ignored. False, with *out untouched, when the text does not
// start with a well-formed object. The old token is wiped before it goes.
bool LoginResultFromJson(const char* text, std::size_t len, Qdt_Trd_LoginRetInfo_PingAn* out);

}  // namespace qv_trade
