// Kernel events behind opaque handles.
#pragma once

#include <Bedrock/BedrockExport.h>

#include <platform/types.h>

// An unnamed event; manual reset when autoReset is false. Null on failure.
BEDROCK_EXPORT HANDLE XEvent_Create(bool autoReset, bool initiallySet);
BEDROCK_EXPORT bool XEvent_Set(HANDLE event);
BEDROCK_EXPORT bool XEvent_Reset(HANDLE event);
// 1 when the event was set (an auto-reset event is reset again), 0 on
// time-out, -1 for a null event. ms = 0 waits without a time limit.
BEDROCK_EXPORT int XEvent_Wait(HANDLE event, unsigned ms);
BEDROCK_EXPORT void XEvent_Delete(HANDLE event);
