#include <Bedrock/OMSystem.h>
#include <Bedrock/XEvent.h>

#include "TempFolder.h"
#include <platform/windows.h>
#include <testing/FakeClock.h>
#include <testing/LoopDriver.h>
#include <testing/WarnProbe.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <thread>

using vltest::WarnProbe;

using bedrock_test::TempFolder;

namespace {

std::u16string Str(const WCHAR* p) { return p; }

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old, m_had = true;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_had) setenv(m_name, m_old.c_str(), 1);
        else unsetenv(m_name);
    }

private:
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

}  // namespace

TEST(OMSystemPath, PathParts) {
    const struct {
        const char16_t* path;
        const char16_t* folder;  // null: refused
        const char16_t* name;
        const char16_t* type;    // null: no '.'
    } cases[] = {
        {u"C:\\a/b\\c.txt", u"C:\\a/b", u"c.txt", u".txt"},
        {u"C:\\dir.old\\file", u"C:\\dir.old", u"file", u".old\\file"},
        {u"/home/u/notes", u"/home/u", u"notes", nullptr},
        {u"dir/", u"dir", u"", nullptr},
        {u"file.txt", nullptr, nullptr, u".txt"},
    };
    for (const auto& c : cases) {
        // A path without a separator is a failed check; one without a '.' is not.
        WarnProbe probe;
        WCHAR out[OM::OM_PATH_CAPACITY] = u"unchanged";
        EXPECT_EQ(OM::GetFileFolder(c.path, out), c.folder != nullptr);
        EXPECT_EQ(Str(out), c.folder ? c.folder : u"unchanged");
        EXPECT_EQ(probe.Count(), c.folder ? 0 : 1) << "folder of " << Str(c.path).size();
        std::memcpy(out, u"unchanged", sizeof u"unchanged");
        EXPECT_EQ(OM::GetFileName(c.path, out), c.name != nullptr);
        EXPECT_EQ(Str(out), c.name ? c.name : u"unchanged");
        EXPECT_EQ(OM::GetFileType(c.path, out), c.type != nullptr);
        EXPECT_EQ(Str(out), c.type ? c.type : u"");
        EXPECT_EQ(probe.Count(), c.name ? 0 : 2) << "name and type of " << Str(c.path).size();
    }
    WarnProbe probe;
    WCHAR out[OM::OM_PATH_CAPACITY];
    EXPECT_FALSE(OM::GetFileFolder(nullptr, out));
    EXPECT_FALSE(OM::GetFileName(u"", out));
    EXPECT_FALSE(OM::GetFileType(u"a.b", nullptr));
    EXPECT_EQ(probe.Count(), 3);

    // A result longer than the buffer is cut to 259 characters, and reported.
    const std::u16string longName(400, u'x');
    const std::u16string path = u"/tmp/" + longName;
    ASSERT_TRUE(OM::GetFileName(path.c_str(), out));
    EXPECT_EQ(Str(out), longName.substr(0, 259));
    EXPECT_EQ(probe.Count(), 4);
}

TEST(OMSystemPath, FoldersAndFiles) {
    TempFolder dir;
    const std::u16string nested = dir.Wide("a\\b/c");
    EXPECT_FALSE(OM::IsFolderExist(nested.c_str()));
    ASSERT_TRUE(OM::MakeSureFolderExists(nested.c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "a" / "b" / "c"));
    EXPECT_TRUE(OM::MakeSureFolderExists(nested.c_str()));  // already there
    EXPECT_TRUE(OM::IsFolderExist(nested.c_str()));
    EXPECT_FALSE(OM::IsFileExist(nested.c_str()));

    TempFolder::Write(dir.path() / "f.txt", "x");
    EXPECT_TRUE(OM::IsFileExist(dir.Wide("f.txt").c_str()));
    EXPECT_FALSE(OM::IsFolderExist(dir.Wide("f.txt").c_str()));
    WarnProbe probe;
    EXPECT_FALSE(OM::IsFileExist(dir.Wide("missing").c_str()));
    EXPECT_EQ(probe.Count(), 0) << "a missing file is an answer, not a failure";
    EXPECT_FALSE(OM::MakeSureFolderExists(dir.Wide("f.txt/sub").c_str()));
    EXPECT_FALSE(OM::MakeSureFolderExists(nullptr));
    EXPECT_FALSE(OM::IsFolderExist(u""));
    EXPECT_FALSE(OM::IsFileExist(nullptr));
    EXPECT_EQ(probe.Count(), 4);

    WCHAR out[OM::OM_PATH_CAPACITY];
    ASSERT_TRUE(OM::GetBedrockDllFolderPath(out));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(Str(out)) / "libBedrock.so"));
}

