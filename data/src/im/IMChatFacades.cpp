// The message facades: create-on-use, each refusing ids of the other kind.
#include <Bedrock/OMWarn.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_IM.h>

#include "../stores/LedgerbankFacade.h"
#include "Data_IM_Chat.h"
#include "IMCommon.h"

using ledgerbank::im::IsRoomForMode;

LB_FACADE_LIFECYCLE(IData_IM_Chat_OneV1, Data_IM_Chat_OneV1)
LB_FACADE_LIFECYCLE(IData_IM_Chat_Room, Data_IM_Chat_Room)

void IData_IM_Chat_OneV1::Clear() {
    LB_CREATE_ON_USE();
    ms_pImpl->Clear();
}

void IData_IM_Chat_Room::Clear() {
    LB_CREATE_ON_USE();
    ms_pImpl->Clear();
}

bool IData_IM_Chat_OneV1::ReadFromFile() {
    LB_CREATE_ON_USE(false);
    return ms_pImpl->LoadMessages(u"IM_OneV1LastN.dat", 0);
}

bool IData_IM_Chat_OneV1::SaveToFile() {
    LB_CREATE_ON_USE(false);
    return ms_pImpl->SaveMessages(u"IM_OneV1LastN.dat", 0);
}

void IData_IM_Chat_OneV1::GetGlobalLastMsgInfo(unsigned* time, unsigned* seq) {
    LB_CREATE_ON_USE();
    ms_pImpl->GetGlobalLastMsgInfo(time, seq);
}

void IData_IM_Chat_OneV1::SetGlobalLastMsgInfo(unsigned time, unsigned seq) {
    LB_CREATE_ON_USE();
    ms_pImpl->SetGlobalLastMsgInfo(time, seq);
}

bool IData_IM_Chat_Room::ReadLastNFromFile() {
    LB_CREATE_ON_USE(false);
    return ms_pImpl->LoadMessages(u"IM_RoomLastN.dat", 1);
}

bool IData_IM_Chat_Room::SaveLastNToFile() {
    LB_CREATE_ON_USE(false);
    return ms_pImpl->SaveMessages(u"IM_RoomLastN.dat", 1);
}

bool IData_IM_Chat_Room::ReadRoomListFromFile() {
    LB_CREATE_ON_USE(false);
    const std::u16string path = ledgerbank::im::UserFile(u"IM_RoomList.dat");
    return ms_pImpl->LoadFromFile(reinterpret_cast<const WCHAR*>(path.c_str()),
                                  Data_IM_Chat_Room::kRoomListImage);
}

bool IData_IM_Chat_Room::SaveRoomListToFile() {
    LB_CREATE_ON_USE(false);
    const std::u16string path = ledgerbank::im::UserFile(u"IM_RoomList.dat");
    return ms_pImpl->SaveToFile(reinterpret_cast<const WCHAR*>(path.c_str()),
                                Data_IM_Chat_Room::kRoomListImage);
}

bool IData_IM_Chat::IsRoom(std::uint64_t id) {
    return IsRoomForMode(id);
}

std::uint64_t IData_IM_Chat::GetLastMessageKey(std::uint64_t id) {
    Dts_IM_Message* last = nullptr;
    if (!GetLastMessage(id, &last) || !last) return 0;
    const std::uint64_t key = last->nMsgKey;
    Delete_MsgItem(last);
    return key;
}

void IData_IM_Chat::Delete_MsgItem(Dts_IM_Message* msg) {
    delete msg;
}

void IData_IM_Chat::Delete_MsgMap(IM_MessageMap* map) {
    delete map;
}

// ---- rooms ----

bool IData_IM_Chat_Room::IsRoomID(std::uint64_t id) {
    LB_CREATE_ON_USE(false);
    return ms_pImpl->IsRoomID(id);
}

bool IData_IM_Chat_Room::GetRoomInfoList(IM_RoomInfoList** out) {
    LB_CREATE_ON_USE(false);
    return ms_pImpl->GetRoomInfoList(out);
}

bool IData_IM_Chat_Room::SetRoomInfoList(const IM_RoomInfoList& rooms) {
    LB_CREATE_ON_USE(false);
    return ms_pImpl->SetRoomInfoList(rooms);
}

void IData_IM_Chat_Room::GetAllRoomLastMsg(Dts_IM_RoomInfo** out) {
    LB_CREATE_ON_USE();
    ms_pImpl->GetAllRoomLastMsg(out);
}

