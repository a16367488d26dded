#include <Bedrock/OMBinSrz.h>
#include <Bedrock/OMDataTree.h>
#include <Bedrock/OMFileHelper.h>
#include <Bedrock/OMHash.h>
#include <Bedrock/OMSystem.h>
#include <Common/CommUtil.h>
#include <Common/MachineKey.h>
#include <Ledgerbank/IData_IM.h>
#include <Ledgerbank/IData_ServerInfo.h>
#include <Ledgerbank/IData_User.h>
#include <testing/WarnProbe.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "LedgerbankTestSupport.h"

namespace {

namespace fs = std::filesystem;
using Chat = IData_IM_Chat;
using One = IData_IM_Chat_OneV1;
using Room = IData_IM_Chat_Room;
using Roster = IData_IM_Roster;

constexpr std::uint64_t kMe = 900001;
constexpr std::uint64_t kPeer = 555;
constexpr std::uint64_t kRoomA = 100000010;
constexpr std::uint64_t kNow = 1'800'000'000;

Dts_IM_Message Msg(std::uint64_t key, std::uint64_t from, std::uint32_t time = 0,
                   std::uint32_t seq = 0, std::uint64_t cloud = 0) {
    Dts_IM_Message m;
    m.nMsgKey = key;
    m.nUserID = from;
    m.nTime = time;
    m.nSeq = seq;
    m.nCloudMsgIdHash = cloud;
    m.strBody = "body" + std::to_string(key);
    return m;
}

// The key the stores use for a device id, built from the published recipe:
// Common's base key, the fixed bytes at 8, 13, 14 and 15, the id in 0-7.
std::string KeyFor(std::uint64_t id) {
    unsigned char base[16];
    GetXKey(base, 16);
    std::string k(reinterpret_cast<const char*>(base), 16);
    k[8] = static_cast<char>(0xa1);
    k[13] = static_cast<char>(0xb2);
    k[14] = static_cast<char>(0xc3);
    k[15] = static_cast<char>(0xd4);
    for (int i = 0; i < 8; ++i) k[i] = static_cast<char>(id >> (8 * i));
    return k;
}

std::string DeviceKey() {
    return KeyFor(GetDeviceID());
}

Dts_IM_RoomInfo RoomInfo(std::uint64_t id, std::uint32_t lastTime = 0, const char* post = "") {
    Dts_IM_RoomInfo r;
    r.nRoomID = id;
    r.strName = "room" + std::to_string(id);
    r.nLastMsgTime = lastTime;
    r.strLastMsg = "last" + std::to_string(lastTime);
    r.strPost = post;
    r.strGroupName = "group";
    return r;
}

class IMStoresTest : public lbtest::StoresTest {
protected:
    void SetUp() override {
        lbtest::StoresTest::SetUp();
        m_root = fs::temp_directory_path() / ("vl_im_" + std::to_string(getpid()));
        fs::remove_all(m_root);
        const std::string root = m_root.string();
        IComm_Path::SetDataRootForTesting(std::u16string(root.begin(), root.end()));
        IComm_Path::SetLoginUserID(kMe);
        WCHAR folder[VL_COMM_PATH_CAPACITY];
        ASSERT_TRUE(IComm_Path::GetUserFolderPath(folder));
        const std::u16string wide(reinterpret_cast<const char16_t*>(folder));
        m_userFolder = std::string(wide.begin(), wide.end());
        fs::create_directories(m_userFolder);
        SdkMode(false);
        IData_User::Login_SetUserID(kMe);
        IData_ServerInfo::SetServerTime(kNow);
        SetDeviceIDForTesting(0x1122334455667788ull);
        ICommConfig::SetCommBlob("Ledgerbank", "StoreFileKeyBytes", "a1b2c3d4e5");
        ILedgerbank::ms_bClearCache = false;
    }
    void TearDown() override {
        lbtest::StoresTest::TearDown();
        ICommConfig::RemoveCommBlob("IM", "UseTIMSDK");
        ICommConfig::RemoveCommBlob("Ledgerbank", "StoreFileKeyBytes");
        ICommConfig::RemoveCommBlob("Common", "XKey");
        SetDeviceIDForTesting(0);
        ILedgerbank::ms_bClearCache = false;
        IComm_Path::SetLoginUserID(0);
        IComm_Path::SetDataRootForTesting({});
        fs::remove_all(m_root);
    }
    static void SdkMode(bool on) { ICommConfig::SetCommBlob("IM", "UseTIMSDK", on ? "1" : "0"); }
    // Restart: the stores go and come back empty.
    static void Restart() {
        ILedgerbank::UnInit();
        IData_User::Login_SetUserID(kMe);
        IData_ServerInfo::SetServerTime(kNow);
    }
    fs::path File(const char* name) const { return fs::path(m_userFolder) / name; }

    fs::path m_root;
    std::string m_userFolder;
};

// ---- ids ----

TEST_F(IMStoresTest, ServiceNormalAndGroupIdsFollowTheFullSixtyFourBitValue) {
    const struct {
        std::uint64_t id;
        bool velnor, normal;
    } cases[] = {
        {9999, false, true},
        {10000, true, false},
        {19999, true, false},
        {20000, false, true},
        {(1ull << 32) + 10000, false, true},  // low word in range only
        {11111111111111ull, false, false},
        {11111111111112ull, false, true},
        {kRoomA, false, false},  // a room in non-SDK mode
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Roster::IsVelnorID(c.id), c.velnor) << c.id;
        EXPECT_EQ(Roster::IsNormalID(c.id), c.normal) << c.id;
    }
    vltest::WarnProbe warns;
    EXPECT_TRUE(Roster::IsInTheGroup({"a", "Buddies"}, "Buddies"));
    EXPECT_FALSE(Roster::IsInTheGroup({"buddies"}, "Buddies"));
    EXPECT_FALSE(Roster::IsInTheGroup({}, "Buddies"));
    EXPECT_TRUE(warns.Expect(0));
    EXPECT_FALSE(Roster::IsInTheGroup({""}, ""));
    EXPECT_FALSE(Roster::IsInTheGroup({"a"}, nullptr));
    EXPECT_TRUE(warns.Expect(2));
}