TEST(OMSystemPath, SpecialFolders) {
    TempFolder dir;
    const ScopedEnv home("HOME", dir.path().c_str());
    const ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    WCHAR out[OM::OM_PATH_CAPACITY];
    ASSERT_TRUE(OM::GetSystemFolderPath(0x28, out, false));
    EXPECT_EQ(Str(out), dir.path().u16string());

    EXPECT_FALSE(std::filesystem::exists(dir.path() / ".config"));
    ASSERT_TRUE(OM::GetSystemFolderPath(0x1A, out, true));
    EXPECT_EQ(Str(out), (dir.path() / ".config").u16string());
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / ".config"));

    ASSERT_TRUE(OM::GetSystemFolderPath(0x05, out, false));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Documents"));  // not created unasked

    WarnProbe probe;
    EXPECT_FALSE(OM::GetSystemFolderPath(0x7777, out, false));
    EXPECT_FALSE(OM::GetSystemFolderPath(0x28, nullptr, false));
    EXPECT_EQ(probe.Count(), 2);

    // Names travel as UTF-8 on disk and UTF-16 in the client, both ways; a
    // name that is not valid UTF-8 cannot be handed out.
    const std::string chinese = (dir.path() / "\xE4\xB8\xAD\xE6\x96\x87").string();
    {
        const ScopedEnv utf8Home("HOME", chinese.c_str());
        ASSERT_TRUE(OM::GetSystemFolderPath(0x28, out, false));
        EXPECT_EQ(Str(out), dir.path().u16string() + u"/\u4E2D\u6587");
        ASSERT_TRUE(OM::MakeSureFolderExists(out));
        EXPECT_TRUE(std::filesystem::is_directory(chinese));
    }
    const std::string invalid = (dir.path() / "\xFF").string();
    const ScopedEnv badHome("HOME", invalid.c_str());
    EXPECT_FALSE(OM::GetSystemFolderPath(0x28, out, false));
    EXPECT_EQ(probe.Count(), 3);
}

TEST(OMSystemPath, TextsThatAreNoValidUtf16NameNoFile) {
    TempFolder dir;
    // A lone surrogate has no UTF-8 form: no file can carry that name.
    const std::u16string lone = dir.path().u16string() + u"/\xD800x";
    WarnProbe probe;
    EXPECT_FALSE(OM::IsFileExist(lone.c_str()));
    EXPECT_FALSE(OM::IsFolderExist(lone.c_str()));
    EXPECT_FALSE(OM::MakeSureFolderExists(lone.c_str()));
    EXPECT_EQ(probe.Count(), 1) << "only the failed creation is a failed check";
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 0);
}

TEST(OMSystemInfo, WindowsVersionFromSetting) {
    const struct {
        const char* text;
        OM::OMWindowsVer ver;
    } cases[] = {
        {"4.9", OM::OMWinVer_Before2000}, {"5.0", OM::OMWinVer_2000},   {"5.1", OM::OMWinVer_XP},
        {"5.2", OM::OMWinVer_Server2003}, {"5.3", OM::OMWinVer_Server2003},
        {"6.0", OM::OMWinVer_Vista},      {"6.1", OM::OMWinVer_7},      {"6.2", OM::OMWinVer_8},
        {"6.3", OM::OMWinVer_8_1},        {"6.4", OM::OMWinVer_8_1},    {"7.0", OM::OMWinVer_Unknown},
        {"10.0", OM::OMWinVer_10},        {"10.1", OM::OMWinVer_After10},
        {"11.0", OM::OMWinVer_After10},
    };
    EXPECT_EQ(OM::GetWindowsVer(), OM::OMWinVer_10);  // the shipped setting
    for (const auto& c : cases) {
        ASSERT_TRUE(OM::SetWindowsVersionText(c.text)) << c.text;
        EXPECT_EQ(OM::GetWindowsVer(), c.ver) << c.text;
    }
    for (const char* bad : {"10", "a.b", "10.0x", "-1.0", "", " 6.1"}) {
        EXPECT_FALSE(OM::SetWindowsVersionText(bad)) << bad;
    }
    EXPECT_FALSE(OM::SetWindowsVersionText(nullptr));
    EXPECT_EQ(OM::GetWindowsVer(), OM::OMWinVer_After10);  // unchanged by refusals
    ASSERT_TRUE(OM::SetWindowsVersionText("10.0"));

    const struct {
        int ver;
        const char16_t* name;
    } names[] = {{0, u"Unknown"}, {1, u"Before 2000"}, {5, u"2000"},        {6, u"XP"},
                 {7, u"Server 2003"}, {8, u"Vista"},   {10, u"7"},          {12, u"8"},
                 {13, u"8.1"},     {14, u"10"},         {15, u"After 10"},  {11, u"Unknown"},
                 {2, u"Unknown"},  {16, u"Unknown"},    {-1, u"Unknown"}};
    for (const auto& n : names) {
        WCHAR out[OM::OM_WINVER_NAME_CAPACITY];
        EXPECT_EQ(OM::GetWindowsVerName(static_cast<OM::OMWindowsVer>(n.ver), out), out);
        EXPECT_EQ(Str(out), n.name) << n.ver;
    }
}

