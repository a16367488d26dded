// Memory streams: reads stop at the end (S_FALSE with what was there),
// writes grow the stream, seeks refuse to go before the start.
#include <platform/objidl.h>
#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MemStream, ReadsWritesAndSeeksLikeAFile) {
    const BYTE init[] = {'a', 'b', 'c'};
    IStream* s = SHCreateMemStream(init, sizeof init);
    ASSERT_NE(s, nullptr);
    char buf[9] = {};
    ULONG n = 0;
    EXPECT_EQ(s->Read(buf, 2, &n), S_OK);
    EXPECT_EQ(std::string(buf, n), "ab");
    EXPECT_EQ(s->Read(buf, 5, &n), S_FALSE) << "short read at the end";
    EXPECT_EQ(std::string(buf, n), "c");

    ULONGLONG at = 99;
    EXPECT_EQ(s->Seek(-1, STREAM_SEEK_CUR, &at), S_OK);
    EXPECT_EQ(at, 2u);
    EXPECT_EQ(s->Write("XYZ", 3, &n), S_OK);
    EXPECT_EQ(n, 3u);
    STATSTG st{};
    ASSERT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(st.cbSize, 5u);
    EXPECT_EQ(st.type, static_cast<DWORD>(STGTY_STREAM));

    EXPECT_EQ(s->Seek(-6, STREAM_SEEK_END, &at), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(s->Seek(0, 7, &at), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(s->Seek(0, STREAM_SEEK_SET, &at), S_OK);
    EXPECT_EQ(s->Read(buf, 8, &n), S_FALSE);
    EXPECT_EQ(std::string(buf, n), "abXYZ");

    // Past the end: reads give nothing, a write fills the gap with zeros.
    EXPECT_EQ(s->Seek(2, STREAM_SEEK_END, nullptr), S_OK);
    EXPECT_EQ(s->Read(buf, 1, &n), S_FALSE);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(s->Write("!", 1, nullptr), S_OK);
    EXPECT_EQ(s->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
    EXPECT_EQ(s->Read(buf, 9, &n), S_FALSE);
    EXPECT_EQ(std::string(buf, n), std::string("abXYZ\0\0!", 8));

    EXPECT_EQ(s->AddRef(), 2u);
    EXPECT_EQ(s->Release(), 1u);
    EXPECT_EQ(s->Release(), 0u);

    IStream* empty = SHCreateMemStream(nullptr, 10);
    ASSERT_NE(empty, nullptr);
    ASSERT_EQ(empty->Stat(&st, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(st.cbSize, 0u) << "no data means an empty stream";
    empty->Release();
}

}  // namespace
