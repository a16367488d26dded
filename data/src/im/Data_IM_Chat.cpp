#include "Data_IM_Chat.h"

#include <Bedrock/OMWarn.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_ServerInfo.h>
#include <Ledgerbank/IData_User.h>
#include <Logbook/Logbook.h>

#include <iterator>

#include "IMCommon.h"

using namespace ledgerbank::im;

namespace {

// Sequence numbers from -11 to -1 mark messages that never reach the files.
constexpr std::uint32_t kFirstUnsavedSeq = 4294967285u;

void MessageToTree(OMDataTree& tree, const Dts_IM_Message& m) {
    tree.Set_Int32(1, static_cast<std::int32_t>(m.nTime));
    tree.Set_Int32(2, static_cast<std::int32_t>(m.nSeq));
    tree.Set_Int64(3, static_cast<std::int64_t>(m.nMsgKey));
    tree.Set_Bool(4, m.bSvrReceived);
    tree.Set_Bool(5, m.bHaveRead);
    tree.Set_Int8(6, static_cast<std::int8_t>(m.eSide));
    tree.Set_Int8(7, static_cast<std::int8_t>(m.nMsgType));
    tree.Set_Int64(8, static_cast<std::int64_t>(m.nUserID));
    tree.Set_StrA(9, m.strBody.c_str());
    tree.Set_StrA(10, m.strNick.c_str());
}

Dts_IM_Message MessageFromTree(const OMDataTree& tree) {
    Dts_IM_Message m;
    m.nTime = TreeU32(tree, 1, m.nTime);
    m.nSeq = TreeU32(tree, 2, m.nSeq);
    m.nMsgKey = TreeU64(tree, 3, m.nMsgKey);
    m.bSvrReceived = TreeBool(tree, 4, m.bSvrReceived);
    m.bHaveRead = TreeBool(tree, 5, m.bHaveRead);
    m.eSide = static_cast<IM_MessageSide>(TreeI8(tree, 6, m.eSide));
    m.nMsgType = TreeI8(tree, 7, m.nMsgType);
    m.nUserID = TreeU64(tree, 8, m.nUserID);
    m.strBody = TreeStrA(tree, 9);
    m.strNick = TreeStrA(tree, 10);
    return m;
}

template <typename T>
bool OutIsFree(T** out) {
    if (!out || *out) {
        OM_WARN();
        return false;
    }
    return true;
}

}  // namespace

// ---- messages (both stores) ----

std::uint64_t Data_IM_Chat_Base::AddMessage(std::uint64_t id, const Dts_IM_Message& msg,
                                            IM_MessageSide side) {
    CAutoOMCriticalSection guard(&m_lock);
    std::uint64_t result = 0;
    auto conv = m_conversations.find(id);
    if (conv == m_conversations.end()) {
        m_conversations[id].emplace(msg.nMsgKey, msg);
        result = msg.nMsgKey;
    } else {
        IM_MessageMap& messages = conv->second;
        if (msg.nCloudMsgIdHash != 0) {
            int looked = 0;
            for (auto it = messages.rbegin(); it != messages.rend() && looked < 3; ++it, ++looked)
                if (it->second.nCloudMsgIdHash == msg.nCloudMsgIdHash) return 0;
        }
        if (messages.emplace(msg.nMsgKey, msg).second) result = msg.nMsgKey;
    }
    if (result != 0 && side == IM_MessageSide_Receive) {
        CAutoOMCriticalSection nested(&m_lock);
        if (msg.nTime >= m_lastTime && msg.nSeq >= m_lastSeq) {
            m_lastTime = msg.nTime;
            m_lastSeq = msg.nSeq;
        }
    }
    return result;
}

bool Data_IM_Chat_Base::ModifyMessage(std::uint64_t id, std::uint64_t key, const char* body) {
    CAutoOMCriticalSection guard(&m_lock);
    auto conv = m_conversations.find(id);
    if (conv == m_conversations.end()) {
        OM_WARN();
        return false;
    }
    auto it = conv->second.find(key);
    if (it == conv->second.end()) return false;
    it->second.strBody = body ? body : "";
    return true;
}

