#include <platform/text.h>
#include <platform/windows.h>
#include <testing/LoopDriver.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "helpers.h"

namespace {

// A movable block holding `size` bytes of `bytes`.
HGLOBAL Block(const void* bytes, SIZE_T size) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    EXPECT_NE(memory, nullptr);
    void* data = GlobalLock(memory);
    EXPECT_NE(data, nullptr);
    if (data) std::memcpy(data, bytes, size);
    GlobalUnlock(memory);
    return memory;
}

HGLOBAL WideBlock(const std::u16string& text) {
    return Block(text.c_str(), (text.size() + 1) * sizeof(char16_t));
}

// The block's bytes, read under a lock.
std::string Bytes(HANDLE memory) {
    const SIZE_T size = GlobalSize(memory);
    const void* data = GlobalLock(memory);
    if (!data) return "<unreadable>";
    std::string out(static_cast<const char*>(data), size);
    GlobalUnlock(memory);
    return out;
}

std::string WideBytes(const std::u16string& text) {
    return std::string(reinterpret_cast<const char*>(text.c_str()),
                       (text.size() + 1) * sizeof(char16_t));
}

// Runs `body` on another platform thread and waits for it to end.
template <typename F>
void OnOtherThread(F body) {
    std::thread([&] { body(); }).join();
}

// The clipboard is process-wide: every test starts and ends with it closed
// and empty.
class Clipboard : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        CloseClipboard();
        ASSERT_TRUE(OpenClipboard(nullptr));
        ASSERT_TRUE(EmptyClipboard());
        ASSERT_TRUE(CloseClipboard());
    }
};

TEST(GlobalMemory, MovableBlocksCountLocksFixedOnesAreTheirAddress) {
    HGLOBAL movable = GlobalAlloc(GHND, 10);
    ASSERT_NE(movable, nullptr);
    EXPECT_EQ(GlobalSize(movable), 10u);
    auto* data = static_cast<unsigned char*>(GlobalLock(movable));
    ASSERT_NE(data, nullptr);
    EXPECT_NE(static_cast<void*>(data), movable) << "a movable handle is not the address";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 10), std::string(10, '\0'));
    EXPECT_EQ(GlobalLock(movable), data) << "the data stays where it is";
    EXPECT_TRUE(GlobalUnlock(movable)) << "one lock remains";
    SetLastError(1234);
    EXPECT_FALSE(GlobalUnlock(movable));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR)) << "the last lock went";
    EXPECT_FALSE(GlobalUnlock(movable));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
    EXPECT_EQ(GlobalFree(movable), nullptr);

    HGLOBAL fixed = GlobalAlloc(GPTR, 4);
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(GlobalLock(fixed), fixed);
    EXPECT_EQ(std::memcmp(fixed, "\0\0\0\0", 4), 0);
    EXPECT_EQ(GlobalFree(fixed), nullptr);

    // A movable block of nothing is discarded: it exists but cannot be locked.
    HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(GlobalLock(empty), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISCARDED));
    EXPECT_EQ(GlobalFree(empty), nullptr);
}

TEST(GlobalMemory, FreedAndUnknownHandlesAndUnknownFlagsFail) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 8);
    ASSERT_NE(memory, nullptr) << "the sharing flag of older code is accepted";
    ASSERT_EQ(GlobalFree(memory), nullptr);
    int local = 0;
    for (HGLOBAL bad : {memory, static_cast<HGLOBAL>(&local)}) {
        SetLastError(0);
        EXPECT_EQ(GlobalSize(bad), 0u);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_EQ(GlobalLock(bad), nullptr);
        EXPECT_EQ(GlobalFree(bad), bad) << "failure hands the handle back";
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
    EXPECT_EQ(GlobalAlloc(0x80 /* GMEM_MODIFY: not for allocation */, 8), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(Clipboard, SetDataIsOwnedByTheClipboardAndReadWhileOpen) {
    const std::u16string text = u"price 12.5";
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    HGLOBAL memory = WideBlock(text);
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, memory), memory);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_EQ(GlobalFree(memory), memory) << "the caller may no longer free it";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    ASSERT_TRUE(CloseClipboard());

    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT)) << "the data outlives the open";
    EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr) << "reading needs the clipboard open";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN));

    OnOtherThread([&] {
        ASSERT_TRUE(OpenClipboard(nullptr));
        HANDLE read = GetClipboardData(CF_UNICODETEXT);
        EXPECT_EQ(read, memory);
        EXPECT_EQ(Bytes(read), WideBytes(text));
        EXPECT_TRUE(CloseClipboard());
    });

    // Emptying frees the block: its handle is gone.
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr);
    EXPECT_EQ(GlobalSize(memory), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(CloseClipboard());
}

