// Common's folder, configuration, device and small helper services for the
// data-center stores and their neighbours.
#pragma once

#include <Bedrock/OMCriticalSection.h>
#include <Common/CommonExport.h>
#include <platform/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Folders and well-known files, on the XDG folders. Every out buffer holds
// VL_COMM_PATH_CAPACITY wide characters; folders end with a separator. A
// result that does not fit is refused (false, empty buffer).
constexpr int VL_COMM_PATH_CAPACITY = 260;

class COMMON_EXPORT IComm_Path {
public:
    // The logged-in user's folder: <data>/Users/<user id>/; false while no
    // user is logged in (user id 0).
    static bool GetUserFolderPath(WCHAR* out);
    // Kind 0: the client's common data folder, <data>/Common/.
    static bool GetCommFolderPath(int kind, WCHAR* out);
    // Kind 2: the error-code table; kind 4: the live per-room records. Both in
    // the common data folder.
    static bool GetCommFilePath(int kind, WCHAR* out);
    // Kind 0: the main program's folder.
    static bool GetMainAppFolderPath(int kind, WCHAR* out);

    // The user whose folder GetUserFolderPath names; set by the login.
    static void SetLoginUserID(std::uint64_t userId);
    // The base of every data folder: $VL_DATA_DIR, else
    // $XDG_DATA_HOME/vlclient, else ~/.local/share/vlclient. Tests point it
    // elsewhere with SetDataRootForTesting.
    static std::u16string GetDataRoot();
    COMMON_TEST_ONLY static void SetDataRootForTesting(const std::u16string& root);
};

// Configuration values by section and key, process-wide. Unset values read
// their built-in default where one exists ("App"/"Version": the build's
// version as five decimal integers separated by blanks).
class COMMON_EXPORT ICommConfig {
public:
    // The value set in this process, else the saved setting (CommSettings,
    // the one file-backed store), else the built-in default; null when the
    // key has none of them.
    // `flag` is accepted for callers that pass one and selects nothing.
    static std::shared_ptr<std::string> GetCommBlob(const char* section, const char* key,
                                                    bool flag = false);
    // Sets a value for this process only; saving goes through CommSettings.
    static void SetCommBlob(const char* section, const char* key, const std::string& value);
    static void RemoveCommBlob(const char* section, const char* key);
    // Forgets every value set (tests).
    COMMON_TEST_ONLY static void ResetForTesting();
};

// The MAC address of the best adapter ("AA-BB-CC-DD-EE-FF"): the first in
// interface order with an address other than all zeros. Empty and false when
// there is none. out holds at least 32 characters.
COMMON_EXPORT bool GetBestMacAddr(char* out);

// Index, counted from 0, of the last day of month `month` (0-11) of `year`:
// 30 for January, 27 or 28 for February. -1 for a month outside 0-11.
COMMON_EXPORT int GetMonthLastDay(int year, int month);

// Whether instant messaging runs over the IM service's SDK: the setting
// "IM"/"UseTIMSDK" ("1" or "0"), on by default.
COMMON_EXPORT bool IsUseTIMSDK();

// Enters the section on construction and leaves it on destruction.
class CAutoOMCriticalSection {
public:
    explicit CAutoOMCriticalSection(OMCriticalSection* section) : m_pSection(section) {
        if (m_pSection) m_pSection->EnterCriticalSection(true);
    }
    ~CAutoOMCriticalSection() {
        if (m_pSection) m_pSection->LeaveCriticalSection(true);
    }
    CAutoOMCriticalSection(const CAutoOMCriticalSection&) = delete;
    CAutoOMCriticalSection& operator=(const CAutoOMCriticalSection&) = delete;

private:
    OMCriticalSection* m_pSection;
};

// The folder of the running program, with a trailing separator.
COMMON_EXPORT std::u16string GetModuleFolderPath();
// The user's roaming application-data folder ($XDG_CONFIG_HOME, else
// ~/.config) with a trailing separator; empty when it cannot be read.
COMMON_EXPORT std::u16string GetAppDataFolderPath();

namespace Util {
// Each byte as two lower-case hexadecimal digits, in order; empty for null
// data or a length of 0.
COMMON_EXPORT std::string BytesToHex(const void* data, std::size_t length);
}  // namespace Util