TEST_F(IMStoresTest, RoomIdsByMode) {
    EXPECT_TRUE(Roster::IsRoomID(kRoomA));
    EXPECT_TRUE(Chat::IsRoom(200000000));
    EXPECT_FALSE(Chat::IsRoom(200000001));
    EXPECT_FALSE(Chat::IsRoom(99999999));
    EXPECT_EQ(Roster::GetHKRoomID(), 100000001u);
    EXPECT_EQ(Roster::GetUSRoomID(), 100000002u);
    EXPECT_EQ(Roster::GetCNRoomID(), 100000003u);

    SdkMode(true);
    EXPECT_FALSE(Roster::IsRoomID(kRoomA));  // an empty store knows no room
    EXPECT_TRUE(Roster::IsRoomID(100000000));
    ICommConfig::SetCommBlob("IM", "HKRoomGroupID", "@group-of-hk01");
    EXPECT_EQ(Roster::GetHKRoomID(), OM::HashStrToUInt64("@group-of-hk01"));
    ICommConfig::RemoveCommBlob("IM", "HKRoomGroupID");
    EXPECT_NE(Roster::GetHKRoomID(), 100000001u);
    Dts_IM_RoomInfo live = RoomInfo(777);
    EXPECT_TRUE(Room::UpdateRoomInfoForLive(live));
    EXPECT_TRUE(Roster::IsRoomID(777));
    EXPECT_TRUE(Room::IsRoomIDForLive(777));
}

// ---- messages ----

TEST_F(IMStoresTest, AddMessageDropsDuplicatesAmongTheNewestThreeAndRepeatedKeys) {
    for (std::uint64_t k = 1; k <= 4; ++k)
        ASSERT_EQ(One::AddMessage(kPeer, Msg(k, kPeer, 0, 0, 100 + k), IM_MessageSide_Receive), k);
    // Hash of key 2 is the third newest: a duplicate. Hash of key 1 is fourth.
    EXPECT_EQ(One::AddMessage(kPeer, Msg(10, kPeer, 0, 0, 102), IM_MessageSide_Receive), 0u);
    EXPECT_EQ(One::AddMessage(kPeer, Msg(11, kPeer, 0, 0, 101), IM_MessageSide_Receive), 11u);
    EXPECT_EQ(One::AddMessage(kPeer, Msg(11, kPeer), IM_MessageSide_Receive), 0u);
    Dts_IM_Message* got = nullptr;
    EXPECT_FALSE(One::GetMsg(kPeer, 10, &got));
    ASSERT_TRUE(One::GetMsg(kPeer, 11, &got));
    EXPECT_EQ(got->nCloudMsgIdHash, 101u);
    One::Delete_MsgItem(got);

    // Key 0 opens a conversation but reports 0.
    EXPECT_EQ(One::AddMessage(77, Msg(0, 77), IM_MessageSide_Receive), 0u);
    got = nullptr;
    EXPECT_TRUE(One::GetMsg(77, 0, &got));
    One::Delete_MsgItem(got);
}

TEST_F(IMStoresTest, OnlyNewIncomingMessagesMoveTheMarker) {
    unsigned t = 9, s = 9;
    One::AddMessage(kPeer, Msg(1, kPeer, 100, 10), IM_MessageSide_Receive);
    One::AddMessage(kPeer, Msg(2, kMe, 200, 20), IM_MessageSide_Send);       // side 2
    One::AddMessage(kPeer, Msg(3, kPeer, 300, 5), IM_MessageSide_Receive);   // older seq
    One::AddMessage(kPeer, Msg(0, kPeer, 400, 40), IM_MessageSide_Receive);  // key 0
    One::GetGlobalLastMsgInfo(&t, &s);
    EXPECT_EQ(t, 100u);
    EXPECT_EQ(s, 10u);
    One::SetGlobalLastMsgInfo(150, 9);
    One::SetGlobalLastMsgInfo(150, 11);
    One::GetGlobalLastMsgInfo(&t, &s);
    EXPECT_EQ(t, 150u);
    EXPECT_EQ(s, 11u);

    vltest::WarnProbe warns;
    unsigned untouched = 7;
    One::GetGlobalLastMsgInfo(&untouched, nullptr);
    EXPECT_EQ(untouched, 7u);
    EXPECT_TRUE(warns.Expect(1));
}

TEST_F(IMStoresTest, ConversationsAreRoutedByTheRoomTest) {
    vltest::WarnProbe warns;
    EXPECT_EQ(Chat::AddMessage(kRoomA, Msg(5, kPeer), IM_MessageSide_Receive), 5u);
    EXPECT_EQ(Chat::AddMessage(200000001, Msg(6, kPeer), IM_MessageSide_Receive), 6u);
    EXPECT_TRUE(warns.Expect(0));
    Dts_IM_Message* got = nullptr;
    EXPECT_TRUE(Room::GetMsg(kRoomA, 5, &got));
    Chat::Delete_MsgItem(got);
    got = nullptr;
    EXPECT_TRUE(One::GetMsg(200000001, 6, &got));
    Chat::Delete_MsgItem(got);
    EXPECT_EQ(Chat::GetLastMessageKey(kRoomA), 5u);

    EXPECT_EQ(One::AddMessage(kRoomA, Msg(7, kPeer), IM_MessageSide_Receive), 0u);
    EXPECT_EQ(Room::AddMessage(kPeer, Msg(7, kPeer), IM_MessageSide_Receive), 0u);
    EXPECT_TRUE(warns.Expect(2));
}

