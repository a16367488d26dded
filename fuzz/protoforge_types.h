// The message types of the protocol center's schema libraries as the fuzz
// target and its seed generator see them: every message (nested ones too) of
// every schema file registered in the process's generated descriptor pool,
// except protobuf's own files and the requests the client only writes (names
// ending in "Req", and "Request"), sorted by full name. That leaves what a
// server sends: replies, pushes and the messages inside them. The programs
// link only the two schema libraries, so a schema added to either is picked
// up without an edit here.
#pragma once

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/descriptor_database.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/message.h>

#include <algorithm>
#include <string>
#include <vector>

namespace pbfuzz {

inline bool IsRequest(const std::string& name) {
    return name == "Request" || (name.size() >= 3 && name.compare(name.size() - 3, 3, "Req") == 0);
}

inline void CollectTypes(const google::protobuf::Descriptor* type,
                         std::vector<const google::protobuf::Descriptor*>& out) {
    if (!type->options().map_entry() && !IsRequest(type->name())) out.push_back(type);
    for (int i = 0; i < type->nested_type_count(); ++i) CollectTypes(type->nested_type(i), out);
}

inline std::vector<const google::protobuf::Message*> SchemaPrototypes() {
    using google::protobuf::DescriptorPool;
    std::vector<std::string> files;
    DescriptorPool::internal_generated_database()->FindAllFileNames(&files);
    std::vector<const google::protobuf::Descriptor*> types;
    for (const std::string& file : files) {
        if (file.rfind("google/protobuf/", 0) == 0) continue;
        const google::protobuf::FileDescriptor* fd =
            DescriptorPool::generated_pool()->FindFileByName(file);
        if (!fd) continue;
        for (int i = 0; i < fd->message_type_count(); ++i) CollectTypes(fd->message_type(i), types);
    }
    std::sort(types.begin(), types.end(),
              [](const auto* a, const auto* b) { return a->full_name() < b->full_name(); });
    std::vector<const google::protobuf::Message*> prototypes;
    for (const google::protobuf::Descriptor* type : types)
        if (const auto* p =
                google::protobuf::MessageFactory::generated_factory()->GetPrototype(type))
            prototypes.push_back(p);
    return prototypes;
}

// How many leading bytes pick the type: one while there are at most 256
// types, two (little-endian) beyond.
inline std::size_t SelectorBytes(std::size_t nTypes) {
    return nTypes <= 256 ? 1 : 2;
}

// The bytes of a message, written as the protocol center writes (partial)
// with a deterministic order, so two equal messages give equal bytes.
inline std::string Serialise(const google::protobuf::Message& msg) {
    std::string out;
    {
        google::protobuf::io::StringOutputStream stream(&out);
        google::protobuf::io::CodedOutputStream coded(&stream);
        coded.SetSerializationDeterministic(true);
        msg.SerializePartialToCodedStream(&coded);
    }
    return out;
}

}  // namespace pbfuzz
