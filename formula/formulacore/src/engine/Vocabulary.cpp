#include "engine/Vocabulary.h"

#include <Formulacore/IndexParser.h>

#include <cstdlib>

namespace fc {
namespace {

struct Fn {
    const char* word;
    const char* alias;
    int id;
    int argc;
};

// Internal text = the word itself, except where given below.
const Fn kFunctions[] = {
    {"max", nullptr, 8001, 2},
    {"min", nullptr, 8002, 2},
    {"mod", nullptr, 8003, 2},
    {"acos", nullptr, 8004, 1},
    {"asin", nullptr, 8005, 1},
    {"atan", nullptr, 8006, 1},
    {"cos", nullptr, 8007, 1},
    {"sin", nullptr, 8008, 1},
    {"tan", nullptr, 8009, 1},
    {"exp", nullptr, 8010, 1},
    {"ln", nullptr, 8011, 1},
    {"log", nullptr, 8012, 1},
    {"sqrt", nullptr, 8013, 1},
    {"abs", nullptr, 8014, 1},
    {"pow", nullptr, 8015, 2},
    {"ceiling", nullptr, 8016, 1},
    {"floor", nullptr, 8017, 1},
    {"intpart", nullptr, 8018, 1},
    {"between", "range", 8019, 3},
    {"fracpart", nullptr, 8020, 1},
    {"round", nullptr, 8021, 1},
    {"round2", nullptr, 8022, 2},
    {"sign", nullptr, 8023, 1},
    {"rand", nullptr, 8024, 1},
    {"cross", nullptr, 8040, 2},
    {"longcross", nullptr, 8041, 3},
    {"upnday", nullptr, 8042, 2},
    {"downnday", nullptr, 8043, 2},
    {"nday", nullptr, 8044, 3},
    {"exist", nullptr, 8045, 2},
    {"every", nullptr, 8046, 2},
    {"last", nullptr, 8047, 3},
    {"not", nullptr, 8048, 1},
    {"if", "iff", 8070, 3},
    {"ifn", nullptr, 8071, 3},
    {"valuewhen", nullptr, 8072, 2},
    {"datetoday", nullptr, 8090, 1},
    {"daytodate", nullptr, 8091, 1},
    {"timetosec", nullptr, 8092, 1},
    {"sectotime", nullptr, 8093, 1},
    {"period", nullptr, 8094, 0},
    {"date", nullptr, 8095, 0},
    {"time", nullptr, 8096, 0},
    {"time2", nullptr, 8097, 0},
    {"year", nullptr, 8098, 0},
    {"month", nullptr, 8099, 0},
    {"weekofyear", nullptr, 8100, 0},
    {"weekday", nullptr, 8101, 0},
    {"day", nullptr, 8102, 0},
    {"hour", nullptr, 8103, 0},
    {"minute", nullptr, 8104, 0},
    {"backset", nullptr, 8110, 2},
    {"alignright", nullptr, 8111, 1},
    {"barscount", nullptr, 8112, 1},
    {"barslast", nullptr, 8113, 1},
    {"barsnext", nullptr, 8114, 1},
    {"barssincen", nullptr, 8115, 2},
    {"barssince", nullptr, 8116, 1},
    {"count", nullptr, 8117, 2},
    {"barslastcount", nullptr, 8118, 1},
    {"hhv", nullptr, 8119, 2},
    {"hhvbars", nullptr, 8120, 2},
    {"hod", nullptr, 8121, 2},
    {"llv", nullptr, 8122, 2},
    {"llvbars", nullptr, 8123, 2},
    {"lod", nullptr, 8124, 2},
    {"reverse", nullptr, 8125, 1},
    {"ref", nullptr, 8126, 2},
    {"refv", nullptr, 8127, 2},
    {"refx", nullptr, 8128, 2},
    {"refxv", nullptr, 8129, 2},
    {"refdate", nullptr, 8130, 2},
    {"sum", nullptr, 8132, 2},
    {"mular", nullptr, 8133, 2},
    {"filter", nullptr, 8134, 2},
    {"sumbars", nullptr, 8139, 2},
    {"ma", nullptr, 8140, 2},
    {"sma", nullptr, 8141, 3},
    {"tma", nullptr, 8142, 3},
    {"mema", nullptr, 8143, 2},
    {"ema", nullptr, 8144, 2},
    {"expma", nullptr, 8145, 2},
    {"expmema", nullptr, 8146, 2},
    {"wma", nullptr, 8147, 2},
    {"dma", nullptr, 8148, 2},
    {"ama", nullptr, 8149, 2},
    {"xma", nullptr, 8150, 2},
    {"const", nullptr, 8151, 1},
    {"toprange", nullptr, 8152, 1},
    {"lowrange", nullptr, 8153, 1},
    {"findhigh", nullptr, 8154, 4},
    {"findhighbars", nullptr, 8155, 4},
    {"findlow", nullptr, 8156, 4},
    {"findlowbars", nullptr, 8157, 4},
    {"ztprice", nullptr, 8158, 2},
    {"dtprice", nullptr, 8159, 2},
    {"drawnull", nullptr, 8160, 0},
    {"barstatus", nullptr, 8161, 0},
    {"currbarscount", nullptr, 8162, 0},
    {"totalbarscount", nullptr, 8163, 0},
    {"islastbar", nullptr, 8164, 0},
    {"tr", nullptr, 8165, 0},
    {"avedev", nullptr, 8180, 2},
    {"devsq", nullptr, 8181, 2},
    {"std", nullptr, 8182, 2},
    {"stdp", nullptr, 8183, 2},
    {"varp", nullptr, 8184, 2},
    {"var", nullptr, 8185, 2},
    {"forcast", nullptr, 8186, 2},
    {"slope", nullptr, 8187, 2},
    {"covar", nullptr, 8188, 3},
    {"relate", nullptr, 8189, 3},
    {"volat", nullptr, 8192, 2},
    {"peak", nullptr, 8211, 3},
    {"peakbars", nullptr, 8212, 3},
    {"sar", nullptr, 8213, 3},
    {"sarturn", nullptr, 8214, 3},
    {"trough", nullptr, 8215, 3},
    {"troughbars", nullptr, 8216, 3},
    {"zig", nullptr, 8222, 2},
    {"ziga", nullptr, 8223, 2},
    {"rgb", nullptr, 8499, 3},
};

struct DrawFn {
    const char* word;
    int id;
    int argc;
    const char* internal;
};
const DrawFn kDrawFunctions[] = {
    {"drawkline", 8500, 4, "drawkline"},   {"ployline", 8502, 2, "ployline"},
    {"drawband", 8503, 4, "band"},         {"stickline", 8504, 5, "stick"},
    {"drawicon", 8505, 3, "drawicon"},     {"drawtext", 8506, 3, "drawtext"},
    {"drawnumber", 8507, 3, "drawnumber"}, {"drawline", 8512, 5, "drawline"},
    {"fillrgn", 8516, 3, "fillrgn"},
};

struct Word {
    const char* word;
    int id;
};
const Word kFields[] = {
    {"open", 9501},     {"o", 9501},    {"high", 9502},   {"h", 9502},
    {"low", 9503},      {"l", 9503},    {"close", 9504},  {"c", 9504},
    {"vol", 9505},      {"v", 9505},    {"amount", 9508}, {"per", 9517},
    {"turnover", 9518}, {"vola", 9519}, {"iv", 9520},     {"capital", 9550},
};
const Word kStyles[] = {
    {"volstick", 9010},   {"stick", 9011},      {"circledot", 9012}, {"linestick", 9013},
    {"crossdot", 9014},   {"colorstick", 9015}, {"nodraw", 9018},    {"dotline", 9019},
    {"noframe", 9020},    {"drawabove", 9021},  {"pointdot", 9022},  {"sarline", 9023},
    {"rtvolstick", 9024},
};
struct Color {
    const char* word;
    int id;
    std::uint32_t value;
};
const Color kColors[] = {
    {"colorred", 9100, 0xFF3D3DFF},     {"colorgreen", 9101, 0xFF4DB927},
    {"colorblue", 9102, 0xFFF59331},    {"coloryellow", 9103, 0xFF00AAE8},
    {"colororange", 9104, 0xFF0064FF},  {"colorpurple", 9105, 0xFFFF00FF},
    {"colorblack", 9106, 0xFF000000},   {"colorwhite", 9107, 0xFFFFFFFF},
    {"colormagenta", 9108, 0xFF9038F3}, {"colorcyan", 9109, 0xFFA3CF0A},
    {"colorbrown", 9110, 0xFF165EB8},   {"colorligray", 9111, 0xFFC7C0B9},
    {"colorgray", 9112, 0xFF80766D},    {"colorliblue", 9113, 0xFFFDA752},
    {"colorligreen", 9114, 0xFF90D974}, {"colorlicyan", 9115, 0xFFBED974},
    {"colorlired", 9116, 0xFF9B9BF1},   {"colorlimagenta", 9117, 0xFFC59BC1},
};

Vocabulary* Build() {
    auto* v = new Vocabulary;  // never destroyed: compiles may run during exit
    v->keywordTextMap[KwEnd] = "\r\n";
    const struct {
        const char* w;
        int id;
        const char* text;
    } ops[] = {
        {":", 1001, "="},   {":=", 1002, "="},  {"or", 2001, "|"},  {"||", 2001, "|"},
        {"and", 3001, "&"}, {"&&", 3001, "&"},  {">", 4001, ">"},   {"<", 4002, "<"},
        {">=", 4005, ">="}, {"<=", 4006, "<="}, {"=", 4008, "="},   {"!=", 4009, "<>"},
        {"><", 4009, "<>"}, {"<>", 4009, "<>"}, {"+", 5001, "+"},   {"-", 5002, "-"},
        {"*", 6001, "*"},   {"/", 6002, "/"},   {"*-", 6003, "*-"}, {"/-", 6004, "/-"},
        {"(", 9001, "("},   {")", 9002, ")"},   {",", 9005, ","},
    };
    for (const auto& o : ops) {
        v->keywordMap[o.w] = o.id;
        v->keywordTextMap[o.id] = o.text;
    }
    for (const auto& s : kStyles) v->keywordMap[s.word] = s.id;
    for (const auto& c : kColors) v->keywordMap[c.word] = c.id;
    for (int t = 1; t <= 9; ++t) v->keywordMap["linethick" + std::to_string(t)] = 9300 + t;
    for (const auto& f : kFields) v->keywordMap[f.word] = f.id;
    // The full words are the internal texts of the one-letter forms.
    for (const auto& f : kFields) {
        if (std::string(f.word).size() > 1) {
            v->keywordTextMap[f.id] = f.word;
            v->dataFieldMap[f.id] = f.word;
        }
    }
    for (const auto& f : kFunctions) {
        v->keywordMap[f.word] = f.id;
        if (f.alias) v->keywordMap[f.alias] = f.id;
        v->argCountMap[f.id] = f.argc;
        v->keywordTextMap[f.id] = f.id == 8125 ? std::string("0-") : std::string(f.word);
    }
    for (const auto& d : kDrawFunctions) {
        v->keywordMap[d.word] = d.id;
        v->argCountMap[d.id] = d.argc;
        v->drawFunctionMap[d.id] = d.internal;
        v->drawFunctionIds.insert(d.id);
    }
    v->charClassMap["{"] = 1;
    v->charClassMap["}"] = 1;
    for (const char* s : {" ", "\n", "\t", "\r"}) v->charClassMap[s] = 2;
    for (char c : std::string("0123456789.")) v->charClassMap[std::string(1, c)] = 3;
    for (char c : std::string("abcdefghijklmnopqrstuvwxyz_#$@"))
        v->charClassMap[std::string(1, c)] = 4;
    for (char c : std::string("+-*/>,<=)(!:&|")) v->charClassMap[std::string(1, c)] = 5;
    v->charClassMap["\""] = 6;
    v->charClassMap["'"] = 7;

    auto& ic = v->internalConstantMap;
    ic = {{"CLRRED", 0x020000FF},    {"CLRBLUE", 0x02FF0000},   {"CLRWHITE", 0x02FFFFFF},
          {"CLRBLACK", 0x02000000},  {"CLRGREEN", 0x0200FF00},  {"CLRYELLOW", 0x0200FFFF},
          {"CLRPURPLE", 0x02FF00FF}, {"CLRSKY", 0x02FFFF00},    {"CLRPINK", 0x02CBC0FF},
          {"CLRGRAY", 0x02808080},   {"CLRDEFAULT", 0x02FEFEFE}};
    const char* ploy[] = {"PLOYVOLSTICK", "PLOYSTICK",      "PLOYCIRCLEDOT", "PLOYLINESTICK",
                          "PLOYCROSSDOT", "PLOYCOLORSTICK", "PLOYDOTLINE",   "PLOYPOINTDOT",
                          "PLOYNOMAL",    "PLOYSAR",        "PLOYRTVOLSTICK"};
    // PLOYRTVOLSTICK follows the others: without it the draw functions of
    // "rtvolstick" outputs could not be compiled at all.
    for (std::uint32_t i = 0; i < std::size(ploy); ++i) ic[ploy[i]] = 0x01000000u + i;
    const char* clt[] = {"CLTVOLSTICK", "CLTSTICK", "CLTLINESTICK", "CLTCOLORSTICK",
                         "CLTRTVOLSTICK"};
    for (std::uint32_t i = 0; i < std::size(clt); ++i) ic[clt[i]] = 0x01000000u + i;
    const char* cit[] = {"CITPOINT", "CITCIRCLE", "CITCROSS", "CITDOTLINE", "CITSAR"};
    for (std::uint32_t i = 0; i < std::size(cit); ++i) ic[cit[i]] = 0x01000000u + i;
    return v;
}

}  // namespace

const Vocabulary& Vocab() {
    static const Vocabulary* v = Build();  // thread-safe once
    return *v;
}

std::string ToLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string ToUpper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string FindKeywordName(int id) {
    for (const auto& [w, i] : Vocab().keywordMap)
        if (i == id) return w;
    return {};
}

bool LookupInternalConstant(const std::string& name, std::uint32_t* value) {
    const auto& m = Vocab().internalConstantMap;
    auto it = m.find(ToUpper(name));
    if (it == m.end()) {
        *value = 0;
        return false;
    }
    *value = it->second;
    return true;
}

bool ParseNumericLiteral(const std::string& word, float* value) {
    if (word.empty()) return false;
    if (word[0] != '-' && !(word[0] >= '0' && word[0] <= '9')) return false;
    int digits = 0, points = 0;
    for (std::size_t i = 1; i < word.size(); ++i) {
        char c = word[i];
        if (c == '.') {
            ++points;
        } else if (c >= '0' && c <= '9') {
            ++digits;
        } else {
            return false;
        }
    }
    if (word[0] != '-') ++digits;
    if (digits == 0 || points > 1) return false;
    if (word.back() == '.') return false;
    *value = static_cast<float>(std::atof(word.c_str()));
    return true;
}

std::uint32_t KeywordColor(int id) {
    for (const auto& c : kColors)
        if (c.id == id) return c.value;
    return 0xFFFFFFFFu;
}

}  // namespace fc

bool CParserHelper::IsParamIndex(const std::string& word) {
    const auto& m = fc::Vocab().keywordMap;
    auto it = m.find(fc::ToLower(word));
    return it != m.end() && it->second >= 9500 && it->second <= 9999;
}

bool CParserHelper::IsFunc(const std::string& word) {
    const auto& m = fc::Vocab().keywordMap;
    auto it = m.find(fc::ToLower(word));
    if (it == m.end()) return false;
    if (it->second >= 8000 && it->second <= 8999) return true;
    return IsParamIndex(word);
}

bool CParserHelper::IsConst(const std::string& word) {
    const auto& m = fc::Vocab().keywordMap;
    auto it = m.find(fc::ToLower(word));
    if (it != m.end() && it->second >= 9010 && it->second <= 9499) return true;
    if (word.size() == 10 && word.compare(0, 9, "LINETHICK") == 0 && word[9] >= '1' &&
        word[9] <= '9')
        return true;
    return word.size() == 11 && word.compare(0, 5, "COLOR") == 0;
}