TEST(OMSystemInfo, ProcessorFacts) {
    EXPECT_GE(OM::GetCPUCoreNum(), 1);
    char hex[OM::OM_SYSINFO_CAPACITY];
    std::memset(hex, 'z', sizeof hex);
    OM::GetCPUIDHex(hex);
    const std::uint64_t id = OM::GetCPUID();
    char expected[17];
    std::snprintf(expected, sizeof expected, "%08X%08X", static_cast<unsigned>(id),
                  static_cast<unsigned>(id >> 32));
    EXPECT_STREQ(hex, expected);
    EXPECT_EQ(hex[sizeof hex - 1], 0);
#if defined(__x86_64__)
    char vendor[OM::OM_SYSINFO_CAPACITY];
    EXPECT_EQ(std::strlen(OM::GetCPUManufacturer(vendor)), 12u);
    char type[OM::OM_SYSINFO_CAPACITY];
    EXPECT_LE(std::strlen(OM::GetCPUType(type)), 48u);
    EXPECT_NE(id, 0u);
    const std::uint64_t a = OM::GetCPUCycles();
    EXPECT_GT(OM::GetCPUCycles(), a);
    EXPECT_GT(OM::GetCPUFreq(), 0u);
    EXPECT_GT(OM::CPUCyclesToMicroSecond(1000000000), 0.0);
    EXPECT_DOUBLE_EQ(OM::CPUCyclesToMilliSecond(1000000000),
                     OM::CPUCyclesToMicroSecond(1000000000) / 1000);
#endif
}

// Facts this machine cannot give come back as the documented failure values.
TEST(OMSystemInfo, UnavailableFactsGiveFailureValues) {
    const ScopedEnv noDisplay("DISPLAY", nullptr);
    WarnProbe probe;
    EXPECT_EQ(OM::GetDisplayDeviceCount(), 0);
    SIZE size{5, 5};
    EXPECT_FALSE(OM::GetDisplayDeviceSize(0, &size));
    EXPECT_EQ(size.cx, 0);
    EXPECT_EQ(size.cy, 0);
    size = SIZE{5, 5};
    EXPECT_FALSE(OM::GetDisplayDeviceSize(-1, &size));
    EXPECT_EQ(size.cx, 0) << "out is cleared before anything else";
    EXPECT_EQ(size.cy, 0);
    EXPECT_FALSE(OM::GetDisplayDeviceSize(0, nullptr));

    char out[OM::OM_SYSINFO_CAPACITY];
    EXPECT_FALSE(OM::GetPhysicalDriveSerialNumberByIndex(-1, out));
    EXPECT_FALSE(OM::GetPhysicalDriveSerialNumberByIndex(100000, out));
    EXPECT_FALSE(OM::GetPhysicalDriveSerialNumberByIndex(0, nullptr));
    EXPECT_FALSE(OM::GetSystemPhysicalDriveSerialNumber(nullptr));
    EXPECT_EQ(OM::GetWindowsSystemPartitionLetter(), u'C');

    char mac[OM::OM_MAC_CAPACITY];
    EXPECT_FALSE(OM::GetMACAddress(mac, -1, true));
    EXPECT_FALSE(OM::GetMACAddress(mac, 255, true));
    EXPECT_FALSE(OM::GetMACAddress(mac, 254, true));  // no machine has that many adapters here
    EXPECT_FALSE(OM::GetMACAddress(nullptr, 0, true));
    // Each refusal above, and each fact that could not be read, is one report.
    EXPECT_EQ(probe.Count(), 11);

    EXPECT_TRUE(OM::OpenConsole());
}

namespace {
LRESULT TestWndProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
}  // namespace

