#include "krt/io/CPakDFilesManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "PakTestSupport.h"
#include "krt/io/CPackagerFileSystem.h"
#include "krt/streams/CCompressedInputStream.h"
#include "krt/streams/Streams.h"
#include "krt/strings/CMD5.h"
#include "vdltest/TempDir.h"

namespace {

using vdl::krt::THashValue;
using vdl::krt::io::CFileId;
using vdl::krt::io::CFileName;
using vdl::krt::io::CPakDFilesManager;
using vdl::krt::io::CPath;
using vdl::krt::io::HStringCS;
using TEntry = CPakDFilesManager::TEntry;

std::vector<uint8_t> Random(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> out(size);
    for (uint8_t& b : out) b = uint8_t(random());
    return out;
}

// Stored size of a content as the manager compresses it.
uint32_t StoredSize(const std::vector<uint8_t>& content) {
    vdltest::TempDir dir;
    CPakDFilesManager probe(CPath(dir.Path().c_str()), HStringCS("probe"), 0);
    const TEntry* entry = probe.AddNewEntry(content.data(), uint32_t(content.size()));
    return entry != nullptr ? entry->mStoredSize : 0;
}

std::vector<uint8_t> Decode(CPakDFilesManager& m, const TEntry* entry) {
    vdl::krt::CCompressedInputStream in(m.GetInputStream(entry));
    std::vector<uint8_t> out;
    uint8_t buffer[8192];
    while (unsigned got = in.Read(buffer, sizeof(buffer))) out.insert(out.end(), buffer, buffer + got);
    return out;
}

TEST(CPakDFilesManager, DigestRuleTakesResourceDigestOnlyFromWholeResources) {
    const uint8_t magic[4] = {0x31, 0x54, 0x4E, 0x51};  // 'QNT1' as a little-endian word
    struct TCase {
        size_t mSize;
        bool mMagic;
        bool mTrailer;
    } cases[] = {{0, false, false},  {4, true, false},   {5, true, false},  {15, true, false},
                 {16, true, true},   {19, true, true},   {20, true, true},  {36, true, true},
                 {20, false, false}, {100, false, false}, {100, true, true}};
    for (const TCase& c : cases) {
        std::vector<uint8_t> content = Random(c.mSize, uint32_t(c.mSize));
        if (c.mMagic) std::copy(magic, magic + 4, content.begin());
        THashValue<4> digest, md5;
        CPakDFilesManager::ComputeDigest(content.data(), uint32_t(content.size()), digest);
        vdl::krt::ComputeMD5(content.data(), unsigned(content.size()), md5);
        if (c.mTrailer) {
            EXPECT_TRUE(std::equal(digest.mBytes, digest.mBytes + 16, content.end() - 16))
                << c.mSize << " bytes: keyed by its last 16 bytes, even when they are not its MD5";
        } else {
            EXPECT_EQ(digest, md5) << c.mSize << " bytes: keyed by its MD5";
        }
    }
    // An all-zero trailer would read as "no content": such a file is keyed by its MD5.
    for (size_t size : {20u, 64u}) {
        std::vector<uint8_t> content(size, 0);
        std::copy(magic, magic + 4, content.begin());
        if (size > 20) content[4] = 7;
        THashValue<4> digest, md5;
        CPakDFilesManager::ComputeDigest(content.data(), uint32_t(size), digest);
        vdl::krt::ComputeMD5(content.data(), unsigned(size), md5);
        EXPECT_FALSE(digest.IsZero()) << size;
        EXPECT_EQ(digest, md5) << size << " bytes ending in 16 zero bytes: keyed by its MD5";
    }
}

class PakManager : public ::testing::Test {
protected:
    CPath Folder() const { return CPath(mDir.Path().c_str()); }
    vdltest::TempDir mDir;
};

TEST_F(PakManager, SameBytesTwiceGiveOneEntryStoredOnce) {
    CPakDFilesManager m(Folder(), HStringCS("p"), 0);
    const std::vector<uint8_t> content = Random(5000, 3);
    TEntry* a = m.AddNewEntry(content.data(), uint32_t(content.size()));
    ASSERT_NE(a, nullptr);
    const uint64_t cached = m.GetCachedBytes();
    TEntry* b = m.AddNewEntry(content.data(), uint32_t(content.size()));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->mRefCount, 2u);
    EXPECT_EQ(m.GetCachedBytes(), cached) << "nothing stored for the second copy";
    EXPECT_EQ(Decode(m, a), content) << "read from the cache";
    ASSERT_TRUE(m.Flush());
    EXPECT_EQ(m.GetCachedBytes(), 0u);
    EXPECT_EQ(std::filesystem::file_size(mDir.File("p.pakd000")), a->mStoredSize);
    EXPECT_EQ(Decode(m, a), content) << "read from the data file";
}

