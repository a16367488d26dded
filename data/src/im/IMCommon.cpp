#include "IMCommon.h"

#include <Bedrock/OMBinSrz.h>
#include <Common/CommUtil.h>
#include <Ledgerbank/IData_ServerInfo.h>

#include "../stores/Data_StoreBase.h"

namespace ledgerbank::im {

bool IsRoomForMode(std::uint64_t id) {
    if (IsUseTIMSDK()) return IData_IM_Chat_Room::IsRoomID(id);
    return id >= kRoomIdFirst && id <= kRoomIdLast;
}

std::u16string UserFile(const char16_t* name) {
    WCHAR folder[VL_COMM_PATH_CAPACITY] = {};
    if (!IComm_Path::GetUserFolderPath(folder)) return {};
    return std::u16string(reinterpret_cast<const char16_t*>(folder)) + name;
}

std::uint32_t ServerTime32() {
    return static_cast<std::uint32_t>(IData_ServerInfo::GetServerTime());
}

std::string TreeStrA(const OMDataTree& tree, int id) {
    const int n = tree.Get_StrALen(id);
    if (n <= 0) return {};
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    if (!tree.Get_StrA(id, text.data(), n + 1)) return {};
    text.resize(static_cast<std::size_t>(n));
    return text;
}

std::u16string TreeStrW(const OMDataTree& tree, int id) {
    const int n = tree.Get_StrWLen(id);
    if (n <= 0) return {};
    std::u16string text(static_cast<std::size_t>(n) + 1, u'\0');
    if (!tree.Get_StrW(id, text.data(), n + 1)) return {};
    text.resize(static_cast<std::size_t>(n));
    return text;
}

std::uint32_t TreeU32(const OMDataTree& tree, int id, std::uint32_t def) {
    std::int32_t value = 0;
    return tree.Get_Int32(id, &value) ? static_cast<std::uint32_t>(value) : def;
}

std::uint64_t TreeU64(const OMDataTree& tree, int id, std::uint64_t def) {
    std::int64_t value = 0;
    return tree.Get_Int64(id, &value) ? static_cast<std::uint64_t>(value) : def;
}

std::int32_t TreeI8(const OMDataTree& tree, int id, std::int32_t def) {
    std::int8_t value = 0;
    return tree.Get_Int8(id, &value) ? value : def;
}

bool TreeBool(const OMDataTree& tree, int id, bool def) {
    bool value = false;
    return tree.Get_Bool(id, &value) ? value : def;
}

bool TreeHasAny(const OMDataTree& tree, std::initializer_list<int> ids) {
    for (int id : ids) {
        bool b;
        std::int8_t i8;
        std::int16_t i16;
        std::int32_t i32;
        std::int64_t i64;
        if (tree.Get_Bool(id, &b) || tree.Get_Int8(id, &i8) || tree.Get_Int16(id, &i16) ||
            tree.Get_Int32(id, &i32) || tree.Get_Int64(id, &i64) || tree.Get_StrALen(id) >= 0 ||
            tree.Get_StrWLen(id) >= 0)
            return true;
    }
    return false;
}

std::int32_t TreeCount(std::int32_t count, int length) {
    if (count < 0) return 0;
    return count > length ? length : count;
}

int ImageSize(const OMDataTree& tree) {
    const unsigned length = tree.GetDataLen();
    if (length == 0 || length > 0x7fffffffu - 12) return 0;
    return static_cast<int>(length) + 12;
}

bool WriteImage(const OMDataTree& tree, char* buffer, int length, std::uint32_t kind,
                std::uint64_t saveTime) {
    if (!buffer || length < 12) return false;
    StoreImage_WriteHeader(buffer, kind, saveTime);
    OMBinSrz out(buffer + 12, static_cast<unsigned>(length - 12), false);
    return tree.SaveData(out) && out.IsOK() &&
           out.GetSrzDataLen() == static_cast<unsigned>(length - 12);
}

bool ReadImage(OMDataTree& tree, const char* data, int length, std::uint32_t kind) {
    std::uint32_t stored = 0;
    if (!StoreImage_ReadHeader(data, length, &stored, nullptr) || stored != kind) return false;
    OMBinDeSrz in(data + 12, static_cast<unsigned>(length - 12), false);
    return tree.ReadData(in);
}

}  // namespace ledgerbank::im