TEST_F(IMStoresTest, UnreadCountStopsAtTheNewestReadMessageFromOthers) {
    // Oldest to newest: peer read, peer, me, peer.
    One::AddMessage(kPeer, Msg(1, kPeer), IM_MessageSide_Receive);
    One::AddMessage(kPeer, Msg(2, kPeer), IM_MessageSide_Receive);
    One::AddMessage(kPeer, Msg(3, kMe), IM_MessageSide_Send);
    One::AddMessage(kPeer, Msg(4, kPeer), IM_MessageSide_Receive);
    EXPECT_EQ(One::GetUnreadMsgCount(kPeer), 3u);
    EXPECT_TRUE(One::SetMsgHaveRead(kPeer, 1));
    EXPECT_FALSE(One::SetMsgHaveRead(kPeer, 1));
    EXPECT_EQ(One::GetUnreadMsgCount(kPeer), 2u);
    EXPECT_TRUE(One::SetMsgHaveRead(kPeer, 4));
    EXPECT_EQ(One::GetUnreadMsgCount(kPeer), 0u);
    EXPECT_FALSE(One::SetMsgHaveRead(kPeer, 99));
    EXPECT_FALSE(One::SetMsgHaveRead(4242, 1));
    EXPECT_EQ(One::GetUnreadMsgCount(4242), 0u);
}

TEST_F(IMStoresTest, LastMessageRulesDifferBetweenOneToOneAndRooms) {
    One::AddMessage(kPeer, Msg(1, kMe), IM_MessageSide_Send);
    One::AddMessage(kPeer, Msg(2, kMe), IM_MessageSide_Send);
    Dts_IM_Message* got = nullptr;
    ASSERT_TRUE(One::GetLastMessage(kPeer, &got));
    EXPECT_EQ(got->nMsgKey, 1u);  // all mine: the oldest
    One::Delete_MsgItem(got);
    One::AddMessage(kPeer, Msg(3, kPeer), IM_MessageSide_Receive);
    One::AddMessage(kPeer, Msg(4, kMe), IM_MessageSide_Send);
    got = nullptr;
    ASSERT_TRUE(One::GetLastMessage(kPeer, &got));
    EXPECT_EQ(got->nMsgKey, 3u);  // newest from the peer
    One::Delete_MsgItem(got);

    Room::AddMessage(kRoomA, Msg(1, kPeer), IM_MessageSide_Receive);
    Room::AddMessage(kRoomA, Msg(2, kMe), IM_MessageSide_Send);
    got = nullptr;
    ASSERT_TRUE(Room::GetLastMessage(kRoomA, &got));
    EXPECT_EQ(got->nMsgKey, 2u);
    Room::Delete_MsgItem(got);

    vltest::WarnProbe warns;
    Dts_IM_Message taken;
    got = &taken;
    EXPECT_FALSE(Room::GetLastMessage(kRoomA, &got));
    EXPECT_FALSE(Room::GetLastMessage(kRoomA, nullptr));
    EXPECT_TRUE(warns.Expect(2));
}

TEST_F(IMStoresTest, PagesOfMessages) {
    for (std::uint64_t k = 1; k <= 20; ++k)
        One::AddMessage(kPeer, Msg(k * 10, kPeer), IM_MessageSide_Receive);
    IM_MessageMap* map = nullptr;
    ASSERT_TRUE(One::GetLast15Message(kPeer, &map));
    ASSERT_EQ(map->size(), 15u);
    EXPECT_EQ(map->begin()->first, 60u);
    EXPECT_EQ(map->rbegin()->first, 200u);
    One::Delete_MsgMap(map);

    const struct {
        std::uint64_t first, last;
        std::size_t size;
        std::uint64_t lo, hi;
    } pages[] = {
        {50, 80, 4, 50, 80}, {190, 999, 2, 190, 200}, {55, 80, 0, 0, 0}, {80, 80, 1, 80, 80}};
    for (const auto& p : pages) {
        map = nullptr;
        ASSERT_TRUE(One::GetSomeMessage(kPeer, p.first, p.last, &map));
        EXPECT_EQ(map->size(), p.size) << p.first;
        if (p.size) {
            EXPECT_EQ(map->begin()->first, p.lo);
            EXPECT_EQ(map->rbegin()->first, p.hi);
        }
        One::Delete_MsgMap(map);
    }
    vltest::WarnProbe warns;
    map = nullptr;
    EXPECT_FALSE(One::GetSomeMessage(4242, 1, 2, &map));
    EXPECT_TRUE(warns.Expect(1));

    SdkMode(true);
    map = nullptr;
    EXPECT_FALSE(One::GetLast15Message(kPeer, &map));
    EXPECT_EQ(map, nullptr);
}

TEST_F(IMStoresTest, CloudHistoryReplacesAConversation) {
    One::AddMessage(kPeer, Msg(1, kPeer), IM_MessageSide_Receive);
    One::AddMessage(kPeer, Msg(2, kPeer), IM_MessageSide_Receive);
    Dts_IM_Message a = Msg(5, kPeer), b = Msg(5, kPeer), c = Msg(6, kPeer);
    b.strBody = "later";
    One::OnGetCloudMsg(kPeer, IM_MessageType_None, {a, b, c});
    IM_MessageMap* map = nullptr;
    ASSERT_TRUE(One::GetSomeMessage(kPeer, 5, 0, &map));
    ASSERT_EQ(map->size(), 2u);
    EXPECT_EQ(map->at(5).strBody, "later");
    One::Delete_MsgMap(map);
    One::OnGetCloudMsg(kPeer, IM_MessageType_None, {});  // empty: nothing dropped
    EXPECT_EQ(Chat::GetLastMessageKey(kPeer), 6u);
    One::OnGetCloudMsg(9, IM_MessageType_None, {});
    map = nullptr;
    EXPECT_TRUE(One::GetSomeMessage(9, 1, 1, &map));  // made, empty
    One::Delete_MsgMap(map);
    EXPECT_TRUE(One::ModifyMessage(kPeer, 6, "new body"));
    EXPECT_FALSE(One::ModifyMessage(kPeer, 7, "x"));
}