TEST(OMSystemWindows, ClassRegistration) {
    EXPECT_FALSE(OM::IsWndClassRegistered(nullptr, u"BedrockTestClass"));
    ASSERT_TRUE(OM::RegisterWndClass(nullptr, u"BedrockTestClass", &TestWndProc));
    WNDCLASSEXW info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetClassInfoExW(nullptr, u"BedrockTestClass", &info));
    EXPECT_EQ(info.style, static_cast<UINT>(CS_HREDRAW | CS_VREDRAW));
    EXPECT_EQ(info.lpfnWndProc, &TestWndProc);
    EXPECT_EQ(info.cbClsExtra, 0);
    EXPECT_EQ(info.cbWndExtra, 0);
    EXPECT_EQ(info.hIcon, nullptr);
    EXPECT_EQ(info.hIconSm, nullptr);
    EXPECT_EQ(info.lpszMenuName, nullptr);
    EXPECT_NE(info.hCursor, nullptr);
    EXPECT_EQ(info.hCursor, LoadCursorW(nullptr, IDC_ARROW));
    EXPECT_EQ(info.hbrBackground, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1)));
    EXPECT_TRUE(OM::IsWndClassRegistered(nullptr, u"BedrockTestClass"));
    EXPECT_TRUE(OM::RegisterWndClass(nullptr, u"BedrockTestClass", &TestWndProc));  // already there
    EXPECT_FALSE(OM::RegisterWndClass(nullptr, u"BedrockOtherClass", nullptr));
    EXPECT_FALSE(OM::RegisterWndClass(nullptr, nullptr, &TestWndProc));
    EXPECT_FALSE(OM::IsWndClassRegistered(nullptr, u"BedrockOtherClass"));
    EXPECT_TRUE(UnregisterClassW(u"BedrockTestClass", nullptr));  // the next run starts clean
}

namespace {
// What the clipboard holds as Unicode text (empty when nothing), read as any
// reader would: open, get, lock.
std::string ClipboardUnicodeBytes() {
    std::string bytes;
    std::thread([&] {
        if (!OpenClipboard(nullptr)) {
            bytes = "<not opened>";
            return;
        }
        if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
            const SIZE_T size = GlobalSize(data);
            if (const void* p = GlobalLock(data)) bytes.assign(static_cast<const char*>(p), size);
            GlobalUnlock(data);
        }
        CloseClipboard();
    }).join();
    return bytes;
}

std::string BytesWithNul(const std::u16string& text) {
    return std::string(reinterpret_cast<const char*>(text.c_str()),
                       (text.size() + 1) * sizeof(char16_t));
}
}  // namespace

TEST(OMSystemWindows, CopyUnicodeTextToClipboardReplacesItsContentWithTheText) {
    ASSERT_EQ(GetForegroundWindow(), nullptr) << "no desktop: the clipboard opens without a window";
    // Something else on the clipboard first: copying empties it.
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    HGLOBAL old = GlobalAlloc(GMEM_MOVEABLE, 4);
    ASSERT_NE(SetClipboardData(0xC0DE, old), nullptr);
    ASSERT_TRUE(CloseClipboard());

    for (const std::u16string& text :
         {std::u16string(u"600519 \u8D35\u5DDE\u8305\u53F0"), std::u16string()}) {
        WarnProbe probe;
        EXPECT_TRUE(OM::CopyUnicodeTextToClipboard(text.c_str()));
        probe.Expect(0);
        EXPECT_EQ(ClipboardUnicodeBytes(), BytesWithNul(text)) << "the text and its NUL";
        EXPECT_FALSE(IsClipboardFormatAvailable(0xC0DE));
    }
}

TEST(OMSystemWindows, CopyUnicodeTextToClipboardFailsWithAReport) {
    ASSERT_TRUE(OM::CopyUnicodeTextToClipboard(u"kept"));
    WarnProbe probe;
    EXPECT_FALSE(OM::CopyUnicodeTextToClipboard(nullptr));
    probe.Expect(1);

    // Another thread holds the clipboard: nothing is changed.
    std::atomic<bool> opened{false}, release{false};
    std::thread holder([&] {
        opened = OpenClipboard(nullptr) != FALSE;
        EXPECT_TRUE(vltest::WaitUntil([&] { return release.load(); }));
        CloseClipboard();
    });
    ASSERT_TRUE(vltest::WaitUntil([&] { return opened.load(); }));
    EXPECT_FALSE(OM::CopyUnicodeTextToClipboard(u"lost"));
    probe.Expect(1);
    release = true;
    holder.join();
    EXPECT_EQ(ClipboardUnicodeBytes(), BytesWithNul(u"kept"));
}

