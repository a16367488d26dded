// Instant-messaging data: conversation messages (one-to-one and rooms), the
// chat rooms, the roster with its profiles and the recent-chat list. Records
// handed out are copies the caller owns: pass the address of a null pointer,
// free the copy with the facade's Delete_ member.
//
// Conversation and room ids: in SDK mode (Common's IsUseTIMSDK) a room id is
// the 64-bit hash of the IM service's group id text; otherwise room ids are
// 100000000 to 200000000 inclusive.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>
#include <platform/types.h>

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

enum IM_MessageSide : std::int32_t {
    IM_MessageSide_Receive = 1,  // arrived from the IM service
    IM_MessageSide_Send = 2,     // sent by this client
};

// Kind of a cloud history reply; carried, not read here.
enum IM_MessageType : std::int32_t {
    IM_MessageType_None = 0,
};

enum IM_MyInfoAddMeType : std::int32_t {
    IM_AddMe_Unknown = 0,
    IM_AddMe_Default = 1,
    IM_AddMe_NoProfile = 2,  // answered for a user without a cached profile
};

// One element of a message body, filled by the IM bridge and read by the
// chat views; the stores copy it whole and never read it.
struct Dts_IM_MsgElem {
    std::int32_t nElemType = 0;
    std::string strText;
    std::string strKey;
    std::string strUrl;
    std::string strThumbUrl;
    std::uint64_t nSize = 0;
    std::int32_t nWidth = 0;
    std::int32_t nHeight = 0;
    std::int32_t nFaceIndex = 0;
};

struct Dts_IM_Message {
    std::uint32_t nTime = 0;
    std::uint32_t nSeq = 0;
    std::uint64_t nMsgKey = 0;  // unique in a conversation, its sort key
    bool bSvrReceived = true;
    bool bHaveRead = false;
    IM_MessageSide eSide = IM_MessageSide_Receive;
    std::int32_t nMsgType = 100;
    std::uint64_t nUserID = 0;  // sender
    std::string strBody;
    std::string strNick;
    // Not saved to the files:
    std::uint64_t nHandle = 0;
    std::uint64_t nCloudMsgIdHash = 0;  // 0: none; drops duplicates
    std::string strHandleText;
    std::string strChatInfoJson;
    std::vector<Dts_IM_MsgElem> vecElems;
};

using IM_MessageMap = std::map<std::uint64_t, Dts_IM_Message>;

struct Dts_IM_RoomInfo {
    std::uint64_t nRoomID = 0;
    std::string strName;
    std::uint32_t nOnlineUsers = 0;
    std::string strHeadImgUrl;
    std::string strPost;
    std::string strLastMsg;
    std::uint32_t nLastMsgTime = 0;
    std::string strGroupID;
    std::string strGroupName;
};

struct Dts_IM_RoomUser {
    std::uint64_t nUserID = 0;
};

struct Dts_IM_SimpleInfo {
    std::uint64_t nUserID = 0;
    std::string strExt;
    std::u16string wstrNick;
    std::u16string wstrHeadUrl;
    std::uint64_t nHeadUrlHash = 0;
    IM_MyInfoAddMeType eAddMeType = IM_AddMe_Default;
    std::int32_t nExtType = 1;
};

struct Dts_IM_RosterItem {
    std::uint64_t nUserID = 0;
    std::int32_t nSubState = 1;  // 4 and 5: a friend request
    std::list<std::string> lstGroups;
    std::uint32_t nTime = 0;
    std::string strAddMsg;
    bool bRecommend = false;
    std::u16string wstrRemark;
    Dts_IM_SimpleInfo stSimpleInfo;
};

struct Dts_IM_RecentItem {
    std::uint64_t nUserID = 0;
    std::uint32_t nTime = 0;
    std::uint32_t nSeq = 0;
    std::uint32_t nUnreadMsgCount = 0;
    std::string strLastMsg;
    std::uint64_t nSubID = 0;
    std::uint64_t nMsgBelongID = 0;
};

using IM_RoomInfoList = std::list<Dts_IM_RoomInfo>;
using IM_RoomUserList = std::list<Dts_IM_RoomUser>;
using IM_RosterMap = std::map<std::uint64_t, Dts_IM_RosterItem>;
using IM_RecentMap = std::map<std::uint64_t, Dts_IM_RecentItem>;

class Data_IM_Chat_OneV1;
class Data_IM_Chat_Room;
class Data_IM_Roster;

