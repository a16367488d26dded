#pragma once
// Keyword tables of the user formula language and the constants of the
// internal language. Built once per process, thread-safely, on first use.
#include <Formulacore/FormulacoreExport.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace fc {

struct Vocabulary {
    std::map<std::string, int> keywordMap;
    std::map<int, int> argCountMap;
    std::map<int, std::string> keywordTextMap;
    std::map<int, std::string> dataFieldMap;
    std::map<int, std::string> drawFunctionMap;
    std::set<int> drawFunctionIds;
    std::map<std::string, int> charClassMap;
    std::map<std::string, std::uint32_t> internalConstantMap;
};

// Keyword ids and ranges.
enum : int {
    KwEnd = 1,
    KwColon = 1001,
    KwAssign = 1002,
    KwOr = 2001,
    KwAnd = 3001,
    KwPlus = 5001,
    KwMinus = 5002,
    KwMul = 6001,
    KwDiv = 6002,
    KwMulNeg = 6003,
    KwDivNeg = 6004,
    KwLParen = 9001,
    KwRParen = 9002,
    KwComma = 9005,
    KwNoDraw = 9018,
    KwImplicitZero = 9000,
    KwCustomColor = 9200,
    KwDrawText = 8506,
    KwDrawNumber = 8507,
    IdOwnBase = 10000,
    IdOutputBase = 11000,
    IdConstBase = 12000,
    IdStringBase = 17000,
};

FORMULACORE_EXPORT const Vocabulary& Vocab();  // builds the tables on first call

// First word (in byte order) whose id is `id`; empty when none.
FORMULACORE_EXPORT std::string FindKeywordName(int id);
FORMULACORE_EXPORT bool LookupInternalConstant(const std::string& name, std::uint32_t* value);
FORMULACORE_EXPORT bool ParseNumericLiteral(const std::string& word, float* value);
// Colour of a colour keyword 9100-9117 as 0xFFBBGGRR.
FORMULACORE_EXPORT std::uint32_t KeywordColor(int id);

FORMULACORE_EXPORT std::string ToLower(std::string s);
FORMULACORE_EXPORT std::string ToUpper(std::string s);

}  // namespace fc
