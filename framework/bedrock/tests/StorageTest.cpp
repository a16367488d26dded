#include <Bedrock/OMMSStorage.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-output.h>
#include <gsf/gsf-utils.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <testing/WarnProbe.h>

using vltest::WarnProbe;

namespace {

namespace fs = std::filesystem;

constexpr unsigned kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;
constexpr unsigned kWrite = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

std::string Pattern(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed) >> 3);
    return s;
}

// The shape of a skin package: Root\Colors with a small and a large
// stream, an empty storage Root\Empty, and a top-level stream.
const std::string kSmall = Pattern(100, 1);
const std::string kLarge = Pattern(5000, 2);
const std::string kVersion = "3";

std::u16string U16(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

void WriteStream(OMMSStorage& stg, const WCHAR* name, const std::string& bytes) {
    IStream* s = nullptr;
    ASSERT_TRUE(stg.CreateStream(name, s, kWrite | STGM_CREATE));
    ULONG written = 0;
    EXPECT_EQ(s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written), S_OK);
    EXPECT_EQ(written, bytes.size());
    s->Release();
}

std::string ReadStream(OMMSStorage& stg, const WCHAR* name) {
    IStream* s = nullptr;
    if (!stg.OpenStream(name, s, kRead)) return "<missing>";
    const int size = OMMSStorage::GetStreamSize(s);
    std::string out(static_cast<std::size_t>(size), '\0');
    const bool ok = size == 0 || OMMSStorage::StreamToBuffer(s, out.data(), size);
    s->Release();
    return ok ? out : "<unreadable>";
}

// Element names of the current storage, storages marked with a slash.
std::vector<std::u16string> Names(OMMSStorage& stg) {
    std::vector<std::u16string> names;
    IEnumSTATSTG* e = nullptr;
    if (!stg.EnumElements(&e)) return names;
    STATSTG st;
    while (e->Next(1, &st, nullptr) == S_OK) {
        names.push_back(std::u16string(st.pwcsName) + (st.type == STGTY_STORAGE ? u"/" : u""));
        CoTaskMemFree(st.pwcsName);
    }
    e->Release();
    return names;
}

std::u16string CurtPath(const OMMSStorage& stg) {
    WCHAR out[MAX_PATH];
    stg.GetCurtStgPath(out);
    return out;
}

void ExpectSkinShape(OMMSStorage& stg) {
    EXPECT_EQ(Names(stg), (std::vector<std::u16string>{u"Root/", u"Version"}));
    EXPECT_EQ(ReadStream(stg, u"Version"), kVersion);
    EXPECT_TRUE(stg.EnterStgEx(u"Root\\Colors", kRead));
    EXPECT_EQ(CurtPath(stg), u"Root\\Colors");
    EXPECT_TRUE(stg.IsCurtStgPathThis(u"Root\\Colors"));
    EXPECT_FALSE(stg.IsCurtStgPathThis(u"root\\colors"));
    WCHAR name[MAX_PATH];
    stg.GetCurtStgName(name);
    EXPECT_EQ(std::u16string(name), u"Colors");
    EXPECT_EQ(Names(stg), (std::vector<std::u16string>{u"c1", u"c2"}));
    EXPECT_EQ(ReadStream(stg, u"c1"), kSmall);
    EXPECT_EQ(ReadStream(stg, u"c2"), kLarge);
    EXPECT_TRUE(stg.EnterStgEx(u"Root\\Empty", kRead));
    EXPECT_TRUE(Names(stg).empty());
}

// Failed checks that the storage walker reported since the last call.
class StorageReports {
public:
    int Next() {
        const int total = m_probe.CountFrom("OMMSStorage.cpp");
        return total - std::exchange(m_seen, total);
    }

private:
    WarnProbe m_probe;
    int m_seen = 0;
};

class StorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = fs::temp_directory_path() /
                ("omstg_" + std::to_string(::getpid()) + "_" + info->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string NarrowPath(const char* name) const { return (m_dir / name).string(); }
    std::u16string Path(const char* name) const { return U16(NarrowPath(name)); }

    void WriteSkin(const std::u16string& path) {
        OMMSStorage stg;
        ASSERT_TRUE(stg.CreateStgFile(path.c_str(), kWrite | STGM_CREATE));
        WriteStream(stg, u"Version", kVersion);
        ASSERT_TRUE(stg.CreateStg(u"Root", true, kWrite));
        ASSERT_TRUE(stg.CreateStg(u"Empty", false, kWrite));
        ASSERT_TRUE(stg.CreateStg(u"Colors", true, kWrite));
        WriteStream(stg, u"c2", kLarge);
        WriteStream(stg, u"c1", kSmall);
    }

    // Writes the skin-shaped file and opens it read-only.
    bool OpenSkin(OMMSStorage& stg) {
        const auto path = Path("skin.stg");
        WriteSkin(path);
        return stg.OpenStgFile(path.c_str(), kRead);
    }

    fs::path m_dir;
};

TEST_F(StorageTest, RoundTripOfNamesStoragesAndStreams) {
    OMMSStorage stg;
    ASSERT_TRUE(OpenSkin(stg));
    ExpectSkinShape(stg);
}

TEST_F(StorageTest, ManyElementsAndAFileLargeEnoughForAnExtendedSectorTable) {
    // 300 names spill the directory and the small-stream table over many
    // sectors; 8 MB need more sector-table sectors than the header lists.
    const auto path = Path("big.stg");
    const std::string huge = Pattern(8u << 20, 7);
    {
        OMMSStorage stg;
        ASSERT_TRUE(stg.CreateStgFile(path.c_str(), kWrite));
        WriteStream(stg, u"huge", huge);
        ASSERT_TRUE(stg.CreateStg(u"many", true, kWrite));
        for (int i = 0; i < 300; ++i)
            WriteStream(stg, U16("s" + std::to_string(i)).c_str(), Pattern(i * 7, i));
    }
    OMMSStorage stg;
    ASSERT_TRUE(stg.OpenStgFile(path.c_str(), kRead));
    EXPECT_TRUE(ReadStream(stg, u"huge") == huge);
    ASSERT_TRUE(stg.EnterStg(u"many", kRead));
    EXPECT_EQ(Names(stg).size(), 300u);
    for (int i : {0, 1, 150, 299})
        EXPECT_EQ(ReadStream(stg, U16("s" + std::to_string(i)).c_str()), Pattern(i * 7, i)) << i;

    // The independent reader agrees.
    GError* err = nullptr;
    GsfInput* in = gsf_input_stdio_new(NarrowPath("big.stg").c_str(), &err);
    ASSERT_NE(in, nullptr);
    GsfInfile* ole = gsf_infile_msole_new(in, &err);
    ASSERT_NE(ole, nullptr) << (err ? err->message : "");
    GsfInput* h = gsf_infile_child_by_name(ole, "huge");
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(gsf_input_size(h), static_cast<gsf_off_t>(huge.size()));
    std::string got(huge.size(), '\0');
    ASSERT_NE(gsf_input_read(h, got.size(), reinterpret_cast<guint8*>(got.data())), nullptr);
    EXPECT_TRUE(got == huge);
    GsfInput* many = gsf_infile_child_by_name(ole, "many");
    ASSERT_NE(many, nullptr);
    EXPECT_EQ(gsf_infile_num_children(GSF_INFILE(many)), 300);
    g_object_unref(many);
    g_object_unref(h);
    g_object_unref(ole);
    g_object_unref(in);
}

// One 128-byte directory record of a version 3 file, as stored.
struct DirRecord {
    std::u16string name;
    int type;
    int colour;  // 0 red, 1 black
    std::uint32_t left, right, child;
};