void Data_IM_Chat_Base::OnGetCloudMsg(std::uint64_t id, const std::list<Dts_IM_Message>& messages) {
    CAutoOMCriticalSection guard(&m_lock);
    IM_MessageMap& conv = m_conversations[id];
    if (messages.empty()) return;
    conv.clear();
    for (const auto& msg : messages) conv[msg.nMsgKey] = msg;
}

bool Data_IM_Chat_Base::SetMsgHaveRead(std::uint64_t id, std::uint64_t key) {
    CAutoOMCriticalSection guard(&m_lock);
    m_storedUnread.erase(id);
    auto conv = m_conversations.find(id);
    if (conv == m_conversations.end()) {
        if (Logbook::IsLevelEnable(3))
            Logbook(3, "TIM", "Data_IM_Chat_Base", "Data_IM_Chat_Base::SetMsgHaveRead", __LINE__)
                << "QVLogID = 1047: To set msg read: nUserID = " << id << "; nMsgKey = " << key
                << "; But can't find nUserID";
        return false;
    }
    auto it = conv->second.find(key);
    if (it == conv->second.end()) {
        if (Logbook::IsLevelEnable(3))
            Logbook(3, "TIM", "Data_IM_Chat_Base", "Data_IM_Chat_Base::SetMsgHaveRead", __LINE__)
                << "QVLogID = 1046: To set msg read: nUserID = " << id << "; nMsgKey = " << key
                << "; But can't find nMsgKey";
        return false;
    }
    const bool changed = !it->second.bHaveRead;
    it->second.bHaveRead = true;
    if (Logbook::IsLevelEnable(3))
        Logbook(3, "TIM", "Data_IM_Chat_Base", "Data_IM_Chat_Base::SetMsgHaveRead", __LINE__)
            << "QVLogID = 1036: To set msg read: nUserID = " << id << "; nMsgKey = " << key;
    return changed;
}

unsigned Data_IM_Chat_Base::GetUnreadMsgCount(std::uint64_t id) {
    const std::uint64_t me = IData_User::Login_GetUserID();
    CAutoOMCriticalSection guard(&m_lock);
    auto conv = m_conversations.find(id);
    if (conv == m_conversations.end()) return 0;
    auto stored = m_storedUnread.find(id);
    unsigned count = stored == m_storedUnread.end() ? 0 : stored->second;
    for (auto it = conv->second.rbegin(); it != conv->second.rend(); ++it) {
        if (it->second.nUserID == me) continue;
        if (it->second.bHaveRead) break;
        ++count;
    }
    return count;
}

bool Data_IM_Chat_Base::HandOut(const Dts_IM_Message& msg, Dts_IM_Message** out) {
    *out = new Dts_IM_Message(msg);
    return true;
}

bool Data_IM_Chat_Base::GetMsg(std::uint64_t id, std::uint64_t key, Dts_IM_Message** out) {
    if (!OutIsFree(out)) return false;
    CAutoOMCriticalSection guard(&m_lock);
    auto conv = m_conversations.find(id);
    if (conv == m_conversations.end()) return false;
    auto it = conv->second.find(key);
    if (it == conv->second.end()) return false;
    return HandOut(it->second, out);
}

namespace {

void LogLast(const Dts_IM_Message& msg) {
    if (Logbook::IsLevelEnable(3))
        Logbook(3, "TIM", "Data_IM_Chat_Base", "Data_IM_Chat_Base::GetLastMessage", __LINE__)
            << "QVLogID = 1043: (*ppMsg)->nUserID = " << msg.nUserID << ", (*ppMsg)->strBody"
            << msg.strBody;
}

}  // namespace

bool Data_IM_Chat_Base::GetLastMessage(std::uint64_t id, Dts_IM_Message** out) {
    if (!OutIsFree(out)) return false;
    CAutoOMCriticalSection guard(&m_lock);
    auto conv = m_conversations.find(id);
    if (conv == m_conversations.end() || conv->second.empty()) return false;
    const Dts_IM_Message& last = conv->second.rbegin()->second;
    LogLast(last);
    return HandOut(last, out);
}

