#include "ProtoforgeTestSupport.h"

#include <Bedrock/OMHash.h>
#include <Bedrock/OMLog.h>
#include <Eventide/IEventide.h>
#include <testing/LoopDriver.h>

#include <mutex>

namespace pftest {

namespace {

std::mutex g_mutex;
std::vector<LogLine> g_lines;
std::vector<ReplyCall> g_replies;
std::vector<PushCall> g_pushes;
std::vector<std::pair<int, unsigned>> g_closes;

void OnLogLine(unsigned int nChannel, int nLevel, const char* text) {
    std::lock_guard lock(g_mutex);
    g_lines.push_back({nChannel, nLevel, text ? text : ""});
}

// The main program's channels 0 to 2, every line captured, and the event
// module, for the whole test program.
class ProtoforgeEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        OM::OMRandomInit();
        OMLog_Init(3);
        for (unsigned i = 0; i < 3; ++i) OMLog_SetCallBack(i, &OnLogLine, true);
        IEventide::Init();
    }
    void TearDown() override {
        IEventide::UnInit();
        for (unsigned i = 0; i < 3; ++i) OMLog_SetCallBack(i, nullptr, false);
        OMLog_UnInit();
    }
};

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new ProtoforgeEnvironment);

}  // namespace

std::vector<LogLine> TakeLogLines() {
    std::lock_guard lock(g_mutex);
    std::vector<LogLine> lines;
    lines.swap(g_lines);
    return lines;
}

std::vector<LogLine> WaitForLogLines(bool (*done)(const std::vector<LogLine>&)) {
    std::vector<LogLine> lines;
    EXPECT_TRUE(vltest::WaitUntil([&] {
        for (LogLine& line : TakeLogLines()) lines.push_back(std::move(line));
        return done(lines);
    }));
    return lines;
}

std::string WaitForLineWith(unsigned nChannel, const std::string& text) {
    std::string found;
    vltest::WaitUntil([&] {
        for (const LogLine& line : TakeLogLines())
            if (found.empty() && line.nChannel == nChannel &&
                line.text.find(text) != std::string::npos)
                found = line.text;
        return !found.empty();
    });
    return found;
}

std::vector<ReplyCall> TakeReplies() {
    std::lock_guard lock(g_mutex);
    std::vector<ReplyCall> out;
    out.swap(g_replies);
    return out;
}

std::vector<PushCall> TakePushes() {
    std::lock_guard lock(g_mutex);
    std::vector<PushCall> out;
    out.swap(g_pushes);
    return out;
}

std::vector<std::pair<int, unsigned>> TakeCloses() {
    std::lock_guard lock(g_mutex);
    std::vector<std::pair<int, unsigned>> out;
    out.swap(g_closes);
    return out;
}

void RecordReply(int nHandler, unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                 const char* pData, int nLen) {
    ReplyCall call{nHandler, nConnID, nSerialNo, enRet, {}, pData == nullptr};
    if (pData && nLen > 0) call.data.assign(pData, static_cast<std::size_t>(nLen));
    std::lock_guard lock(g_mutex);
    g_replies.push_back(std::move(call));
}

void RecordPush(int nHandler, unsigned nConnID, const char* pData, int nLen) {
    PushCall call{nHandler, nConnID, {}};
    if (pData && nLen > 0) call.data.assign(pData, static_cast<std::size_t>(nLen));
    std::lock_guard lock(g_mutex);
    g_pushes.push_back(std::move(call));
}

void RecordClose(int nHook, unsigned nConnID) {
    std::lock_guard lock(g_mutex);
    g_closes.emplace_back(nHook, nConnID);
}

unsigned FreshCmd() {
    static unsigned s_nNext = 60000;
    return ++s_nNext;
}

}  // namespace pftest
