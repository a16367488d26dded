// Bitmap::Save by encoder: each MIME type's encoder writes a file our own
// decoders read back with the same picture, within what the format keeps.
#include <platform/gdiplus.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Gdiplus;

const CLSID* EncoderFor(const char16_t* mime, std::vector<ImageCodecInfo>& list) {
    UINT count = 0, size = 0;
    if (GetImageEncodersSize(&count, &size) != Ok) return nullptr;
    list.resize(count);
    if (GetImageEncoders(count, size, list.data()) != Ok) return nullptr;
    for (const ImageCodecInfo& info : list) {
        if (std::u16string(info.MimeType) == mime) return &info.Clsid;
    }
    return nullptr;
}

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class SaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() /
                ("vl_save_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::u16string Path(const char* name) const { return Wide((m_dir / name).string()); }
    std::filesystem::path m_dir;
};

int Worst(const Color& a, const Color& b) {
    const int d[] = {std::abs(a.GetR() - b.GetR()), std::abs(a.GetG() - b.GetG()), std::abs(a.GetB() - b.GetB())};
    return std::max({d[0], d[1], d[2]});
}

TEST_F(SaveTest, EveryEncoderRoundTripsThroughTheDecoders) {
    // Quarters of solid colour (so JPEG's blocks stay flat) and, for the
    // formats that keep alpha, one transparent corner pixel.
    Bitmap source(16, 16);
    const Color quarters[] = {Color(255, 200, 30, 40), Color(255, 20, 180, 60), Color(255, 30, 60, 220),
                              Color(255, 250, 250, 250)};
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) source.SetPixel(x, y, quarters[(y / 8) * 2 + x / 8]);
    }
    source.SetPixel(0, 0, Color(0, 0, 0, 0));

    struct Case {
        const char16_t* mime;
        const char* file;
        int tolerance;
        bool keepsAlpha;
    } cases[] = {
        {u"image/png", "a.png", 0, true},
        {u"image/bmp", "a.bmp", 0, false},  // 32-bit BMPs load as opaque RGB
        {u"image/gif", "a.gif", 8, true},  // colours reduced to the palette's
        {u"image/jpeg", "a.jpg", 24, false},  // chroma shared across one 16 x 16 block
    };
    std::vector<ImageCodecInfo> list;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file));
        const CLSID* clsid = EncoderFor(c.mime, list);
        ASSERT_NE(clsid, nullptr);
        const std::u16string path = Path(c.file);
        ASSERT_EQ(source.Save(path.c_str(), clsid), Ok);
        Bitmap back(path.c_str());
        ASSERT_EQ(back.GetLastStatus(), Ok);
        ASSERT_EQ(back.GetWidth(), 16u);
        ASSERT_EQ(back.GetHeight(), 16u);
        for (POINT p : {POINT{4, 4}, POINT{12, 4}, POINT{4, 12}, POINT{12, 12}}) {
            Color got;
            back.GetPixel(p.x, p.y, &got);
            EXPECT_LE(Worst(got, quarters[(p.y / 8) * 2 + p.x / 8]), c.tolerance) << p.x << "," << p.y;
            EXPECT_EQ(got.GetA(), 255);
        }
        Color corner;
        back.GetPixel(0, 0, &corner);
        if (c.keepsAlpha) {
            EXPECT_EQ(corner.GetA(), 0);
        }
    }
}

TEST_F(SaveTest, JpegQualityParameterChangesTheFile) {
    Bitmap noise(32, 32);
    unsigned seed = 7;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            seed = seed * 1103515245u + 12345u;
            noise.SetPixel(x, y, Color(255, BYTE(seed >> 16), BYTE(seed >> 8), BYTE(seed >> 24)));
        }
    }
    std::vector<ImageCodecInfo> list;
    const CLSID* jpeg = EncoderFor(u"image/jpeg", list);
    ASSERT_NE(jpeg, nullptr);
    ULONG quality = 10;
    EncoderParameters params{1, {{EncoderQuality, 1, EncoderParameterValueTypeLong, &quality}}};
    const std::u16string low = Path("low.jpg"), high = Path("high.jpg");
    ASSERT_EQ(noise.Save(low.c_str(), jpeg, &params), Ok);
    quality = 95;
    ASSERT_EQ(noise.Save(high.c_str(), jpeg, &params), Ok);
    EXPECT_LT(std::filesystem::file_size(m_dir / "low.jpg") * 2, std::filesystem::file_size(m_dir / "high.jpg"));
}