bool Data_IM_Chat_OneV1::GetLastMessage(std::uint64_t id, Dts_IM_Message** out) {
    if (!OutIsFree(out)) return false;
    CAutoOMCriticalSection guard(&m_lock);
    auto conv = m_conversations.find(id);
    if (conv == m_conversations.end() || conv->second.empty()) return false;
    const Dts_IM_Message* found = nullptr;
    for (auto it = conv->second.rbegin(); it != conv->second.rend(); ++it)
        if (it->second.nUserID == id) {
            found = &it->second;
            break;
        }
    if (!found) {
        if (Logbook::IsLevelEnable(3))
            Logbook(3, "TIM", "Data_IM_Chat_OneV1", "Data_IM_Chat_OneV1::GetLastMessage", __LINE__)
                << "QVLogID = 1048 : All message is send by me in other client! ";
        found = &conv->second.begin()->second;
    }
    LogLast(*found);
    return HandOut(*found, out);
}

bool Data_IM_Chat_Base::GetLast15Message(std::uint64_t id, IM_MessageMap** out) {
    if (!OutIsFree(out)) return false;
    if (IsUseTIMSDK()) return false;
    CAutoOMCriticalSection guard(&m_lock);
    auto conv = m_conversations.find(id);
    if (conv == m_conversations.end()) return false;
    auto* copy = new IM_MessageMap;
    int taken = 0;
    for (auto it = conv->second.rbegin(); it != conv->second.rend() && taken < 15; ++it, ++taken)
        copy->emplace(it->first, it->second);
    *out = copy;
    return true;
}

bool Data_IM_Chat_Base::GetSomeMessage(std::uint64_t id, std::uint64_t firstKey,
                                       std::uint64_t lastKey, IM_MessageMap** out) {
    if (!OutIsFree(out)) return false;
    CAutoOMCriticalSection guard(&m_lock);
    auto conv = m_conversations.find(id);
    if (conv == m_conversations.end()) {
        OM_WARN();
        return false;
    }
    auto* copy = new IM_MessageMap;
    for (auto it = conv->second.find(firstKey); it != conv->second.end(); ++it) {
        copy->emplace(it->first, it->second);
        if (it->first == lastKey) break;
    }
    *out = copy;
    return true;
}

void Data_IM_Chat_Base::GetGlobalLastMsgInfo(unsigned* time, unsigned* seq) {
    if (!time || !seq) {
        OM_WARN();
        return;
    }
    CAutoOMCriticalSection guard(&m_lock);
    *time = m_lastTime;
    *seq = m_lastSeq;
}

void Data_IM_Chat_Base::SetGlobalLastMsgInfo(unsigned time, unsigned seq) {
    CAutoOMCriticalSection guard(&m_lock);
    if (time >= m_lastTime && seq >= m_lastSeq) {
        m_lastTime = time;
        m_lastSeq = seq;
    }
}

// ---- message file image ----

int Data_IM_Chat_Base::PrepareMessages() {
    m_tree.Clear();
    m_tree.ToRootNode();
    m_tree.EnterNode("Root");
    m_tree.EnterNode("Message");
    m_tree.Set_Int32(2, static_cast<std::int32_t>(m_conversations.size()));
    m_tree.Set_Int32(3, static_cast<std::int32_t>(m_lastTime));
    m_tree.Set_Int32(4, static_cast<std::int32_t>(m_lastSeq));
    int index = 0;
    for (const auto& [id, messages] : m_conversations) {
        m_tree.EnterNode(index++);
        const int saved =
            static_cast<int>(std::min<std::size_t>(kSavedPerConversation, messages.size()));
        m_tree.Set_Int64(1, static_cast<std::int64_t>(id));
        m_tree.Set_Int32(2, saved);
        auto unread = m_storedUnread.find(id);
        m_tree.Set_Int32(
            3, unread == m_storedUnread.end() ? 0 : static_cast<std::int32_t>(unread->second));
        int n = 0;
        for (auto it = messages.rbegin(); it != messages.rend() && n < saved; ++it) {
            m_tree.EnterNode(n++);
            MessageToTree(m_tree, it->second);
            m_tree.ExitCurtNode();
        }
        m_tree.ExitCurtNode();
    }
    return ImageSize(m_tree);
}