TEST_F(Clipboard, ChangesNeedTheClipboardOpenByTheCaller) {
    HGLOBAL memory = WideBlock(u"x");
    // Never opened, then opened by another thread: either way not by the caller.
    for (bool otherHasIt : {false, true}) {
        std::atomic<bool> opened{false}, release{false};
        std::thread other;
        if (otherHasIt) {
            other = std::thread([&] {
                opened = OpenClipboard(nullptr) != FALSE;
                EXPECT_TRUE(vltest::WaitUntil([&] { return release.load(); }));
                EXPECT_TRUE(CloseClipboard());
            });
            ASSERT_TRUE(vltest::WaitUntil([&] { return opened.load(); }));
        }
        SCOPED_TRACE(otherHasIt ? "open by another thread" : "closed");
        EXPECT_FALSE(EmptyClipboard());
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN));
        EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, memory), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN));
        EXPECT_FALSE(CloseClipboard());
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN));
        if (otherHasIt) {
            release = true;
            other.join();
        }
    }
    EXPECT_EQ(GlobalFree(memory), nullptr) << "a refused block stays the caller's";
}

TEST_F(Clipboard, OneOpenerAtATimeAndAnEndingThreadLetsGo) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(OpenClipboard(nullptr)) << "the holder may open it again";
    OnOtherThread([] {
        SetLastError(0);
        EXPECT_FALSE(OpenClipboard(nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    });
    ASSERT_TRUE(CloseClipboard());
    OnOtherThread([] {
        EXPECT_TRUE(OpenClipboard(nullptr));
        // Ends without closing.
    });
    EXPECT_TRUE(OpenClipboard(nullptr)) << "the clipboard closed with the thread that held it";
    EXPECT_TRUE(CloseClipboard());
}

TEST_F(Clipboard, OpensForAWindowButNotForAGoneOne) {
    plattest::Handler handler;
    HWND hwnd = plattest::MakeWindow(&handler);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_TRUE(OpenClipboard(hwnd));
    EXPECT_TRUE(CloseClipboard());
    ASSERT_TRUE(DestroyWindow(hwnd));
    EXPECT_FALSE(OpenClipboard(hwnd));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(CloseClipboard()) << "a failed open leaves it closed";
}

TEST_F(Clipboard, SettingAFormatAgainFreesTheOldBlockOnly) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    HGLOBAL first = WideBlock(u"first");
    HGLOBAL custom = Block("raw", 3);
    const UINT kCustom = 0xC123;
    ASSERT_EQ(SetClipboardData(CF_UNICODETEXT, first), first);
    ASSERT_EQ(SetClipboardData(kCustom, custom), custom);
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, first), first) << "the same block again is kept";
    EXPECT_EQ(Bytes(first), WideBytes(u"first"));
    EXPECT_EQ(SetClipboardData(kCustom, first), nullptr) << "one block, one format";

    HGLOBAL second = WideBlock(u"second");
    ASSERT_EQ(SetClipboardData(CF_UNICODETEXT, second), second);
    EXPECT_EQ(GlobalSize(first), 0u) << "the replaced block was freed";
    EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), second);
    EXPECT_EQ(Bytes(GetClipboardData(kCustom)), "raw") << "other formats stay";

    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, nullptr), nullptr) << "no delayed rendering";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    int notABlock = 0;
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, &notABlock), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), second);
    EXPECT_TRUE(CloseClipboard());
}

