// Routes the framework's log channels and failed-check reports into the
// process's log (Logbook).
#pragma once

namespace MainAppLogCenter {
// Category and level that a framework line of `channel` and `level` gets.
const char* CategoryOfChannel(unsigned int channel);
int LogbookLevelOf(int frameworkLevel);

// Callback of every framework log channel.
void K7RQVLogCallBack(unsigned int channel, int level, const char* text);
// Callback of the framework's failed checks: at most one per second.
void OMAssertLogCallBackFunc(const char* file, int line);

// Installs both callbacks (they replace the channels' own output) once the
// channels exist; Stop takes them away before the channels go.
void Start(unsigned int channelCount);
void Stop(unsigned int channelCount);
}  // namespace MainAppLogCenter
