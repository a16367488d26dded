#include "Data_StoreBase.h"

#include <Bedrock/OMFileHelper.h>
#include <Bedrock/OMSystem.h>
#include <Bedrock/OMWarn.h>
#include <Common/CommUtil.h>
#include <Common/MachineKey.h>
#include <Ledgerbank/ILedgerbank.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// The store's own key bytes, written at positions 8, 13, 14 and 15 (and 5,
// which the device identifier covers again). A deployment may set its own
// as "Ledgerbank"/"StoreFileKeyBytes", 10 hexadecimal digits in that order.
constexpr unsigned char kDefaultFixed[5] = {0x6b, 0xd2, 0x39, 0xa4, 0x5e};

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void FixedBytes(unsigned char out[5]) {
    std::memcpy(out, kDefaultFixed, 5);
    const auto setting = ICommConfig::GetCommBlob("Ledgerbank", "StoreFileKeyBytes");
    if (!setting || setting->size() != 10) return;
    unsigned char parsed[5];
    for (int i = 0; i < 5; ++i) {
        const int hi = Hex((*setting)[2 * i]), lo = Hex((*setting)[2 * i + 1]);
        if (hi < 0 || lo < 0) return;
        parsed[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    std::memcpy(out, parsed, 5);
}

bool ReadWithKey(const WCHAR* path, const Data_StoreBase::FileKey& key, std::string& out) {
    OMFileHelper reader;
    int length = 0;
    const char* data = nullptr;
    if (!reader.ReadDataFromFile_DecryptUnCompress(path, reinterpret_cast<const char*>(key.data()),
                                                   static_cast<int>(key.size())) ||
        !(data = reader.GetReadData(&length)) || length < 1)
        return false;
    out.assign(data, static_cast<std::size_t>(length));
    return true;
}

}  // namespace

Data_StoreBase::~Data_StoreBase() = default;

Data_StoreBase::FileKey Data_StoreBase::BuildKey(std::uint64_t deviceId) {
    FileKey key{};
    GetXKey(key.data(), static_cast<int>(key.size()));
    unsigned char fixed[5];
    FixedBytes(fixed);
    key[8] = fixed[0];
    key[13] = fixed[1];
    key[14] = fixed[2];
    key[15] = fixed[3];
    key[5] = fixed[4];
    for (int i = 0; i < 8; ++i)
        key[static_cast<std::size_t>(i)] = static_cast<unsigned char>(deviceId >> (8 * i));
    return key;
}

bool Data_StoreBase::LoadFromFile(const WCHAR* path, int image) {
    if (!path || !path[0]) {
        OM_WARN();
        return false;
    }
    if (!OM::IsFileExist(path)) return false;
    bool result = false;
    {
        CAutoOMCriticalSection guard(&m_lock);
        std::string plain;
        if (ReadWithKey(path, BuildKey(GetDeviceID()), plain) ||
            ReadWithKey(path, BuildKey(OM::GetCPUID()), plain))
            result = ParseSaveData(plain.data(), static_cast<int>(plain.size()), image);
    }
    if (!result) OM_WARN();
    return result;
}

bool Data_StoreBase::SaveToFile(const WCHAR* path, int image) {
    if (!path || !path[0]) {
        OM_WARN();
        return false;
    }
    bool result = false;
    {
        const FileKey key = BuildKey(GetDeviceID());
        CAutoOMCriticalSection guard(&m_lock);
        const int size = PrepareSaveData(image);
        if (size >= 1) {
            std::unique_ptr<char[]> buffer(new char[static_cast<std::size_t>(size)]());
            if (WriteSaveData(buffer.get(), size, image, ILedgerbank::ms_bClearCache))
                result = OMFileHelper::SaveDataToFile_CompressEncrypt(
                    path, reinterpret_cast<const char*>(key.data()), static_cast<int>(key.size()),
                    buffer.get(), size);
        }
    }
    if (!result) OM_WARN();
    return result;
}

void StoreImage_WriteHeader(char* buffer, std::uint32_t kind, std::uint64_t saveTime) {
    for (int i = 0; i < 4; ++i) buffer[i] = static_cast<char>(kind >> (8 * i));
    for (int i = 0; i < 8; ++i) buffer[4 + i] = static_cast<char>(saveTime >> (8 * i));
}

bool StoreImage_ReadHeader(const char* data, int length, std::uint32_t* kind,
                           std::uint64_t* saveTime) {
    if (!data || length < 12) return false;
    std::uint32_t k = 0;
    std::uint64_t t = 0;
    for (int i = 0; i < 4; ++i) k |= std::uint32_t(static_cast<unsigned char>(data[i])) << (8 * i);
    for (int i = 0; i < 8; ++i)
        t |= std::uint64_t(static_cast<unsigned char>(data[4 + i])) << (8 * i);
    if (kind) *kind = k;
    if (saveTime) *saveTime = t;
    return true;
}