// Either text format can be read as the other, through the ANSI code page,
// up to the NUL or the end of the block.
TEST_F(Clipboard, TextFormatsStandInForEachOther) {
    ASSERT_TRUE(plat::SetAnsiCodePage(936));
    const std::string gbk = "abc\xD6\xD0\xCE\xC4";  // "abc" and two Chinese characters
    const std::u16string wide = u"abc\u4E2D\u6587";
    const struct {
        UINT setFormat;
        std::string setBytes;
        UINT readFormat;
        std::string expected;
    } cases[] = {
        {CF_UNICODETEXT, WideBytes(wide), CF_TEXT, gbk + '\0'},
        {CF_TEXT, gbk + '\0', CF_UNICODETEXT, WideBytes(wide)},
        {CF_TEXT, "abc", CF_UNICODETEXT, WideBytes(u"abc")},  // no NUL in the block
        {CF_UNICODETEXT, WideBytes(u"ab") + "zz", CF_TEXT, std::string("ab\0", 3)},
        {CF_UNICODETEXT, WideBytes(u""), CF_TEXT, std::string(1, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        ASSERT_TRUE(OpenClipboard(nullptr));
        ASSERT_TRUE(EmptyClipboard());
        EXPECT_FALSE(IsClipboardFormatAvailable(c.readFormat));
        HGLOBAL memory = Block(c.setBytes.data(), c.setBytes.size());
        ASSERT_EQ(SetClipboardData(c.setFormat, memory), memory);
        EXPECT_TRUE(IsClipboardFormatAvailable(c.readFormat));
        HANDLE converted = GetClipboardData(c.readFormat);
        ASSERT_NE(converted, nullptr);
        EXPECT_EQ(Bytes(converted), c.expected);
        EXPECT_EQ(GetClipboardData(c.readFormat), converted) << "converted once";
        EXPECT_EQ(GlobalFree(converted), converted) << "the clipboard owns the conversion";
        EXPECT_EQ(GetClipboardData(c.setFormat), memory);
        EXPECT_TRUE(CloseClipboard());
    }

    // New text replaces what was converted from the old.
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_EQ(Bytes(GetClipboardData(CF_TEXT)), std::string(1, '\0'));
    HGLOBAL fresh = WideBlock(u"new");
    ASSERT_EQ(SetClipboardData(CF_UNICODETEXT, fresh), fresh);
    EXPECT_EQ(Bytes(GetClipboardData(CF_TEXT)), std::string("new", 4));
    EXPECT_FALSE(IsClipboardFormatAvailable(0xC124));
    EXPECT_EQ(GetClipboardData(0xC124), nullptr);
    EXPECT_TRUE(CloseClipboard());
}

}  // namespace

// A watcher (the desktop host) tells new contents by the sequence number:
// every empty and set moves it, reads and conversions do not, nor do
// refused changes.
TEST_F(Clipboard, SequenceNumberMovesWithEachChangeOnly) {
    const DWORD start = GetClipboardSequenceNumber();
    HGLOBAL refused = WideBlock(u"x");
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, refused), nullptr) << "not open";
    EXPECT_EQ(GetClipboardSequenceNumber(), start);
    GlobalFree(refused);

    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    const DWORD emptied = GetClipboardSequenceNumber();
    EXPECT_NE(emptied, start);
    HGLOBAL text = WideBlock(u"abc");
    ASSERT_EQ(SetClipboardData(CF_UNICODETEXT, text), text);
    const DWORD set = GetClipboardSequenceNumber();
    EXPECT_NE(set, emptied);
    ASSERT_NE(GetClipboardData(CF_TEXT), nullptr);
    EXPECT_EQ(GetClipboardSequenceNumber(), set) << "a conversion is no change";
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(GetClipboardSequenceNumber(), set);
}