bool Data_IM_Chat_Base::WriteMessages(char* buffer, int length, bool invalidate) {
    m_saveTime = IData_ServerInfo::GetServerTime();
    return WriteImage(m_tree, buffer, length, invalidate ? 0 : kFileKind, m_saveTime);
}

bool Data_IM_Chat_Base::ParseMessages(const char* data, int length) {
    CAutoOMCriticalSection guard(&m_lock);
    OMDataTree tree;
    if (!ReadImage(tree, data, length, kFileKind)) return false;
    tree.ToRootNode();
    tree.EnterNode("Root");
    tree.EnterNode("Message");
    const std::int32_t count = TreeCount(static_cast<std::int32_t>(TreeU32(tree, 2)), length);
    for (std::int32_t i = 0; i < count; ++i) {
        tree.EnterNode(i);
        if (!TreeHasAny(tree, {1, 2, 3})) {
            tree.ExitCurtNode();
            break;
        }
        const std::uint64_t id = TreeU64(tree, 1);
        const std::int32_t saved = TreeCount(static_cast<std::int32_t>(TreeU32(tree, 2)), length);
        const std::uint32_t unread = TreeU32(tree, 3);
        IM_MessageMap messages;
        for (std::int32_t n = 0; n < saved; ++n) {
            tree.EnterNode(n);
            const bool present = TreeHasAny(tree, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
            Dts_IM_Message msg = MessageFromTree(tree);
            tree.ExitCurtNode();
            if (!present) break;
            if (msg.nSeq >= kFirstUnsavedSeq) continue;
            if (!messages.emplace(msg.nMsgKey, std::move(msg)).second) OM_WARN();
        }
        tree.ExitCurtNode();
        // What the store already holds of an id wins over the file's version.
        if (m_conversations.count(id) || m_storedUnread.count(id)) {
            OM_WARN();
            continue;
        }
        m_storedUnread.emplace(id, unread);
        m_conversations.emplace(id, std::move(messages));
    }
    m_lastTime = TreeU32(tree, 3);
    m_lastSeq = TreeU32(tree, 4);
    return true;
}

void Data_IM_Chat_Base::ClearMessages() {
    m_saveTime = 0;
    m_lastTime = 0;
    m_lastSeq = 0;
    m_tree.Clear();
    m_conversations.clear();
    m_storedUnread.clear();
}

int Data_IM_Chat_Base::PrepareSaveData(int) {
    CAutoOMCriticalSection guard(&m_lock);
    return PrepareMessages();
}

bool Data_IM_Chat_Base::ParseSaveData(const char* data, int length, int) {
    return ParseMessages(data, length);
}

bool Data_IM_Chat_Base::WriteSaveData(char* buffer, int length, int, bool invalidate) {
    CAutoOMCriticalSection guard(&m_lock);
    return WriteMessages(buffer, length, invalidate);
}

void Data_IM_Chat_Base::Clear() {
    CAutoOMCriticalSection guard(&m_lock);
    ClearMessages();
}

void Data_IM_Chat_OneV1::Clear() {
    CAutoOMCriticalSection guard(&m_lock);
    Data_IM_Chat_Base::Clear();
}

bool Data_IM_Chat_Base::LoadMessages(const char16_t* fileName, int image) {
    if (IsUseTIMSDK()) return true;
    const std::u16string path = UserFile(fileName);
    return LoadFromFile(reinterpret_cast<const WCHAR*>(path.c_str()), image);
}

bool Data_IM_Chat_Base::SaveMessages(const char16_t* fileName, int image) {
    if (IsUseTIMSDK()) return true;
    const std::u16string path = UserFile(fileName);
    return SaveToFile(reinterpret_cast<const WCHAR*>(path.c_str()), image);
}

// ---- rooms ----

Dts_IM_RoomInfo* Data_IM_Chat_Room::FindRoom(std::uint64_t roomId) {
    for (auto& room : m_rooms)
        if (room.nRoomID == roomId) return &room;
    return nullptr;
}

bool Data_IM_Chat_Room::IsRoomID(std::uint64_t id) {
    if (id == kRoomIdFirst) return true;
    CAutoOMCriticalSection guard(&m_lock);
    if (FindRoom(id)) return true;
    for (const auto& room : m_liveRooms)
        if (room.nRoomID == id) return true;
    return false;
}

bool Data_IM_Chat_Room::GetRoomInfoList(IM_RoomInfoList** out) {
    if (!OutIsFree(out)) return false;
    CAutoOMCriticalSection guard(&m_lock);
    *out = new IM_RoomInfoList(m_rooms);
    return true;
}

bool Data_IM_Chat_Room::SetRoomInfoList(const IM_RoomInfoList& rooms) {
    CAutoOMCriticalSection guard(&m_lock);
    IM_RoomInfoList old;
    old.swap(m_rooms);
    bool ok = true;
    for (const auto& given : rooms) {
        bool repeated = false;
        for (const auto& taken : m_rooms) repeated = repeated || taken.nRoomID == given.nRoomID;
        if (given.nRoomID == 0 || repeated) {
            ok = false;
            continue;
        }
        Dts_IM_RoomInfo room = given;
        for (const auto& prev : old) {
            if (prev.nRoomID != given.nRoomID) continue;
            if (prev.nLastMsgTime > room.nLastMsgTime) {
                room.strLastMsg = prev.strLastMsg;
                room.nLastMsgTime = prev.nLastMsgTime;
            }
            room.strPost = prev.strPost;
            break;
        }
        m_rooms.push_back(std::move(room));
    }
    return ok;
}

void Data_IM_Chat_Room::GetAllRoomLastMsg(Dts_IM_RoomInfo** out) {
    if (!OutIsFree(out)) return;
    *out = new Dts_IM_RoomInfo;
    CAutoOMCriticalSection guard(&m_lock);
    const Dts_IM_RoomInfo* best = nullptr;
    for (const auto& room : m_rooms)
        if (!best || room.nLastMsgTime > best->nLastMsgTime) best = &room;
    if (best) **out = *best;
}

unsigned Data_IM_Chat_Room::GetAllRoomOnlineCount() {
    CAutoOMCriticalSection guard(&m_lock);
    unsigned sum = 0;
    for (const auto& room : m_rooms) sum += room.nOnlineUsers;
    return sum;
}

unsigned Data_IM_Chat_Room::GetRoomOnlineCount(std::uint64_t roomId) {
    CAutoOMCriticalSection guard(&m_lock);
    const auto* room = FindRoom(roomId);
    return room ? room->nOnlineUsers : 0;
}

bool Data_IM_Chat_Room::GetRoomInfo(std::uint64_t roomId, Dts_IM_RoomInfo** out) {
    if (!OutIsFree(out)) return false;
    CAutoOMCriticalSection guard(&m_lock);
    if (const auto* room = FindRoom(roomId)) {
        *out = new Dts_IM_RoomInfo(*room);
        return true;
    }
    for (const auto& room : m_liveRooms)
        if (room.nRoomID == roomId) {
            *out = new Dts_IM_RoomInfo(room);
            return true;
        }
    return false;
}

bool Data_IM_Chat_Room::UpdateRoomInfo(std::uint64_t roomId, const Dts_IM_RoomInfo& info) {
    CAutoOMCriticalSection guard(&m_lock);
    if (Logbook::IsLevelEnable(1))
        Logbook(1, "IM", "Data_IM_Chat_Room", "Data_IM_Chat_Room::UpdateRoomInfo", __LINE__)
            << "Data_IM_Chat_Room::UpdateRoomInfo roomInfo.nOnlineUsers = " << info.nOnlineUsers
            << ", nRoomID:" << roomId;
    Dts_IM_RoomInfo* room = FindRoom(roomId);
    if (!room) return false;
    Dts_IM_RoomInfo updated = info;
    updated.strGroupName = room->strGroupName;
    updated.strPost = room->strPost;
    if (info.nLastMsgTime < room->nLastMsgTime) {
        updated.strLastMsg = room->strLastMsg;
        updated.nLastMsgTime = room->nLastMsgTime;
    }
    *room = std::move(updated);
    return true;
}

bool Data_IM_Chat_Room::UpdateRoomLastMsg(std::uint64_t roomId, const char* text,
                                          std::uint32_t time) {
    CAutoOMCriticalSection guard(&m_lock);
    Dts_IM_RoomInfo* room = FindRoom(roomId);
    if (!room) return false;
    if (time == 0) {
        room->nLastMsgTime = ServerTime32();
        room->strLastMsg = text ? text : "";
    } else if (time >= room->nLastMsgTime) {
        room->nLastMsgTime = time;
        room->strLastMsg = text ? text : "";
    }
    return true;
}

bool Data_IM_Chat_Room::UpdateRoomPost(std::uint64_t roomId, const char* text) {
    CAutoOMCriticalSection guard(&m_lock);
    Dts_IM_RoomInfo* room = FindRoom(roomId);
    if (!room) return false;
    room->strPost = text ? text : "";
    return true;
}

bool Data_IM_Chat_Room::GetRoomUserList(std::uint64_t roomId, IM_RoomUserList** out) {
    if (!OutIsFree(out)) return false;
    CAutoOMCriticalSection guard(&m_lock);
    auto it = m_roomUsers.find(roomId);
    if (it == m_roomUsers.end()) return false;
    *out = new IM_RoomUserList(it->second);
    return true;
}

bool Data_IM_Chat_Room::SetRoomUserList(std::uint64_t roomId, const IM_RoomUserList& users) {
    CAutoOMCriticalSection guard(&m_lock);
    IM_RoomUserList& list = m_roomUsers[roomId];
    list.clear();
    bool ok = true;
    for (const auto& user : users) {
        bool repeated = false;
        for (const auto& taken : list) repeated = repeated || taken.nUserID == user.nUserID;
        if (user.nUserID == 0 || repeated) {
            ok = false;
            continue;
        }
        list.push_back(user);
    }
    if (!ok) OM_WARN();
    return ok;
}

bool Data_IM_Chat_Room::GetRoomUser(std::uint64_t roomId, std::uint64_t userId,
                                    Dts_IM_RoomUser** out) {
    if (!OutIsFree(out)) return false;
    CAutoOMCriticalSection guard(&m_lock);
    auto it = m_roomUsers.find(roomId);
    if (it != m_roomUsers.end())
        for (const auto& user : it->second)
            if (user.nUserID == userId) {
                *out = new Dts_IM_RoomUser(user);
                return true;
            }
    OM_WARN();
    return false;
}

void Data_IM_Chat_Room::ChangeOnline(std::uint64_t roomId, int delta) {
    CAutoOMCriticalSection nested(&m_lock);
    Dts_IM_RoomInfo* room = FindRoom(roomId);
    if (!room) return;
    if (delta > 0)
        ++room->nOnlineUsers;
    else if (room->nOnlineUsers != 0)
        --room->nOnlineUsers;
}

bool Data_IM_Chat_Room::RoomUser_Enter(std::uint64_t roomId, std::uint64_t userId) {
    CAutoOMCriticalSection guard(&m_lock);
    IM_RoomUserList& list = m_roomUsers[roomId];
    for (const auto& user : list)
        if (user.nUserID == userId) return false;
    list.push_back(Dts_IM_RoomUser{userId});
    ChangeOnline(roomId, +1);
    return true;
}

bool Data_IM_Chat_Room::RoomUser_Leave(std::uint64_t roomId, std::uint64_t userId) {
    CAutoOMCriticalSection guard(&m_lock);
    auto it = m_roomUsers.find(roomId);
    if (it != m_roomUsers.end())
        for (auto user = it->second.begin(); user != it->second.end(); ++user)
            if (user->nUserID == userId) {
                it->second.erase(user);
                ChangeOnline(roomId, -1);
                return true;
            }
    OM_WARN();
    return false;
}

bool Data_IM_Chat_Room::UpdateRoomInfoForLive(const Dts_IM_RoomInfo& info) {
    CAutoOMCriticalSection guard(&m_lock);
    for (auto& room : m_liveRooms)
        if (room.nRoomID == info.nRoomID) {
            room = info;
            return true;
        }
    m_liveRooms.push_back(info);
    return true;
}

bool Data_IM_Chat_Room::GetRoomInfoListForLive(IM_RoomInfoList** out) {
    if (!OutIsFree(out)) return false;
    CAutoOMCriticalSection guard(&m_lock);
    *out = new IM_RoomInfoList(m_liveRooms);
    return true;
}

bool Data_IM_Chat_Room::IsRoomIDForLive(std::uint64_t id) {
    CAutoOMCriticalSection guard(&m_lock);
    for (const auto& room : m_liveRooms)
        if (room.nRoomID == id) return true;
    return false;
}

int Data_IM_Chat_Room::PrepareSaveData(int image) {
    CAutoOMCriticalSection guard(&m_lock);
    if (image != kRoomListImage) return PrepareMessages();
    m_tree.Clear();
    m_tree.ToRootNode();
    m_tree.EnterNode("Root");
    m_tree.EnterNode("Roster");
    m_tree.Set_Int32(2, static_cast<std::int32_t>(m_rooms.size()));
    int index = 0;
    for (const auto& room : m_rooms) {
        m_tree.EnterNode(index++);
        m_tree.Set_Int64(1, static_cast<std::int64_t>(room.nRoomID));
        m_tree.Set_StrA(2, room.strName.c_str());
        m_tree.Set_Int32(3, static_cast<std::int32_t>(room.nOnlineUsers));
        m_tree.Set_StrA(4, room.strLastMsg.c_str());
        m_tree.Set_Int32(5, static_cast<std::int32_t>(room.nLastMsgTime));
        m_tree.Set_StrA(6, room.strHeadImgUrl.c_str());
        m_tree.Set_StrA(7, room.strPost.c_str());
        m_tree.Set_StrA(8, room.strGroupID.c_str());
        m_tree.Set_StrA(9, room.strGroupName.c_str());
        m_tree.ExitCurtNode();
    }
    return ImageSize(m_tree);
}

bool Data_IM_Chat_Room::WriteSaveData(char* buffer, int length, int image, bool invalidate) {
    CAutoOMCriticalSection guard(&m_lock);
    if (image != kRoomListImage) return WriteMessages(buffer, length, invalidate);
    m_roomSaveTime = IData_ServerInfo::GetServerTime();
    return WriteImage(m_tree, buffer, length, invalidate ? 0 : m_roomFileKind, m_roomSaveTime);
}

bool Data_IM_Chat_Room::ParseSaveData(const char* data, int length, int image) {
    if (image != kRoomListImage) return ParseMessages(data, length);
    CAutoOMCriticalSection guard(&m_lock);
    OMDataTree tree;
    if (!ReadImage(tree, data, length, m_roomFileKind)) return false;
    tree.ToRootNode();
    tree.EnterNode("Root");
    tree.EnterNode("Roster");
    const std::int32_t count = TreeCount(static_cast<std::int32_t>(TreeU32(tree, 2)), length);
    IM_RoomInfoList rooms;
    for (std::int32_t i = 0; i < count; ++i) {
        tree.EnterNode(i);
        if (!TreeHasAny(tree, {1, 2, 3, 4, 5, 6, 7, 8, 9})) break;
        Dts_IM_RoomInfo room;
        room.nRoomID = TreeU64(tree, 1);
        room.strName = TreeStrA(tree, 2);
        room.nOnlineUsers = TreeU32(tree, 3);
        room.strLastMsg = TreeStrA(tree, 4);
        room.nLastMsgTime = TreeU32(tree, 5);
        room.strHeadImgUrl = TreeStrA(tree, 6);
        room.strPost = TreeStrA(tree, 7);
        room.strGroupID = TreeStrA(tree, 8);
        room.strGroupName = TreeStrA(tree, 9);
        tree.ExitCurtNode();
        rooms.push_back(std::move(room));
    }
    m_rooms = std::move(rooms);
    return true;
}

void Data_IM_Chat_Room::Clear() {
    CAutoOMCriticalSection guard(&m_lock);
    ClearMessages();
    m_roomSaveTime = 0;
    m_rooms.clear();
    m_roomUsers.clear();
    m_liveRooms.clear();
}