// Routes each call to the room or the one-to-one store by the room test.
class LEDGERBANK_EXPORT IData_IM_Chat {
public:
    static bool IsRoom(std::uint64_t id);
    static std::uint64_t AddMessage(std::uint64_t id, const Dts_IM_Message& msg,
                                    IM_MessageSide side);
    static bool ModifyMessage(std::uint64_t id, std::uint64_t key, const char* body);
    static void OnGetCloudMsg(std::uint64_t id, IM_MessageType type,
                              const std::list<Dts_IM_Message>& messages);
    static bool SetMsgHaveRead(std::uint64_t id, std::uint64_t key);
    static unsigned GetUnreadMsgCount(std::uint64_t id);
    static bool GetMsg(std::uint64_t id, std::uint64_t key, Dts_IM_Message** out);
    static bool GetLastMessage(std::uint64_t id, Dts_IM_Message** out);
    static std::uint64_t GetLastMessageKey(std::uint64_t id);
    static bool GetLast15Message(std::uint64_t id, IM_MessageMap** out);
    static bool GetSomeMessage(std::uint64_t id, std::uint64_t firstKey, std::uint64_t lastKey,
                               IM_MessageMap** out);
    static void Delete_MsgItem(Dts_IM_Message* msg);
    static void Delete_MsgMap(IM_MessageMap* map);
};

class LEDGERBANK_EXPORT IData_IM_Chat_OneV1 {
public:
    static void Init();
    static void UnInit();
    static void Clear();
    // "IM_OneV1LastN.dat" in the user folder; true at once in SDK mode.
    static bool ReadFromFile();
    static bool SaveToFile();
    static void GetGlobalLastMsgInfo(unsigned* time, unsigned* seq);
    static void SetGlobalLastMsgInfo(unsigned time, unsigned seq);

    static std::uint64_t AddMessage(std::uint64_t id, const Dts_IM_Message& msg,
                                    IM_MessageSide side);
    static bool ModifyMessage(std::uint64_t id, std::uint64_t key, const char* body);
    static void OnGetCloudMsg(std::uint64_t id, IM_MessageType type,
                              const std::list<Dts_IM_Message>& messages);
    static bool SetMsgHaveRead(std::uint64_t id, std::uint64_t key);
    static unsigned GetUnreadMsgCount(std::uint64_t id);
    static bool GetMsg(std::uint64_t id, std::uint64_t key, Dts_IM_Message** out);
    static bool GetLastMessage(std::uint64_t id, Dts_IM_Message** out);
    static bool GetLast15Message(std::uint64_t id, IM_MessageMap** out);
    static bool GetSomeMessage(std::uint64_t id, std::uint64_t firstKey, std::uint64_t lastKey,
                               IM_MessageMap** out);
    static void Delete_MsgItem(Dts_IM_Message* msg);
    static void Delete_MsgMap(IM_MessageMap* map);

private:
    friend class ILedgerbank;
    static plat::FacadeSlot<Data_IM_Chat_OneV1> ms_pImpl;
};

class LEDGERBANK_EXPORT IData_IM_Chat_Room {
public:
    static void Init();
    static void UnInit();
    static void Clear();
    // "IM_RoomLastN.dat" in the user folder; true at once in SDK mode.
    static bool ReadLastNFromFile();
    static bool SaveLastNToFile();
    // "IM_RoomList.dat" in the user folder, in both modes.
    static bool ReadRoomListFromFile();
    static bool SaveRoomListToFile();

    // Messages of rooms (the same rules as the one-to-one store).
    static std::uint64_t AddMessage(std::uint64_t id, const Dts_IM_Message& msg,
                                    IM_MessageSide side);
    static bool ModifyMessage(std::uint64_t id, std::uint64_t key, const char* body);
    static void OnGetCloudMsg(std::uint64_t id, IM_MessageType type,
                              const std::list<Dts_IM_Message>& messages);
    static bool SetMsgHaveRead(std::uint64_t id, std::uint64_t key);
    static unsigned GetUnreadMsgCount(std::uint64_t id);
    static bool GetMsg(std::uint64_t id, std::uint64_t key, Dts_IM_Message** out);
    static bool GetLastMessage(std::uint64_t id, Dts_IM_Message** out);
    static bool GetLast15Message(std::uint64_t id, IM_MessageMap** out);
    static bool GetSomeMessage(std::uint64_t id, std::uint64_t firstKey, std::uint64_t lastKey,
                               IM_MessageMap** out);
    static void Delete_MsgItem(Dts_IM_Message* msg);
    static void Delete_MsgMap(IM_MessageMap* map);

