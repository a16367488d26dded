#pragma once
// A bar-by-bar interpreter of a compiled formula, written from the rules of
// lazy evaluation: variables computed on first read and memoised per bar,
// built-ins keeping their state blocks and own-result series in a store,
// bars visited as the calculator visits them (line by line, argument by
// argument, ascending). It covers the operators and a core set of built-ins
// (MAX, MIN, ABS, NOT, IF, IFN, CROSS, REF, SUM, MA, EMA, SMA, DMA, HHV,
// LLV, COUNT, STD, and RAND drawing from a new calculator's sequence) and
// says so when a formula uses anything else. Tests and the run fuzz target
// compare the engine's columns with it.
#include <Formulacore/IndexCalculator.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace vltest {

class PerBarReference {
public:
    // Evaluates every drawing line's arguments over bars [0, data bars).
    // False when the formula calls a function the reference does not cover.
    bool Run(const CCalculateInfo& program, IDataSource& source);
    // The value series of output line `line` (empty when none).
    std::vector<double> LineValues(int line) const;

private:
    using Key = std::pair<int, long long>;
    int Evaluate(int kind, long long value, double* out, int offset);
    int ComputeAt(int category, long long index);
    int Call(int nodeIndex, double* out, int offset);
    std::vector<double>* Buffer(int category, long long index);
    double* Block(int number, int size);
    bool Covered(int code) const;

    const CCalculateInfo* p_ = nullptr;
    IDataSource* src_ = nullptr;
    int total_ = 0;
    int dataBars_ = 0;
    int current_ = -1;
    bool draw_ = false;
    std::map<Key, std::vector<double>> store_;
    std::map<int, std::vector<double>> blocks_;
    std::uint32_t random_ = 1;
};

}  // namespace vltest
