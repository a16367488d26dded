#include "Trade/Comm/LoginResultJson.h"

#include <Bedrock/OMCrypt.h>

#include <cstring>
#include <utility>

namespace qv_trade {
namespace {

// JSON text of a string, measured first, then appended into room made for
// it.
class JsonQuoted {
public:
    explicit JsonQuoted(const std::string& text) : m_text(text) {}

    std::size_t Size() const {
        std::size_t n = 0;
        Walk([&](const char*, std::size_t len) { n += len; });
        return n;
    }
    void AppendTo(std::string& out) const {
        Walk([&](const char* piece, std::size_t len) { out.append(piece, len); });
    }

private:
    static unsigned DecodeUtf8(const unsigned char*& s, const unsigned char* e) {
        constexpr unsigned kReplacement = 0xFFFD;
        const unsigned first = *s;
        auto cont = [&](std::size_t i) { return static_cast<unsigned>(s[i]) & 0x3F; };
        if (first < 0xE0) {
            if (e - s < 2) return kReplacement;
            const unsigned c = ((first & 0x1F) << 6) | cont(1);
            s += 1;
            return c < 0x80 ? kReplacement : c;
        }
        if (first < 0xF0) {
            if (e - s < 3) return kReplacement;
            const unsigned c = ((first & 0x0F) << 12) | (cont(1) << 6) | cont(2);
            s += 2;
            return (c >= 0xD800 && c <= 0xDFFF) || c < 0x800 ? kReplacement : c;
        }
        if (first < 0xF8) {
            if (e - s < 4) return kReplacement;
            const unsigned c = ((first & 0x07) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3);
            s += 3;
            return c < 0x10000 ? kReplacement : c;
        }
        return kReplacement;
    }

    template <typename Emit>
    static void EmitUnit(Emit& emit, unsigned unit) {
        static constexpr char kHex[] = "0123456789abcdef";
        const char escaped[6] = {'\\', 'u', kHex[(unit >> 12) & 0xF], kHex[(unit >> 8) & 0xF],
                                 kHex[(unit >> 4) & 0xF], kHex[unit & 0xF]};
        emit(escaped, sizeof escaped);
    }

    template <typename Emit>
    void Walk(Emit emit) const {
        emit("\"", 1);
        const auto* s = reinterpret_cast<const unsigned char*>(m_text.data());
        const auto* e = s + m_text.size();
        for (; s < e; ++s) {
            const char c = static_cast<char>(*s);
            switch (c) {
                case '"': emit("\\\"", 2); continue;
                case '\\': emit("\\\\", 2); continue;
                case '\b': emit("\\b", 2); continue;
                case '\f': emit("\\f", 2); continue;
                case '\n': emit("\\n", 2); continue;
                case '\r': emit("\\r", 2); continue;
                case '\t': emit("\\t", 2); continue;
                default: break;
            }
            if (*s < 0x20) {
                EmitUnit(emit, *s);
            } else if (*s < 0x80) {
                emit(&c, 1);
            } else {
                const unsigned cp = DecodeUtf8(s, e);
                if (cp < 0x10000) {
                    EmitUnit(emit, cp);
                } else {
                    EmitUnit(emit, 0xD800 + (((cp - 0x10000) >> 10) & 0x3FF));
                    EmitUnit(emit, 0xDC00 + ((cp - 0x10000) & 0x3FF));
                }
            }
        }
        emit("\"", 1);
    }

