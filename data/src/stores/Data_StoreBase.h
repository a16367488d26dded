// Base of the stores that keep the user's private data in a file bound to
// this machine. The derived store turns its data into a file image and back;
// the base owns the store's lock and the protected, machine-keyed file.
//
// Image layout shared by the derived stores: a 12-byte header (u32 file
// kind, u64 server time of the save) followed by the store's data tree.
#pragma once

#include <Bedrock/OMCriticalSection.h>
#include <platform/types.h>

#include <array>
#include <cstdint>

class Data_StoreBase {
public:
    Data_StoreBase() = default;
    virtual ~Data_StoreBase();
    Data_StoreBase(const Data_StoreBase&) = delete;
    Data_StoreBase& operator=(const Data_StoreBase&) = delete;

    // Builds the image numbered `image`; returns the buffer size it needs
    // (tree length plus the 12-byte header), below 1 when there is nothing.
    virtual int PrepareSaveData(int image) = 0;
    // Takes an image read from a file; false when it is not this store's.
    virtual bool ParseSaveData(const char* data, int length, int image) = 0;
    // Writes the image PrepareSaveData built into `buffer`; with `invalidate`
    // the header's file kind is 0, so the next read refuses the file.
    virtual bool WriteSaveData(char* buffer, int length, int image, bool invalidate) = 0;
    virtual void Clear() = 0;

    // False for a null or empty path (failed check), a missing file or a
    // folder (quietly). Reads with the device key, then with the fallback key.
    bool LoadFromFile(const WCHAR* path, int image);
    // Always writes with the device key; invalidated while
    // ILedgerbank::ms_bClearCache is set.
    bool SaveToFile(const WCHAR* path, int image);

    using FileKey = std::array<unsigned char, 16>;
    // The key of a file written on the machine whose identifier is `deviceId`:
    // Common's base key, the store's fixed bytes at 8, 13, 14 and 15, the
    // identifier in bytes 0-7, least significant first.
    static FileKey BuildKey(std::uint64_t deviceId);

protected:
    OMCriticalSection m_lock;
};

// Writes the 12-byte header of a store image.
void StoreImage_WriteHeader(char* buffer, std::uint32_t kind, std::uint64_t saveTime);
// Reads it; false when the data is shorter than the header.
bool StoreImage_ReadHeader(const char* data, int length, std::uint32_t* kind,
                           std::uint64_t* saveTime);
