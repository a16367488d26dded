#include "engine/Compiler.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "engine/StructureCheck.h"
#include "engine/Vocabulary.h"

namespace fc {
namespace {

const char kSelfReference[] = "\xb7\xc7\xb7\xa8\xb5\xc4\xd6\xb8\xb1\xea\xd7\xd4\xd2\xfd\xd3\xc3";
const char kNotSupported[] = "\xba\xaf\xca\xfd\xb2\xbb\xd6\xa7\xb3\xd6";
const char kSyntaxError[] = "\xd3\xef\xb7\xa8\xb4\xed\xce\xf3";

// Character classes as a byte table; 0 = no class.
const std::array<int, 256>& Classes() {
    static const std::array<int, 256> table = [] {
        std::array<int, 256> t{};
        for (const auto& [s, c] : Vocab().charClassMap) t[static_cast<unsigned char>(s[0])] = c;
        return t;
    }();
    return table;
}

int ClassOf(char c) {
    return Classes()[static_cast<unsigned char>(c)];
}

bool IsDrawFn(int id) {
    return Vocab().drawFunctionIds.count(id) != 0;
}
bool IsAttribute(int id) {
    return id >= 9010 && id <= 9499;
}
bool IsFunction(int id) {
    return id >= 8001 && id <= 8999;
}

int ArgCount(int id) {
    const auto& m = Vocab().argCountMap;
    auto it = m.find(id);
    return it == m.end() ? 1 : it->second;
}

void AddOnce(std::vector<int>& v, int x) {
    if (std::find(v.begin(), v.end(), x) == v.end()) v.push_back(x);
}

std::string Format3(float v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(v));
    return buf;
}

}  // namespace

CompileContext::CompileContext() {
    (void)Vocab();
}

void CompileContext::Prepare(const std::string& source, const std::vector<std::string>& names,
                             const std::vector<float>& values) {
    errorCode = 0;
    errorText.clear();
    errorPos = -1;
    errorLine = errorColumn = 0;
    std::string s = source;
    // Blank comments, keeping line breaks so later lines keep their numbers.
    std::size_t from = 0;
    while (true) {
        std::size_t open = s.find('{', from);
        if (open == std::string::npos) break;
        std::size_t close = s.find('}', open + 1);
        if (close == std::string::npos) break;
        for (std::size_t i = open; i <= close; ++i)
            if (s[i] != '\r' && s[i] != '\n') s[i] = ' ';
        from = close;
    }
    for (char& c : s)
        if (c == '\t') c = ' ';
    userText_ = ToLower(s);
    if (names.size() == values.size())
        for (std::size_t i = 0; i < names.size(); ++i) AddParameter(ToLower(names[i]), values[i]);
}

bool CompileContext::LookupWord(const std::string& word, int* id) const {
    const auto& kw = Vocab().keywordMap;
    if (auto it = kw.find(word); it != kw.end()) return *id = it->second, true;
    if (auto it = ownMap_.find(word); it != ownMap_.end()) return *id = it->second, true;
    if (auto it = outputMap_.find(word); it != outputMap_.end()) return *id = it->second, true;
    if (auto it = paramMap_.find(word); it != paramMap_.end()) return *id = it->second, true;
    return false;
}

int CompileContext::AddParameter(const std::string& name, float value) {
    int id = 0;
    if (LookupWord(name, &id) || static_cast<int>(constValues_.size()) >= kMaxConsts) return 2;
    paramMap_[name] = IdConstBase + static_cast<int>(constValues_.size());
    constValues_.push_back(value);
    constTexts_.push_back(name);
    paramNames.push_back(name);
    paramValueTexts.push_back(Format3(value));
    return 0;
}

bool CompileContext::Fail(int code, int preparedOffset, std::string text) {
    errorCode = code;
    errorText = std::move(text);
    int pos = 0;
    if (!userOffset_.empty()) {
        preparedOffset = std::clamp(preparedOffset, 0, static_cast<int>(userOffset_.size()) - 1);
        pos = userOffset_[preparedOffset];
    }
    errorPos = pos;
    errorLine = static_cast<int>(std::count(userText_.begin(), userText_.begin() + pos, '\n'));
    std::size_t nl = pos == 0 ? std::string::npos : userText_.rfind('\n', pos - 1);
    errorColumn = nl == std::string::npos ? pos : pos - static_cast<int>(nl) - 1;
    return false;
}