    const std::string& m_text;
};

// ---- reading ----

constexpr int kMaxDepth = 64;

unsigned HexValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    return 16;
}

// Decodes the raw content of a string (between its quotes) and hands every
// byte to put(char); false for a bad escape or a lone first half of a pair.
// The decoded text is never longer than the raw one.
template <typename Put>
bool DecodeString(const char* p, const char* e, Put&& put) {
    auto readHex4 = [&](unsigned* unit) {
        if (e - p < 4) return false;
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            const unsigned h = HexValue(p[i]);
            if (h > 15) return false;
            v = (v << 4) | h;
        }
        p += 4;
        *unit = v;
        return true;
    };
    while (p < e) {
        const char c = *p++;
        if (c != '\\') {
            put(c);
            continue;
        }
        if (p == e) return false;
        const char esc = *p++;
        switch (esc) {
            case '"': put('"'); continue;
            case '\\': put('\\'); continue;
            case '/': put('/'); continue;
            case 'b': put('\b'); continue;
            case 'f': put('\f'); continue;
            case 'n': put('\n'); continue;
            case 'r': put('\r'); continue;
            case 't': put('\t'); continue;
            case 'u': break;
            default: return false;
        }
        unsigned cp = 0;
        if (!readHex4(&cp)) return false;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            unsigned low = 0;
            if (e - p < 2 || p[0] != '\\' || p[1] != 'u') return false;
            p += 2;
            if (!readHex4(&low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        // UTF-8, as the JSON library writes a decoded code point.
        if (cp < 0x80) {
            put(static_cast<char>(cp));
        } else if (cp < 0x800) {
            put(static_cast<char>(0xC0 | (cp >> 6)));
            put(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            put(static_cast<char>(0xE0 | (cp >> 12)));
            put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            put(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            put(static_cast<char>(0xF0 | (cp >> 18)));
            put(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            put(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return true;
}

// A reading position in the text. Every step checks the end first.
class Cursor {
public:
    Cursor(const char* p, const char* e) : m_p(p), m_e(e) {}

    void SkipSpace() {
        while (m_p < m_e && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r')) ++m_p;
    }
    bool Peek(char c) {
        SkipSpace();
        return m_p < m_e && *m_p == c;
    }
    bool Take(char c) {
        if (!Peek(c)) return false;
        ++m_p;
        return true;
    }
    // A string whose escapes all decode: its raw content in [*begin, *end).
    bool String(const char** begin, const char** end) {
        if (!Take('"')) return false;
        const char* start = m_p;
        while (m_p < m_e && *m_p != '"') m_p += (*m_p == '\\' && m_e - m_p > 1) ? 2 : 1;
        if (m_p >= m_e) return false;
        *begin = start;
        *end = m_p++;
        return DecodeString(*begin, *end, [](char) {});
    }
    bool Value(int depth) {
        SkipSpace();
        if (m_p >= m_e || depth > kMaxDepth) return false;
        const char* b = nullptr;
        const char* e = nullptr;
        switch (*m_p) {
            case '{': return Members(depth, [&](const char*, const char*) { return Value(depth + 1); });
            case '[': return Elements(depth);
            case '"': return String(&b, &e);
            case 't': return Word("true");
            case 'f': return Word("false");
            case 'n': return Word("null");
            default: return Number();
        }
    }
    // An object; onMember(keyBegin, keyEnd) reads the member's value.
    template <typename OnMember>
    bool Members(int depth, OnMember&& onMember) {
        if (depth > kMaxDepth || !Take('{')) return false;
        if (Take('}')) return true;
        for (;;) {
            const char* kb = nullptr;
            const char* ke = nullptr;
            if (!String(&kb, &ke) || !Take(':') || !onMember(kb, ke)) return false;
            if (Take('}')) return true;
            if (!Take(',')) return false;
        }
    }

private:
    bool Elements(int depth) {
        if (!Take('[')) return false;
        if (Take(']')) return true;
        for (;;) {
            if (!Value(depth + 1)) return false;
            if (Take(']')) return true;
            if (!Take(',')) return false;
        }
    }
    bool Word(const char* word) {
        const std::size_t n = std::strlen(word);
        if (static_cast<std::size_t>(m_e - m_p) < n || std::memcmp(m_p, word, n) != 0) return false;
        m_p += n;
        return true;
    }
    bool Digits() {
        const char* start = m_p;
        while (m_p < m_e && *m_p >= '0' && *m_p <= '9') ++m_p;
        return m_p > start;
    }
    bool Number() {
        if (m_p < m_e && *m_p == '-') ++m_p;
        if (!Digits()) return false;
        if (m_p < m_e && *m_p == '.') {
            ++m_p;
            if (!Digits()) return false;
        }
        if (m_p < m_e && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            if (m_p < m_e && (*m_p == '+' || *m_p == '-')) ++m_p;
            if (!Digits()) return false;
        }
        return true;
    }

    const char* m_p;
    const char* m_e;
};

}  // namespace

std::string LoginResultToJson(const Qdt_Trd_LoginRetInfo_PingAn& info) {
    const std::pair<const char*, const std::string*> members[] = {
        {"\"Branch\":", &info.branch},
        {"\"LoginToken\":", &info.loginToken},
        {"\"MainFundID\":", &info.mainFundId},
        {"\"UserCode\":", &info.userCode},
    };
    std::size_t size = 2 + 3 + 1;  // braces, commas and the line feed
    for (const auto& m : members) size += std::strlen(m.first) + JsonQuoted(*m.second).Size();
    std::string text;
    text.reserve(size);
    text += '{';
    for (const auto& m : members) {
        if (text.size() > 1) text += ',';
        text += m.first;
        JsonQuoted(*m.second).AppendTo(text);
    }
    text += "}\n";
    return text;
}

bool LoginResultFromJson(const char* text, std::size_t len, Qdt_Trd_LoginRetInfo_PingAn* out) {
    if (!text || !out) return false;
    // First the whole object is checked, so that a refused text changes
    // nothing; then the members are read straight into *out.
    {
        Cursor check(text, text + len);
        if (!check.Peek('{') || !check.Value(0)) return false;
    }
    OM::SecureWipe(out->loginToken);
    out->userCode.clear();
    out->branch.clear();
    out->mainFundId.clear();
    const std::pair<const char*, std::string*> fields[] = {
        {"LoginToken", &out->loginToken},
        {"UserCode", &out->userCode},
        {"Branch", &out->branch},
        {"MainFundID", &out->mainFundId},
    };
    Cursor read(text, text + len);
    std::string key;
    return read.Members(0, [&](const char* kb, const char* ke) {
        key.clear();
        DecodeString(kb, ke, [&](char c) { key += c; });
        std::string* field = nullptr;
        for (const auto& f : fields)
            if (key == f.first) field = f.second;
        if (!field) return read.Value(1);
        const bool secret = field == &out->loginToken;
        if (secret)
            OM::SecureWipe(*field);
        else
            field->clear();
        if (!read.Peek('"')) return read.Value(1);  // not a text: stays empty
        const char* vb = nullptr;
        const char* ve = nullptr;
        if (!read.String(&vb, &ve)) return false;
        // Room for the raw text first: decoding never outgrows it, so no
        // partial copy of the token is left in an outgrown buffer.
        if (field->capacity() < static_cast<std::size_t>(ve - vb)) {
            std::string room;
            room.reserve(static_cast<std::size_t>(ve - vb));
            field->swap(room);
        }
        return DecodeString(vb, ve, [&](char c) { field->push_back(c); });
    });
}

}  // namespace qv_trade