// Reads the directory of a small version 3 file straight from its bytes.
std::vector<DirRecord> RawDirectory(const std::string& image) {
    auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        std::memcpy(&v, image.data() + at, 4);
        return v;
    };
    auto sector = [](std::uint32_t n) { return 512 + std::size_t(n) * 512; };
    std::vector<std::uint32_t> fat;
    for (std::uint32_t i = 0; i < u32(44) && i < 109; ++i)
        for (std::size_t k = 0; k < 128; ++k) fat.push_back(u32(sector(u32(76 + 4 * i)) + 4 * k));
    std::vector<DirRecord> out;
    for (std::uint32_t n = u32(48); n < fat.size() && out.size() < 100000; n = fat[n]) {
        for (std::size_t k = 0; k < 4; ++k) {
            const std::size_t at = sector(n) + 128 * k;
            DirRecord r{};
            const std::size_t units = image[at + 64] / 2;
            for (std::size_t i = 0; i + 1 < units; ++i)
                r.name.push_back(static_cast<char16_t>(image[at + 2 * i] | image[at + 2 * i + 1] << 8));
            r.type = image[at + 66];
            r.colour = image[at + 67];
            r.left = u32(at + 68);
            r.right = u32(at + 72);
            r.child = u32(at + 76);
            out.push_back(r);
        }
    }
    return out;
}

// The format's name order: shorter first, then by upper-cased units.
bool NameBefore(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return a.size() < b.size();
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto up = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
        if (up(a[i]) != up(b[i])) return up(a[i]) < up(b[i]);
    }
    return false;
}

// Checks one sibling tree: search order, no red entry under a red one, and
// the same number of black entries on every path. Returns the black height
// (-1 when broken) and appends the names in order.
int CheckSiblings(const std::vector<DirRecord>& dir, std::uint32_t id, bool parentRed,
                  std::vector<std::u16string>& names, std::string& why) {
    if (id == 0xFFFFFFFF) return 1;
    if (id >= dir.size()) return why = "entry out of range", -1;
    const DirRecord& r = dir[id];
    const bool red = r.colour == 0;
    if (red && parentRed) return why = "red under red", -1;
    const int left = CheckSiblings(dir, r.left, red, names, why);
    names.push_back(r.name);
    const int right = CheckSiblings(dir, r.right, red, names, why);
    if (left < 0 || right < 0) return -1;
    if (left != right) return why = "black heights differ", -1;
    return left + (red ? 0 : 1);
}

TEST_F(StorageTest, SiblingsAreAValidRedBlackTreeInNameOrder) {
    const auto path = Path("tree.stg");
    std::vector<std::vector<std::u16string>> made;
    {
        OMMSStorage stg;
        ASSERT_TRUE(stg.CreateStgFile(path.c_str(), kWrite));
        for (int n = 1; n <= 40; ++n) {
            ASSERT_TRUE(stg.CreateStg(U16("n" + std::to_string(n)).c_str(), true, kWrite));
            std::vector<std::u16string> names;
            for (int i = 0; i < n; ++i) {
                names.push_back(U16((i % 3 ? "Yy" : "x") + std::to_string(i)));
                ASSERT_TRUE(stg.CreateStg(names.back().c_str(), false, kWrite));
            }
            std::sort(names.begin(), names.end(), NameBefore);
            made.push_back(names);
            ASSERT_TRUE(stg.ExitCurtStg());
        }
    }
    std::ifstream in(NarrowPath("tree.stg"), std::ios::binary);
    const std::vector<DirRecord> dir = RawDirectory(std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir[0].type, 5);
    EXPECT_EQ(dir[0].colour, 1);
    std::vector<std::u16string> top;
    std::string why;
    ASSERT_GT(CheckSiblings(dir, dir[0].child, false, top, why), 0) << why;
    EXPECT_EQ(top.size(), 40u);
    for (const DirRecord& r : dir) {
        if (r.type != 1 || r.name.empty() || r.name[0] != u'n') continue;
        const std::size_t n = std::stoul(std::string(r.name.begin() + 1, r.name.end()));
        std::vector<std::u16string> names;
        EXPECT_EQ(dir[r.child].colour, 1) << n << ": the top of a tree is black";
        EXPECT_GT(CheckSiblings(dir, r.child, false, names, why), 0) << n << ": " << why;
        EXPECT_EQ(names, made[n - 1]) << n;
    }
}