bool CompileContext::CompileStatements() {
    // Sign zeros: a sign with no operand before it gets a "0", so the
    // language needs no unary operators. Quoted text is left as written.
    source_.clear();
    userOffset_.clear();
    source_.reserve(userText_.size() + 16);
    bool quoted = false;
    for (std::size_t i = 0; i < userText_.size(); ++i) {
        char c = userText_[i];
        if (c == '\'') quoted = !quoted;
        if (c == ';' || c == '\n') quoted = false;
        if ((c == '-' || c == '+') && !quoted) {
            std::size_t j = i;
            while (j > 0 && userText_[j - 1] == ' ') --j;
            bool insert = true;
            if (j > 0) {
                unsigned char p = static_cast<unsigned char>(userText_[j - 1]);
                if (p == ')' || p == '*' || p == '/' || p == '-' || p == '+' || p == '.' ||
                    (p >= '0' && p <= '9') || (p >= 'a' && p <= 'z') || (p >= 'A' && p <= 'Z') ||
                    p >= 0x80)
                    insert = false;
            }
            if (insert) {
                source_.push_back('0');
                userOffset_.push_back(static_cast<int>(i));
            }
        }
        source_.push_back(c);
        userOffset_.push_back(static_cast<int>(i));
    }

    std::string text;
    int start = 0;
    for (std::size_t i = 0; i < source_.size(); ++i) {
        char c = source_[i];
        bool ends = c == ';' || c == '\n' || i + 1 == source_.size();
        if (c != ';') text.push_back(c);
        if (ends) {
            if (!CompileOne(text, start)) return false;
            text.clear();
            start = static_cast<int>(i) + 1;
        }
    }
    if (joined.empty()) {
        errorCode = ErrEmpty;
        errorPos = errorLine = errorColumn = 0;
        return false;
    }
    if (!GenerateInternalScript()) return false;
    return true;
}