unsigned IData_IM_Chat_Room::GetAllRoomOnlineCount() {
    LB_CREATE_ON_USE(0);
    return ms_pImpl->GetAllRoomOnlineCount();
}

bool IData_IM_Chat_Room::UpdateRoomInfoForLive(const Dts_IM_RoomInfo& info) {
    LB_CREATE_ON_USE(false);
    return ms_pImpl->UpdateRoomInfoForLive(info);
}

bool IData_IM_Chat_Room::GetRoomInfoListForLive(IM_RoomInfoList** out) {
    LB_CREATE_ON_USE(false);
    return ms_pImpl->GetRoomInfoListForLive(out);
}

bool IData_IM_Chat_Room::IsRoomIDForLive(std::uint64_t id) {
    LB_CREATE_ON_USE(false);
    return ms_pImpl->IsRoomIDForLive(id);
}

// Members that take a room id refuse an id that is not a room.
#define LB_ROOM_ID(roomId, fallback) \
    LB_CREATE_ON_USE(fallback);      \
    if (!IsRoomForMode(roomId)) {    \
        OM_WARN();                   \
        return fallback;             \
    }                                \
    static_assert(true)

unsigned IData_IM_Chat_Room::GetRoomOnlineCount(std::uint64_t roomId) {
    LB_ROOM_ID(roomId, 0);
    return ms_pImpl->GetRoomOnlineCount(roomId);
}

bool IData_IM_Chat_Room::GetRoomInfo(std::uint64_t roomId, Dts_IM_RoomInfo** out) {
    LB_ROOM_ID(roomId, false);
    return ms_pImpl->GetRoomInfo(roomId, out);
}

bool IData_IM_Chat_Room::UpdateRoomInfo(std::uint64_t roomId, const Dts_IM_RoomInfo& info) {
    LB_ROOM_ID(roomId, false);
    return ms_pImpl->UpdateRoomInfo(roomId, info);
}

bool IData_IM_Chat_Room::UpdateRoomLastMsg(std::uint64_t roomId, const char* text,
                                           std::uint32_t time) {
    LB_ROOM_ID(roomId, false);
    return ms_pImpl->UpdateRoomLastMsg(roomId, text, time);
}

bool IData_IM_Chat_Room::UpdateRoomPost(std::uint64_t roomId, const char* text) {
    LB_ROOM_ID(roomId, false);
    return ms_pImpl->UpdateRoomPost(roomId, text);
}

bool IData_IM_Chat_Room::GetRoomUserList(std::uint64_t roomId, IM_RoomUserList** out) {
    LB_ROOM_ID(roomId, false);
    return ms_pImpl->GetRoomUserList(roomId, out);
}

bool IData_IM_Chat_Room::SetRoomUserList(std::uint64_t roomId, const IM_RoomUserList& users) {
    LB_ROOM_ID(roomId, false);
    return ms_pImpl->SetRoomUserList(roomId, users);
}

bool IData_IM_Chat_Room::GetRoomUser(std::uint64_t roomId, std::uint64_t userId,
                                     Dts_IM_RoomUser** out) {
    LB_ROOM_ID(roomId, false);
    return ms_pImpl->GetRoomUser(roomId, userId, out);
}

bool IData_IM_Chat_Room::RoomUser_Enter(std::uint64_t roomId, std::uint64_t userId) {
    LB_ROOM_ID(roomId, false);
    return ms_pImpl->RoomUser_Enter(roomId, userId);
}

bool IData_IM_Chat_Room::RoomUser_Leave(std::uint64_t roomId, std::uint64_t userId) {
    LB_ROOM_ID(roomId, false);
    return ms_pImpl->RoomUser_Leave(roomId, userId);
}

void IData_IM_Chat_Room::Delete_RoomInfoList(IM_RoomInfoList* list) {
    delete list;
}

void IData_IM_Chat_Room::Delete_RoomInfo(Dts_IM_RoomInfo* info) {
    delete info;
}

void IData_IM_Chat_Room::Delete_RoomUserList(IM_RoomUserList* list) {
    delete list;
}

void IData_IM_Chat_Room::Delete_RoomUser(Dts_IM_RoomUser* user) {
    delete user;
}

// ---- messages ----

std::uint64_t IData_IM_Chat_OneV1::AddMessage(std::uint64_t id, const Dts_IM_Message& msg,
                                              IM_MessageSide side) {
    LB_CREATE_ON_USE(0);
    if (IsRoomForMode(id)) {
        OM_WARN();
        return 0;
    }
    return ms_pImpl->AddMessage(id, msg, side);
}

