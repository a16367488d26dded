#include <Bedrock/OMCrypt.h>
#include <Bedrock/OMFileHelper.h>

#include "TempFolder.h"
#include <testing/WarnProbe.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/resource.h>

using vltest::WarnProbe;

using bedrock_test::TempFolder;

namespace {

const char kKey[] = "0123456789abcdef";

std::string Content(const OMFileHelper& f) {
    int len = -1;
    const char* p = f.GetReadData(&len);
    return p ? std::string(p, static_cast<size_t>(len)) : std::string();
}

// Bytes that zlib cannot shrink.
std::string Noise(size_t n) {
    std::string data(n, '\0');
    std::uint32_t x = 12345;
    for (char& c : data) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return data;
}

// True when a failed check came from the file helper itself.
bool ReportedByFileHelper(WarnProbe& probe) {
    for (const std::string& place : probe.Places())
        if (place.rfind("OMFileHelper.cpp ", 0) == 0) return true;
    return false;
}

// A file whose every write past `limit` bytes fails, as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit l = m_old;
        l.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &l);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int);
};

}  // namespace

TEST(OMFileHelper, PlainSaveAndRead) {
    TempFolder dir;
    const std::string data("binary\0data\xff", 12);
    const auto path = dir.Wide("plain.bin");
    ASSERT_TRUE(OMFileHelper::SaveDataToFile(path.c_str(), data.data(), 12));
    EXPECT_EQ(TempFolder::Read(dir.path() / "plain.bin"), data);

    OMFileHelper f;
    ASSERT_TRUE(f.ReadDataFromFile(path.c_str()));
    EXPECT_TRUE(f.IsOK());
    EXPECT_EQ(Content(f), data);

    // Backslashes separate folders as well.
    const std::u16string back = dir.path().u16string() + u"\\plain.bin";
    OMFileHelper g;
    ASSERT_TRUE(g.ReadDataFromFile(back.c_str()));
    EXPECT_EQ(Content(g), data);

    // An empty save leaves an empty file, which reads as success without data.
    ASSERT_TRUE(OMFileHelper::SaveDataToFile(path.c_str(), nullptr, 0));
    ASSERT_TRUE(f.ReadDataFromFile(path.c_str()));
    int len = -1;
    EXPECT_EQ(f.GetReadData(&len), nullptr);
    EXPECT_EQ(len, 0);

    // No save leaves its temporary file behind.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(OMFileHelper, ReadFailuresAndRefusedArguments) {
    TempFolder dir;
    OMFileHelper f;
    WarnProbe probe;
    EXPECT_FALSE(f.ReadDataFromFile(dir.Wide("missing").c_str()));
    EXPECT_FALSE(f.IsOK());
    EXPECT_FALSE(f.ReadDataFromFile(dir.path().u16string().c_str()));  // a folder
    EXPECT_FALSE(f.IsOK());
    EXPECT_EQ(probe.Count(), 2);

    // A refused path changes nothing, not even the flag.
    TempFolder::Write(dir.path() / "a", "abc");
    ASSERT_TRUE(f.ReadDataFromFile(dir.Wide("a").c_str()));
    EXPECT_FALSE(f.ReadDataFromFile(nullptr));
    EXPECT_FALSE(f.ReadDataFromFile(u""));
    EXPECT_TRUE(f.IsOK());
    EXPECT_EQ(Content(f), "abc");
    EXPECT_EQ(f.GetReadData(nullptr), nullptr);
    EXPECT_EQ(probe.Count(), 5);

    // A refused save leaves the old file alone.
    EXPECT_FALSE(OMFileHelper::SaveDataToFile(nullptr, "x", 1));
    EXPECT_FALSE(OMFileHelper::SaveDataToFile(u"", "x", 1));
    EXPECT_FALSE(OMFileHelper::SaveDataToFile(dir.Wide("no/such/folder").c_str(), "x", 1));
    EXPECT_EQ(TempFolder::Read(dir.path() / "a"), "abc");
    EXPECT_EQ(probe.Count(), 8);

    // A length without data, or a negative length, is refused in either form
    // and keeps the old content; an empty save (length 0) leaves an empty file.
    const struct {
        const char* data;
        int len;
        bool saved;
    } cases[] = {{nullptr, 3, false}, {"x", -1, false}, {"x", 0, true}, {nullptr, 0, true}};
    int refusals = 0;
    for (const auto& c : cases) {
        TempFolder::Write(dir.path() / "a", "abc");
        EXPECT_EQ(OMFileHelper::SaveDataToFile(dir.Wide("a").c_str(), c.data, c.len), c.saved)
            << c.len;
        EXPECT_EQ(TempFolder::Read(dir.path() / "a"), c.saved ? "" : "abc") << c.len;
        TempFolder::Write(dir.path() / "a", "abc");
        EXPECT_EQ(OMFileHelper::SaveDataToFile_CompressEncrypt(dir.Wide("a").c_str(), kKey, 16,
                                                               c.data, c.len),
                  c.saved)
            << c.len;
        EXPECT_EQ(TempFolder::Read(dir.path() / "a"), c.saved ? "" : "abc") << c.len;
        if (!c.saved) refusals += 2;
    }
    EXPECT_EQ(probe.Count(), 8 + refusals);
    TempFolder::Write(dir.path() / "a", "abc");

    EXPECT_TRUE(OMFileHelper::IsFileOrFolderExist(dir.Wide("a").c_str()));
    EXPECT_TRUE(OMFileHelper::IsFileOrFolderExist(dir.path().u16string().c_str()));
    EXPECT_FALSE(OMFileHelper::IsFileOrFolderExist(dir.Wide("missing").c_str()));
    EXPECT_FALSE(OMFileHelper::IsFileOrFolderExist(nullptr));
}

