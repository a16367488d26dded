// The clipboard: one per process, in memory, with the Win32 rules of who may
// open, fill and read it.
#include <platform/text.h>

#include <algorithm>
#include <vector>

#include "core.h"

namespace plat::core {
namespace {

bool IsText(UINT format) {
    return format == CF_TEXT || format == CF_UNICODETEXT;
}

// Under the lock: whether the calling thread has the clipboard open; sets
// ERROR_CLIPBOARD_NOT_OPEN when not.
bool OpenByCaller(DWORD tid) {
    if (G().clipboard.openBy == tid) return true;
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return false;
}

ClipEntry* Find(UINT format) {
    auto& entries = G().clipboard.entries;
    auto it = std::find_if(entries.begin(), entries.end(),
                           [format](const ClipEntry& e) { return e.format == format; });
    return it == entries.end() ? nullptr : &*it;
}

void Drop(std::vector<ClipEntry>::iterator first, std::vector<ClipEntry>::iterator last) {
    for (auto it = first; it != last; ++it) FreeGlobal(it->memory);
    G().clipboard.entries.erase(first, last);
}

// Converts the text of a `sourceFormat` block (read up to its NUL or its end)
// to the other text format, NUL included (the output starts zeroed). Runs
// outside the lock: the caller has the clipboard open, so nobody else can
// replace or free the block meanwhile.
std::vector<char> ConvertText(UINT sourceFormat, const unsigned char* data, SIZE_T size) {
    std::vector<char> out;
    if (sourceFormat == CF_UNICODETEXT) {
        const auto* text = reinterpret_cast<const WCHAR*>(data);
        const SIZE_T units = size / sizeof(WCHAR);
        const int length = static_cast<int>(std::find(text, text + units, u'\0') - text);
        const int needed =
            length ? WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr) : 0;
        out.resize(static_cast<size_t>(needed) + 1);
        if (needed) {
            WideCharToMultiByte(CP_ACP, 0, text, length, out.data(), needed, nullptr, nullptr);
        }
    } else {
        const auto* text = reinterpret_cast<const char*>(data);
        const int length = static_cast<int>(std::find(text, text + size, '\0') - text);
        const int needed = length ? MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0) : 0;
        out.resize((static_cast<size_t>(needed) + 1) * sizeof(WCHAR));
        if (needed) {
            MultiByteToWideChar(CP_ACP, 0, text, length, reinterpret_cast<WCHAR*>(out.data()),
                                needed);
        }
    }
    return out;
}

}  // namespace

bool ReleaseClipboard(DWORD tid) {
    Clipboard& clip = G().clipboard;
    if (clip.openBy != tid) return false;
    clip.openBy = 0;
    return true;
}

}  // namespace plat::core

using namespace plat::core;

BOOL OpenClipboard(HWND newOwner) {
    const DWORD tid = Self().tid;
    std::lock_guard lock(G().mutex);
    if (newOwner && !WindowOrError(newOwner)) return FALSE;
    Clipboard& clip = G().clipboard;
    if (clip.openBy != 0 && clip.openBy != tid) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    clip.openBy = tid;
    return TRUE;
}

BOOL CloseClipboard() {
    const DWORD tid = Self().tid;
    std::lock_guard lock(G().mutex);
    if (ReleaseClipboard(tid)) return TRUE;
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
}

BOOL EmptyClipboard() {
    const DWORD tid = Self().tid;
    std::lock_guard lock(G().mutex);
    if (!OpenByCaller(tid)) return FALSE;
    auto& entries = G().clipboard.entries;
    Drop(entries.begin(), entries.end());
    ++G().clipboard.sequence;
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE memory) {
    const DWORD tid = Self().tid;
    std::lock_guard lock(G().mutex);
    if (!OpenByCaller(tid)) return nullptr;
    if (format == 0 || memory == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    GlobalBlock* block = GlobalOrError(memory);
    if (!block) return nullptr;
    ClipEntry* same = Find(format);
    if (same && same->memory == memory) return memory;
    if (block->onClipboard) {  // already held under another format
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    auto& entries = G().clipboard.entries;
    // The old data of the format goes, and so does text converted from other data.
    Drop(std::stable_partition(entries.begin(), entries.end(),
                               [format](const ClipEntry& e) {
                                   return e.format != format && !(IsText(format) && e.converted);
                               }),
         entries.end());
    block->onClipboard = true;
    entries.push_back({format, memory, false});
    ++G().clipboard.sequence;
    return memory;
}

HANDLE GetClipboardData(UINT format) {
    const DWORD tid = Self().tid;
    UINT sourceFormat = 0;
    const unsigned char* data = nullptr;
    SIZE_T size = 0;
    {
        std::lock_guard lock(G().mutex);
        if (!OpenByCaller(tid)) return nullptr;
        if (ClipEntry* entry = Find(format)) return entry->memory;
        sourceFormat = format == CF_TEXT ? CF_UNICODETEXT : CF_TEXT;
        ClipEntry* source = IsText(format) ? Find(sourceFormat) : nullptr;
        if (!source) {
            SetLastError(ERROR_NOT_FOUND);
            return nullptr;
        }
        const GlobalBlock* block = LookupGlobal(source->memory);
        data = block->data.get();
        size = block->size;
    }
    const std::vector<char> text = ConvertText(sourceFormat, data, size);
    std::lock_guard lock(G().mutex);
    HANDLE memory = NewClipboardBlock(text.data(), text.size());
    if (!memory) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    G().clipboard.entries.push_back({format, memory, true});
    return memory;
}

DWORD GetClipboardSequenceNumber() {
    std::lock_guard lock(G().mutex);
    return G().clipboard.sequence;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    std::lock_guard lock(G().mutex);
    if (Find(format)) return TRUE;
    return IsText(format) && Find(format == CF_TEXT ? CF_UNICODETEXT : CF_TEXT) ? TRUE : FALSE;
}