TEST_F(StorageTest, WrittenHeaderIsVersion3WithStandardSizes) {
    WriteSkin(Path("head.stg"));
    std::ifstream in(NarrowPath("head.stg"), std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GE(image.size(), 1024u);
    EXPECT_EQ(image.size() % 512, 0u) << "whole 512-byte sectors";
    auto at = [&](std::size_t offset, std::size_t n) { return image.substr(offset, n); };
    EXPECT_EQ(at(0, 8), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
    EXPECT_EQ(at(8, 16), std::string(16, '\0')) << "class id";
    EXPECT_EQ(at(24, 10), std::string("\x3E\x00\x03\x00\xFE\xFF\x09\x00\x06\x00", 10))
        << "minor and major version, byte order, sector and mini-sector shifts";
    EXPECT_EQ(at(34, 10), std::string(10, '\0')) << "reserved, directory sector count of version 3";
    EXPECT_EQ(at(52, 8), std::string("\0\0\0\0\x00\x10\x00\x00", 8))
        << "transaction signature, mini-stream cut-off 4096";
}

void GsfWrite(GsfOutfile* dir, const char* name, const std::string& bytes) {
    GsfOutput* child = gsf_outfile_new_child(dir, name, FALSE);
    ASSERT_NE(child, nullptr);
    gsf_output_write(child, bytes.size(), reinterpret_cast<const guint8*>(bytes.data()));
    gsf_output_close(child);
    g_object_unref(child);
}

std::string GsfRead(GsfInfile* dir, const char* name) {
    GsfInput* child = gsf_infile_child_by_name(dir, name);
    if (!child) return "<missing>";
    std::string out(static_cast<std::size_t>(gsf_input_size(child)), '\0');
    if (!out.empty() && !gsf_input_read(child, out.size(), reinterpret_cast<guint8*>(out.data())))
        out = "<unreadable>";
    g_object_unref(child);
    return out;
}

TEST_F(StorageTest, ReadsAFileOfAnotherWriter) {
    gsf_init();
    GError* err = nullptr;
    GsfOutput* out = gsf_output_stdio_new(NarrowPath("gsf.stg").c_str(), &err);
    ASSERT_NE(out, nullptr);
    GsfOutfile* ole = gsf_outfile_msole_new(out);
    GsfWrite(ole, "Version", kVersion);
    GsfOutput* root = gsf_outfile_new_child(ole, "Root", TRUE);
    GsfOutput* empty = gsf_outfile_new_child(GSF_OUTFILE(root), "Empty", TRUE);
    gsf_output_close(empty);
    g_object_unref(empty);
    GsfOutput* colors = gsf_outfile_new_child(GSF_OUTFILE(root), "Colors", TRUE);
    GsfWrite(GSF_OUTFILE(colors), "c1", kSmall);
    GsfWrite(GSF_OUTFILE(colors), "c2", kLarge);
    gsf_output_close(colors);
    g_object_unref(colors);
    gsf_output_close(root);
    g_object_unref(root);
    gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
    g_object_unref(out);

    OMMSStorage stg;
    ASSERT_TRUE(stg.OpenStgFile(Path("gsf.stg").c_str(), kRead));
    ExpectSkinShape(stg);
}

TEST_F(StorageTest, AnotherReaderReadsOurFile) {
    WriteSkin(Path("ours.stg"));
    GError* err = nullptr;
    GsfInput* in = gsf_input_stdio_new(NarrowPath("ours.stg").c_str(), &err);
    ASSERT_NE(in, nullptr);
    GsfInfile* ole = gsf_infile_msole_new(in, &err);
    ASSERT_NE(ole, nullptr) << (err ? err->message : "");
    EXPECT_EQ(GsfRead(ole, "Version"), kVersion);
    GsfInput* root = gsf_infile_child_by_name(ole, "Root");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(gsf_infile_num_children(GSF_INFILE(root)), 2);
    GsfInput* colors = gsf_infile_child_by_name(GSF_INFILE(root), "Colors");
    ASSERT_NE(colors, nullptr);
    EXPECT_EQ(GsfRead(GSF_INFILE(colors), "c1"), kSmall);
    EXPECT_EQ(GsfRead(GSF_INFILE(colors), "c2"), kLarge);
    g_object_unref(colors);
    g_object_unref(root);
    g_object_unref(ole);
    g_object_unref(in);
}

TEST_F(StorageTest, WalkingTheTree) {
    OMMSStorage stg;
    ASSERT_TRUE(OpenSkin(stg));
    StorageReports reports;

    // At the root, exit refuses and changes nothing, without a report.
    EXPECT_FALSE(stg.ExitCurtStg());
    EXPECT_EQ(stg.GetCurtStg(), stg.GetRootStg());
    EXPECT_EQ(CurtPath(stg), u"");
    EXPECT_EQ(reports.Next(), 0);

    // A trailing backslash fails on the empty last name, after entering the
    // rest: the empty name and the whole walk are reported.
    EXPECT_FALSE(stg.EnterStgEx(u"Root\\Colors\\", kRead));
    EXPECT_EQ(CurtPath(stg), u"Root\\Colors");
    EXPECT_EQ(reports.Next(), 2);
    // A missing name fails, but the walk carries on from where it stands.
    EXPECT_FALSE(stg.EnterStgEx(u"Nope\\Root", kRead));
    EXPECT_EQ(CurtPath(stg), u"Root");
    EXPECT_EQ(reports.Next(), 2);
    EXPECT_TRUE(stg.ExitCurtStg());
    EXPECT_EQ(CurtPath(stg), u"");
    EXPECT_EQ(reports.Next(), 0);

    EXPECT_FALSE(stg.EnterStg(u"", kRead));
    EXPECT_FALSE(stg.EnterStg(u"Version", kRead)) << "a stream is not a storage";
    EXPECT_FALSE(stg.IsCurtStgPathThis(nullptr));
    EXPECT_EQ(reports.Next(), 3);

    // Elements are opened once at a time.
    IStream* first = nullptr;
    IStream* second = nullptr;
    ASSERT_TRUE(stg.OpenStream(u"Version", first, kRead));
    EXPECT_FALSE(stg.OpenStream(u"Version", second, kRead));
    EXPECT_EQ(reports.Next(), 1);
    first->Release();
    ASSERT_TRUE(stg.OpenStream(u"Version", second, kRead));
    second->Release();

    // A read-only file refuses changes.
    IStream* created = nullptr;
    EXPECT_FALSE(stg.CreateStream(u"new", created, kWrite));
    EXPECT_FALSE(stg.CreateStg(u"new", false, kWrite));
    EXPECT_EQ(reports.Next(), 2);

    // Opening a second file closes the first.
    const auto other = Path("other.stg");
    {
        OMMSStorage o;
        ASSERT_TRUE(o.CreateStgFile(other.c_str(), kWrite));
    }
    ASSERT_TRUE(stg.EnterStgEx(u"Root", kRead));
    ASSERT_TRUE(stg.OpenStgFile(other.c_str(), kRead));
    EXPECT_EQ(CurtPath(stg), u"");
    EXPECT_TRUE(Names(stg).empty());
    WCHAR file[MAX_PATH];
    stg.GetFilePath(file);
    EXPECT_EQ(std::u16string(file), other);

    EXPECT_EQ(reports.Next(), 0);

    // Closed: every walk and query is a failed check.
    stg.Close();
    EXPECT_FALSE(stg.IsOpen());
    EXPECT_EQ(reports.Next(), 0);
    EXPECT_EQ(stg.GetCurtStg(), nullptr);
    EXPECT_EQ(stg.GetRootStg(), nullptr);
    EXPECT_FALSE(stg.EnterStg(u"Root", kRead));
    IEnumSTATSTG* e = nullptr;
    EXPECT_FALSE(stg.EnumElements(&e));
    EXPECT_FALSE(stg.ExitCurtStg());
    EXPECT_EQ(CurtPath(stg), u"");
    EXPECT_EQ(reports.Next(), 6);
}

// A stream whose size query fails; counts the reads it is asked for.
class UnsizedStream final : public IStream {
public:
    int reads = 0;
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT Read(void*, ULONG, ULONG*) override { return ++reads, STG_E_READFAULT; }
    HRESULT Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }
    HRESULT Seek(LONGLONG, DWORD, ULONGLONG*) override { return STG_E_INVALIDFUNCTION; }
    HRESULT SetSize(ULONGLONG) override { return STG_E_ACCESSDENIED; }
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Stat(STATSTG*, DWORD) override { return STG_E_ACCESSDENIED; }
};

TEST_F(StorageTest, StreamToBufferNeedsTheExactSize) {
    OMMSStorage stg;
    ASSERT_TRUE(OpenSkin(stg));
    ASSERT_TRUE(stg.EnterStgEx(u"Root\\Colors", kRead));
    IStream* s = nullptr;
    ASSERT_TRUE(stg.OpenStream(u"c1", s, kRead));
    ASSERT_EQ(OMMSStorage::GetStreamSize(s), 100);
    std::string buf(100, '\0');
    StorageReports reports;
    EXPECT_FALSE(OMMSStorage::StreamToBuffer(s, buf.data(), 99));
    EXPECT_FALSE(OMMSStorage::StreamToBuffer(s, nullptr, 100));
    EXPECT_FALSE(OMMSStorage::StreamToBuffer(nullptr, buf.data(), 100));
    EXPECT_FALSE(OMMSStorage::StreamToBuffer(s, buf.data(), 0));
    EXPECT_EQ(OMMSStorage::GetStreamSize(nullptr), -1);
    EXPECT_EQ(reports.Next(), 5);
    // A stream that cannot tell its size is a failed storage call too.
    UnsizedStream unsized;
    EXPECT_EQ(OMMSStorage::GetStreamSize(&unsized), -1);
    EXPECT_EQ(reports.Next(), 1);
    EXPECT_FALSE(OMMSStorage::StreamToBuffer(&unsized, buf.data(), 100));
    EXPECT_EQ(unsized.reads, 0);
    // The refused calls read nothing: the whole stream is still ahead.
    EXPECT_TRUE(OMMSStorage::StreamToBuffer(s, buf.data(), 100));
    EXPECT_EQ(buf, kSmall);
    EXPECT_FALSE(OMMSStorage::StreamToBuffer(s, buf.data(), 100)) << "a short read fails";
    s->Release();
}

TEST_F(StorageTest, StreamPositionsReadsAndWrites) {
    OMMSStorage stg;
    ASSERT_TRUE(stg.CreateStgFile(Path("seek.stg").c_str(), kWrite));
    IStream* s = nullptr;
    ASSERT_TRUE(stg.CreateStream(u"s", s, kWrite));
    ASSERT_EQ(s->Write("hello", 5, nullptr), S_OK);
    ULONGLONG pos = 0;
    char buf[8] = {};
    ULONG got = 0;
    EXPECT_EQ(s->Seek(1, STREAM_SEEK_SET, &pos), S_OK);
    EXPECT_EQ(pos, 1u);
    EXPECT_EQ(s->Read(buf, 3, &got), S_OK);
    EXPECT_EQ(std::string(buf, got), "ell");
    EXPECT_EQ(s->Seek(-2, STREAM_SEEK_END, &pos), S_OK);
    EXPECT_EQ(s->Read(buf, 8, &got), S_OK);
    EXPECT_EQ(std::string(buf, got), "lo") << "a read stops at the end";
    EXPECT_NE(s->Seek(-9, STREAM_SEEK_CUR, &pos), S_OK);
    EXPECT_NE(s->Seek(INT64_MAX, STREAM_SEEK_END, &pos), S_OK);
    EXPECT_EQ(s->Seek(0, STREAM_SEEK_CUR, &pos), S_OK);
    EXPECT_EQ(pos, 5u) << "a refused seek keeps the position";
    EXPECT_EQ(s->Seek(7, STREAM_SEEK_SET, nullptr), S_OK);
    EXPECT_EQ(s->Write("!", 1, nullptr), S_OK);
    EXPECT_EQ(OMMSStorage::GetStreamSize(s), 8) << "writing past the end fills the gap";
    EXPECT_EQ(s->SetSize(2), S_OK);
    EXPECT_EQ(OMMSStorage::GetStreamSize(s), 2);
    s->Release();
    stg.Close();
    ASSERT_TRUE(stg.OpenStgFile(Path("seek.stg").c_str(), kRead));
    EXPECT_EQ(ReadStream(stg, u"s"), "he");
}

TEST_F(StorageTest, CreateRulesAndChangesThatLast) {
    const auto path = Path("edit.stg");
    WriteSkin(path);
    OMMSStorage stg;
    StorageReports reports;
    EXPECT_FALSE(stg.CreateStgFile(path.c_str(), kWrite)) << "an existing file needs STGM_CREATE";
    EXPECT_FALSE(stg.OpenStgFile(Path("absent.stg").c_str(), kRead));
    EXPECT_FALSE(stg.OpenStgFile(u"", kRead));
    EXPECT_FALSE(stg.OpenStgFile(nullptr, kRead));
    EXPECT_EQ(reports.Next(), 4);
    // A path that is not valid UTF-16 names no file: refused, nothing thrown.
    const std::u16string broken = Path("bad") + u'\xD800' + u".stg";
    EXPECT_FALSE(stg.CreateStgFile(broken.c_str(), kWrite | STGM_CREATE));
    EXPECT_FALSE(stg.OpenStgFile(broken.c_str(), kRead));
    EXPECT_EQ(reports.Next(), 2);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1)
        << "only edit.stg: nothing was created";

    // Edit in place: replace a stream, drop one, add one.
    ASSERT_TRUE(stg.OpenStgFile(path.c_str(), kWrite));
    ASSERT_TRUE(stg.EnterStgEx(u"Root\\Colors", kWrite));
    IStream* s = nullptr;
    EXPECT_FALSE(stg.CreateStream(u"c1", s, kWrite)) << "an existing element needs STGM_CREATE";
    EXPECT_FALSE(stg.CreateStream(u"bad\\name", s, kWrite | STGM_CREATE));
    WriteStream(stg, u"c1", "new");
    EXPECT_EQ(stg.GetCurtStg()->DestroyElement(u"c2"), S_OK);
    WriteStream(stg, u"c3", kLarge);
    stg.Close();

    ASSERT_TRUE(stg.OpenStgFile(path.c_str(), kRead));
    ASSERT_TRUE(stg.EnterStgEx(u"Root\\Colors", kRead));
    EXPECT_EQ(Names(stg), (std::vector<std::u16string>{u"c1", u"c3"}));
    EXPECT_EQ(ReadStream(stg, u"c1"), "new");
    EXPECT_EQ(ReadStream(stg, u"c3"), kLarge);
}

