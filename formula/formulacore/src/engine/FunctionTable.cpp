#include "engine/FunctionTable.h"

#include <array>
#include <cstring>
#include <map>

#include "engine/Vocabulary.h"

namespace fc {
namespace {

constexpr int L = kAtLeast;

const FunctionRow kRows[] = {
    {110, 2, 0x52000000u, "BACKSET", false},
    {114, 1, 0x52000000u, "BARSNEXT", false},
    {150, 2, 0x52000000u, "XMA", false},
    {211, 3, 0x52000000u, "PEAK", false},
    {212, 3, 0x52000000u, "PEAKBARS", false},
    {215, 3, 0x52000000u, "TROUGH", false},
    {216, 3, 0x52000000u, "TROUGHBARS", false},
    {222, 2, 0x52000000u, "ZIG", false},
    {223, 2, 0x52000000u, "ZIGA", false},
    {111, 1, 0x42000000u, "ALIGNRIGHT", false},
    {151, 1, 0x42000000u, "CONST", false},
    {128, 2, 0x50000000u, "REFX", false},
    {129, 2, 0x50000000u, "REFXV", false},
    {161, 0, 0x40000000u, "BARSTATUS", false},
    {162, 0, 0x40000000u, "CURRBARSCOUNT", false},
    {163, 0, 0x40000000u, "TOTALBARSCOUNT", false},
    {164, 0, 0x40000000u, "ISLASTBAR", false},
    {213, 4, 0x0E000000u, "SAR", false},
    {214, 4, 0x0E000000u, "SARTURN", false},
    {144, 3, 0x0C000000u, "EMA", true},
    {141, 4, 0x0C000000u, "SMA", true},
    {148, 3, 0x0C000000u, "DMA", true},
    {142, 4, 0x0C000000u, "TMA", false},
    {143, 3, 0x0C000000u, "MEMA", false},
    {145, 3, 0x0C000000u, "EXPMA", false},
    {146, 3, 0x0C000000u, "EXPMEMA", false},
    {149, 3, 0x0C000000u, "AMA", false},
    {72, 3, 0x0C000000u, "VALUEWHEN", false},
    {112, 1, 0x02000000u, "BARSCOUNT", false},
    {113, 1, 0x02000000u, "BARSLAST", false},
    {115, 2, 0x02000000u, "BARSSINCEN", false},
    {116, 1, 0x02000000u, "BARSSINCE", false},
    {117, 2, 0x02000000u, "COUNT", false},
    {118, 1, 0x02000000u, "BARSLASTCOUNT", false},
    {119, 2, 0x02000000u, "HHV", false},
    {120, 2, 0x02000000u, "HHVBARS", false},
    {122, 2, 0x02000000u, "LLV", false},
    {123, 2, 0x02000000u, "LLVBARS", false},
    {132, 2, 0x02000000u, "SUM", false},
    {133, 2, 0x02000000u, "MULAR", false},
    {134, 2, 0x02000000u, "FILTER", false},
    {135, 2, 0x02000000u, "FILTERX", false},
    {137, 3, 0x02000000u, "TFILTER", false},
    {138, 5, 0x02000000u, "TTFILTER", false},
    {140, 2, 0x02000000u, "MA", false},
    {147, 2, 0x02000000u, "WMA", false},
    {152, 1, 0x02000000u, "TOPRANGE", false},
    {153, 1, 0x02000000u, "LOWRANGE", false},
    {42, 2, 0x02000000u, "UPNDAY", false},
    {43, 2, 0x02000000u, "DOWNNDAY", false},
    {44, 3, 0x02000000u, "NDAY", false},
    {45, 2, 0x02000000u, "EXIST", false},
    {46, 2, 0x02000000u, "EVERY", false},
    {184, 2, 0x02000000u, "STD", false},
    {182, 2, 0x02000000u, "STDP", false},
    {183, 2, 0x02000000u, "VAR", false},
    {185, 2, 0x02000000u, "VARP", false},
    {180, 2, 0x02000000u, "AVEDEV", false},
    {181, 2, 0x02000000u, "DEVSQ", false},
    {188, 3, 0x02000000u, "COVAR", false},
    {189, 3, 0x02000000u, "RELATE", false},
    {192, 2, 0x02000000u, "VOLAT", false},
    {240, L | 1, 0x20000000u, "BUY", false},
    {241, L | 1, 0x20000000u, "SELL", false},
    {500, L | 1, 0x20000000u, ".CURVELINE", false},
    {501, L | 4, 0x20000000u, ".CIRCULAR", false},
    {503, L | 4, 0x20000000u, "DRAWKLINE", false},
    {502, L | 3, 0x20000000u, ".COLUMN", false},
    {504, L | 5, 0x20000000u, "RECTREL", false},
    {505, L | 2, 0x20000000u, "PLOYLINE", false},
    {506, L | 4, 0x20000000u, "BAND", false},
    {507, L | 5, 0x20000000u, "STICK", false},
    {508, L | 3, 0x20000000u, "DRAWICON", false},
    {509, L | 3, 0x20000000u, "DRAWTEXT", false},
    {510, L | 5, 0x20000000u, "DRAWTEXT_FIX", false},
    {511, L | 3, 0x20000000u, "DRAWNUMBER", false},
    {512, L | 5, 0x20000000u, "DRAWNUMBER_FIX", false},
    {513, L | 3, 0x20000000u, "DRAWBMP", false},
    {514, L | 6, 0x20000000u, "DRAWGBK", false},
    {515, L | 5, 0x20000000u, "DRAWLINE", false},
    {516, L | 4, 0x20000000u, "FILLRGN", false},
    {121, 2, 0, "HOD", false},
    {124, 2, 0, "LOD", false},
    {125, 1, 0, "REVERSE", false},
    {126, 2, 0, "REF", false},
    {127, 2, 0, "REFV", false},
    {130, 2, 0, "REFDATE", false},
    {131, 3, 0, "CALCSTOCKINDEX", false},
    {136, 5, 0, "TFILT", false},
    {139, 2, 0, "SUMBARS", false},
    {154, 4, 0, "FINDHIGH", false},
    {155, 4, 0, "FINDHIGHBARS", false},
    {156, 4, 0, "FINDLOW", false},
    {157, 4, 0, "FINDLOWBARS", false},
    {158, 2, 0, "ZTPRICE", false},
    {159, 2, 0, "DTPRICE", false},
    {160, 0, 0, "DRAWNULL", false},
    {165, 0, 0, "TR", false},
    {210, 1, 0, "COST", false},
    {217, 1, 0, "WINNER", false},
    {218, 2, 0, "LWINNER", false},
    {219, 2, 0, "PWINNER", false},
    {220, 2, 0, "COSTEX", false},
    {221, 1, 0, "PPART", false},
    {224, 2, 0, "NEWSAR", false},
    {14, 2, 0, "POW", false},
    {2, 2, 0, "MOD", false},
    {0, 2, 0, "MAX", false},
    {1, 2, 0, "MIN", false},
    {13, 1, 0, "ABS", false},
    {17, 1, 0, "INTPART", false},
    {22, 1, 0, "SIGN", false},
    {11, 1, 0, "LOG", false},
    {10, 1, 0, "LN", false},
    {9, 1, 0, "EXP", false},
    {12, 1, 0, "SQRT", false},
    {7, 1, 0, "SIN", false},
    {6, 1, 0, "COS", false},
    {8, 1, 0, "TAN", false},
    {4, 1, 0, "ASIN", false},
    {3, 1, 0, "ACOS", false},
    {5, 1, 0, "ATAN", false},
    {15, 1, 0, "CEILING", false},
    {16, 1, 0, "FLOOR", false},
    {18, 3, 0, "BETWEEN", false},
    {19, 1, 0, "FRACPART", false},
    {20, 1, 0, "ROUND", false},
    {21, 2, 0, "ROUND2", false},
    {23, 1, 0, "RAND", false},
    {41, 3, 0, "LONGCROSS", false},
    {40, 2, 0, "CROSS", false},
    {47, 3, 0, "LAST", false},
    {48, 1, 0, "NOT", false},
    {70, 3, 0, "IF", false},
    {71, 3, 0, "IFN", false},
    {90, 1, 0, "DATETODAY", false},
    {91, 1, 0, "DAYTODATE", false},
    {92, 1, 0, "TIMETOSEC", false},
    {93, 1, 0, "SECTOTIME", false},
    {94, 0, 0, "PERIOD", false},
    {95, 0, 0, "DATE", false},
    {96, 0, 0, "TIME", false},
    {97, 0, 0, "TIME2", false},
    {98, 0, 0, "YEAR", false},
    {99, 0, 0, "MONTH", false},
    {100, 0, 0, "WEEKOFYEAR", false},
    {101, 0, 0, "WEEKDAY", false},
    {102, 0, 0, "DAY", false},
    {103, 0, 0, "HOUR", false},
    {104, 0, 0, "MINUTE", false},
    {186, 2, 0, "FORCAST", false},
    {187, 2, 0, "SLOPE", false},
    {190, 1, 0, "BETA", false},
    {191, 3, 0, "BETAEX", false},
    {193, 2, 0, "IVOLAT", false},
    {499, 3, 0, "RGB", false},
};
static_assert(std::size(kRows) == kFunctionRows);

}  // namespace

const FunctionRow& RowAt(int row) {
    return kRows[row];
}

int FindFunctionRow(const std::string& name, int* code) {
    const std::string up = ToUpper(name);
    for (int r = 0; r < kFunctionRows; ++r)
        if (up == kRows[r].name) {
            if (code) *code = kRows[r].code;
            return r;
        }
    if (code) *code = -1;
    return -1;
}

int FindRowByCode(int code) {
    // Evaluation asks at every call: a table by code, built once, the first
    // row of each code winning as the walk below would.
    constexpr int kCodes = 1024;
    static const auto rowOf = [] {
        std::array<short, kCodes> t;
        t.fill(-1);
        for (int r = kFunctionRows; r-- > 0;)
            if (kRows[r].code >= 0 && kRows[r].code < kCodes)
                t[static_cast<std::size_t>(kRows[r].code)] = static_cast<short>(r);
        return t;
    }();
    if (code >= 0 && code < kCodes) return rowOf[static_cast<std::size_t>(code)];
    for (int r = 0; r < kFunctionRows; ++r)
        if (kRows[r].code == code) return r;
    return -1;
}

int ArgCountByCode(int code) {
    int r = FindRowByCode(code);
    return r < 0 ? 0 : (kRows[r].argc & 0x07FFFFFF);
}

bool IsLastBarRow(int row) {
    return row >= 0 && row < kFunctionRows && (kRows[row].flags & FlagLastBar);
}

bool ReadsOwnResult(int code) {
    int r = FindRowByCode(code);
    return r >= 0 && (kRows[r].flags & FlagOwnResult);
}

bool KeepsStateRow(int row) {
    return row >= 0 && row < kFunctionRows && (kRows[row].flags & FlagStateMask);
}

int PlainCheck(const CCalculateInfo& p, const ExprNode& call) {
    if (call.count < 1 || p.Kind(call, 0) != OpndFunc) return 4;
    int r = FindRowByCode(static_cast<int>(p.Value(call, 0)));
    if (r < 0) return 4;
    int n = call.count - (call.op == NodeCallState ? 1 : 0);
    const int argc = kRows[r].argc;
    if (argc & kAtLeast) return (n - 1 >= (argc & 0x07FFFFFF)) ? 0 : 4;
    return n == argc + 1 ? 0 : 4;
}

int CheckCall(const CCalculateInfo& p, const ExprNode& call, bool drawTable) {
    if ((call.op != NodeCall && call.op != NodeCallState) || call.count < 1 ||
        p.Kind(call, 0) != OpndFunc)
        return 4;
    int r = FindRowByCode(static_cast<int>(p.Value(call, 0)));
    if (r < 0) return 4;
    if (PlainCheck(p, call) != 0) return 4;
    if (!kRows[r].varFirst) return 0;
    if (call.count < 2 || p.Kind(call, 1) != OpndVar) return 4;
    int cat = 0;
    std::int64_t idx = 0;
    if (!p.VarKey(p.Value(call, 1), drawTable, &cat, &idx)) return 4;
    return (cat == CatOutput || cat == CatOwn) ? 0 : 4;
}

void AllocateState(int row, std::int64_t* value, int* counter) {
    const std::uint32_t f = kRows[row].flags & FlagStateMask;
    if (f == FlagStateMask) {
        *value = static_cast<std::int64_t>((*counter + 1) & 0xFFFF) |
                 (static_cast<std::int64_t>((*counter + 2) & 0xFFFF) << 16);
        *counter += 2;
    } else {
        *value = static_cast<std::int64_t>((*counter + 1) & 0xFFFF) |
                 (static_cast<std::int64_t>(0xFFFF) << 16);
        *counter += 1;
    }
}

int FieldCode(const std::string& upperWord) {
    static const std::map<std::string, int> codes = {
        {"HIGH", 1},        {"OPEN", 2},      {"LOW", 3},       {"CLOSE", 4},    {"AMOUNT", 5},
        {"VOL", 6},         {"ADVANCE", 7},   {"DECLINE", 8},   {"VOLINSTK", 9}, {"QHJSJ", 10},
        {"HKSHORTVOL", 11}, {"PER", 12},      {"TURNOVER", 13}, {"VOLA", 14},    {"PRECLOSE", 15},
        {"IV", 16},         {"CAPITAL", 501},
    };
    auto it = codes.find(upperWord);
    return it == codes.end() ? -1 : it->second;
}

// ---- compiled program ----

}  // namespace fc

