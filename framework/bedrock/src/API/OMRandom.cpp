// Random values and unique identifiers. Uniqueness rests on the time stamp
// and the two counters; the pseudo-random parts only spread the values.
#include <Bedrock/OMCriticalSection.h>
#include <Bedrock/OMEncode.h>
#include <Bedrock/OMHash.h>
#include <Bedrock/OMTime.h>
#include <Bedrock/OMWarn.h>

#include <cstring>

namespace {

struct GeneratorState {
    OMCriticalSection lock;
    std::uint64_t startStamp = 0;  // 0 until OMRandomInit
    std::uint16_t counter16 = 0;
    std::uint32_t counter24 = 0;
};

GeneratorState& State() {
    static GeneratorState state;
    return state;
}

// The runtime's generator: 15-bit values, state per thread, seed 1 until the
// thread seeds it.
thread_local std::uint32_t t_randState = 1;

void SeedRand(std::uint32_t seed) { t_randState = seed; }

std::uint32_t Rand() {
    t_randState = t_randState * 214013u + 2531011u;
    return (t_randState >> 16) & 0x7FFFu;
}

std::uint64_t MicroTimeStamp() { return static_cast<std::uint64_t>(OM::GetMicroTimeStamp()); }

bool Initialised() {
    OMCriticalSectionAutoEL guard(&State().lock);
    return State().startStamp != 0;
}

void PutBigEndian(char* out, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out[i] = static_cast<char>(value & 0xFF);
        value >>= 8;
    }
}

}  // namespace

namespace OM {

namespace {

// Clears the 48-byte text, makes one identifier and lets `encode` write it.
template <typename Encode>
char* UniqueIDText(char* out, Encode encode) {
    if (!out) {
        OM_WARN();
        return nullptr;
    }
    std::memset(out, 0, kUniqueIDTextBufLen);
    char id[kUniqueIDLen] = {};
    GetRand_UniqueID(id);
    encode(id, out);
    return out;
}

}  // namespace

void OMRandomInit() {
    int anchor = 0;
    SeedRand(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&anchor)));
    GeneratorState& s = State();
    OMCriticalSectionAutoEL guard(&s.lock);
    if (s.startStamp != 0) return;
    s.startStamp = MicroTimeStamp();
    s.counter16 = static_cast<std::uint16_t>(Rand());
    s.counter24 = Rand() & 0xFFFFFFu;
}

std::uint32_t GetRand_UInt32() {
    if (!Initialised()) OM_WARN();
    const std::uint32_t r1 = Rand();
    const std::uint32_t r2 = Rand();
    return r1 * 65536u + r2 % 65530u;
}

std::uint64_t GetRand_UInt64() {
    if (!Initialised()) OM_WARN();
    std::uint16_t counter = 0;
    {
        GeneratorState& s = State();
        OMCriticalSectionAutoEL guard(&s.lock);
        counter = ++s.counter16;
    }
    const std::uint64_t low = Rand() % 10;
    const std::uint64_t time = MicroTimeStamp() & ((1ull << 36) - 1);
    const std::uint64_t high = Rand() & 0xFFu;
    return low | (time << 4) | (static_cast<std::uint64_t>(counter) << 40) | (high << 56);
}

void GetRand_UniqueID(char* out) {
    if (!out || !Initialised()) {
        OM_WARN();
        return;
    }
    std::uint32_t counter = 0;
    std::uint64_t start = 0;
    {
        GeneratorState& s = State();
        OMCriticalSectionAutoEL guard(&s.lock);
        s.counter24 = (s.counter24 + 1) & 0xFFFFFFu;
        counter = s.counter24;
        start = s.startStamp;
    }
    const std::uint64_t head = (static_cast<std::uint64_t>(Rand() & 0xFFFu) << 52) |
                               (MicroTimeStamp() & ((1ull << 52) - 1));
    PutBigEndian(out, head, 8);
    PutBigEndian(out + 8, counter, 3);
    PutBigEndian(out + 11, start & 0xFFFFFFFFu, 4);
    out[15] = static_cast<char>(Rand() % 100);
}

char* GetRand_UniqueIDHexStr(char* out) {
    return UniqueIDText(out, [](const char* id, char* text) {
        BinToHexStr(id, kUniqueIDLen, text, kUniqueIDTextBufLen);
    });
}

char* GetRand_UniqueIDBase64(char* out) {
    return UniqueIDText(out, [](const char* id, char* text) {
        if (Base64_Encode(id, kUniqueIDLen, text, kUniqueIDTextBufLen) <= 0) {
            text[0] = '\0';
            OM_WARN();
        }
    });
}

}  // namespace OM
