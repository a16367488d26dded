// Log records and the log manager of the process.
//
//     if (Logbook::IsLevelEnable(3))
//         Logbook(3, "MAIN", "MainApp", "CMainApp::InitInstance", __LINE__) << "step " << n;
//
// A record is written when it is destroyed at the end of the statement, and
// only when its level is enabled at that moment. Levels run from 1 (most
// verbose) to 5 (fatal); a level is enabled when the log manager exists and
// the level is at or above the manager's level (2 unless set).
#pragma once

#include <Logbook/LogbookExport.h>

#include <cstdint>
#include <string>

class LOGBOOK_EXPORT Logbook {
public:
    Logbook(int level, const char* category, const char* file, const char* function, int line);
    ~Logbook();
    Logbook(const Logbook&) = delete;
    Logbook& operator=(const Logbook&) = delete;

    static bool IsLevelEnable(int level);

    // Narrow texts are written byte for byte; wide (UTF-16) texts as UTF-8.
    // A null text appends nothing.
    Logbook& operator<<(const char* text);
    Logbook& operator<<(const std::string& text);
    Logbook& operator<<(const char16_t* text);
    Logbook& operator<<(const std::u16string& text);
    // A plain char is a character; the explicitly signed and unsigned 8-bit
    // types are numbers.
    Logbook& operator<<(char c);
    Logbook& operator<<(signed char v) { return AppendSigned(v); }
    Logbook& operator<<(unsigned char v) { return AppendUnsigned(v); }
    Logbook& operator<<(short v) { return AppendSigned(v); }
    Logbook& operator<<(unsigned short v) { return AppendUnsigned(v); }
    Logbook& operator<<(int v) { return AppendSigned(v); }
    Logbook& operator<<(unsigned int v) { return AppendUnsigned(v); }
    Logbook& operator<<(long v) { return AppendSigned(v); }
    Logbook& operator<<(unsigned long v) { return AppendUnsigned(v); }
    Logbook& operator<<(long long v) { return AppendSigned(v); }
    Logbook& operator<<(unsigned long long v) { return AppendUnsigned(v); }
    Logbook& operator<<(bool v);  // 1 or 0
    Logbook& operator<<(float v) { return *this << static_cast<double>(v); }
    Logbook& operator<<(double v);  // as printf's %g
    Logbook& operator<<(const void* p);  // 0x followed by hexadecimal digits

private:
    Logbook& AppendSigned(long long v);
    Logbook& AppendUnsigned(unsigned long long v);

    int m_nLevel;
    std::string m_strLine;  // source place first, then the streamed values
};

// The log manager: one per process, owning the log file and its writer
// thread. Settings made before Create (folder, file prefix) decide where the
// file goes; the level may change at any time.
class LOGBOOK_EXPORT CVLLogManager {
public:
    // The manager of the process, created on request; null when it does not
    // exist and `create` is false.
    static CVLLogManager* GetInstance(bool create);
    // Creates the manager and opens its log file; false when the file cannot
    // be opened (records are then dropped). Calling it again keeps the file.
    static bool Create();
    // Writes every pending record, closes the file and deletes the manager.
    static void Release();

    // The folder of the log files (UTF-16; '\' or '/' separators). Default:
    // $VL_LOG_DIR, else $XDG_STATE_HOME/vlclient/Logs, else
    // <home>/.local/state/vlclient/Logs with <home> from $HOME or, when that
    // is unset, the password database (no folder at all: no log file).
    // Folders the manager creates are 0700, log files 0600.
    static void SetLogFolder(const char16_t* folder);
    // The file is "<prefix>_<tab id>.log" in the log folder, so that the
    // processes of one run share a prefix and differ by tab id. Without a
    // prefix the process id stands in for it.
    static void SetLogFilePrefix(const char16_t* prefix, int tabId);
    // The log folder, ending with a separator.
    static std::u16string GetLogPath();
    // The full path of the file that Create opens.
    static std::u16string GetLogFilePath();

    // Returns when every record written before the call is in the file.
    static void SyncFlushLog();
    // Asks the writer to flush after the records written so far.
    static void AsyncFlushLog();

    void SetLogLevel(int level);
    int GetLogLevel() const;

private:
    CVLLogManager() = default;
};

// The flush calls under the name the main window uses.
class LOGBOOK_EXPORT CLogbookManager {
public:
    static void AsyncFlushLog() { CVLLogManager::AsyncFlushLog(); }
    static void SyncFlushLog() { CVLLogManager::SyncFlushLog(); }
};