// The examples of best-fit placement: holes of 100, 40 and 60 bytes in that order.
TEST_F(PakManager, HolesAreReusedByBestFit) {
    CPakDFilesManager m(Folder(), HStringCS("p"), 0);
    const std::vector<uint8_t> seed = Random(100, 1);
    ASSERT_NE(m.AddNewEntry(seed.data(), 100), nullptr);  // creates data file 0
    auto reset = [&m]() {
        while (m.GetHoleCount() > 0) {
            uint32_t file, offset, size;
            m.GetHoleAt(0, file, offset, size);
            m._FillHole(file, offset, size);
        }
        m._AddHole(0, 1000, 100);
        m._AddHole(0, 2000, 40);
        m._AddHole(0, 3000, 60);
    };
    struct TCase {
        uint32_t mSize;
        uint32_t mOffset;
    } cases[] = {{60, 3000}, {50, 3000}, {40, 2000}, {100, 1000}, {61, 1000}, {120, CPakDFilesManager::kNone}};
    for (const TCase& c : cases) {
        reset();
        uint32_t file, offset;
        m._GetHole(c.mSize, file, offset);
        EXPECT_EQ(offset, c.mOffset) << "request " << c.mSize;
    }
    reset();
    m._FillHole(0, 3000, 50);
    bool rest = false;
    for (uint32_t i = 0; i < m.GetHoleCount(); ++i) {
        uint32_t file, offset, size;
        m.GetHoleAt(i, file, offset, size);
        rest = rest || (offset == 3050 && size == 10);
    }
    EXPECT_TRUE(rest) << "the rest of the 60-byte hole stays a hole of 10 at 3050";

    // Equal sizes: the earlier one in the vector.
    reset();
    m._AddHole(0, 5000, 70);
    m._AddHole(0, 4000, 70);
    uint32_t file, offset;
    m._GetHole(65, file, offset);
    EXPECT_EQ(offset, 5000u);
}

TEST_F(PakManager, FreedRangeJoinsTheHoleEndingAtIt) {
    CPakDFilesManager m(Folder(), HStringCS("p"), 0);
    m._AddHole(0, 800, 200);
    m._AddHole(0, 1000, 200);
    ASSERT_EQ(m.GetHoleCount(), 1u);
    uint32_t file, offset, size;
    m.GetHoleAt(0, file, offset, size);
    EXPECT_EQ(offset, 800u);
    EXPECT_EQ(size, 400u);
}

TEST_F(PakManager, SizeLimitSendsContentsToANewDataFile) {
    const std::vector<uint8_t> first = Random(900, 1);
    const std::vector<uint8_t> second = Random(300, 2);
    const uint32_t s1 = StoredSize(first);
    const uint32_t s2 = StoredSize(second);
    ASSERT_GT(s1, 0u);
    struct TCase {
        uint32_t mLimit;
        uint32_t mDataFile;
    } cases[] = {{s1 + s2 + 1, 0}, {s1 + s2, 1}};
    for (const TCase& c : cases) {
        vdltest::TempDir dir;
        CPakDFilesManager m(CPath(dir.Path().c_str()), HStringCS("p"), c.mLimit);
        ASSERT_NE(m.AddNewEntry(first.data(), uint32_t(first.size())), nullptr);
        const TEntry* e = m.AddNewEntry(second.data(), uint32_t(second.size()));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->mDataFile, c.mDataFile) << "limit " << c.mLimit;
        EXPECT_EQ(e->mOffset, c.mDataFile == 0 ? s1 : 0u);
    }
}

// Data file 1000 would need a fourth digit: the manager refuses it instead of
// reusing another file's name.
TEST_F(PakManager, ThousandthDataFileIsRefused) {
    paktest::Bytes b;
    b.U32(0x50414B38).U32(1).U32(1000).U32(0).U32(0).U32(0).U32(0);
    ASSERT_TRUE(paktest::WriteAll(mDir.File("p.pakh"), b.WithCRC()));
    const std::vector<uint8_t> sentinel = {'k', 'e', 'e', 'p'};
    ASSERT_TRUE(paktest::WriteAll(mDir.File("p.pakd100"), sentinel));
    vdl::krt::io::CPackagerFileSystem pak(CFileId(CPath(mDir.Path().c_str()), CFileName("p", "pakh")), 0);
    ASSERT_TRUE(pak.IsHeaderValid());
    EXPECT_EQ(pak.GetDataFilesManager().GetDataFileCount(), 1000u);
    vdl::krt::IOutputStream* out = pak.OpenOutputStream(CFileId("x.bin"), vdl::krt::io::OPEN_WRITE);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->Write("content", 7), 7u);
    EXPECT_FALSE(pak.CloseOutputStream(out)) << "no room and no name for a new data file";
    EXPECT_FALSE(pak.FileExists(CFileId("x.bin")));
    EXPECT_EQ(paktest::ReadAll(mDir.File("p.pakd100")), sentinel);
}