TEST_F(IMStoresTest, MessageFileKeepsTheNewestFifteenAndMergesUnderWhatIsHeld) {
    for (std::uint64_t k = 1; k <= 40; ++k) {
        Dts_IM_Message m =
            Msg(k, kPeer, static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(k));
        m.vecElems.push_back({});
        One::AddMessage(kPeer, m, IM_MessageSide_Receive);
    }
    One::AddMessage(42, Msg(1, 42, 0, 4294967295u), IM_MessageSide_Receive);
    One::AddMessage(42, Msg(2, 42, 0, 4294967284u), IM_MessageSide_Receive);
    One::AddMessage(43, Msg(1, 43, 0, 4294967285u), IM_MessageSide_Receive);
    One::AddMessage(43, Msg(2, 43, 0, 4294967284u), IM_MessageSide_Receive);
    ASSERT_TRUE(One::SaveToFile());
    ASSERT_TRUE(fs::exists(File("IM_OneV1LastN.dat")));

    Restart();
    One::AddMessage(42, Msg(99, 42), IM_MessageSide_Receive);  // held before reading
    vltest::WarnProbe warns;
    ASSERT_TRUE(One::ReadFromFile());
    EXPECT_EQ(warns.Count(), 1);  // the file's conversation 42 is dropped
    IM_MessageMap* map = nullptr;
    ASSERT_TRUE(One::GetSomeMessage(kPeer, 26, 0, &map));
    EXPECT_EQ(map->size(), 15u);
    EXPECT_EQ(map->rbegin()->first, 40u);
    EXPECT_TRUE(map->at(40).vecElems.empty());  // elements never reach the file
    EXPECT_EQ(map->at(40).strBody, "body40");
    One::Delete_MsgMap(map);
    Dts_IM_Message* got = nullptr;
    EXPECT_FALSE(One::GetMsg(kPeer, 25, &got));
    EXPECT_TRUE(One::GetMsg(42, 99, &got));  // the store's version
    One::Delete_MsgItem(got);
    got = nullptr;
    EXPECT_FALSE(One::GetMsg(42, 2, &got));
    EXPECT_FALSE(One::GetMsg(43, 1, &got));  // sequence -11 is not restored
    EXPECT_TRUE(One::GetMsg(43, 2, &got));
    One::Delete_MsgItem(got);
    unsigned t = 0, s = 0;
    One::GetGlobalLastMsgInfo(&t, &s);
    EXPECT_EQ(t, 40u);
}

// A message file written the way the store lays it out, keyed for this device.
void WriteMessageFile(const fs::path& file, std::uint32_t kind, std::uint64_t conversation,
                      std::int32_t unread, const std::vector<Dts_IM_Message>& newestFirst) {
    OMDataTree tree;
    tree.EnterNode("Root");
    tree.EnterNode("Message");
    tree.Set_Int32(2, 1);
    tree.Set_Int32(3, 0);
    tree.Set_Int32(4, 0);
    tree.EnterNode(0);
    tree.Set_Int64(1, static_cast<std::int64_t>(conversation));
    tree.Set_Int32(2, static_cast<std::int32_t>(newestFirst.size()));
    tree.Set_Int32(3, unread);
    for (std::size_t i = 0; i < newestFirst.size(); ++i) {
        tree.EnterNode(static_cast<int>(i));
        tree.Set_Int64(3, static_cast<std::int64_t>(newestFirst[i].nMsgKey));
        tree.Set_Int64(8, static_cast<std::int64_t>(newestFirst[i].nUserID));
        tree.Set_Bool(5, newestFirst[i].bHaveRead);
        tree.ExitCurtNode();
    }
    OMBinSrz out(false, tree.GetDataLen());
    ASSERT_TRUE(tree.SaveData(out));
    std::string image(12, '\0');
    std::memcpy(image.data(), &kind, 4);
    image.append(out.GetSrzData(), out.GetSrzDataLen());
    const std::string p = file.string();
    const std::u16string wide(p.begin(), p.end());
    const std::string key = DeviceKey();
    ASSERT_TRUE(OMFileHelper::SaveDataToFile_CompressEncrypt(
        reinterpret_cast<const WCHAR*>(wide.c_str()), key.data(), 16, image.data(),
        static_cast<int>(image.size())));
}

TEST_F(IMStoresTest, StoredUnreadCountLastsUntilAMessageIsRead) {
    Dts_IM_Message read = Msg(1, kPeer), unread = Msg(2, kPeer);
    read.bHaveRead = true;
    WriteMessageFile(File("IM_OneV1LastN.dat"), 7, kPeer, 5, {unread, read});
    ASSERT_TRUE(One::ReadFromFile());
    EXPECT_EQ(One::GetUnreadMsgCount(kPeer), 6u);
    EXPECT_FALSE(One::SetMsgHaveRead(kPeer, 1));  // already read; the count still goes
    EXPECT_EQ(One::GetUnreadMsgCount(kPeer), 1u);
}

TEST_F(IMStoresTest, MessageFileOfAnotherKindIsRefused) {
    WriteMessageFile(File("IM_OneV1LastN.dat"), 8, kPeer, 0, {Msg(1, kPeer)});
    vltest::WarnProbe warns;
    EXPECT_FALSE(One::ReadFromFile());
    EXPECT_EQ(Chat::GetLastMessageKey(kPeer), 0u);
    WriteMessageFile(File("IM_OneV1LastN.dat"), 7, kPeer, 0, {Msg(1, kPeer)});
    EXPECT_TRUE(One::ReadFromFile());
    EXPECT_EQ(Chat::GetLastMessageKey(kPeer), 1u);
}