    // Rooms.
    static bool IsRoomID(std::uint64_t id);
    static bool GetRoomInfoList(IM_RoomInfoList** out);
    static bool SetRoomInfoList(const IM_RoomInfoList& rooms);
    static void GetAllRoomLastMsg(Dts_IM_RoomInfo** out);
    static unsigned GetAllRoomOnlineCount();
    static unsigned GetRoomOnlineCount(std::uint64_t roomId);
    static bool GetRoomInfo(std::uint64_t roomId, Dts_IM_RoomInfo** out);
    static bool UpdateRoomInfo(std::uint64_t roomId, const Dts_IM_RoomInfo& info);
    static bool UpdateRoomLastMsg(std::uint64_t roomId, const char* text, std::uint32_t time);
    static bool UpdateRoomPost(std::uint64_t roomId, const char* text);
    static bool GetRoomUserList(std::uint64_t roomId, IM_RoomUserList** out);
    static bool SetRoomUserList(std::uint64_t roomId, const IM_RoomUserList& users);
    static bool GetRoomUser(std::uint64_t roomId, std::uint64_t userId, Dts_IM_RoomUser** out);
    static bool RoomUser_Enter(std::uint64_t roomId, std::uint64_t userId);
    static bool RoomUser_Leave(std::uint64_t roomId, std::uint64_t userId);
    static bool UpdateRoomInfoForLive(const Dts_IM_RoomInfo& info);
    static bool GetRoomInfoListForLive(IM_RoomInfoList** out);
    static bool IsRoomIDForLive(std::uint64_t id);
    static void Delete_RoomInfoList(IM_RoomInfoList* list);
    static void Delete_RoomInfo(Dts_IM_RoomInfo* info);
    static void Delete_RoomUserList(IM_RoomUserList* list);
    static void Delete_RoomUser(Dts_IM_RoomUser* user);

private:
    friend class ILedgerbank;
    static plat::FacadeSlot<Data_IM_Chat_Room> ms_pImpl;
};

class LEDGERBANK_EXPORT IData_IM_Roster {
public:
    static void Init();
    static void UnInit();
    static void Clear();

    // Ids and group lists only; no store is touched (except IsNormalID's
    // room test).
    static bool IsInTheGroup(const std::list<std::string>& groups, const char* id);
    static bool IsVelnorID(std::uint64_t id);
    static bool IsNormalID(std::uint64_t id);

    // "IM_Roster.dat" and "IM_Recent.dat" in the user folder, in both modes.
    static bool ReadRosterFromFile();
    static bool SaveRosterToFile();
    static bool ReadRecentFromFile();
    static bool SaveRecentToFile();

    static void GetRosterVer(char* buffer);  // 260 bytes
    static void SetRosterVer(const char* text);
    static bool IsRoomID(std::uint64_t id);
    // The market rooms: settings "IM"/"HKRoomGroupID", "USRoomGroupID",
    // "CNRoomGroupID" hashed in SDK mode; 100000001-100000003 otherwise.
    static std::uint64_t GetHKRoomID();
    static std::uint64_t GetUSRoomID();
    static std::uint64_t GetCNRoomID();

    static bool GetRosterList(IM_RosterMap** out);
    static bool SetRosterList(const IM_RosterMap& roster);
    static bool SetRosterList_NewFriend(const IM_RosterMap& requests);
    static bool GetUserSimpleInfo(std::uint64_t userId, Dts_IM_SimpleInfo** out);
    static bool SetUserSimpleInfo(const Dts_IM_SimpleInfo& info);
    static bool IsHaveUserSimpleInfo(std::uint64_t userId);
    static bool DeleteUserSimpleInfo(std::uint64_t userId);
    static IM_MyInfoAddMeType GetUserAuthType(std::uint64_t userId);
    static bool RosterItem_IsInGroup(std::uint64_t userId, const char* group);
    static bool RosterItem_IsInBuddies(std::uint64_t userId);
    static bool RosterItem_IsHave(std::uint64_t userId);
    static bool RosterItem_Get(std::uint64_t userId, Dts_IM_RosterItem** out);
    static bool RosterItem_Update(const Dts_IM_RosterItem& item, bool* isNew);
    static bool RosterItem_Delete(std::uint64_t userId);
    static unsigned GetUnreadNewFriendCount();
    static void SetLastReadNewFriendTime(std::uint32_t time);
    static unsigned GetUnreadNewFriendCount_TIM();
    static void SetUnreadNewFriendCount_TIM(unsigned count);
    static bool IsNeedFilterUserID(std::int64_t userId);
    static void UpdateFilterUserID(const std::vector<std::int64_t>& ids);
    static void Delete_SimpleInfo(Dts_IM_SimpleInfo* info);
    static void Delete_RosterItem(Dts_IM_RosterItem* item);
    static void Delete_RosterMap(IM_RosterMap* map);

    // Recent chats (kept in the roster store, under its lock).
    static bool GetRecentList(IM_RecentMap** out);
    static bool SetRecentList(const IM_RecentMap& recent);
    static bool GetLastUnreadRecentItem(Dts_IM_RecentItem** out);
    static unsigned GetRecentTotalUnreadCount();
    static bool RecentItem_IsHave(std::uint64_t id);
    static bool RecentItem_Get(std::uint64_t id, Dts_IM_RecentItem** out);
    static bool RecentItem_Update(const Dts_IM_RecentItem& item, bool* isNew);
    static bool RecentItem_Delete(std::uint64_t id);
    static bool RecentItem_SetUnreadMsgCount(std::uint64_t id, std::uint32_t count);
    static void Delete_RecentItem(Dts_IM_RecentItem* item);
    static void Delete_RecentMap(IM_RecentMap* map);

private:
    friend class ILedgerbank;
    static plat::FacadeSlot<Data_IM_Roster> ms_pImpl;
};
