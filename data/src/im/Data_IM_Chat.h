// The message stores: one-to-one conversations and rooms (which also keep
// the room list, room users and live rooms).
#pragma once

#include <Bedrock/OMDataTree.h>
#include <Ledgerbank/IData_IM.h>

#include <cstdint>
#include <list>
#include <map>

#include "../stores/Data_StoreBase.h"

class Data_IM_Chat_Base : public Data_StoreBase {
public:
    static constexpr std::uint32_t kFileKind = 7;
    static constexpr int kSavedPerConversation = 15;

    int PrepareSaveData(int image) override;
    bool ParseSaveData(const char* data, int length, int image) override;
    bool WriteSaveData(char* buffer, int length, int image, bool invalidate) override;
    void Clear() override;

    std::uint64_t AddMessage(std::uint64_t id, const Dts_IM_Message& msg, IM_MessageSide side);
    bool ModifyMessage(std::uint64_t id, std::uint64_t key, const char* body);
    void OnGetCloudMsg(std::uint64_t id, const std::list<Dts_IM_Message>& messages);
    bool SetMsgHaveRead(std::uint64_t id, std::uint64_t key);
    unsigned GetUnreadMsgCount(std::uint64_t id);
    bool GetMsg(std::uint64_t id, std::uint64_t key, Dts_IM_Message** out);
    // Rooms: the newest message; one-to-one: the newest from the peer.
    virtual bool GetLastMessage(std::uint64_t id, Dts_IM_Message** out);
    bool GetLast15Message(std::uint64_t id, IM_MessageMap** out);
    bool GetSomeMessage(std::uint64_t id, std::uint64_t firstKey, std::uint64_t lastKey,
                        IM_MessageMap** out);
    void GetGlobalLastMsgInfo(unsigned* time, unsigned* seq);
    void SetGlobalLastMsgInfo(unsigned time, unsigned seq);

    bool LoadMessages(const char16_t* fileName, int image);
    bool SaveMessages(const char16_t* fileName, int image);

protected:
    int PrepareMessages();
    bool ParseMessages(const char* data, int length);
    bool WriteMessages(char* buffer, int length, bool invalidate);
    void ClearMessages();
    bool HandOut(const Dts_IM_Message& msg, Dts_IM_Message** out);

    std::uint64_t m_saveTime = 0;
    std::uint32_t m_lastTime = 0;
    std::uint32_t m_lastSeq = 0;
    OMDataTree m_tree;
    std::map<std::uint64_t, IM_MessageMap> m_conversations;
    std::map<std::uint64_t, std::uint32_t> m_storedUnread;
};

class Data_IM_Chat_OneV1 : public Data_IM_Chat_Base {
public:
    void Clear() override;
    bool GetLastMessage(std::uint64_t id, Dts_IM_Message** out) override;
};

class Data_IM_Chat_Room : public Data_IM_Chat_Base {
public:
    static constexpr int kRoomListImage = 2;

    int PrepareSaveData(int image) override;
    bool ParseSaveData(const char* data, int length, int image) override;
    bool WriteSaveData(char* buffer, int length, int image, bool invalidate) override;
    void Clear() override;

    bool IsRoomID(std::uint64_t id);
    bool GetRoomInfoList(IM_RoomInfoList** out);
    bool SetRoomInfoList(const IM_RoomInfoList& rooms);
    void GetAllRoomLastMsg(Dts_IM_RoomInfo** out);
    unsigned GetAllRoomOnlineCount();
    unsigned GetRoomOnlineCount(std::uint64_t roomId);
    bool GetRoomInfo(std::uint64_t roomId, Dts_IM_RoomInfo** out);
    bool UpdateRoomInfo(std::uint64_t roomId, const Dts_IM_RoomInfo& info);
    bool UpdateRoomLastMsg(std::uint64_t roomId, const char* text, std::uint32_t time);
    bool UpdateRoomPost(std::uint64_t roomId, const char* text);
    bool GetRoomUserList(std::uint64_t roomId, IM_RoomUserList** out);
    bool SetRoomUserList(std::uint64_t roomId, const IM_RoomUserList& users);
    bool GetRoomUser(std::uint64_t roomId, std::uint64_t userId, Dts_IM_RoomUser** out);
    bool RoomUser_Enter(std::uint64_t roomId, std::uint64_t userId);
    bool RoomUser_Leave(std::uint64_t roomId, std::uint64_t userId);
    bool UpdateRoomInfoForLive(const Dts_IM_RoomInfo& info);
    bool GetRoomInfoListForLive(IM_RoomInfoList** out);
    bool IsRoomIDForLive(std::uint64_t id);

private:
    Dts_IM_RoomInfo* FindRoom(std::uint64_t roomId);
    void ChangeOnline(std::uint64_t roomId, int delta);

    std::uint32_t m_roomFileKind = kFileKind;
    std::uint64_t m_roomSaveTime = 0;
    IM_RoomInfoList m_rooms;
    std::map<std::uint64_t, IM_RoomUserList> m_roomUsers;
    IM_RoomInfoList m_liveRooms;
};