bool IData_IM_Chat_OneV1::ModifyMessage(std::uint64_t id, std::uint64_t key, const char* body) {
    LB_CREATE_ON_USE(false);
    if (IsRoomForMode(id)) {
        OM_WARN();
        return false;
    }
    return ms_pImpl->ModifyMessage(id, key, body);
}

void IData_IM_Chat_OneV1::OnGetCloudMsg(std::uint64_t id, IM_MessageType,
                                        const std::list<Dts_IM_Message>& messages) {
    LB_CREATE_ON_USE();
    if (IsRoomForMode(id)) {
        OM_WARN();
        return;
    }
    ms_pImpl->OnGetCloudMsg(id, messages);
}

bool IData_IM_Chat_OneV1::SetMsgHaveRead(std::uint64_t id, std::uint64_t key) {
    LB_CREATE_ON_USE(false);
    if (IsRoomForMode(id)) {
        OM_WARN();
        return false;
    }
    return ms_pImpl->SetMsgHaveRead(id, key);
}

unsigned IData_IM_Chat_OneV1::GetUnreadMsgCount(std::uint64_t id) {
    LB_CREATE_ON_USE(0);
    if (IsRoomForMode(id)) {
        OM_WARN();
        return 0;
    }
    return ms_pImpl->GetUnreadMsgCount(id);
}

bool IData_IM_Chat_OneV1::GetMsg(std::uint64_t id, std::uint64_t key, Dts_IM_Message** out) {
    LB_CREATE_ON_USE(false);
    if (IsRoomForMode(id)) {
        OM_WARN();
        return false;
    }
    return ms_pImpl->GetMsg(id, key, out);
}

bool IData_IM_Chat_OneV1::GetLastMessage(std::uint64_t id, Dts_IM_Message** out) {
    LB_CREATE_ON_USE(false);
    if (IsRoomForMode(id)) {
        OM_WARN();
        return false;
    }
    return ms_pImpl->GetLastMessage(id, out);
}

bool IData_IM_Chat_OneV1::GetLast15Message(std::uint64_t id, IM_MessageMap** out) {
    LB_CREATE_ON_USE(false);
    if (IsRoomForMode(id)) {
        OM_WARN();
        return false;
    }
    return ms_pImpl->GetLast15Message(id, out);
}

bool IData_IM_Chat_OneV1::GetSomeMessage(std::uint64_t id, std::uint64_t firstKey,
                                         std::uint64_t lastKey, IM_MessageMap** out) {
    LB_CREATE_ON_USE(false);
    if (IsRoomForMode(id)) {
        OM_WARN();
        return false;
    }
    return ms_pImpl->GetSomeMessage(id, firstKey, lastKey, out);
}

void IData_IM_Chat_OneV1::Delete_MsgItem(Dts_IM_Message* msg) {
    delete msg;
}

void IData_IM_Chat_OneV1::Delete_MsgMap(IM_MessageMap* map) {
    delete map;
}

std::uint64_t IData_IM_Chat_Room::AddMessage(std::uint64_t id, const Dts_IM_Message& msg,
                                             IM_MessageSide side) {
    LB_CREATE_ON_USE(0);
    if (!IsRoomForMode(id)) {
        OM_WARN();
        return 0;
    }
    return ms_pImpl->AddMessage(id, msg, side);
}

bool IData_IM_Chat_Room::ModifyMessage(std::uint64_t id, std::uint64_t key, const char* body) {
    LB_CREATE_ON_USE(false);
    if (!IsRoomForMode(id)) {
        OM_WARN();
        return false;
    }
    return ms_pImpl->ModifyMessage(id, key, body);
}

void IData_IM_Chat_Room::OnGetCloudMsg(std::uint64_t id, IM_MessageType,
                                       const std::list<Dts_IM_Message>& messages) {
    LB_CREATE_ON_USE();
    if (!IsRoomForMode(id)) {
        OM_WARN();
        return;
    }
    ms_pImpl->OnGetCloudMsg(id, messages);
}

bool IData_IM_Chat_Room::SetMsgHaveRead(std::uint64_t id, std::uint64_t key) {
    LB_CREATE_ON_USE(false);
    if (!IsRoomForMode(id)) {
        OM_WARN();
        return false;
    }
    return ms_pImpl->SetMsgHaveRead(id, key);
}

unsigned IData_IM_Chat_Room::GetUnreadMsgCount(std::uint64_t id) {
    LB_CREATE_ON_USE(0);
    if (!IsRoomForMode(id)) {
        OM_WARN();
        return 0;
    }
    return ms_pImpl->GetUnreadMsgCount(id);
}

