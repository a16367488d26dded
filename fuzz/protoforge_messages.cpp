// Feeds arbitrary bytes to every message type of the protocol center's two
// schema libraries, as replies and pushes arrive from a server. The leading
// byte picks the type (pbfuzz::SchemaPrototypes, modulo their number); the
// rest is the body. The body goes through the checked parse; whatever it
// accepts must serialise, parse again and serialise to the same bytes, or
// the target aborts.
#include <google/protobuf/stubs/logging.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "protoforge_types.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<const google::protobuf::Message*> types = [] {
        // Refused bodies are the common case here; their log lines are noise.
        google::protobuf::SetLogHandler(nullptr);
        return pbfuzz::SchemaPrototypes();
    }();
    const std::size_t nSelector = pbfuzz::SelectorBytes(types.size());
    if (types.empty() || size < nSelector) return 0;
    std::size_t nPick = data[0];
    if (nSelector == 2) nPick |= std::size_t{data[1]} << 8;
    const google::protobuf::Message& prototype = *types[nPick % types.size()];

    std::unique_ptr<google::protobuf::Message> first(prototype.New());
    if (!first->ParseFromArray(data + nSelector, static_cast<int>(size - nSelector))) return 0;
    const std::string once = pbfuzz::Serialise(*first);
    std::unique_ptr<google::protobuf::Message> second(prototype.New());
    if (!second->ParseFromString(once)) {
        std::fprintf(stderr, "%s: its own bytes do not parse again\n",
                     prototype.GetDescriptor()->full_name().c_str());
        std::abort();
    }
    if (pbfuzz::Serialise(*second) != once) {
        std::fprintf(stderr, "%s: bytes differ after a second round\n",
                     prototype.GetDescriptor()->full_name().c_str());
        std::abort();
    }
    return 0;
}
