// The user's server-stored configuration: four files and the synchronised
// settings, over the Login connection (download 1102, upload 1101, push 1103).
#pragma once

#include <Conductor/ConductorExport.h>

#include <cstdint>

class CONDUCTOR_EXPORT ICC_UserCfg {
public:
    static constexpr std::uint16_t kCmdUpload = 1101;
    static constexpr std::uint16_t kCmdDownload = 1102;
    static constexpr std::uint16_t kCmdSync = 1103;
    static constexpr std::uint16_t kItemUserSetting = 34540;
    static constexpr std::uint16_t kItemHotKey = 34544;
    static constexpr std::uint16_t kItemRestore = 34552;
    static constexpr std::uint16_t kItemPanelLayout = 34557;
    // A file travels as one item with a 16-bit length.
    static constexpr int kMaxFileSize = 65535;
    static constexpr int kSyncRequestBuffer = 2048;

    static void Init();
    static void UnInit();
    static void SetCallBack();

    static void OnUserCfg_Download(std::uint32_t session, int error, std::uint64_t value,
                                   const char* body, std::uint32_t length);
    static void OnUserCfg_Upload(std::uint32_t session, int error, std::uint64_t value,
                                 const char* body, std::uint32_t length);
    static void OnUserCfg_Sync(std::uint64_t value, const char* body, std::uint32_t length);

    static bool IsDownloadHotKeyOK();
    static bool IsDownloadPanelLayoutOK();
    static bool IsDownloadRestoreOK();
    static bool IsDownloadUserSettingOK();

    static bool DownloadHotKeyFile(std::uint32_t* session);
    static bool DownloadPanelLayoutFile(std::uint32_t* session);
    static bool DownloadRestoreFile(std::uint32_t* session);
    static bool DownloadUserSettingFile(std::uint32_t* session);
    // True without sending while the file was not downloaded since login.
    static bool UploadHotKeyFile(std::uint32_t* session);
    static bool UploadPanelLayoutFile(std::uint32_t* session);
    static bool UploadRestoreFile(std::uint32_t* session);
    static bool UploadUserSettingFile(std::uint32_t* session);

    static bool DownloadSyncCfg(std::uint32_t* session);
    static bool UploadSyncCfg(std::uint32_t* session);
    static void Reset();

    CONDUCTOR_TEST_ONLY static bool ExistsForTesting();
};
