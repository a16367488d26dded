// Numbered log channels. A line is built on the calling thread,
//
//     OMLog_Begin(1, 2) << "connected id=" << id << OMLog_End;
//
// and then handed to the channel's callback and/or queued to the channel's own
// thread, which appends it to the channel's file or to standard output. While a
// line is being built the channel is locked, so lines never interleave; a
// nested line on the same thread continues the current one.
#pragma once

#include <Bedrock/BedrockExport.h>
#include <platform/types.h>

#include <cstdint>
#include <string>

class OMLog;
class IOMLog;

// Receives every finished line of a channel, on the logging thread, while the
// channel is still locked.
using OMLogCallBack = void (*)(unsigned int index, int level, const char* text);
using OMLogManipulator = void (*)(IOMLog* log);

// Creates `count` channels 0 .. count-1 and starts their threads. Refused (a
// failed check) for 0 or while channels exist.
BEDROCK_EXPORT void OMLog_Init(unsigned int count);
// Stops and deletes every channel, the default channel included.
BEDROCK_EXPORT void OMLog_UnInit();
BEDROCK_EXPORT void OMLog_Enable(unsigned int index, bool on);
// Appends the channel's lines to the file at `path` (UTF-16), created when
// missing. False, with a failed check, for a bad index or path or a file that
// cannot be opened.
BEDROCK_EXPORT bool OMLog_SetFilePath(unsigned int index, const WCHAR* path);
// With `replace` the callback takes the place of the file or console output.
// A null callback removes it and the channel writes on its own again.
BEDROCK_EXPORT void OMLog_SetCallBack(unsigned int index, OMLogCallBack callback, bool replace);
// Starts a line. An index without a channel logs through the default channel,
// which writes to standard output.
BEDROCK_EXPORT IOMLog& OMLog_Begin(unsigned int index, int level);
BEDROCK_EXPORT void OMLog_End(IOMLog* log);

class BEDROCK_EXPORT IOMLog {
public:
    // Creates a channel with that index and starts its thread.
    explicit IOMLog(unsigned int index);
    ~IOMLog();
    IOMLog(const IOMLog&) = delete;
    IOMLog& operator=(const IOMLog&) = delete;

    // Narrow texts are appended as they are; wide texts in the ANSI code page.
    // Null or empty texts append nothing.
    IOMLog& operator<<(const char* text);
    IOMLog& operator<<(const std::string& text);
    IOMLog& operator<<(const WCHAR* text);
    IOMLog& operator<<(const std::u16string& text);
    // Characters are numbers here: 'A' is written as 65.
    IOMLog& operator<<(char v) { return AppendInt32(v); }
    IOMLog& operator<<(short v) { return AppendInt32(v); }
    IOMLog& operator<<(int v) { return AppendInt32(v); }
    IOMLog& operator<<(long v) { return AppendInt64(v); }
    IOMLog& operator<<(long long v) { return AppendInt64(v); }
    IOMLog& operator<<(unsigned char v) { return AppendUInt32(v); }
    IOMLog& operator<<(unsigned short v) { return AppendUInt32(v); }
    IOMLog& operator<<(unsigned int v) { return AppendUInt32(v); }
    IOMLog& operator<<(unsigned long v) { return AppendUInt64(v); }
    IOMLog& operator<<(unsigned long long v) { return AppendUInt64(v); }
    IOMLog& operator<<(bool v);  // 1 or 0
    IOMLog& operator<<(float v) { return *this << static_cast<double>(v); }
    IOMLog& operator<<(double v);
    // The address as uppercase hexadecimal digits, most significant first.
    IOMLog& operator<<(const void* p);
    IOMLog& operator<<(OMLogManipulator manipulator);

    OMLog* GetLog() const { return m_pLog; }

private:
    IOMLog& AppendInt32(std::int32_t v);
    IOMLog& AppendInt64(std::int64_t v);
    IOMLog& AppendUInt32(std::uint32_t v);
    IOMLog& AppendUInt64(std::uint64_t v);

    OMLog* m_pLog;
};