TEST_F(StorageTest, SavingKeepsTheModeAndWritesThroughNoLinkBesideTheFile) {
    // A save used to write "<file>.tmp" with fopen: it followed a link planted
    // at that name (overwriting whatever the link named) and gave the file
    // the umask's mode instead of keeping its own.
    const auto path = Path("edit.stg");
    WriteSkin(path);
    const fs::path file = NarrowPath("edit.stg");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const fs::path victim = m_dir / "victim";
    std::ofstream(victim) << "keep me";
    fs::create_symlink(victim, NarrowPath("edit.stg.tmp"));

    {
        OMMSStorage stg;
        ASSERT_TRUE(stg.OpenStgFile(path.c_str(), kWrite));
        WriteStream(stg, u"Version", "4");
        IStorage* root = stg.GetCurtStg();
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->Commit(0), S_OK);
        WriteStream(stg, u"Extra", "x");
    }  // the last release saves the second change

    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
    EXPECT_TRUE(fs::is_symlink(NarrowPath("edit.stg.tmp")));
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Nothing else is left beside the file.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 3);

    OMMSStorage stg;
    ASSERT_TRUE(stg.OpenStgFile(path.c_str(), kRead));
    EXPECT_EQ(ReadStream(stg, u"Version"), "4");
    EXPECT_EQ(ReadStream(stg, u"Extra"), "x");
}

