// What every test of the protocol center shares: the log channels the main
// program creates (all three captured), the event module, and handlers that
// record what the routing hands them.
#pragma once

#include <Crossway/QVInter_Proto.h>
#include <Protoforge/IProtoforge.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pftest {

struct LogLine {
    unsigned nChannel = 0;
    int nLevel = 0;
    std::string text;
};

// Lines written since the last take, in the order they were written.
std::vector<LogLine> TakeLogLines();
// Takes lines until `done` holds for the lines taken so far (bounded in real
// time); returns them all.
std::vector<LogLine> WaitForLogLines(bool (*done)(const std::vector<LogLine>&));
// Waits until a line of the channel contains `text`; returns that line, ""
// when none came.
std::string WaitForLineWith(unsigned nChannel, const std::string& text);

struct ReplyCall {
    int nHandler = 0;  // which handler ran
    unsigned nConnID = 0;
    unsigned nSerialNo = 0;
    QV_ProtoRet enRet = QV_ProtoRet_Succeed;
    std::string data;
    bool bNullData = false;
};

struct PushCall {
    int nHandler = 0;
    unsigned nConnID = 0;
    std::string data;
};

// Everything the handlers below saw since the last take.
std::vector<ReplyCall> TakeReplies();
std::vector<PushCall> TakePushes();
std::vector<std::pair<int, unsigned>> TakeCloses();  // (hook, connection id)

void RecordReply(int nHandler, unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                 const char* pData, int nLen);
void RecordPush(int nHandler, unsigned nConnID, const char* pData, int nLen);
void RecordClose(int nHook, unsigned nConnID);

// Distinct plain functions, as modules register them.
template <int N>
void OnReply(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet, const char* pData, int nLen) {
    RecordReply(N, nConnID, nSerialNo, enRet, pData, nLen);
}
template <int N>
void OnPush(unsigned nConnID, const char* pData, int nLen) {
    RecordPush(N, nConnID, pData, nLen);
}
template <int N>
void OnClose(unsigned nConnID) {
    RecordClose(N, nConnID);
}

// Reply handlers are never removed, so every test registers its own commands:
// a fresh command number each call.
unsigned FreshCmd();

}  // namespace pftest
