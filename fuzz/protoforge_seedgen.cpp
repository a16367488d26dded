// Writes seeds for the protoforge_messages fuzz target: for every schema type
// one message filled through reflection (every field set, repeated fields
// twice, nested messages a few levels deep), and the same bytes with an
// unknown field appended, each behind the leading byte(s) that pick its type.
// Hand-written golden bodies (files named "<full.type.Name>.bin") are put
// behind their type's selector too, as "golden.<full.type.Name>".
//   protoforge_seedgen <folder> [<golden folder>]
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "protoforge_types.h"

namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

void Fill(Message& msg, int depth);

void AddOne(Message& msg, const FieldDescriptor* f, int depth, int k) {
    const Reflection* r = msg.GetReflection();
    const bool rep = f->is_repeated();
    switch (f->cpp_type()) {
        case FieldDescriptor::CPPTYPE_INT32:
            rep ? r->AddInt32(&msg, f, -1 - k) : r->SetInt32(&msg, f, -1);
            break;
        case FieldDescriptor::CPPTYPE_INT64:
            rep ? r->AddInt64(&msg, f, -9000000000LL - k) : r->SetInt64(&msg, f, -9000000000LL);
            break;
        case FieldDescriptor::CPPTYPE_UINT32:
            rep ? r->AddUInt32(&msg, f, 300u + k) : r->SetUInt32(&msg, f, 300u);
            break;
        case FieldDescriptor::CPPTYPE_UINT64:
            rep ? r->AddUInt64(&msg, f, 9000000000ULL + k) : r->SetUInt64(&msg, f, 9000000000ULL);
            break;
        case FieldDescriptor::CPPTYPE_DOUBLE:
            rep ? r->AddDouble(&msg, f, 1.5 + k) : r->SetDouble(&msg, f, 1.5);
            break;
        case FieldDescriptor::CPPTYPE_FLOAT:
            rep ? r->AddFloat(&msg, f, 2.5f + k) : r->SetFloat(&msg, f, 2.5f);
            break;
        case FieldDescriptor::CPPTYPE_BOOL:
            rep ? r->AddBool(&msg, f, true) : r->SetBool(&msg, f, true);
            break;
        case FieldDescriptor::CPPTYPE_ENUM: {
            const auto* e = f->enum_type();
            const auto* v = e->value(e->value_count() - 1);
            rep ? r->AddEnum(&msg, f, v) : r->SetEnum(&msg, f, v);
            break;
        }
        case FieldDescriptor::CPPTYPE_STRING: {
            const std::string text = f->type() == FieldDescriptor::TYPE_BYTES
                                         ? std::string("\x00\xff\x01", 3)
                                         : std::string("ab\xe4\xb8\xad", 5);
            rep ? r->AddString(&msg, f, text) : r->SetString(&msg, f, text);
            break;
        }
        case FieldDescriptor::CPPTYPE_MESSAGE:
            if (depth > 0)
                Fill(rep ? *r->AddMessage(&msg, f) : *r->MutableMessage(&msg, f), depth - 1);
            break;
    }
}

void Fill(Message& msg, int depth) {
    const auto* type = msg.GetDescriptor();
    for (int i = 0; i < type->field_count(); ++i) {
        const FieldDescriptor* f = type->field(i);
        if (f->containing_oneof() && f->index_in_oneof() != 0) continue;
        for (int k = 0; k < (f->is_repeated() ? 2 : 1); ++k) AddOne(msg, f, depth, k);
    }
}

void Write(const std::filesystem::path& path, const std::string& selector,
           const std::string& body) {
    std::ofstream out(path, std::ios::binary);
    out << selector << body;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s <folder> [<golden folder>]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    const auto types = pbfuzz::SchemaPrototypes();
    const std::size_t nSelector = pbfuzz::SelectorBytes(types.size());
    for (std::size_t i = 0; i < types.size(); ++i) {
        std::string selector(1, static_cast<char>(i & 0xFF));
        if (nSelector == 2) selector += static_cast<char>((i >> 8) & 0xFF);
        std::unique_ptr<Message> msg(types[i]->New());
        Fill(*msg, 3);
        const std::string body = pbfuzz::Serialise(*msg);
        const std::string name = types[i]->GetDescriptor()->full_name();
        Write(dir / name, selector, body);
        // Field 2047 as a varint: kept as an unknown field and written back last.
        Write(dir / (name + ".unknown"), selector, body + std::string("\xf8\x7f\x01", 3));
    }
    if (argc == 3) {
        for (const auto& entry : std::filesystem::directory_iterator(argv[2])) {
            if (entry.path().extension() != ".bin") continue;
            const std::string name = entry.path().stem().string();
            const auto it = std::find_if(types.begin(), types.end(), [&](const Message* m) {
                return m->GetDescriptor()->full_name() == name;
            });
            if (it == types.end()) {
                std::fprintf(stderr, "%s: no such reply or push type\n", name.c_str());
                return 1;
            }
            const std::size_t i = static_cast<std::size_t>(it - types.begin());
            std::string selector(1, static_cast<char>(i & 0xFF));
            if (nSelector == 2) selector += static_cast<char>((i >> 8) & 0xFF);
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string body((std::istreambuf_iterator<char>(in)), {});
            Write(dir / ("golden." + name), selector, body);
        }
    }
    std::printf("%zu types, seeds in %s\n", types.size(), dir.c_str());
    return 0;
}