TEST_F(PakManager, WritableLoadDropsHolesOverLiveEntries) {
    paktest::Bytes b;
    b.U32(0x50414B38).U32(0).U32(1);
    b.U32(3).U32(0).U32(50).U32(100).U32(0).U32(400).U32(50).U32(0).U32(420).U32(10);
    b.U32(1).Digest(5).U32(100).U32(0).U32(10).U32(100).U32(1);
    b.U32(0).U32(0);
    ASSERT_TRUE(paktest::WriteAll(mDir.File("p.pakh"), b.WithCRC()));
    ASSERT_TRUE(paktest::WriteAll(mDir.File("p.pakd000"), std::vector<uint8_t>(500, 0)));
    vdl::krt::io::CPackagerFileSystem pak(CFileId(CPath(mDir.Path().c_str()), CFileName("p", "pakh")), 0);
    ASSERT_TRUE(pak.IsHeaderValid());
    const CPakDFilesManager& m = pak.GetDataFilesManager();
    ASSERT_EQ(m.GetHoleCount(), 1u) << "the hole over the entry and the one inside another hole go";
    uint32_t file, offset, size;
    m.GetHoleAt(0, file, offset, size);
    EXPECT_EQ(offset, 400u);
    EXPECT_EQ(m.GetDataFileEnd(0), 500u);
}

// Offsets above 2 GiB in a sparse data file: reading them and appending behind them.
TEST_F(PakManager, OffsetsAbove2GiBAreReadAndWritten) {
    const std::vector<uint8_t> header = paktest::ReadAll(paktest::FixtureDir() + "sample.pakh");
    const std::vector<uint8_t> data = paktest::ReadAll(paktest::FixtureDir() + "sample.pakd000");
    ASSERT_GT(header.size(), 56u);
    // The fixture's first entry record follows its hole record.
    const uint8_t* record = header.data() + 32;
    auto word = [record](int at) {
        return uint32_t(record[at]) | uint32_t(record[at + 1]) << 8 | uint32_t(record[at + 2]) << 16 |
               uint32_t(record[at + 3]) << 24;
    };
    const uint32_t offset = word(16), size = word(24), stored = word(28);
    ASSERT_EQ(offset, 0u);
    const uint32_t far = 0xC0000000u;
    {
        FILE* file = std::fopen(mDir.File("p.pakd000").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(fseeko(file, off_t(far), SEEK_SET), 0);
        ASSERT_EQ(std::fwrite(data.data(), 1, stored, file), stored);
        ASSERT_EQ(std::fclose(file), 0);
    }
    paktest::Bytes b;
    b.U32(0x50414B38).U32(0).U32(1).U32(0).U32(1);
    b.Raw(record, 16).U32(far).U32(0).U32(size).U32(stored).U32(1);
    b.U32(0).U32(1).Id("").Id("").U32(1).U64(0).Id("").Id("f").Id("bin").Raw(record, 16).U32(0);
    ASSERT_TRUE(paktest::WriteAll(mDir.File("p.pakh"), b.WithCRC()));
    const CFileId id(CPath(mDir.Path().c_str()), CFileName("p", "pakh"));
    auto read = [](vdl::krt::io::CPackagerFileSystem& pak, const char* name) {
        std::string out;
        vdl::krt::IInputStream* in = pak.OpenInputStream(CFileId(name));
        if (in == nullptr) return std::string("(cannot open)");
        char buffer[4096];
        while (unsigned got = in->Read(buffer, sizeof(buffer))) out.append(buffer, got);
        pak.CloseInputStream(in);
        return out;
    };
    std::string expected;
    {
        vdl::krt::io::CPackagerFileSystem pak(id, CPath());
        ASSERT_TRUE(pak.IsHeaderValid());
        expected = read(pak, "f.bin");
        ASSERT_EQ(expected.size(), size);
    }
    const std::vector<uint8_t> added = Random(3000, 9);
    {
        vdl::krt::io::CPackagerFileSystem pak(id, 0);
        ASSERT_EQ(pak.GetDataFilesManager().GetDataFileEnd(0), uint64_t(far) + stored);
        vdl::krt::IOutputStream* out = pak.OpenOutputStream(CFileId("g.bin"), vdl::krt::io::OPEN_WRITE);
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(out->Write(added.data(), unsigned(added.size())), added.size());
        ASSERT_TRUE(pak.CloseOutputStream(out));
        ASSERT_TRUE(pak.Flush());
    }
    vdl::krt::io::CPackagerFileSystem pak(id, CPath());
    vdl::krt::io::TUniqueId unique;
    ASSERT_TRUE(pak.GetUniqueId(CFileId("g.bin"), &unique));
    EXPECT_EQ(unique.mOffset, far + stored) << "appended behind the far entry";
    EXPECT_EQ(read(pak, "f.bin"), expected);
    EXPECT_EQ(read(pak, "g.bin"), std::string(added.begin(), added.end()));
}

}  // namespace