bool CompileContext::Tokenise(const std::string& text, int start, std::vector<Tok>* out) {
    std::deque<Tok> pending;
    const auto& kw = Vocab().keywordMap;
    const int n = static_cast<int>(text.size());
    auto lastNonBlank = [&] {
        int k = n - 1;
        while (k >= 0 && ClassOf(text[k]) == 2) --k;
        return k;
    };
    const int lastChar = lastNonBlank();
    auto nextNonSpace = [&](int k) {
        while (k < n && text[k] == ' ') ++k;
        return k;
    };
    auto fail = [&](int code, int off, std::string msg = {}) {
        return Fail(code, start + off, std::move(msg));
    };
    auto pushWord = [&](const std::string& w, int off) {
        auto it = kw.find(w);
        if (it == kw.end()) return false;
        pending.push_back({it->second, start + off});
        return true;
    };

    int i = 0;
    while (i < n) {
        const char c = text[i];
        const int cls = ClassOf(c);
        if (cls == 1) return fail(ErrBadChar, i);
        if (cls == 2 || cls == 6) {
            ++i;
            continue;
        }
        if (cls == 3) {
            int j = i;
            while (j < n && ClassOf(text[j]) == 3) ++j;
            if (static_cast<int>(constValues_.size()) >= kMaxConsts)
                return fail(ErrTooManyConsts, i);
            // Literals live in a 31-character buffer: longer ones are refused.
            if (j - i > kMaxLiteral) return fail(ErrTooManyConsts, i);
            std::string lit = text.substr(i, j - i);
            pending.push_back({IdConstBase + static_cast<int>(constValues_.size()), start + i});
            constValues_.push_back(static_cast<float>(std::atof(lit.c_str())));
            constTexts_.push_back(lit);
            i = j;
            continue;
        }
        if (cls == 7) {
            std::string s;
            int j = i + 1;
            for (; j < n; ++j) {
                int k = ClassOf(text[j]);
                if (k == 7) break;
                if (k == 1) return fail(ErrBadChar, j);
                if (k == 6) continue;
                s.push_back(text[j]);
            }
            if (j >= n) return fail(ErrBrackets, i);
            if (static_cast<int>(strings_.size()) >= kMaxStrings)
                return fail(ErrUntranslatable, i, kSyntaxError);
            pending.push_back({IdStringBase + static_cast<int>(strings_.size()), start + i});
            strings_.push_back(s);
            i = j + 1;
            continue;
        }
        if (cls == 4 || cls == 0) {
            int j = i;
            while (j < n &&
                   (ClassOf(text[j]) == 3 || ClassOf(text[j]) == 4 || ClassOf(text[j]) == 0))
                ++j;
            std::string w = text.substr(i, j - i);
            const bool first = pending.empty();
            const int after = nextNonSpace(j);
            const bool colonNext = after < n && text[after] == ':';
            int id = 0;
            if (LookupWord(w, &id)) {
                if (first && colonNext && id >= IdOwnBase) return fail(ErrRedefined, i);
                if (!first && definedNameIsDef_ && w == definedName_)
                    return fail(ErrSelfReference, i, kSelfReference);
                pending.push_back({id, start + i});
                if (id >= IdConstBase && id < IdConstBase + ParamCount())
                    AddOnce(scratchDeps_, id - IdConstBase);
            } else if (first && colonNext) {
                if (static_cast<int>(w.size()) > kMaxNameLength) return fail(ErrNameTooLong, i);
                if (after >= lastChar) return fail(ErrEndsInOperator, after);
                if (after + 1 < n && text[after + 1] == '=') {
                    if (static_cast<int>(ownNames.size()) >= kMaxNames)
                        return fail(ErrTooManyOwn, i);
                    int k = static_cast<int>(ownNames.size());
                    ownMap_[w] = IdOwnBase + k;
                    ownNames.push_back(w);
                    pending.push_back({IdOwnBase + k, start + i});
                } else {
                    if (OutputCount() >= kMaxNames) return fail(ErrTooManyOutputs, i);
                    int k = OutputCount();
                    outputMap_[w] = IdOutputBase + k;
                    outputNames.push_back(w);
                    attrs.resize(outputNames.size());
                    pending.push_back({IdOutputBase + k, start + i});
                }
                definedName_ = w;
                definedNameIsDef_ = true;
            } else if (w.size() == 11 && w.compare(0, 5, "color") == 0) {
                if (static_cast<int>(colors_.size()) >= kMaxColors) return fail(ErrUnknownWord, i);
                pending.push_back({KwCustomColor + static_cast<int>(colors_.size()), start + i});
                colors_.push_back(w.substr(5));
            } else {
                return fail(ErrUnknownWord, i);
            }
            i = j;
            continue;
        }
        // Operator characters.
        if (c == '!' || c == ':' || c == '<' || c == '=' || c == '>') {
            if (i >= lastChar) return fail(ErrEndsInOperator, i);
            const char nx = text[i + 1];
            auto requireName = [&](int lo, int count) {
                int last = pending.empty() ? -1 : pending.back().id;
                if (last >= lo && last < lo + count) return 0;
                if (last >= 8000 && last <= 9999) return static_cast<int>(ErrRedefined);
                return static_cast<int>(ErrNoName);
            };
            std::string w(1, c);
            if (nx == '=') {
                if (c == '=') return fail(ErrComparison, i);
                if (c == ':') {
                    if (int e = requireName(IdOwnBase, static_cast<int>(ownNames.size())))
                        return fail(e, i);
                }
                w.push_back('=');
            } else if (nx == '<' || nx == '>') {
                w.push_back(nx);
                if (w != "<>" && w != "><") return fail(ErrComparison, i);
            } else if (c == '!') {
                return fail(ErrEndsInOperator, i);
            } else if (c == ':') {
                if (int e = requireName(IdOutputBase, OutputCount())) return fail(e, i);
            }
            if (!pushWord(w, i)) return fail(ErrBadChar, i);
            i += static_cast<int>(w.size());
            continue;
        }
        if (c == '&' || c == '|') {
            int j = i;
            while (j < n && ClassOf(text[j]) == 5) ++j;
            if (j - i != 2) return fail(ErrLogicRun, i);
            if (!pushWord(text.substr(i, 2), i)) return fail(ErrBadChar, i);
            i = j;
            continue;
        }
        if (c == '+' || c == '-') {
            const int sign = c == '+' ? KwPlus : KwMinus;
            if (pending.empty()) {
                pending.push_back({KwImplicitZero, start + i});
                pending.push_back({sign, start + i});
            } else {
                Tok last = pending.back();
                if (last.id == KwLParen || last.id == KwComma ||
                    (last.id >= 1001 && last.id <= 4008)) {
                    pending.push_back({KwImplicitZero, start + i});
                    pending.push_back({sign, start + i});
                } else if (last.id == KwMul || last.id == KwDiv || last.id == KwPlus ||
                           last.id == KwMinus) {
                    int merged;
                    if (last.id == KwMul)
                        merged = sign == KwMinus ? KwMulNeg : KwMul;
                    else if (last.id == KwDiv)
                        merged = sign == KwMinus ? KwDivNeg : KwDiv;
                    else
                        merged = (last.id == sign) ? KwPlus : KwMinus;
                    pending.back().id = merged;
                } else {
                    pending.push_back({sign, start + i});
                }
            }
            ++i;
            continue;
        }
        if (!pushWord(std::string(1, c), i)) return fail(ErrBadChar, i);
        ++i;
    }
    out->assign(pending.begin(), pending.end());
    return true;
}

