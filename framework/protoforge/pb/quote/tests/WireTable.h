// Table-driven wire checks for the quote schemas. Expected bytes are written
// by hand from the wire format in the tables of each test; nothing here
// derives them from the classes under test.
#pragma once

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wiretest {

using google::protobuf::Descriptor;
using google::protobuf::Message;

// "0a 05 08" -> the three bytes; blanks are ignored.
std::string Bytes(std::string_view hex);
// The bytes as lower-case hex pairs separated by blanks.
std::string Hex(std::string_view bytes);

// What the checked parse (ParseFromString) makes of a row's bytes.
enum class Parse {
    Ok,          // parses and passes the initialisation check
    Incomplete,  // well formed, but a required field is missing: only the partial parse accepts it
    Malformed,   // neither parse accepts it
};

// Output written as the input: the bytes come back unchanged.
inline constexpr const char* kSame = "=";

struct Case {
    std::string what;
    const Message* type = nullptr;
    // Build rows fill a fresh message; read rows parse `input` instead.
    std::function<void(Message&)> build;
    std::string input;
    Parse parse = Parse::Ok;
    std::string output;  // hex of SerializePartialToString; kSame for the input
    std::function<void(const Message&)> check;
};

// A message built through its accessors serialises to `hex`; parsing `hex`
// back gives `parse` and writes `hex` again.
template <class M>
Case Build(std::string what, std::function<void(M&)> fill, std::string hex, Parse parse = Parse::Ok,
           std::function<void(const M&)> check = {}) {
    Case c;
    c.what = std::move(what);
    c.type = &M::default_instance();
    c.build = [fill = std::move(fill)](Message& m) { fill(static_cast<M&>(m)); };
    c.output = std::move(hex);
    c.parse = parse;
    if (check) c.check = [check](const Message& m) { check(static_cast<const M&>(m)); };
    return c;
}

// The bytes `in` parse as `parse` says; what parsed (partially, where the
// checked parse refuses) is written as `out` and passes `check`.
template <class M>
Case Read(std::string what, std::string in, Parse parse, std::string out,
          std::function<void(const M&)> check = {}) {
    Case c;
    c.what = std::move(what);
    c.type = &M::default_instance();
    c.input = std::move(in);
    c.parse = parse;
    c.output = std::move(out);
    if (check) c.check = [check](const Message& m) { check(static_cast<const M&>(m)); };
    return c;
}

void RunTable(const std::vector<Case>& table);

// The file's message types (nested ones included) are exactly `names`, and
// each generated class reports its name as its type name.
void ExpectTypeNames(const google::protobuf::FileDescriptor* file,
                     std::initializer_list<std::string_view> names);

// Field layout in the compact form of the field tables:
//   "1 uint64; 2-16 uint32; 3 rep VLCmdKline.KlineItem; 4 req int32"
// number or number range, then "req" or "rep" when not optional, then the
// scalar type or the full name of the message or enum type. The message has
// exactly these fields.
struct Layout {
    const char* type;
    const char* fields;
};
void ExpectLayouts(std::initializer_list<Layout> layouts);

// `body` wrapped `depth` times as field `field` of its own type.
std::string Nest(int field, int depth, std::string body = {});

}  // namespace wiretest
