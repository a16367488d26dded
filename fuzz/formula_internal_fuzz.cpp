// Feeds raw text to the internal formula parser with a fixed set of names:
// it answers 0 or 4, never crashes, and every node it writes is in range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/InternalParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fc::InternalInput in;
    in.text.assign(reinterpret_cast<const char*>(data), size);
    in.paramNames = {"n"};
    in.paramValues = {5.f};
    in.ownNames = {"x", ".tempdrawparam0"};
    in.fieldWords = {"close", "high"};
    in.outputNames = {"a", "....."};
    CCalculateInfo program;
    fc::CZNZParser parser;
    const int status = parser.Parse(in, &program);
    if (status != 0 && status != 4) std::abort();
    if (parser.Position() < 0 || parser.Line() < 0) std::abort();
    for (const ExprNode& n : program.nodes) {
        if (static_cast<std::size_t>(n.first) + static_cast<std::size_t>(n.count) >
            program.opKinds.size())
            std::abort();
        for (int i = 0; i < n.count; ++i)
            if (program.Kind(n, i) == OpndNode &&
                (program.Value(n, i) < 0 ||
                 program.Value(n, i) >= static_cast<std::int64_t>(program.nodes.size())))
                std::abort();
    }
    return 0;
}