void CompileContext::ApplyAttribute(int output, int t) {
    if (output < 0 || output >= static_cast<int>(attrs.size())) return;
    OutputAttr& a = attrs[output];
    if (t >= 9100 && t <= 9299) {
        a.colorGiven = true;
        if (t < KwCustomColor) {
            a.color = static_cast<std::int32_t>(KeywordColor(t));
        } else {
            const std::string& hex = colors_[t - KwCustomColor];
            auto digit = [](char ch) { return (ch >= '0' && ch <= '9') ? ch - '0' : ch - 87; };
            std::uint32_t v = 0xFF000000u;
            for (int p = 0; p < 3; ++p) {
                std::uint32_t byte =
                    static_cast<std::uint32_t>(16 * digit(hex[2 * p]) + digit(hex[2 * p + 1])) &
                    0xFFu;
                v |= byte << (8 * p);
            }
            a.color = static_cast<std::int32_t>(v);
        }
    } else if (t >= 9300) {
        a.thick = t - 9300;
    } else if (t == KwNoDraw) {
        a.noDraw = true;
    } else {
        a.noDraw = false;
        a.style = t - 9009;
    }
}

void CompileContext::Normalise(std::vector<Tok>& toks) {
    ++statementCounter_;
    std::size_t assign = toks.size();
    for (std::size_t i = 0; i < toks.size(); ++i)
        if (toks[i].id == KwColon || toks[i].id == KwAssign) {
            assign = i;
            break;
        }
    bool intermediate = false;
    bool unnamed = assign == toks.size();
    if (!unnamed && toks[assign].id == KwAssign) {
        bool draw = false;
        for (std::size_t i = assign; i < toks.size(); ++i) draw = draw || IsDrawFn(toks[i].id);
        if (draw) {
            unnamed = true;
        } else {
            intermediate = true;
            --statementCounter_;
        }
    }
    if (unnamed && !IsDrawFn(toks[0].id)) {
        char name[48];
        std::snprintf(name, sizeof name, ".tempresindex%d", statementCounter_);
        int k = OutputCount();
        outputMap_[name] = IdOutputBase + k;
        outputNames.push_back(name);
        attrs.resize(outputNames.size());
        toks.insert(toks.begin(), {{IdOutputBase + k, toks[0].off}, {KwColon, toks[0].off}});
    }
    if (!intermediate && IsDrawFn(toks[0].id)) {
        outputNames.push_back(".....");
        attrs.resize(outputNames.size());
    }

    std::vector<int> list = scratchDeps_;
    for (std::size_t i = 1; i < toks.size(); ++i)
        if (auto it = deps_.find(toks[i].id); it != deps_.end())
            for (int p : it->second) AddOnce(list, p);
    deps_[toks[0].id] = list;
    for (int p : list) AddOnce(reverseDeps_[p], toks[0].id);
    scratchDeps_.clear();
    stmtOutput_.push_back(intermediate ? -1 : statementCounter_);
    if (intermediate) return;

    const int out = statementCounter_;
    if (out >= 0 && out < static_cast<int>(attrs.size())) attrs[out] = OutputAttr{};
    std::size_t i = 0;
    while (i < toks.size()) {
        if (IsAttribute(toks[i].id) && i > 0 && toks[i - 1].id != KwComma) {
            toks.insert(toks.begin() + i, {KwComma, toks[i].off});
            continue;
        }
        if (i + 1 < toks.size() && IsAttribute(toks[i + 1].id)) {
            if (toks[i].id != KwComma) {
                toks.insert(toks.begin() + i + 1, {KwComma, toks[i + 1].off});
                continue;
            }
            ApplyAttribute(out, toks[i + 1].id);
            toks.erase(toks.begin() + i, toks.begin() + i + 2);
            continue;
        }
        ++i;
    }
}