TEST_F(StorageTest, AFailedSaveAtTheLastReleaseIsReportedAndLeavesNoTemporaryFile) {
    const auto path = Path("edit.stg");
    WriteSkin(path);
    WarnProbe probe;
    {
        OMMSStorage stg;
        ASSERT_TRUE(stg.OpenStgFile(path.c_str(), kWrite));
        WriteStream(stg, u"Version", "4");
        // A folder now stands where the file was: the final rename fails,
        // whoever runs the test.
        fs::remove(NarrowPath("edit.stg"));
        fs::create_directories(m_dir / "edit.stg" / "inside");
    }
    EXPECT_EQ(probe.CountFrom("OMStgFile.cpp"), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::is_directory(m_dir / "edit.stg" / "inside"));
}

TEST_F(StorageTest, AttachAndDetachHandOverTheRoot) {
    OMMSStorage a;
    ASSERT_TRUE(OpenSkin(a));
    ASSERT_TRUE(a.EnterStg(u"Root", kRead));
    IStorage* root = a.Detach();
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(a.IsOpen());

    OMMSStorage b;
    StorageReports reports;
    EXPECT_EQ(b.Attach(nullptr), nullptr);
    EXPECT_EQ(reports.Next(), 1);
    EXPECT_EQ(b.Attach(root), nullptr);
    EXPECT_TRUE(b.IsOpen());
    EXPECT_TRUE(b.EnterStgEx(u"Root\\Colors", kRead));
    EXPECT_EQ(ReadStream(b, u"c1"), kSmall);
    EXPECT_EQ(b.Detach(), root);
    root->Release();
}