bool IData_IM_Chat_Room::GetMsg(std::uint64_t id, std::uint64_t key, Dts_IM_Message** out) {
    LB_CREATE_ON_USE(false);
    if (!IsRoomForMode(id)) {
        OM_WARN();
        return false;
    }
    return ms_pImpl->GetMsg(id, key, out);
}

bool IData_IM_Chat_Room::GetLastMessage(std::uint64_t id, Dts_IM_Message** out) {
    LB_CREATE_ON_USE(false);
    if (!IsRoomForMode(id)) {
        OM_WARN();
        return false;
    }
    return ms_pImpl->GetLastMessage(id, out);
}

bool IData_IM_Chat_Room::GetLast15Message(std::uint64_t id, IM_MessageMap** out) {
    LB_CREATE_ON_USE(false);
    if (!IsRoomForMode(id)) {
        OM_WARN();
        return false;
    }
    return ms_pImpl->GetLast15Message(id, out);
}

bool IData_IM_Chat_Room::GetSomeMessage(std::uint64_t id, std::uint64_t firstKey,
                                        std::uint64_t lastKey, IM_MessageMap** out) {
    LB_CREATE_ON_USE(false);
    if (!IsRoomForMode(id)) {
        OM_WARN();
        return false;
    }
    return ms_pImpl->GetSomeMessage(id, firstKey, lastKey, out);
}

void IData_IM_Chat_Room::Delete_MsgItem(Dts_IM_Message* msg) {
    delete msg;
}

void IData_IM_Chat_Room::Delete_MsgMap(IM_MessageMap* map) {
    delete map;
}

std::uint64_t IData_IM_Chat::AddMessage(std::uint64_t id, const Dts_IM_Message& msg,
                                        IM_MessageSide side) {
    if (IsRoom(id)) return IData_IM_Chat_Room::AddMessage(id, msg, side);
    return IData_IM_Chat_OneV1::AddMessage(id, msg, side);
}

bool IData_IM_Chat::ModifyMessage(std::uint64_t id, std::uint64_t key, const char* body) {
    if (IsRoom(id)) return IData_IM_Chat_Room::ModifyMessage(id, key, body);
    return IData_IM_Chat_OneV1::ModifyMessage(id, key, body);
}

void IData_IM_Chat::OnGetCloudMsg(std::uint64_t id, IM_MessageType type,
                                  const std::list<Dts_IM_Message>& messages) {
    if (IsRoom(id))
        IData_IM_Chat_Room::OnGetCloudMsg(id, type, messages);
    else
        IData_IM_Chat_OneV1::OnGetCloudMsg(id, type, messages);
}

bool IData_IM_Chat::SetMsgHaveRead(std::uint64_t id, std::uint64_t key) {
    if (IsRoom(id)) return IData_IM_Chat_Room::SetMsgHaveRead(id, key);
    return IData_IM_Chat_OneV1::SetMsgHaveRead(id, key);
}

unsigned IData_IM_Chat::GetUnreadMsgCount(std::uint64_t id) {
    if (IsRoom(id)) return IData_IM_Chat_Room::GetUnreadMsgCount(id);
    return IData_IM_Chat_OneV1::GetUnreadMsgCount(id);
}

bool IData_IM_Chat::GetMsg(std::uint64_t id, std::uint64_t key, Dts_IM_Message** out) {
    if (IsRoom(id)) return IData_IM_Chat_Room::GetMsg(id, key, out);
    return IData_IM_Chat_OneV1::GetMsg(id, key, out);
}

bool IData_IM_Chat::GetLastMessage(std::uint64_t id, Dts_IM_Message** out) {
    if (IsRoom(id)) return IData_IM_Chat_Room::GetLastMessage(id, out);
    return IData_IM_Chat_OneV1::GetLastMessage(id, out);
}

bool IData_IM_Chat::GetLast15Message(std::uint64_t id, IM_MessageMap** out) {
    if (IsRoom(id)) return IData_IM_Chat_Room::GetLast15Message(id, out);
    return IData_IM_Chat_OneV1::GetLast15Message(id, out);
}

bool IData_IM_Chat::GetSomeMessage(std::uint64_t id, std::uint64_t firstKey, std::uint64_t lastKey,
                                   IM_MessageMap** out) {
    if (IsRoom(id)) return IData_IM_Chat_Room::GetSomeMessage(id, firstKey, lastKey, out);
    return IData_IM_Chat_OneV1::GetSomeMessage(id, firstKey, lastKey, out);
}