int CCalculateInfo::AddNode(int op, const int* kinds, const std::int64_t* values, int count) {
    ExprNode n;
    n.op = op;
    n.count = count;
    n.first = static_cast<std::uint32_t>(opKinds.size());
    opKinds.insert(opKinds.end(), kinds, kinds + count);
    opValues.insert(opValues.end(), values, values + count);
    nodes.push_back(n);
    return static_cast<int>(nodes.size()) - 1;
}

int CCalculateInfo::AddDrawParam(const std::string& name, float value) {
    for (std::size_t i = 0; i < drawParamNames.size(); ++i)
        if (drawParamNames[i] == name) return static_cast<int>(i);
    drawParamNames.push_back(name);
    drawParamValues.push_back(value);
    return static_cast<int>(drawParamNames.size()) - 1;
}

bool CCalculateInfo::VarKey(std::int64_t entry, bool drawTable, int* category,
                            std::int64_t* index) const {
    const auto& table = drawTable ? drawParams : variables;
    if (entry < 0 || entry >= static_cast<std::int64_t>(table.size())) return false;
    int ni = table[static_cast<std::size_t>(entry)];
    if (ni < 0 || ni >= static_cast<int>(nodes.size())) return false;
    const ExprNode& n = nodes[ni];
    if (n.count <= 0) return false;
    *category = opKinds[n.first];
    *index = static_cast<std::int64_t>(static_cast<std::uint32_t>(opValues[n.first]));
    return true;
}
