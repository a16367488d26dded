#pragma once
// The internal function table: codes, argument counts and flags of every
// function of the internal formula language.
#include <Formulacore/CalculateInfo.h>

#include <cstdint>
#include <string>

namespace fc {

enum : std::uint32_t {
    FlagState2 = 0x01000000u,
    FlagState1 = 0x02000000u,
    FlagStateMask = 0x03000000u,
    FlagRecursive = 0x04000000u,
    FlagOwnResult = 0x08000000u,
    FlagLookAhead = 0x10000000u,
    FlagDrawing = 0x20000000u,
    FlagLastBar = 0x40000000u,
};
inline constexpr int kAtLeast = 0x08000000;

struct FunctionRow {
    int code;
    int argc;
    std::uint32_t flags;
    const char* name;
    bool varFirst;  // the argument check wants a variable (not a field) first
};

inline constexpr int kFunctionRows = 156;
const FunctionRow& RowAt(int row);

int FindFunctionRow(const std::string& name, int* code);
int FindRowByCode(int code);
int ArgCountByCode(int code);
bool IsLastBarRow(int row);
bool ReadsOwnResult(int code);
inline constexpr int kRandCode =
    23;  // RAND draws from the calculator's generator at every evaluation
bool KeepsStateRow(int row);
int CheckCall(const CCalculateInfo& p, const ExprNode& call, bool drawTable);
int PlainCheck(const CCalculateInfo& p, const ExprNode& call);
void AllocateState(int row, std::int64_t* value, int* counter);
int FieldCode(const std::string& upperWord);

}  // namespace fc
