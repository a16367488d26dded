#pragma once
// Drawing-line generators: published series of a drawing line's arguments
// turned into one GraphDrawInfo.
#include <Formulacore/IndexParser.h>
#include <Formulacore/VLDrawInfo.h>

#include <functional>

#include "engine/ColumnEval.h"

namespace fc {

// Close, open, high, low and previous close per bar; a bar without a value
// holds the bit pattern 0xFFFFFFFF.
struct PriceCache {
    std::vector<float> close, open, high, low, preClose;
    static bool Has(float v) { return std::bit_cast<std::uint32_t>(v) != 0xFFFFFFFFu; }
};

struct GenInput {
    const CCalculateInfo* program = nullptr;
    IIndexParser* parser = nullptr;
    int line = 0;
    int from = 0, to = 0, step = 0;
    const ExprNode* node = nullptr;
    std::function<const Column*(int pos)> series;  // display series of an argument position
    const PriceCache* prices = nullptr;
    int totalBars = 0;
};

// Appends at most one GraphDrawInfo for the line; codes without a generator append nothing.
FORMULACORE_EXPORT void GenerateLine(int code, const GenInput& in,
                                     VLDrawInfo::GraphDrawInfoVec* out);

// The word a constant operand of a drawing call stands for (style codes and
// the like); 0 for an operand that is not a constant.
std::uint32_t ConstantWord(const CCalculateInfo& p, const ExprNode& n, int pos);

}  // namespace fc
