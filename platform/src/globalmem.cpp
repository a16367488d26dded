// Global memory blocks: the currency of the clipboard.
#include <cstring>
#include <new>

#include "core.h"

namespace plat::core {
namespace {

constexpr UINT kKnownFlags =
    GMEM_MOVEABLE | GMEM_NOCOMPACT | GMEM_NODISCARD | GMEM_ZEROINIT | GMEM_DISCARDABLE | GMEM_SHARE;

std::uintptr_t Key(HANDLE memory) {
    return reinterpret_cast<std::uintptr_t>(memory);
}

// Enters a block in the table and returns its handle; null when memory runs out.
HANDLE AddBlock(SIZE_T size, bool moveable, bool zero) {
    auto block = std::make_unique<GlobalBlock>();
    // Even an empty block gets a byte, so that every fixed handle is distinct.
    block->data.reset(zero ? new (std::nothrow) unsigned char[size ? size : 1]()
                           : new (std::nothrow) unsigned char[size ? size : 1]);
    if (!block->data) return nullptr;
    block->size = size;
    block->moveable = moveable;
    const std::uintptr_t key = moveable ? reinterpret_cast<std::uintptr_t>(block.get()) + 4
                                        : reinterpret_cast<std::uintptr_t>(block->data.get());
    G().globals.emplace(key, std::move(block));
    return reinterpret_cast<HANDLE>(key);
}

}  // namespace

GlobalBlock* LookupGlobal(HANDLE memory) {
    auto it = G().globals.find(Key(memory));
    return it == G().globals.end() ? nullptr : it->second.get();
}

GlobalBlock* GlobalOrError(HANDLE memory) {
    GlobalBlock* block = LookupGlobal(memory);
    if (!block) SetLastError(ERROR_INVALID_HANDLE);
    return block;
}

void FreeGlobal(HANDLE memory) {
    G().globals.erase(Key(memory));
}

HANDLE NewClipboardBlock(const void* bytes, SIZE_T size) {
    HANDLE memory = AddBlock(size, true, false);
    if (!memory) return nullptr;
    GlobalBlock* block = LookupGlobal(memory);
    if (size) std::memcpy(block->data.get(), bytes, size);
    block->onClipboard = true;
    return memory;
}

}  // namespace plat::core

using namespace plat::core;

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    if (flags & ~kKnownFlags) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard lock(G().mutex);
    HANDLE memory = AddBlock(bytes, (flags & GMEM_MOVEABLE) != 0, (flags & GMEM_ZEROINIT) != 0);
    if (!memory) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return memory;
}

LPVOID GlobalLock(HGLOBAL memory) {
    std::lock_guard lock(G().mutex);
    GlobalBlock* block = GlobalOrError(memory);
    if (!block) return nullptr;
    if (!block->moveable) return block->data.get();
    if (block->size == 0) {
        SetLastError(ERROR_DISCARDED);
        return nullptr;
    }
    ++block->locks;
    return block->data.get();
}

BOOL GlobalUnlock(HGLOBAL memory) {
    std::lock_guard lock(G().mutex);
    GlobalBlock* block = GlobalOrError(memory);
    if (!block) return FALSE;
    if (!block->moveable) {
        SetLastError(NO_ERROR);
        return FALSE;
    }
    if (block->locks == 0) {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    if (--block->locks > 0) return TRUE;
    SetLastError(NO_ERROR);
    return FALSE;
}

SIZE_T GlobalSize(HGLOBAL memory) {
    std::lock_guard lock(G().mutex);
    GlobalBlock* block = GlobalOrError(memory);
    if (!block) return 0;
    return block->size;
}

HGLOBAL GlobalFree(HGLOBAL memory) {
    std::lock_guard lock(G().mutex);
    GlobalBlock* block = GlobalOrError(memory);
    if (!block) return memory;
    if (block->onClipboard) {
        SetLastError(ERROR_ACCESS_DENIED);
        return memory;
    }
    FreeGlobal(memory);
    return nullptr;
}
