#include "WireTable.h"

#include <google/protobuf/message.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

namespace wiretest {

using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;
using google::protobuf::MessageFactory;

std::string Bytes(std::string_view hex) {
    std::string out;
    int high = -1;
    for (char ch : hex) {
        if (std::isspace(static_cast<unsigned char>(ch))) continue;
        const int v = std::isdigit(static_cast<unsigned char>(ch))
                          ? ch - '0'
                          : std::tolower(static_cast<unsigned char>(ch)) - 'a' + 10;
        if (v < 0 || v > 15) {
            ADD_FAILURE() << "not a hex digit in the table: " << hex;
            return out;
        }
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<char>(high << 4 | v));
            high = -1;
        }
    }
    if (high >= 0) ADD_FAILURE() << "odd number of hex digits in the table: " << hex;
    return out;
}

std::string Hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        if (!out.empty()) out.push_back(' ');
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

namespace {

std::string Canonical(std::string_view hex) {
    return Hex(Bytes(hex));
}

std::string WritePartial(const Message& m) {
    std::string out;
    EXPECT_TRUE(m.SerializePartialToString(&out));
    EXPECT_EQ(m.ByteSizeLong(), out.size()) << "computed size differs from the bytes written";
    return out;
}

void RunBuild(const Case& c) {
    std::unique_ptr<Message> m(c.type->New());
    c.build(*m);
    const std::string bytes = WritePartial(*m);
    EXPECT_EQ(Hex(bytes), Canonical(c.output));
    EXPECT_EQ(m->IsInitialized(), c.parse == Parse::Ok)
        << "initialisation check of the built message";
    if (c.check) c.check(*m);

    std::unique_ptr<Message> back(c.type->New());
    EXPECT_EQ(back->ParseFromString(bytes), c.parse == Parse::Ok)
        << "checked parse of the written bytes";
    ASSERT_TRUE(back->ParsePartialFromString(bytes)) << "partial parse of the written bytes";
    EXPECT_EQ(Hex(WritePartial(*back)), Hex(bytes)) << "written again after parsing";
}

void RunRead(const Case& c) {
    const std::string in = Bytes(c.input);
    std::unique_ptr<Message> m(c.type->New());
    EXPECT_EQ(m->ParseFromString(in), c.parse == Parse::Ok) << "checked parse";
    if (c.parse == Parse::Malformed) {
        EXPECT_FALSE(m->ParsePartialFromString(in)) << "partial parse of malformed bytes";
        return;
    }
    if (c.parse == Parse::Incomplete) {
        ASSERT_TRUE(m->ParsePartialFromString(in)) << "partial parse";
        EXPECT_FALSE(m->IsInitialized());
    }
    const std::string out =
        c.output == std::string_view(kSame) ? Canonical(c.input) : Canonical(c.output);
    EXPECT_EQ(Hex(WritePartial(*m)), out);
    if (c.check) c.check(*m);
}

}  // namespace

void RunTable(const std::vector<Case>& table) {
    std::set<std::string> seen;
    for (const Case& c : table) {
        SCOPED_TRACE(c.type->GetTypeName() + ": " + c.what);
        EXPECT_TRUE(seen.insert(c.what).second) << "two rows share a name";
        if (c.build) {
            RunBuild(c);
        } else {
            RunRead(c);
        }
    }
}

namespace {

void CollectNames(const Descriptor* d, std::set<std::string>& out) {
    out.insert(d->full_name());
    for (int i = 0; i < d->nested_type_count(); ++i) CollectNames(d->nested_type(i), out);
}

}  // namespace

void ExpectTypeNames(const FileDescriptor* file, std::initializer_list<std::string_view> names) {
    std::set<std::string> have;
    for (int i = 0; i < file->message_type_count(); ++i) CollectNames(file->message_type(i), have);
    const std::set<std::string> want(names.begin(), names.end());
    EXPECT_EQ(have, want) << file->name();
    for (const std::string& name : have) {
        const Descriptor* d = file->pool()->FindMessageTypeByName(name);
        ASSERT_NE(d, nullptr) << name;
        const Message* proto = MessageFactory::generated_factory()->GetPrototype(d);
        ASSERT_NE(proto, nullptr) << name;
        EXPECT_EQ(proto->GetTypeName(), name);
    }
}

namespace {

std::string TypeOf(const FieldDescriptor* f) {
    switch (f->type()) {
        case FieldDescriptor::TYPE_MESSAGE:
            return f->message_type()->full_name();
        case FieldDescriptor::TYPE_ENUM:
            return f->enum_type()->full_name();
        default:
            return f->type_name();
    }
}

std::string LabelOf(const FieldDescriptor* f) {
    if (f->is_required()) return "req ";
    if (f->is_repeated()) return std::string(f->is_packed() ? "packed " : "rep ");
    return "";
}

// number -> "label type" as the compact text spells it.
std::map<int, std::string> Expand(std::string_view text) {
    std::map<int, std::string> out;
    std::stringstream all{std::string(text)};
    std::string item;
    while (std::getline(all, item, ';')) {
        std::stringstream words(item);
        std::string range, word, label, type;
        if (!(words >> range)) continue;
        while (words >> word) {
            if (word == "req" || word == "rep") {
                label = word + " ";
            } else {
                type = word;
            }
        }
        const auto dash = range.find('-');
        const int lo = std::atoi(range.substr(0, dash).c_str());
        const int hi = dash == std::string::npos ? lo : std::atoi(range.substr(dash + 1).c_str());
        if (lo <= 0 || hi < lo || type.empty()) {
            ADD_FAILURE() << "bad layout item: " << item;
            continue;
        }
        for (int n = lo; n <= hi; ++n) {
            if (!out.emplace(n, label + type).second)
                ADD_FAILURE() << "field " << n << " twice in the layout";
        }
    }
    return out;
}

}  // namespace

void ExpectLayouts(std::initializer_list<Layout> layouts) {
    for (const Layout& l : layouts) {
        const Descriptor* d =
            google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(l.type);
        ASSERT_NE(d, nullptr) << l.type;
        std::map<int, std::string> have;
        for (int i = 0; i < d->field_count(); ++i) {
            const FieldDescriptor* f = d->field(i);
            have.emplace(f->number(), LabelOf(f) + TypeOf(f));
        }
        EXPECT_EQ(have, Expand(l.fields)) << l.type;
    }
}

std::string Nest(int field, int depth, std::string body) {
    for (int i = 0; i < depth; ++i) {
        std::string outer;
        outer.push_back(static_cast<char>(field << 3 | 2));
        std::size_t n = body.size();
        do {
            char b = static_cast<char>(n & 0x7f);
            n >>= 7;
            if (n) b = static_cast<char>(b | 0x80);
            outer.push_back(b);
        } while (n);
        body = outer + body;
    }
    return body;
}

}  // namespace wiretest