TEST_F(IMStoresTest, InvalidatedSavesAndSdkModeSkipTheMessageFiles) {
    One::AddMessage(kPeer, Msg(1, kPeer), IM_MessageSide_Receive);
    ILedgerbank::ms_bClearCache = true;
    ASSERT_TRUE(One::SaveToFile());
    ASSERT_TRUE(Roster::SaveRecentToFile());
    ILedgerbank::ms_bClearCache = false;
    Restart();
    vltest::WarnProbe warns;
    EXPECT_FALSE(One::ReadFromFile());
    EXPECT_FALSE(Roster::ReadRecentFromFile());
    EXPECT_EQ(warns.Count(), 2);

    SdkMode(true);
    fs::remove(File("IM_OneV1LastN.dat"));
    EXPECT_TRUE(One::SaveToFile());
    EXPECT_TRUE(Room::SaveLastNToFile());
    EXPECT_FALSE(fs::exists(File("IM_OneV1LastN.dat")));
    EXPECT_FALSE(fs::exists(File("IM_RoomLastN.dat")));
    EXPECT_TRUE(One::ReadFromFile());
}

// ---- the device key ----

TEST_F(IMStoresTest, FilesAreKeyedToTheDeviceWithTheProcessorAsFallback) {
    std::string xkey;
    for (int i = 0; i < 32; ++i)
        xkey += "0123456789abcdef"[i % 16], xkey += "0123456789abcdef"[(i * 7) % 16];
    ICommConfig::SetCommBlob("Common", "XKey", xkey);
    const auto keyFor = KeyFor;
    SetDeviceIDForTesting(0x1122334455667788ull);
    Roster::SetRosterVer("v1");
    ASSERT_TRUE(Roster::SaveRosterToFile());
    const std::u16string path = [&] {
        const std::string p = File("IM_Roster.dat").string();
        return std::u16string(p.begin(), p.end());
    }();
    OMFileHelper reader;
    const std::string key = keyFor(0x1122334455667788ull);
    ASSERT_TRUE(reader.ReadDataFromFile_DecryptUnCompress(
        reinterpret_cast<const WCHAR*>(path.c_str()), key.data(), 16));
    int length = 0;
    const char* plain = reader.GetReadData(&length);
    ASSERT_GE(length, 12);
    EXPECT_EQ(std::string(plain, 4), std::string("\x08\0\0\0", 4));  // kind 8
    std::uint64_t stamp = 0;
    std::memcpy(&stamp, plain + 4, 8);
    EXPECT_EQ(stamp, kNow);

    // Another machine cannot read it.
    Restart();
    SetDeviceIDForTesting(0x99);
    EXPECT_FALSE(Roster::ReadRosterFromFile());
    SetDeviceIDForTesting(0x1122334455667788ull);
    EXPECT_TRUE(Roster::ReadRosterFromFile());
    char ver[260];
    Roster::GetRosterVer(ver);
    EXPECT_STREQ(ver, "v1");

    // A file keyed with the processor id still reads after the device id changed.
    const std::string fallback = keyFor(OM::GetCPUID());
    ASSERT_TRUE(OMFileHelper::SaveDataToFile_CompressEncrypt(
        reinterpret_cast<const WCHAR*>(path.c_str()), fallback.data(), 16, plain, length));
    Restart();
    SetDeviceIDForTesting(0x4242);
    EXPECT_TRUE(Roster::ReadRosterFromFile());
    Roster::GetRosterVer(ver);
    EXPECT_STREQ(ver, "v1");
}

// ---- rooms ----

TEST_F(IMStoresTest, RoomListReplacementKeepsNewerLastMessagesAndPosts) {
    ASSERT_TRUE(Room::SetRoomInfoList(
        {RoomInfo(kRoomA, 500, "post A"), RoomInfo(kRoomA + 1, 100, "post B")}));
    EXPECT_FALSE(Room::SetRoomInfoList({RoomInfo(kRoomA, 400, "new"), RoomInfo(0),
                                        RoomInfo(kRoomA, 900), RoomInfo(kRoomA + 1, 200, "")}));
    IM_RoomInfoList* list = nullptr;
    ASSERT_TRUE(Room::GetRoomInfoList(&list));
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ(list->front().nLastMsgTime, 500u);
    EXPECT_EQ(list->front().strLastMsg, "last500");
    EXPECT_EQ(list->front().strPost, "post A");
    EXPECT_EQ(list->back().nLastMsgTime, 200u);
    EXPECT_EQ(list->back().strPost, "post B");
    Room::Delete_RoomInfoList(list);
    EXPECT_TRUE(Room::SetRoomInfoList({}));
    EXPECT_EQ(Room::GetAllRoomOnlineCount(), 0u);
}

