// File and folder calls with Win32 names. Paths are UTF-16 and accept '\'
// as well as '/' between their parts ("C:" style drive prefixes mean
// nothing here). Failures return FALSE and set the calling thread's last
// error (<platform/kernel.h>) to the Windows number of the reason:
//   ERROR_FILE_NOT_FOUND   the file is missing (its folder exists);
//   ERROR_PATH_NOT_FOUND   a folder on the way is missing or is a file, or
//                          the path is empty;
//   ERROR_ACCESS_DENIED    no permission, or a folder where a file is meant;
//   ERROR_ALREADY_EXISTS   CreateDirectoryW of a path that exists;
//   ERROR_FILE_EXISTS      CopyFileW refused to replace a file;
//   ERROR_INVALID_PARAMETER a null path or an unknown option.
#pragma once

#include <platform/kernel.h>
#include <platform/types.h>
#include <vlplatform/vlplatformExport.h>

#define ERROR_GEN_FAILURE 31L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_FILE_EXISTS 80L
#define ERROR_DISK_FULL 112L
#define ERROR_FILENAME_EXCED_RANGE 206L

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard = 0, GetFileExMaxInfoLevel = 1 };

struct WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
};
using LPWIN32_FILE_ATTRIBUTE_DATA = WIN32_FILE_ATTRIBUTE_DATA*;

// Creates one folder (mode 0755 less the umask); its parent must exist. The
// security attributes are ignored.
VLPLATFORM_EXPORT BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES attributes);
// Removes a file; a folder is refused with ERROR_ACCESS_DENIED.
VLPLATFORM_EXPORT BOOL DeleteFileW(LPCWSTR path);
// Copies a file's bytes, permission bits and last-write time. The copy is
// written beside the target and renamed over it, so a target that is
// replaced is either the old file or the whole copy, never a part.
// failIfExists TRUE refuses an existing target with ERROR_FILE_EXISTS.
VLPLATFORM_EXPORT BOOL CopyFileW(LPCWSTR existingFile, LPCWSTR newFile, BOOL failIfExists);
// TRUE when a file or a folder is at the path.
VLPLATFORM_EXPORT BOOL PathFileExistsW(LPCWSTR path);
// Fills a WIN32_FILE_ATTRIBUTE_DATA (only GetFileExInfoStandard): a folder
// has FILE_ATTRIBUTE_DIRECTORY, a file its owner may not write
// FILE_ATTRIBUTE_READONLY, any other file FILE_ATTRIBUTE_NORMAL; times are
// UTC (creation is the birth time where the file system keeps one, else the
// last write).
VLPLATFORM_EXPORT BOOL GetFileAttributesExW(LPCWSTR path, GET_FILEEX_INFO_LEVELS level,
                                            LPVOID information);

// Well-known folders. On this system:
//   CSIDL_APPDATA        $XDG_CONFIG_HOME, else $HOME/.config
//   CSIDL_LOCAL_APPDATA  $XDG_DATA_HOME, else $HOME/.local/share
//   CSIDL_PERSONAL       $HOME
// (an XDG variable counts only when it holds an absolute path).
#define CSIDL_PERSONAL 0x0005
#define CSIDL_APPDATA 0x001A
#define CSIDL_LOCAL_APPDATA 0x001C
#define CSIDL_FLAG_CREATE 0x8000
// Writes the folder, without a trailing separator, into a buffer of MAX_PATH
// characters, whether it exists or not; create (or CSIDL_FLAG_CREATE) makes it and its parents when
// missing. FALSE for an unknown id, a folder that cannot be named or made,
// or a path of MAX_PATH characters or more. The window is not used.
VLPLATFORM_EXPORT BOOL SHGetSpecialFolderPathW(HWND owner, LPWSTR path, int csidl, BOOL create);