// The measurement raises the process and the thread to the top for 1/16
// second of the performance counter, then puts back what was there. A manual
// clock holds it in the middle, where the raised priorities can be seen.
TEST(OMSystemInfo, CPUFrequencyMeasurementRestoresBothPriorities) {
    ASSERT_TRUE(SetPriorityClass(GetCurrentProcess(), BELOW_NORMAL_PRIORITY_CLASS));
    struct Run {
        std::atomic<std::uint32_t> mhz{0};
    } run;
    vltest::FakeClock clock;
    WarnProbe probe;
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
            static_cast<Run*>(p)->mhz = OM::GetCPUFreq();
            return 0;
        },
        &run, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(vltest::WaitUntil([&] {
        return GetPriorityClass(GetCurrentProcess()) == REALTIME_PRIORITY_CLASS &&
               GetThreadPriority(thread) == THREAD_PRIORITY_TIME_CRITICAL;
    }));
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT) << "the counter has not moved";
    clock.Advance(63);
    EXPECT_TRUE(vltest::WaitUntil([&] { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }));
    EXPECT_EQ(GetPriorityClass(GetCurrentProcess()),
              static_cast<DWORD>(BELOW_NORMAL_PRIORITY_CLASS));
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_ABOVE_NORMAL);
    EXPECT_GT(run.mhz.load(), 0u);
    probe.Expect(0);
    CloseHandle(thread);
    SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
}

TEST(OMSystemInfo, MacAddressTextsAgree) {
    char dashed[OM::OM_MAC_CAPACITY], bare[OM::OM_MAC_CAPACITY];
    if (!OM::GetMACAddress(dashed, 0, true)) GTEST_SKIP() << "no network adapter";
    ASSERT_TRUE(OM::GetMACAddress(bare, 0, false));
    EXPECT_TRUE(std::regex_match(dashed, std::regex("([0-9A-F]{2}-){5}[0-9A-F]{2}"))) << dashed;
    std::string joined = dashed;
    joined.erase(std::remove(joined.begin(), joined.end(), '-'), joined.end());
    EXPECT_EQ(joined, bare);
}

TEST(OMSystemSwitches, StoredAsSet) {
    EXPECT_EQ(OM::GetAppZoomX(), 1.0);
    EXPECT_FALSE(OM::IsEnableAppZoom());
    EXPECT_FALSE(OM::IsMordenFont());
    OM::SetAppZoomX(1.25);
    OM::EnableAppZoom(true);
    OM::SetMordenFont(true);
    EXPECT_EQ(OM::GetAppZoomX(), 1.25);
    EXPECT_TRUE(OM::IsEnableAppZoom());
    EXPECT_TRUE(OM::IsMordenFont());
    OM::SetAppZoomX(1.0);
    OM::EnableAppZoom(false);
    OM::SetMordenFont(false);
}

TEST(XEvent, ResetRulesAndWaits) {
    HANDLE autoEv = XEvent_Create(true, true);
    ASSERT_NE(autoEv, nullptr);
    EXPECT_EQ(XEvent_Wait(autoEv, 0), 1);
    EXPECT_EQ(XEvent_Wait(autoEv, 1), 0);  // the wait reset it

    HANDLE manual = XEvent_Create(false, false);
    EXPECT_EQ(XEvent_Wait(manual, 1), 0);
    EXPECT_TRUE(XEvent_Set(manual));
    EXPECT_EQ(XEvent_Wait(manual, 1), 1);
    EXPECT_EQ(XEvent_Wait(manual, 1), 1);  // stays set
    EXPECT_TRUE(XEvent_Reset(manual));
    EXPECT_EQ(XEvent_Wait(manual, 1), 0);

    // A waiter on another thread wakes when the event is set.
    int result = -2;
    std::thread waiter([&] { result = XEvent_Wait(autoEv, 0); });
    EXPECT_TRUE(XEvent_Set(autoEv));
    waiter.join();
    EXPECT_EQ(result, 1);

    WarnProbe probe;
    EXPECT_EQ(XEvent_Wait(nullptr, 1), -1);
    EXPECT_FALSE(XEvent_Set(nullptr));
    EXPECT_FALSE(XEvent_Reset(nullptr));
    XEvent_Delete(nullptr);
    EXPECT_EQ(probe.Count(), 4);
    XEvent_Delete(autoEv);
    XEvent_Delete(manual);
}
