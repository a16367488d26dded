// Golden-byte tables for the trade schemas. Each row names a message type,
// optionally builds a message, and gives the bytes written by hand from the
// wire format: tag = field << 3 | wire type, varints little-end first,
// negative int32/int64 sign-extended to ten bytes, fixed64 and double as
// eight little-endian bytes, strings and messages behind a length varint.
#pragma once

#include <google/protobuf/message.h>
#include <google/protobuf/unknown_field_set.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

namespace tradepb_test {

using google::protobuf::Message;

// "0A 00 12" -> bytes; spaces are ignored.
inline std::string Hex(const char* text) {
    std::string out;
    int hi = -1;
    for (const char* p = text; *p != '\0'; ++p) {
        if (std::isspace(static_cast<unsigned char>(*p)) != 0) {
            continue;
        }
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
        const int nibble = c <= '9' ? c - '0' : c - 'A' + 10;
        if (hi < 0) {
            hi = nibble;
        } else {
            out.push_back(static_cast<char>(hi << 4 | nibble));
            hi = -1;
        }
    }
    EXPECT_EQ(hi, -1) << "odd number of hex digits in: " << text;
    return out;
}

inline std::string ToHex(const std::string& bytes) {
    std::string out;
    char buf[4];
    for (unsigned char b : bytes) {
        std::snprintf(buf, sizeof buf, out.empty() ? "%02X" : " %02X", b);
        out += buf;
    }
    return out;
}

inline int UnknownCount(const Message& m) {
    return m.GetReflection()->GetUnknownFields(m).field_count();
}

struct Golden {
    const char* name;
    const Message* type;                        // the default instance of the row's message type
    std::function<void(Message&)> build;        // empty: the row only reads
    const char* wire;                           // bytes handed to the parser
    bool parses;                                // result of the checked parse
    std::function<void(const Message&)> check;  // values after the parse
    const char* canonical = nullptr;            // what is written; nullptr: same as wire
};

template <class T>
std::function<void(Message&)> Build(std::function<void(T&)> f) {
    return [f](Message& m) { f(static_cast<T&>(m)); };
}

template <class T>
std::function<void(const Message&)> Check(std::function<void(const T&)> f) {
    return [f](const Message& m) { f(static_cast<const T&>(m)); };
}

// Built messages are written with the partial serialiser (nothing checks
// required fields on output) and read with the checked parse. After a parse
// the message is written again: known fields in field-number order, then
// the unknown fields as they came.
inline void RunGolden(const Golden& g) {
    SCOPED_TRACE(g.name);
    const std::string wire = Hex(g.wire);
    const std::string canonical = g.canonical != nullptr ? Hex(g.canonical) : wire;
    if (g.build) {
        std::unique_ptr<Message> built(g.type->New());
        g.build(*built);
        std::string out;
        ASSERT_TRUE(built->SerializePartialToString(&out));
        EXPECT_EQ(ToHex(out), ToHex(canonical)) << "written";
    }
    std::unique_ptr<Message> parsed(g.type->New());
    {
        // An incomplete message is expected here; keep the runtime's log quiet.
        std::optional<google::protobuf::LogSilencer> quiet;
        if (!g.parses) {
            quiet.emplace();
        }
        EXPECT_EQ(parsed->ParseFromString(wire), g.parses) << "checked parse";
    }
    if (g.check) {
        g.check(*parsed);
    }
    if (g.parses || g.canonical != nullptr) {
        std::string again;
        ASSERT_TRUE(parsed->SerializePartialToString(&again));
        EXPECT_EQ(ToHex(again), ToHex(canonical)) << "written back";
    }
}

struct TypeName {
    const Message* type;
    const char* name;
};

inline void ExpectTypeNames(std::initializer_list<TypeName> rows) {
    for (const TypeName& r : rows) {
        EXPECT_EQ(r.type->GetTypeName(), r.name);
    }
}

}  // namespace tradepb_test