TEST_F(IMStoresTest, RoomUpdatesKeepGroupNamePostAndNewerLastMessage) {
    Room::SetRoomInfoList({RoomInfo(kRoomA, 500, "post")});
    Room::UpdateRoomInfoForLive(RoomInfo(kRoomA + 5));
    EXPECT_FALSE(Room::UpdateRoomInfo(kRoomA + 5, RoomInfo(kRoomA + 5)));
    Dts_IM_RoomInfo given = RoomInfo(kRoomA, 400, "other post");
    given.strGroupName = "other";
    given.nOnlineUsers = 12;
    EXPECT_TRUE(Room::UpdateRoomInfo(kRoomA, given));
    Dts_IM_RoomInfo* got = nullptr;
    ASSERT_TRUE(Room::GetRoomInfo(kRoomA, &got));
    EXPECT_EQ(got->strGroupName, "group");
    EXPECT_EQ(got->strPost, "post");
    EXPECT_EQ(got->nLastMsgTime, 500u);
    EXPECT_EQ(got->nOnlineUsers, 12u);
    Room::Delete_RoomInfo(got);

    EXPECT_TRUE(Room::UpdateRoomLastMsg(kRoomA, "older", 499));
    EXPECT_EQ(Room::GetRoomOnlineCount(kRoomA), 12u);
    got = nullptr;
    Room::GetRoomInfo(kRoomA, &got);
    EXPECT_EQ(got->strLastMsg, "last500");
    Room::Delete_RoomInfo(got);
    EXPECT_TRUE(Room::UpdateRoomLastMsg(kRoomA, "now", 0));
    got = nullptr;
    Room::GetRoomInfo(kRoomA, &got);
    EXPECT_EQ(got->nLastMsgTime, static_cast<std::uint32_t>(kNow));
    EXPECT_EQ(got->strLastMsg, "now");
    Room::Delete_RoomInfo(got);
    EXPECT_FALSE(Room::UpdateRoomLastMsg(kRoomA + 9, "x", 1));
    EXPECT_TRUE(Room::UpdateRoomPost(kRoomA, "p2"));
}

TEST_F(IMStoresTest, NewestRoomMessageTiesGoToTheEarlierRoom) {
    Dts_IM_RoomInfo* got = nullptr;
    Room::GetAllRoomLastMsg(&got);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->nRoomID, 0u);
    Room::Delete_RoomInfo(got);
    Room::SetRoomInfoList({RoomInfo(kRoomA, 5), RoomInfo(kRoomA + 1, 9), RoomInfo(kRoomA + 2, 9)});
    got = nullptr;
    Room::GetAllRoomLastMsg(&got);
    EXPECT_EQ(got->nRoomID, kRoomA + 1);
    Room::Delete_RoomInfo(got);
}

TEST_F(IMStoresTest, RoomUsersMoveTheOnlineCountOnce) {
    Room::SetRoomInfoList({RoomInfo(kRoomA)});
    vltest::WarnProbe warns;
    EXPECT_TRUE(Room::RoomUser_Enter(kRoomA, 7));
    EXPECT_FALSE(Room::RoomUser_Enter(kRoomA, 7));
    EXPECT_EQ(Room::GetRoomOnlineCount(kRoomA), 1u);
    Dts_IM_RoomInfo zero = RoomInfo(kRoomA);
    Room::UpdateRoomInfo(kRoomA, zero);  // online count back to 0
    EXPECT_TRUE(Room::RoomUser_Leave(kRoomA, 7));
    EXPECT_EQ(Room::GetRoomOnlineCount(kRoomA), 0u);
    EXPECT_TRUE(warns.Expect(0));
    EXPECT_FALSE(Room::RoomUser_Leave(kRoomA, 7));
    EXPECT_FALSE(Room::SetRoomUserList(kRoomA, {{1}, {0}, {1}, {2}}));
    EXPECT_TRUE(warns.Expect(2));
    IM_RoomUserList* users = nullptr;
    ASSERT_TRUE(Room::GetRoomUserList(kRoomA, &users));
    ASSERT_EQ(users->size(), 2u);
    EXPECT_EQ(users->back().nUserID, 2u);
    Room::Delete_RoomUserList(users);
    Dts_IM_RoomUser* user = nullptr;
    EXPECT_TRUE(Room::GetRoomUser(kRoomA, 2, &user));
    Room::Delete_RoomUser(user);
    user = nullptr;
    EXPECT_FALSE(Room::GetRoomUser(kRoomA, 3, &user));
    EXPECT_TRUE(warns.Expect(1));
}

TEST_F(IMStoresTest, RoomIdsAreRefusedByModeWithAFailedCheck) {
    vltest::WarnProbe warns;
    Dts_IM_RoomInfo* got = nullptr;
    EXPECT_TRUE(Room::IsRoomID(100000000));
    EXPECT_FALSE(Room::GetRoomInfo(kRoomA, &got));
    EXPECT_TRUE(warns.Expect(0));
    SdkMode(true);
    EXPECT_FALSE(Room::GetRoomInfo(kRoomA, &got));
    EXPECT_TRUE(warns.Expect(1));
}

TEST_F(IMStoresTest, RoomListFileKeepsRepeatedIdsAndTheListOrder) {
    Room::UpdateRoomInfoForLive(RoomInfo(kRoomA + 3));
    Room::SetRoomInfoList({RoomInfo(kRoomA + 1, 7, "p"), RoomInfo(kRoomA, 3)});
    ASSERT_TRUE(Room::SaveRoomListToFile());
    Restart();
    ASSERT_TRUE(Room::ReadRoomListFromFile());
    IM_RoomInfoList* list = nullptr;
    ASSERT_TRUE(Room::GetRoomInfoList(&list));
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ(list->front().nRoomID, kRoomA + 1);
    EXPECT_EQ(list->front().strPost, "p");
    EXPECT_EQ(list->front().strLastMsg, "last7");
    EXPECT_EQ(list->back().nRoomID, kRoomA);
    Room::Delete_RoomInfoList(list);
    EXPECT_FALSE(Room::IsRoomIDForLive(kRoomA + 3));  // live rooms are not saved
}

// ---- roster ----

Dts_IM_RosterItem Entry(std::uint64_t id, int subState = 1, std::uint32_t time = 0,
                        std::list<std::string> groups = {}) {
    Dts_IM_RosterItem e;
    e.nUserID = id;
    e.nSubState = subState;
    e.nTime = time;
    e.lstGroups = std::move(groups);
    e.stSimpleInfo.nUserID = id;
    e.stSimpleInfo.wstrNick = u"nick" + std::u16string(1, char16_t(u'0' + id % 10));
    return e;
}