TEST(OMFileHelper, ProtectedRoundTripWithEitherKey) {
    TempFolder dir;
    std::string data;
    for (int i = 0; i < 3000; ++i) data += "row " + std::to_string(i) + ";";
    const auto own = dir.Wide("own.dat");
    const auto dflt = dir.Wide("default.dat");
    ASSERT_TRUE(OMFileHelper::SaveDataToFile_CompressEncrypt(own.c_str(), kKey, 16, data.data(),
                                                             static_cast<int>(data.size())));
    ASSERT_TRUE(OMFileHelper::SaveDataToFile_CompressEncrypt_Default(
        dflt.c_str(), data.data(), static_cast<int>(data.size())));
    const std::string stored = TempFolder::Read(dir.path() / "own.dat");
    EXPECT_LT(stored.size(), data.size() / 2);  // compressed
    EXPECT_EQ(stored.find("row 1;"), std::string::npos);
    EXPECT_NE(stored, TempFolder::Read(dir.path() / "default.dat"));

    OMFileHelper f;
    ASSERT_TRUE(f.ReadDataFromFile_DecryptUnCompress(own.c_str(), kKey, 16));
    EXPECT_EQ(Content(f), data);
    ASSERT_TRUE(f.ReadDataFromFile_DecryptUnCompress_Default(dflt.c_str()));
    EXPECT_EQ(Content(f), data);

    // The wrong key: no data, null from GetReadData with length 0, and the
    // failed read is reported.
    WarnProbe probe;
    EXPECT_FALSE(f.ReadDataFromFile_DecryptUnCompress(own.c_str(), "fedcba9876543210", 16));
    EXPECT_FALSE(f.IsOK());
    EXPECT_TRUE(ReportedByFileHelper(probe));
    int len = -1;
    EXPECT_EQ(f.GetReadData(&len), nullptr);
    EXPECT_EQ(len, 0);
    EXPECT_FALSE(f.ReadDataFromFile_DecryptUnCompress_Default(own.c_str()));
    EXPECT_FALSE(f.ReadDataFromFile_DecryptUnCompress(own.c_str(), kKey, 15));

    // Empty data gives an empty file, which reads back as success with nothing.
    ASSERT_TRUE(OMFileHelper::SaveDataToFile_CompressEncrypt(own.c_str(), kKey, 16, nullptr, 0));
    EXPECT_EQ(TempFolder::Read(dir.path() / "own.dat"), "");
    ASSERT_TRUE(f.ReadDataFromFile_DecryptUnCompress(own.c_str(), kKey, 16));
    EXPECT_EQ(f.GetReadData(&len), nullptr);
    EXPECT_EQ(len, 0);

    // A bad key argument saves nothing, and the failed save is reported.
    TempFolder::Write(dir.path() / "own.dat", "old");
    const struct {
        const char* what;
        const WCHAR* path;
        const char* key;
        int keyLen;
    } badSaves[] = {
        {"key of 15 bytes", own.c_str(), kKey, 15},
        {"null key without the marker", own.c_str(), nullptr, 16},
        {"null path", nullptr, kKey, 16},
    };
    for (const auto& c : badSaves) {
        WarnProbe saveProbe;
        EXPECT_FALSE(OMFileHelper::SaveDataToFile_CompressEncrypt(c.path, c.key, c.keyLen, "x", 1))
            << c.what;
        EXPECT_TRUE(ReportedByFileHelper(saveProbe)) << c.what;
    }
    EXPECT_EQ(TempFolder::Read(dir.path() / "own.dat"), "old");
}