bool CompileContext::CheckStructure(const std::vector<Tok>& toks, int start, int endOff) {
    int depth = 0;
    for (const Tok& t : toks) {
        if (t.id == KwLParen) ++depth;
        if (t.id == KwRParen && --depth < 0) return Fail(ErrBrackets, t.off);
    }
    if (depth > 0) return Fail(ErrBrackets, start + endOff);
    // The top-level commas inside each bracket, found in one pass.
    std::vector<int> ids(toks.size());
    std::vector<int> commasIn(toks.size(), 0);
    std::vector<std::size_t> open;
    for (std::size_t j = 0; j < toks.size(); ++j) {
        ids[j] = toks[j].id;
        if (ids[j] == KwLParen)
            open.push_back(j);
        else if (ids[j] == KwRParen && !open.empty())
            open.pop_back();
        else if (ids[j] == KwComma && !open.empty())
            ++commasIn[open.back()];
    }
    const RunChecker runs(ids);
    depth = 0;
    for (std::size_t j = 0; j < toks.size(); ++j) {
        const int id = toks[j].id;
        if (IsFunction(id)) {
            int argc = ArgCount(id);
            if (argc != 0) {
                if (j + 1 >= toks.size() || toks[j + 1].id != KwLParen)
                    return Fail(ErrBrackets, toks[j].off);
                if (commasIn[j + 1] != argc - 1) return Fail(ErrArgCount, toks[j].off);
            }
        }
        if (id == KwLParen) ++depth;
        if (id == KwRParen) --depth;
        if (id == KwLParen || id == KwComma) {
            std::size_t at = j + 1;
            if (int e = runs.Check(j + 1, depth, &at))
                return Fail(e, toks[std::min(at, toks.size() - 1)].off);
        }
    }
    return true;
}

bool CompileContext::CompileOne(const std::string& text, int start) {
    definedName_.clear();
    definedNameIsDef_ = false;
    scratchDeps_.clear();
    std::vector<Tok> toks;
    if (!Tokenise(text, start, &toks)) return false;
    if (toks.empty()) return true;
    Normalise(toks);
    if (OutputCount() > kMaxNames) return Fail(ErrTooManyOutputs, toks[0].off);
    int endOff = static_cast<int>(text.size()) - 1;
    while (endOff > 0 && ClassOf(text[endOff]) == 2) --endOff;
    if (!CheckStructure(toks, start, std::max(endOff, 0))) return false;
    for (const Tok& t : toks) {
        joined.push_back(t.id);
        joinedOffsets_.push_back(t.off);
    }
    joined.push_back(KwEnd);
    joinedOffsets_.push_back(start + std::max(endOff, 0));
    return true;
}

// ---- dependency queries ----

std::vector<int> CompileContext::OutputParamIndexes(int output) const {
    std::vector<int> r;
    auto it = deps_.find(IdOutputBase + output);
    if (it == deps_.end()) return r;
    for (int p : it->second)
        if (p < ParamCount()) r.push_back(p);
    return r;
}

std::vector<float> CompileContext::OutputParamValues(int output) const {
    std::vector<float> r;
    for (int p : OutputParamIndexes(output))
        r.push_back(static_cast<float>(std::atof(paramValueTexts[p].c_str())));
    return r;
}

std::vector<int> CompileContext::ParamOutputs(int param) const {
    std::vector<int> r;
    auto it = reverseDeps_.find(param);
    if (it == reverseDeps_.end()) return r;
    for (int id : it->second)
        if (id - IdOutputBase >= 0 && id - IdOutputBase < OutputCount())
            r.push_back(id - IdOutputBase);
    return r;
}

// ---- internal script generation ----

