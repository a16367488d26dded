// The IM stores' file images on arbitrary bytes. The first byte picks the
// file (roster, room list, one-to-one messages, room messages, recent chats),
// the rest is the plain image, written in the stores' protected form under
// the device key. Whatever the image claims, reading ends, keeps the pinned
// recent entry and leaves records the getters can hand out.
#include <Bedrock/OMFileHelper.h>
#include <Common/CommUtil.h>
#include <Common/MachineKey.h>
#include <Ledgerbank/IData_IM.h>
#include <Ledgerbank/IData_ServerInfo.h>
#include <Ledgerbank/ILedgerbank.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr std::uint64_t kDevice = 0x0102030405060708ull;

// The stores' key for kDevice with the fixed bytes set below.
std::string Key() {
    unsigned char base[16];
    GetXKey(base, 16);
    std::string k(reinterpret_cast<const char*>(base), 16);
    k[8] = 0x11;
    k[13] = 0x22;
    k[14] = 0x33;
    k[15] = 0x44;
    for (int i = 0; i < 8; ++i) k[i] = static_cast<char>(kDevice >> (8 * i));
    return k;
}

std::u16string Wide(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string folder = [] {
        const auto root =
            std::filesystem::temp_directory_path() / ("vl_fuzz_imfile_" + std::to_string(getpid()));
        IComm_Path::SetDataRootForTesting(Wide(root.string()));
        IComm_Path::SetLoginUserID(7);
        WCHAR path[VL_COMM_PATH_CAPACITY] = {};
        IComm_Path::GetUserFolderPath(path);
        const std::u16string wide(reinterpret_cast<const char16_t*>(path));
        std::string narrow(wide.begin(), wide.end());
        std::filesystem::create_directories(narrow);
        ICommConfig::SetCommBlob("IM", "UseTIMSDK", "0");
        ICommConfig::SetCommBlob("Ledgerbank", "StoreFileKeyBytes", "1122334455");
        SetDeviceIDForTesting(kDevice);
        return narrow;
    }();
    static const std::string key = Key();
    if (size < 1) return 0;
    static const char* const names[] = {"IM_Roster.dat", "IM_RoomList.dat", "IM_OneV1LastN.dat",
                                        "IM_RoomLastN.dat", "IM_Recent.dat"};
    const int which = data[0] % 5;
    const std::u16string path = Wide(folder + names[which]);
    OMFileHelper::SaveDataToFile_CompressEncrypt(
        reinterpret_cast<const WCHAR*>(path.c_str()), key.data(), 16,
        reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    ILedgerbank::UnInit();
    IData_ServerInfo::SetServerTime(1'800'000'000);
    switch (which) {
        case 0: {
            IData_IM_Roster::ReadRosterFromFile();
            IM_RosterMap* map = nullptr;
            IData_IM_Roster::GetRosterList(&map);
            IData_IM_Roster::Delete_RosterMap(map);
            IData_IM_Roster::GetUnreadNewFriendCount();
            break;
        }
        case 1: {
            IData_IM_Chat_Room::ReadRoomListFromFile();
            Dts_IM_RoomInfo* last = nullptr;
            IData_IM_Chat_Room::GetAllRoomLastMsg(&last);
            IData_IM_Chat_Room::Delete_RoomInfo(last);
            break;
        }
        case 2:
        case 3: {
            if (which == 2)
                IData_IM_Chat_OneV1::ReadFromFile();
            else
                IData_IM_Chat_Room::ReadLastNFromFile();
            for (std::uint64_t id : {0ull, 1ull, 100000001ull}) {
                IData_IM_Chat::GetUnreadMsgCount(id);
                IData_IM_Chat::GetLastMessageKey(id);
            }
            break;
        }
        default: {
            IData_IM_Roster::ReadRecentFromFile();
            if (!IData_IM_Roster::RecentItem_IsHave(100000000)) std::abort();
            IData_IM_Roster::GetRecentTotalUnreadCount();
            break;
        }
    }
    // What was read saves again.
    IData_IM_Roster::SaveRosterToFile();
    IData_IM_Chat_OneV1::SaveToFile();
    ILedgerbank::UnInit();
    return 0;
}