TEST_F(IMStoresTest, ProfilesAndAuthTypes) {
    EXPECT_EQ(Roster::GetUserAuthType(5), IM_AddMe_NoProfile);
    Dts_IM_SimpleInfo info;
    info.nUserID = 5;
    EXPECT_TRUE(Roster::SetUserSimpleInfo(info));
    EXPECT_EQ(Roster::GetUserAuthType(5), IM_AddMe_Default);
    info.nUserID = 0;
    vltest::WarnProbe warns;
    EXPECT_FALSE(Roster::SetUserSimpleInfo(info));
    EXPECT_TRUE(warns.Expect(1));

    Roster::SetRosterList({{6, Entry(6)}});
    EXPECT_TRUE(Roster::IsHaveUserSimpleInfo(6));
    EXPECT_TRUE(Roster::DeleteUserSimpleInfo(6));
    EXPECT_FALSE(Roster::RosterItem_IsHave(6));
    EXPECT_FALSE(Roster::DeleteUserSimpleInfo(6));
}

TEST_F(IMStoresTest, FriendRequestsAndTheUnreadNewFriendCount) {
    Roster::SetRosterList({{7, Entry(7, 1, 10, {"Buddies"})}});
    Roster::SetRosterList_NewFriend({{7, Entry(7, 5, 50)}});
    Roster::SetRosterList_NewFriend({{7, Entry(7, 5, 50)}});
    Dts_IM_RosterItem* item = nullptr;
    ASSERT_TRUE(Roster::RosterItem_Get(7, &item));
    EXPECT_EQ(item->lstGroups, (std::list<std::string>{"Buddies", "NewFriends", "NewFriends"}));
    EXPECT_EQ(item->nSubState, 5);
    Roster::Delete_RosterItem(item);
    EXPECT_TRUE(Roster::RosterItem_IsInGroup(7, "NewFriends"));
    EXPECT_TRUE(Roster::RosterItem_IsInBuddies(7));
    EXPECT_EQ(Roster::GetUnreadNewFriendCount(), 0u);  // not recounted yet
    Roster::SetLastReadNewFriendTime(40);
    EXPECT_EQ(Roster::GetUnreadNewFriendCount(), 1u);
    Roster::SetLastReadNewFriendTime(30);  // older: kept at 40
    EXPECT_EQ(Roster::GetUnreadNewFriendCount(), 1u);
    Roster::SetLastReadNewFriendTime(50);
    EXPECT_EQ(Roster::GetUnreadNewFriendCount(), 0u);
}

TEST_F(IMStoresTest, RosterUpdateKeepsTheStoredProfileAndRefusesFilteredIds) {
    Roster::SetRosterList({{8, Entry(8)}});
    Dts_IM_RosterItem changed = Entry(8, 4, 99, {"NewFriends"});
    changed.stSimpleInfo.wstrNick = u"renamed";
    bool isNew = true;
    EXPECT_TRUE(Roster::RosterItem_Update(changed, &isNew));
    EXPECT_FALSE(isNew);
    EXPECT_EQ(Roster::GetUnreadNewFriendCount(), 1u);
    Dts_IM_RosterItem* item = nullptr;
    Roster::RosterItem_Get(8, &item);
    EXPECT_EQ(item->stSimpleInfo.wstrNick, u"nick8");
    EXPECT_EQ(item->nTime, 99u);
    Roster::Delete_RosterItem(item);
    Dts_IM_SimpleInfo* info = nullptr;
    Roster::GetUserSimpleInfo(8, &info);
    EXPECT_EQ(info->wstrNick, u"nick8");
    Roster::Delete_SimpleInfo(info);

    Roster::UpdateFilterUserID({9});
    vltest::WarnProbe warns;
    EXPECT_FALSE(Roster::RosterItem_Update(Entry(9), &isNew));
    EXPECT_FALSE(Roster::RosterItem_IsHave(9));
    EXPECT_FALSE(Roster::RosterItem_Update(Entry(10), nullptr));
    EXPECT_FALSE(Roster::RosterItem_Delete(11));
    EXPECT_TRUE(warns.Expect(3));
    EXPECT_TRUE(Roster::RosterItem_Update(Entry(10), &isNew));
    EXPECT_TRUE(isNew);
    Roster::Clear();
    EXPECT_TRUE(Roster::IsNeedFilterUserID(9));  // filtered ids outlive Clear
}

TEST_F(IMStoresTest, RosterVersionIsCutToItsBuffer) {
    Roster::SetRosterVer(std::string(300, 'v').c_str());
    char buffer[260];
    std::memset(buffer, 'x', sizeof buffer);
    Roster::GetRosterVer(buffer);
    EXPECT_EQ(std::strlen(buffer), 259u);
}

TEST_F(IMStoresTest, RosterFileDropsEmptyGroupNamesAndKeepsCachedProfiles) {
    Roster::SetRosterVer("ver-7");
    Roster::SetRosterList({{21, Entry(21, 5, 80, {"Buddies", "", "VIP"})}, {22, Entry(22, 1)}});
    Roster::SetRosterList_NewFriend({{21, Entry(21, 5, 80)}});
    ASSERT_TRUE(Roster::SaveRosterToFile());
    Restart();
    Dts_IM_SimpleInfo cached;
    cached.nUserID = 22;
    cached.wstrNick = u"cached";
    Roster::SetUserSimpleInfo(cached);
    vltest::WarnProbe warns;
    ASSERT_TRUE(Roster::ReadRosterFromFile());
    EXPECT_TRUE(warns.Expect(1));  // profile 22 already cached
    Dts_IM_RosterItem* item = nullptr;
    ASSERT_TRUE(Roster::RosterItem_Get(21, &item));
    EXPECT_EQ(item->lstGroups, (std::list<std::string>{"Buddies", "VIP", "NewFriends"}));
    EXPECT_EQ(item->stSimpleInfo.wstrNick, u"nick1");
    EXPECT_EQ(item->stSimpleInfo.nUserID, 21u);
    Roster::Delete_RosterItem(item);
    Dts_IM_SimpleInfo* info = nullptr;
    Roster::GetUserSimpleInfo(22, &info);
    EXPECT_EQ(info->wstrNick, u"cached");
    Roster::Delete_SimpleInfo(info);
    EXPECT_EQ(Roster::GetUnreadNewFriendCount(), 1u);  // recounted on reading
    char ver[260];
    Roster::GetRosterVer(ver);
    EXPECT_STREQ(ver, "ver-7");
}