TEST_F(SaveTest, RefusalsLeaveNoFileBehind) {
    Bitmap b(4, 4);
    std::vector<ImageCodecInfo> list;
    const CLSID* png = EncoderFor(u"image/png", list);
    ASSERT_NE(png, nullptr);
    const CLSID unknown{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    const std::u16string path = Path("x.png");
    EXPECT_EQ(b.Save(path.c_str(), &unknown), InvalidParameter);
    EXPECT_EQ(b.GetLastStatus(), InvalidParameter);
    EXPECT_EQ(b.Save(path.c_str(), nullptr), InvalidParameter);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "x.png"));

    const std::u16string missing = Path("no/such/dir/x.png");
    EXPECT_EQ(b.Save(missing.c_str(), png), Win32Error);

    Bitmap empty(u"/nonexistent/file.png");
    empty.GetLastStatus();
    EXPECT_EQ(empty.Save(path.c_str(), png), InvalidParameter);

    // Replacing a file leaves only the new one, no temporary beside it.
    ASSERT_EQ(b.Save(path.c_str(), png), Ok);
    ASSERT_EQ(b.Save(path.c_str(), png), Ok);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir), std::filesystem::directory_iterator()), 1);
}

// Skins and servers hand images over as streams: saving into one gives the
// bytes a file gets, and decoding reads from the stream's position on.
TEST_F(SaveTest, StreamsCarryTheSameBytesAsFiles) {
    Bitmap source(8, 8);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) source.SetPixel(x, y, Color(255, BYTE(x * 30), BYTE(y * 30), 90));
    }
    std::vector<ImageCodecInfo> list;
    const CLSID* png = EncoderFor(u"image/png", list);
    ASSERT_NE(png, nullptr);
    const std::u16string path = Path("s.png");
    ASSERT_EQ(source.Save(path.c_str(), png), Ok);

    // A prefix before the image, as when the image sits inside a larger record.
    const BYTE prefix[3] = {1, 2, 3};
    IStream* stream = SHCreateMemStream(prefix, sizeof prefix);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(stream->Seek(0, STREAM_SEEK_END, nullptr), S_OK);
    ASSERT_EQ(source.Save(stream, png), Ok);
    STATSTG stat{};
    ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.cbSize, sizeof prefix + std::filesystem::file_size(m_dir / "s.png"));

    ASSERT_EQ(stream->Seek(sizeof prefix, STREAM_SEEK_SET, nullptr), S_OK);
    std::unique_ptr<Bitmap> back(Bitmap::FromStream(stream));
    ASSERT_EQ(back->GetLastStatus(), Ok);
    ASSERT_EQ(back->GetWidth(), 8u);
    Color c;
    back->GetPixel(5, 2, &c);
    EXPECT_EQ(c.GetR(), 150);
    EXPECT_EQ(c.GetG(), 60);

    // From the start the prefix spoils the image: a status, not a picture.
    ASSERT_EQ(stream->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
    std::unique_ptr<Bitmap> spoiled(Bitmap::FromStream(stream));
    EXPECT_EQ(spoiled->GetLastStatus(), UnknownImageFormat);
    stream->Release();

    EXPECT_EQ(source.Save(static_cast<IStream*>(nullptr), png), InvalidParameter);
    std::unique_ptr<Bitmap> none(Bitmap::FromStream(nullptr));
    EXPECT_EQ(none->GetLastStatus(), InvalidParameter);
}

// A stream that takes no bytes: the save reports it instead of success.
TEST_F(SaveTest, AStreamThatRefusesWritesFailsTheSave) {
    class Full final : public IStream {
    public:
        ULONG AddRef() override { return 1; }
        ULONG Release() override { return 1; }
        HRESULT Read(void*, ULONG, ULONG* read) override {
            if (read) *read = 0;
            return S_FALSE;
        }
        HRESULT Write(const void*, ULONG, ULONG* written) override {
            if (written) *written = 0;
            return STG_E_MEDIUMFULL;
        }
        HRESULT Seek(LONGLONG, DWORD, ULONGLONG*) override { return S_OK; }
        HRESULT SetSize(ULONGLONG) override { return S_OK; }
        HRESULT Commit(DWORD) override { return S_OK; }
        HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    } full;
    Bitmap b(4, 4);
    std::vector<ImageCodecInfo> list;
    EXPECT_EQ(b.Save(&full, EncoderFor(u"image/png", list)), Win32Error);
}

}  // namespace