TEST_F(StorageTest, DamagedFilesAreRefused) {
    const auto path = Path("good.stg");
    WriteSkin(path);
    std::ifstream in(NarrowPath("good.stg"), std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), {});
    auto patched = [&](std::size_t at, std::string bytes) {
        std::string s = good;
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"not a compound file", std::string(1024, 'x')},
        {"header only", good.substr(0, 512)},
        {"cut inside the sector table", good.substr(0, 700)},
        {"bad byte-order mark", patched(28, "\xFF\xFF")},
        {"sector table beyond the file", patched(76, std::string("\x00\x10\x00\x00", 4))},
        {"directory chain loops", patched(512 + 4, std::string("\x01\x00\x00\x00", 4))},
        {"stream longer than its chain",
         patched(1024 + 4 * 128 + 120, std::string("\x00\x00\x10\x00", 4))},
    };
    for (const auto& c : cases) {
        {
            std::ofstream out(NarrowPath("bad.stg"), std::ios::binary | std::ios::trunc);
            out << c.bytes;
        }
        OMMSStorage stg;
        bool opened = stg.OpenStgFile(Path("bad.stg").c_str(), kRead);
        if (opened) {
            // A damage the reader tolerates must still not yield wrong data.
            opened = stg.EnterStgEx(u"Root\\Colors", kRead) && ReadStream(stg, u"c1") == kSmall &&
                     ReadStream(stg, u"c2") == kLarge;
        }
        EXPECT_FALSE(opened) << c.name;
    }
}

}  // namespace