// ---- recent chats ----

Dts_IM_RecentItem Recent(std::uint64_t id, std::uint32_t unread = 0, std::uint32_t time = 0) {
    Dts_IM_RecentItem r;
    r.nUserID = id;
    r.nUnreadMsgCount = unread;
    r.nTime = time;
    r.strLastMsg = "m" + std::to_string(id);
    return r;
}

TEST_F(IMStoresTest, RecentListAlwaysHoldsThePinnedEntry) {
    IM_RecentMap* map = nullptr;
    ASSERT_TRUE(Roster::GetRecentList(&map));
    ASSERT_EQ(map->size(), 1u);
    EXPECT_EQ(map->begin()->second.nSubID, 100000000u);
    EXPECT_EQ(map->begin()->second.nTime, static_cast<std::uint32_t>(kNow));
    Roster::Delete_RecentMap(map);

    EXPECT_TRUE(Roster::RecentItem_SetUnreadMsgCount(100000000, 5));
    EXPECT_TRUE(Roster::SetRecentList({}));
    vltest::WarnProbe warns;
    EXPECT_FALSE(Roster::SetRecentList(
        {{10002, Recent(10002)}, {123, Recent(123, 2)}, {kRoomA, Recent(kRoomA)}}));
    EXPECT_TRUE(warns.Expect(1));
    map = nullptr;
    Roster::GetRecentList(&map);
    ASSERT_EQ(map->size(), 2u);
    EXPECT_EQ(map->at(100000000).nUnreadMsgCount, 5u);
    EXPECT_TRUE(map->count(123));
    Roster::Delete_RecentMap(map);
    EXPECT_TRUE(Roster::RecentItem_Delete(100000000));
    Roster::Clear();
    EXPECT_TRUE(Roster::RecentItem_IsHave(100000000));
}

TEST_F(IMStoresTest, UnreadTotalsAndTheLastUnreadChatSkipRooms) {
    Roster::SetRecentList(
        {{123, Recent(123, 2, 50)}, {456, Recent(456, 3, 50)}, {789, Recent(789, 0, 90)}});
    Roster::RecentItem_SetUnreadMsgCount(100000000, 5);
    EXPECT_EQ(Roster::GetRecentTotalUnreadCount(), 5u);
    bool isNew = false;
    EXPECT_TRUE(Roster::RecentItem_Update(Recent(kRoomA, 9, 99), &isNew));
    EXPECT_TRUE(isNew);
    EXPECT_EQ(Roster::GetRecentTotalUnreadCount(), 5u);
    Dts_IM_RecentItem* last = nullptr;
    ASSERT_TRUE(Roster::GetLastUnreadRecentItem(&last));
    EXPECT_EQ(last->nUserID, 456u);
    Roster::Delete_RecentItem(last);

    isNew = true;
    EXPECT_TRUE(Roster::RecentItem_Update(Recent(10002), &isNew));
    EXPECT_TRUE(isNew);  // untouched
    EXPECT_FALSE(Roster::RecentItem_IsHave(10002));
    EXPECT_TRUE(Roster::RecentItem_Update(Recent(123, 0, 60), &isNew));
    EXPECT_FALSE(isNew);
    vltest::WarnProbe warns;
    EXPECT_FALSE(Roster::RecentItem_SetUnreadMsgCount(999, 1));
    EXPECT_FALSE(Roster::RecentItem_Update(Recent(0), &isNew));
    EXPECT_TRUE(warns.Expect(2));
}

TEST_F(IMStoresTest, RecentFileSkipsFilteredIdsAndRestoresThePin) {
    bool isNew = false;
    Roster::RecentItem_Update(Recent(31, 1, 3), &isNew);
    Roster::RecentItem_Update(Recent(32, 2, 4), &isNew);
    Roster::RecentItem_Update(Recent(kRoomA, 2, 4), &isNew);
    Roster::RecentItem_Delete(100000000);
    ASSERT_TRUE(Roster::SaveRecentToFile());
    Restart();
    Roster::UpdateFilterUserID({32});
    ASSERT_TRUE(Roster::ReadRecentFromFile());
    IM_RecentMap* map = nullptr;
    Roster::GetRecentList(&map);
    EXPECT_EQ(map->size(), 3u);  // 31, the room and the pin made again
    EXPECT_EQ(map->at(31).strLastMsg, "m31");
    EXPECT_EQ(map->at(31).nUnreadMsgCount, 1u);
    EXPECT_TRUE(map->count(kRoomA));
    EXPECT_FALSE(map->count(32));
    Roster::Delete_RecentMap(map);
}

TEST_F(IMStoresTest, ClearAllDataEmptiesTheImStores) {
    One::AddMessage(kPeer, Msg(1, kPeer), IM_MessageSide_Receive);
    Room::SetRoomInfoList({RoomInfo(kRoomA)});
    Roster::SetRosterList({{6, Entry(6)}});
    ILedgerbank::ClearIMData();
    EXPECT_EQ(Chat::GetLastMessageKey(kPeer), 0u);
    EXPECT_EQ(Room::GetRoomOnlineCount(kRoomA), 0u);
    EXPECT_FALSE(Roster::RosterItem_IsHave(6));
}

}  // namespace