TEST(OMFileHelper, EverySingleByteChangeOfAStoredFileIsRejected) {
    TempFolder dir;
    const std::string data = "account settings: layout=3; columns=7,8,9; theme=dark";
    const auto path = dir.Wide("p.dat");
    ASSERT_TRUE(OMFileHelper::SaveDataToFile_CompressEncrypt(path.c_str(), kKey, 16, data.data(),
                                                             static_cast<int>(data.size())));
    const std::string stored = TempFolder::Read(dir.path() / "p.dat");
    ASSERT_EQ(stored.size() % 16, 0u);
    for (size_t i = 0; i < stored.size(); ++i) {
        for (unsigned char flip : {0x01, 0xFF}) {
            std::string bad = stored;
            bad[i] = static_cast<char>(bad[i] ^ flip);
            TempFolder::Write(dir.path() / "p.dat", bad);
            OMFileHelper f;
            EXPECT_FALSE(f.ReadDataFromFile_DecryptUnCompress(path.c_str(), kKey, 16)) << i;
            EXPECT_EQ(Content(f), "") << i;
        }
    }
    for (const std::string& bad : {stored.substr(0, stored.size() - 1), stored + '\0',
                                   stored.substr(16)}) {
        TempFolder::Write(dir.path() / "p.dat", bad);
        OMFileHelper f;
        EXPECT_FALSE(f.ReadDataFromFile_DecryptUnCompress(path.c_str(), kKey, 16)) << bad.size();
    }
}

TEST(OMFileHelper, IncompressibleDataOfAnySizeIsSaved) {
    TempFolder dir;
    const std::string data = Noise(3 << 20);
    const auto path = dir.Wide("random.dat");
    ASSERT_TRUE(OMFileHelper::SaveDataToFile_CompressEncrypt(path.c_str(), kKey, 16, data.data(),
                                                             static_cast<int>(data.size())));
    EXPECT_GT(TempFolder::Read(dir.path() / "random.dat").size(), data.size() + 128);
    OMFileHelper f;
    ASSERT_TRUE(f.ReadDataFromFile_DecryptUnCompress(path.c_str(), kKey, 16));
    EXPECT_TRUE(Content(f) == data);
}

// A save that fails part-way (here: the disk "fills up" during the write)
// reports the failure and leaves the previous file whole and readable.
TEST(OMFileHelper, InterruptedSaveKeepsTheOldFile) {
    TempFolder dir;
    const auto path = dir.Wide("keep.dat");
    const std::string old = "the previous, good content";
    ASSERT_TRUE(OMFileHelper::SaveDataToFile_CompressEncrypt(path.c_str(), kKey, 16, old.data(),
                                                             static_cast<int>(old.size())));
    const std::string plainOld = "plain previous content";
    ASSERT_TRUE(OMFileHelper::SaveDataToFile(dir.Wide("plain.txt").c_str(), plainOld.data(),
                                             static_cast<int>(plainOld.size())));

    const std::string big = Noise(1 << 20);
    {
        FileSizeLimit limit(4096);
        EXPECT_FALSE(OMFileHelper::SaveDataToFile_CompressEncrypt(path.c_str(), kKey, 16,
                                                                  big.data(),
                                                                  static_cast<int>(big.size())));
        EXPECT_FALSE(OMFileHelper::SaveDataToFile(dir.Wide("plain.txt").c_str(), big.data(),
                                                  static_cast<int>(big.size())));
    }
    OMFileHelper f;
    ASSERT_TRUE(f.ReadDataFromFile_DecryptUnCompress(path.c_str(), kKey, 16));
    EXPECT_EQ(Content(f), old);
    EXPECT_EQ(TempFolder::Read(dir.path() / "plain.txt"), plainOld);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 2);  // no temporary file left behind
}
