#include <Bedrock/OMLog.h>
#include <Bedrock/OMString.h>
#include <Bedrock/OMWarn.h>
#include <platform/text.h>

#include <cstdio>

namespace {

constexpr int kBytesPerLine = 16;
constexpr int kLineLength = 65;  // 48 hex columns, a TAB, 16 characters

void BuildLine(const unsigned char* bytes, int count, char (&line)[kLineLength + 1]) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (int slot = 0; slot < kBytesPerLine; ++slot) {
        char* hex = line + 3 * slot;
        char& shown = line[49 + slot];
        if (slot < count) {
            hex[0] = kHex[bytes[slot] >> 4];
            hex[1] = kHex[bytes[slot] & 15];
            shown = bytes[slot] ? static_cast<char>(bytes[slot]) : ' ';
        } else {
            hex[0] = hex[1] = '-';
            shown = ' ';
        }
        hex[2] = ' ';
    }
    line[48] = '\t';
    line[kLineLength] = '\0';
}

}  // namespace

namespace OM {

void MemoryDump(const char* data, int length, int logIndex) {
    if (!data || length <= 0) {
        OM_WARN();
        return;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    char line[kLineLength + 1];
    if (logIndex < 0) {
        char header[96];
        sprintf_s(header, sizeof header, "MemoryDump, Start %p, Length %d", static_cast<const void*>(data), length);
        std::printf("%s\n", header);
        for (int offset = 0; offset < length; offset += kBytesPerLine) {
            BuildLine(bytes + offset, length - offset, line);
            std::printf("%s\n", line);
        }
        std::fflush(stdout);
        return;
    }
    constexpr int kLevel = 4;
    const auto channel = static_cast<unsigned int>(logIndex);
    OMLog_Begin(channel, kLevel) << "MemoryDump, Start " << static_cast<const void*>(data) << ", Length " << length
                                 << OMLog_End;
    for (int offset = 0; offset < length; offset += kBytesPerLine) {
        BuildLine(bytes + offset, length - offset, line);
        OMLog_Begin(channel, kLevel) << line << OMLog_End;
    }
}

}  // namespace OM
