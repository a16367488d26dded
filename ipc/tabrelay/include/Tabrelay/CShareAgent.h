// A named store shared by the processes of one user: a heap inside a shared
// mapping that grows by generations, a tree of named values and a registry
// of the processes that have it open, all under one lock that works across
// processes. The mapping holds offsets only, never pointers; every offset
// read from it is checked before use, since another process wrote it.
#pragma once

#include <Tabrelay/TabrelayExport.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// One stored value: empty, bytes, u32, u64 or UTF-16 text.
struct TABRELAY_EXPORT ShareValue {
    enum Type : std::uint8_t { kEmpty = 0, kBytes = 1, kU32 = 2, kU64 = 3, kText = 4 };
    Type type = kEmpty;
    std::string bytes;
    std::uint32_t u32 = 0;
    std::uint64_t u64 = 0;
    std::u16string text;

    static ShareValue Bytes(std::string b) {
        ShareValue v;
        v.type = kBytes;
        v.bytes = std::move(b);
        return v;
    }
    // The encoded form (type byte first).
    std::string Encode() const;
    // Bytes used, or 0 when the stated lengths run past `length` or the type is unknown.
    std::uint64_t Decode(const std::uint8_t* data, std::uint64_t length);
};

class TABRELAY_EXPORT CShareAgent {
public:
    static constexpr std::uint32_t kInitialSize = 0x1400000;
    static constexpr std::uint32_t kMaxSize = 0x40000000;
    static constexpr std::uint32_t kProcessRecordSize = 56;

    CShareAgent() = default;
    ~CShareAgent() { Close(); }
    CShareAgent(const CShareAgent&) = delete;
    CShareAgent& operator=(const CShareAgent&) = delete;

    // 0 when opened and registered; 1 when a live process holds the same
    // process name; -1 on any other failure (everything is closed again).
    int Open(const std::u16string& storeName, const std::u16string& processName);
    void Close();
    int OpenError() const { return openError_; }

    bool GetValue(const std::string& name, ShareValue* value);
    bool SetValue(const std::string& name, const ShareValue& value);

    // Recursive per thread, exclusive across threads and processes.
    void Lock();
    void Unlock();

    // Diagnostics ("ShareAgent:<step>, err:<n>\n") go here when set; process-wide.
    static void SetDiagnosticCallback(std::function<void(const std::u16string&)> callback);

    // Test hooks: the current data-mapping size and generation.
    std::uint32_t MappedSize() const { return size_; }
    std::uint32_t Generation() const { return generation_; }
    // Bytes of the largest block a value may take without growth.
    std::uint32_t LargestFreeBlock();

private:
    bool OpenLocked(const std::u16string& processName);
    bool MapGeneration(std::uint32_t generation, std::uint32_t size, bool create);
    void UnmapData();
    bool Refresh();  // under the lock: follow a growth made by another process
    int Register(const std::string& processName);
    void Unregister();
    std::uint32_t Alloc(std::uint32_t n, bool mayGrow);
    void Free(std::uint32_t offset);
    bool Grow(std::uint32_t add);
    std::uint32_t Find(std::uint32_t pseudo, const std::string& key) const;
    std::uint32_t Insert(std::uint32_t pseudo, const std::string& key);
    void Erase(std::uint32_t node);
    void Diag(const char* step, std::uint32_t error) const;

    std::uint32_t Word(std::uint32_t offset) const;
    void SetWord(std::uint32_t offset, std::uint32_t value);
    bool ValidBlock(std::uint32_t block) const;
    bool ValidNode(std::uint32_t node) const;
    bool KeyAt(std::uint32_t offset, std::string* key) const;

    std::string base_;
    std::string folder_;
    std::u16string storeName_;
    int openError_ = -1;
    int liveFd_ = -1;     // shared lock while open
    int mutexFd_ = -1;    // exclusive lock while held
    int regFd_ = -1;      // exclusive lock while registered
    std::string regPath_;
    int nameFd_ = -1;
    std::uint8_t* nameView_ = nullptr;
    std::uint8_t* view_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint32_t generation_ = 0;
    std::uint32_t ownNode_ = 0;
    std::recursive_mutex threadLock_;
    int depth_ = 0;  // under threadLock_
};
