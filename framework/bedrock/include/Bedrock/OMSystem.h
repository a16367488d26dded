// Operating-system facts and services the client needs in many places:
// processor and display facts, hardware identifiers, the Windows version
// the client presents, the clipboard, folders and path parts, window classes,
// a debug console, and the process-wide UI switches.
//
// Each function answers with a fixed failure value (false, 0, -1, an empty
// text) when the fact is not available on this machine.
#pragma once

#include <Bedrock/BedrockExport.h>

#include <platform/types.h>

#include <cstdint>

// Width and height in pixels, as the window system's SIZE.
#ifndef VL_SIZE_DEFINED
#define VL_SIZE_DEFINED
struct tagSIZE {
    LONG cx;
    LONG cy;
};
using SIZE = tagSIZE;
#endif

namespace OM {

// Capacities, in characters of the buffer's width.
constexpr int OM_SYSINFO_CAPACITY = 64;  // processor and drive texts
constexpr int OM_MAC_CAPACITY = 32;
constexpr int OM_WINVER_NAME_CAPACITY = 32;
constexpr int OM_PATH_CAPACITY = 260;

enum OMWindowsVer {
    OMWinVer_Unknown = 0,
    OMWinVer_Before2000 = 1,
    OMWinVer_2000 = 5,
    OMWinVer_XP = 6,
    OMWinVer_Server2003 = 7,
    OMWinVer_Vista = 8,
    OMWinVer_7 = 10,
    OMWinVer_8 = 12,
    OMWinVer_8_1 = 13,
    OMWinVer_10 = 14,
    OMWinVer_After10 = 15,
};

// Processor.
BEDROCK_EXPORT std::uint64_t GetCPUCycles();
BEDROCK_EXPORT int GetCPUCoreNum();
// Measured on each call (busy-waits about 1/16 second).
BEDROCK_EXPORT std::uint32_t GetCPUFreq();
BEDROCK_EXPORT double CPUCyclesToMicroSecond(std::uint64_t cycles);
BEDROCK_EXPORT double CPUCyclesToMilliSecond(std::uint64_t cycles);
// EAX of processor-information leaf 1 in the high half, EDX in the low half.
BEDROCK_EXPORT std::uint64_t GetCPUID();
// The following three clear out (OM_SYSINFO_CAPACITY bytes) and return it.
BEDROCK_EXPORT char* GetCPUIDHex(char* out);
BEDROCK_EXPORT char* GetCPUManufacturer(char* out);
BEDROCK_EXPORT char* GetCPUType(char* out);

// Display and hardware.
BEDROCK_EXPORT int GetDisplayDeviceCount();
BEDROCK_EXPORT bool GetDisplayDeviceSize(int index, SIZE* out);
BEDROCK_EXPORT WCHAR GetWindowsSystemPartitionLetter();
BEDROCK_EXPORT bool GetPhysicalDriveSerialNumberByIndex(int index, char* out);
BEDROCK_EXPORT bool GetSystemPhysicalDriveSerialNumber(char* out);
// "AA-BB-CC-DD-EE-FF" or "AABBCCDDEEFF"; adapterPos 0-254.
BEDROCK_EXPORT bool GetMACAddress(char* out, int adapterPos, bool withDashes);

// The Windows version the client presents to servers and modules is a
// setting, "major.minor" (default "10.0"); a text that is not of that form
// is refused and keeps the previous one.
BEDROCK_EXPORT bool SetWindowsVersionText(const char* text);
BEDROCK_EXPORT OMWindowsVer GetWindowsVer();
BEDROCK_EXPORT WCHAR* GetWindowsVerName(OMWindowsVer ver, WCHAR* out);

// Clipboard, files and paths. Paths use '\' or '/'; out buffers hold
// OM_PATH_CAPACITY characters and longer results are cut (and reported).
BEDROCK_EXPORT bool CopyUnicodeTextToClipboard(const WCHAR* text);
BEDROCK_EXPORT bool MakeSureFolderExists(const WCHAR* path);
BEDROCK_EXPORT bool IsFolderExist(const WCHAR* path);
BEDROCK_EXPORT bool IsFileExist(const WCHAR* path);
BEDROCK_EXPORT bool GetFileFolder(const WCHAR* path, WCHAR* out);
BEDROCK_EXPORT bool GetFileName(const WCHAR* path, WCHAR* out);
BEDROCK_EXPORT bool GetFileType(const WCHAR* path, WCHAR* out);
// folderId is a special-folder number (personal 0x05, desktop folder 0x10,
// app data 0x1A, local app data 0x1C, internet cache 0x20, common app data
// 0x23, windows 0x24, system 0x25, pictures 0x27, profile 0x28, program
// files 0x26), mapped to this system's folders.
BEDROCK_EXPORT bool GetSystemFolderPath(int folderId, WCHAR* out, bool create);
BEDROCK_EXPORT bool GetBedrockDllFolderPath(WCHAR* out);

// Windows and console.
using OMWndProc = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
BEDROCK_EXPORT bool IsWndClassRegistered(HINSTANCE instance, const WCHAR* name);
BEDROCK_EXPORT bool RegisterWndClass(HINSTANCE instance, const WCHAR* name, OMWndProc proc);
BEDROCK_EXPORT bool OpenConsole();

// Process-wide UI switches, set by the main program at start-up.
BEDROCK_EXPORT void SetAppZoomX(double factor);
BEDROCK_EXPORT double GetAppZoomX();
BEDROCK_EXPORT void EnableAppZoom(bool enable);
BEDROCK_EXPORT bool IsEnableAppZoom();
BEDROCK_EXPORT void SetMordenFont(bool modern);
BEDROCK_EXPORT bool IsMordenFont();

}  // namespace OM