std::string CompileContext::ColorText(int output) const {
    std::int32_t color =
        (output >= 0 && output < static_cast<int>(attrs.size())) ? attrs[output].color : -1;
    // Only "no colour" (and white, which has the same word) maps to the
    // default colour; colours with a set top byte are ordinary colours.
    if (static_cast<std::uint32_t>(color) == 0xFFFFFFFFu) return "RGB(254,254,254)";
    const std::uint32_t v = static_cast<std::uint32_t>(color);
    char buf[48];
    std::snprintf(buf, sizeof buf, "RGB(%u,%u,%u)", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
    return buf;
}

std::string CompileContext::MakeDrawLine(int n) const {
    if (n < 0 || n >= OutputCount() || outputNames[n] == ".....") return {};
    std::string r = outputNames[n];
    if (!paramNames.empty()) {
        r += "(";
        for (std::size_t i = 0; i < paramNames.size(); ++i) r += (i ? "," : "") + paramNames[i];
        r += ")";
    }
    const std::string c = ColorText(n);
    const OutputAttr a = n < static_cast<int>(attrs.size()) ? attrs[n] : OutputAttr{};
    const std::string t = "," + std::to_string(a.thick);
    switch (a.style) {
        case 1:
            return ".column(cltVolStick,0," + r + "," + c + ");\r\n";
        case 2:
            return ".column(cltStick,0," + r + "," + c + ");\r\n";
        case 3:
            return ".circular(citCircle," + r + "," + c + t + ");\r\n";
        case 4:
            return ".column(cltLineStick,0," + r + "," + c + ");\r\n";
        case 5:
            return ".circular(citCross," + r + "," + c + t + ");\r\n";
        case 6:
            return ".column(cltColorStick,0," + r + "," + c + ");\r\n";
        case 10:
            return ".circular(citDotLine," + r + "," + c + t + ");\r\n";
        case 13:
            return ".circular(citPoint," + r + "," + c + t + ");\r\n";
        case 14:
            return ".circular(citSar," + r + "," + c + t + ");\r\n";
        case 15:
            return ".column(cltRTVolStick,0," + r + "," + c + ");\r\n";
        default:
            return ".curveline(" + r + "," + c + t + ");\r\n";
    }
}

std::size_t CompileContext::FindArgumentEnd(std::size_t start, std::size_t last) const {
    int d = 0;
    for (std::size_t i = start; i <= last && i < joined.size(); ++i) {
        if (joined[i] == KwLParen)
            ++d;
        else if (joined[i] == KwRParen)
            --d;
        else if (joined[i] == KwComma && d == 0)
            return i;
    }
    return last + 1;
}

namespace {
const char* PloyStyle(int style) {
    switch (style) {
        case 1:
            return "ployVOLStick";
        case 2:
            return "ployStick";
        case 3:
            return "ployCircledot";
        case 4:
            return "ployLinestick";
        case 5:
            return "ployCrossdot";
        case 6:
            return "ployColorstick";
        case 10:
            return "ployDotline";
        case 13:
            return "ployPointdot";
        case 14:
            return "ploySar";
        case 15:
            return "ployRTVOLStick";
        default:
            return "ployNomal";
    }
}
}  // namespace

std::string CompileContext::TranslateStatement(std::size_t first, std::size_t last, int pass,
                                               std::size_t rangeStart) {
    const Vocabulary& v = Vocab();
    std::string s;
    int outIdx = -1;
    bool hadColon = false;
    std::vector<std::string> params;
    if (last >= joined.size() || first > last) return s;
    for (std::size_t i = first; i <= last; ++i) {
        const int t = joined[i];
        if (t == KwColon) {
            hadColon = true;
            if (pass == 1 && i > first && joined[i - 1] - IdOutputBase >= 0)
                outIdx = joined[i - 1] - IdOutputBase;
        }
        if (auto f = v.dataFieldMap.find(t); f != v.dataFieldMap.end())
            if (std::find(fieldWords_.begin(), fieldWords_.end(), f->second) == fieldWords_.end())
                fieldWords_.push_back(f->second);
        if (auto k = v.keywordTextMap.find(t); k != v.keywordTextMap.end()) {
            s += k->second;
        } else if (t >= IdOwnBase && t < IdOwnBase + static_cast<int>(ownNames.size())) {
            s += ownNames[t - IdOwnBase];
        } else if (t >= IdOutputBase && t < IdOutputBase + OutputCount()) {
            s += outputNames[t - IdOutputBase];
        } else if (t >= IdConstBase && t < IdConstBase + static_cast<int>(constTexts_.size())) {
            s += constTexts_[t - IdConstBase];
        } else if (t >= IdStringBase && t < IdStringBase + static_cast<int>(strings_.size())) {
            s += "\"" + strings_[t - IdStringBase] + "\"";
        } else if (v.drawFunctionIds.count(t) && v.drawFunctionMap.count(t)) {
            // Draw-function rewriting: arguments become generated intermediates.
            const int n = curStmtOutput_;
            s = v.drawFunctionMap.at(t) + "(";
            const int argc = ArgCount(t);
            std::size_t start = i + 2;
            for (int a = 0; a < argc; ++a) {
                std::string arg;
                std::size_t end;
                if (a == argc - 1) {
                    end = last + 1;
                    arg = start <= last ? TranslateStatement(start, last, 0, start) : std::string();
                    std::size_t cut = arg.rfind(')');
                    if (cut != std::string::npos) arg.erase(cut);
                } else {
                    end = FindArgumentEnd(start, last);
                    arg = (start < end) ? TranslateStatement(start, end - 1, 0, start)
                                        : std::string();
                }
                if (pass == 1) {
                    if (static_cast<int>(ownNames.size()) >= kMaxNames) {
                        genFailed_ = true;
                        Fail(ErrTooManyOwn, joinedOffsets_[i]);
                        return s;
                    }
                    char name[48];
                    std::snprintf(name, sizeof name, ".tempdrawparam%d", drawParamCounter_++);
                    ownMap_[name] = IdOwnBase + static_cast<int>(ownNames.size());
                    ownNames.push_back(name);
                    params.push_back(std::string(name) + "=" + arg + ";\r\n");
                    arg = name;
                }
                s += arg + ",";
                start = end + 1;
            }
            const OutputAttr a =
                (n >= 0 && n < static_cast<int>(attrs.size())) ? attrs[n] : OutputAttr{};
            s += ColorText(n) + "," + std::to_string(a.thick) + "," + PloyStyle(a.style) + ")";
            if (t == KwDrawText || t == KwDrawNumber) {
                std::size_t cut = s.rfind(')');
                if (cut != std::string::npos) s.erase(cut);
                s += t == KwDrawText ? ",0)" : ",1)";
            }
            break;
        } else {
            std::string w = FindKeywordName(t);
            std::string msg = w.empty() ? std::string(kSyntaxError) : w + kNotSupported;
            s += msg;
            if (!untranslatable_) {
                untranslatable_ = true;
                untranslatableAt_ = rangeStart;
                untranslatableText_ = msg;
            }
        }
    }
    if (pass == 1) {
        if (!s.empty()) s += ";\r\n";
        if (hadColon) s += MakeDrawLine(outIdx);
        std::string front;
        for (const auto& p : params) front += p;
        s = front + s;
    }
    return s;
}

bool CompileContext::GenerateInternalScript() {
    fieldWords_.clear();
    drawParamCounter_ = 0;
    internalText.clear();
    for (int pass = 0; pass < 2; ++pass) {
        std::size_t first = 0;
        std::size_t stmt = 0;
        for (std::size_t i = 0; i < joined.size(); ++i) {
            if (joined[i] != KwEnd) continue;
            curStmtOutput_ = stmt < stmtOutput_.size() ? stmtOutput_[stmt] : -1;
            if (i > first) {
                std::string s = TranslateStatement(first, i - 1, pass, first);
                if (genFailed_) return false;
                if (pass == 1) internalText += s;
            }
            if (pass == 0 && untranslatable_) {
                Fail(ErrUntranslatable, joinedOffsets_[untranslatableAt_], untranslatableText_);
                return false;
            }
            first = i + 1;
            ++stmt;
        }
    }
    FillParserLists();
    return true;
}

void CompileContext::FillParserLists() {
    handParamNames = paramNames;
    handParamValues.clear();
    for (const auto& t : paramValueTexts) {
        float f = 0;
        ParseNumericLiteral(t, &f);
        handParamValues.push_back(f);
    }
    handOwnNames = ownNames;
    handFieldWords = fieldWords_;
    handOutputNames = outputNames;
}

}  // namespace fc
