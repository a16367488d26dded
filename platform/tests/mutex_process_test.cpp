#include <platform/ipc.h>
#include <platform/windows.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

namespace {

// A private runtime folder (named mutexes keep their files there).
class RuntimeFolder {
public:
    RuntimeFolder() {
        char pattern[] = "/tmp/vlrt-XXXXXX";
        path = mkdtemp(pattern);
        setenv("VL_RUNTIME_DIR", path.c_str(), 1);
    }
    ~RuntimeFolder() {
        unsetenv("VL_RUNTIME_DIR");
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

DWORD WaitFromOtherThread(HANDLE object, DWORD ms) {
    DWORD result = 0;
    std::thread([&] { result = WaitForSingleObject(object, ms); }).join();
    return result;
}

TEST(Mutexes, OwnerRecursesOthersWaitUntilTheLastRelease) {
    for (const char16_t* name : {static_cast<const char16_t*>(nullptr), u"Local\\RecursionTest"}) {
        RuntimeFolder runtime;
        HANDLE mutex = CreateMutexW(nullptr, TRUE, name);
        ASSERT_NE(mutex, nullptr);
        EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // owned twice now
        EXPECT_EQ(WaitFromOtherThread(mutex, 30), WAIT_TIMEOUT);
        EXPECT_TRUE(ReleaseMutex(mutex));
        EXPECT_EQ(WaitFromOtherThread(mutex, 30), WAIT_TIMEOUT);
        EXPECT_TRUE(ReleaseMutex(mutex));
        EXPECT_FALSE(ReleaseMutex(mutex));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
        std::atomic<bool> released{false};
        std::thread other([&] {
            EXPECT_EQ(WaitForSingleObject(mutex, 5000), WAIT_OBJECT_0);
            EXPECT_TRUE(ReleaseMutex(mutex));
            released = true;
        });
        other.join();
        EXPECT_TRUE(released);
        // Not the owner: refused.
        EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
        std::thread([&] {
            EXPECT_FALSE(ReleaseMutex(mutex));
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
        }).join();
        EXPECT_TRUE(ReleaseMutex(mutex));
        EXPECT_TRUE(CloseHandle(mutex));
    }
}

TEST(Mutexes, AThreadEndingWithItGivesWaitAbandoned) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
    std::thread([&] { EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0); }).join();
    EXPECT_EQ(WaitForSingleObject(mutex, 1000), WAIT_ABANDONED_0);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // abandoned only once
    ReleaseMutex(mutex);
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE both[] = {event, mutex};
    std::thread([&] { WaitForSingleObject(mutex, 0); }).join();
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 1000), WAIT_ABANDONED_0 + 1);
    ReleaseMutex(mutex);
    CloseHandle(event);
    CloseHandle(mutex);
}

TEST(Mutexes, NamesAreSharedAndTheLastCloseRemovesTheFile) {
    RuntimeFolder runtime;
    HANDLE first = CreateMutexW(nullptr, FALSE, u"Global\\Shared");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    HANDLE second = CreateMutexW(nullptr, TRUE, u"Global\\Shared");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_NE(second, first);
    // One object: owning it through one handle shows through the other.
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitFromOtherThread(second, 20), WAIT_TIMEOUT);
    ReleaseMutex(second);
    CloseHandle(first);
    CloseHandle(second);
    EXPECT_TRUE(std::filesystem::is_empty(runtime.path + "/mutex"));
}

TEST(Processes, StartWaitExitCodeAndCommandLines) {
    RuntimeFolder runtime;
    std::u16string line = u"/bin/sh -c \"exit 7\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                               nullptr, nullptr, &si, &pi));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_EQ(GetProcessId(pi.hProcess), pi.dwProcessId);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);

    std::u16string sleeper = u"/bin/sleep 30";
    ASSERT_TRUE(CreateProcessW(nullptr, sleeper.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &si, &pi));
    HANDLE watch = OpenProcess(SYNCHRONIZE, FALSE, pi.dwProcessId);
    ASSERT_NE(watch, nullptr);
    EXPECT_EQ(WaitForSingleObject(watch, 50), WAIT_TIMEOUT);
    EXPECT_TRUE(GetExitCodeProcess(watch, &code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_TRUE(TerminateProcess(pi.hProcess, 1));
    EXPECT_EQ(WaitForSingleObject(watch, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
    for (HANDLE h : {watch, pi.hProcess, pi.hThread}) CloseHandle(h);

    std::u16string missing = u"/no/such/program";
    EXPECT_FALSE(CreateProcessW(nullptr, missing.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                nullptr, &si, &pi));
    EXPECT_EQ(OpenProcess(SYNCHRONIZE, FALSE, 0), nullptr);
    const std::u16string self = GetCommandLineW();
    EXPECT_FALSE(self.empty());
}

}  // namespace

namespace {

TEST(Processes, CommandLinesFollowTheWindowsQuotingRules) {
    struct Case {
        std::u16string line;
        std::vector<std::u16string> args;
    };
    const Case cases[] = {
        {u"a b  c", {u"a", u"b", u"c"}},
        {u"\"C:\\Program Files\\VLQV.exe\" -tab_id=3", {u"C:\\Program Files\\VLQV.exe", u"-tab_id=3"}},
        {u"a\\\\\\\"b", {u"a\\\"b"}},       // 3 backslashes + quote: one backslash, literal quote
        {u"\"a\\\\\" b", {u"a\\", u"b"}},   // 2 backslashes + quote: one backslash, delimiter
        {u"a\\b c\\", {u"a\\b", u"c\\"}},   // backslashes elsewhere are literal
        {u"\"\"", {u""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plat::SplitCommandLine(c.line), c.args);
        EXPECT_EQ(plat::SplitCommandLine(plat::JoinCommandLine(c.args)), c.args);
    }
}

}  // namespace

namespace {

TEST(Mappings, NamedMappingsShareTheirBytesAndGoWithTheLastHandle) {
    RuntimeFolder runtime;
    HANDLE first = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 65536,
                                      u"Local\\Shared::shm_0");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    HANDLE second = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096,
                                       u"Local\\Shared::shm_0");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    HANDLE third = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, u"Local\\Shared::shm_0");
    ASSERT_NE(third, nullptr);
    auto* a = static_cast<char*>(MapViewOfFile(first, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    auto* b = static_cast<char*>(MapViewOfFile(third, FILE_MAP_READ, 0, 4096, 100));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    std::memcpy(a + 4096, "shared", 7);
    EXPECT_STREQ(b, "shared");
    EXPECT_EQ(MapViewOfFile(first, FILE_MAP_READ, 0, 100, 0), nullptr);     // not page aligned
    EXPECT_EQ(MapViewOfFile(first, FILE_MAP_READ, 0, 0, 65537), nullptr);  // past the end
    EXPECT_TRUE(UnmapViewOfFile(a));
    EXPECT_TRUE(UnmapViewOfFile(b));
    EXPECT_FALSE(UnmapViewOfFile(b));
    for (HANDLE h : {first, second, third}) CloseHandle(h);
    EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, u"Local\\Shared::shm_0"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(std::filesystem::is_empty(runtime.path + "/mapping"));
    HANDLE unnamed = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 100, nullptr);
    ASSERT_NE(unnamed, nullptr);
    auto* c = static_cast<char*>(MapViewOfFile(unnamed, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(c, nullptr);
    c[99] = 1;
    UnmapViewOfFile(c);
    CloseHandle(unnamed);
}

}  // namespace
