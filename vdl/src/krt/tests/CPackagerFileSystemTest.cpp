/*
 * Tests the package file system, which stores many files as one header file (.pakh) and numbered
 * data files (.pakd000). Opened with a base folder a package is read-only; opened with a number it
 * can be written, and its contents stay cached until Flush or destruction saves the data and then
 * a new header. The tests read and damage a committed sample, feed hand-made headers to the
 * parser, and write, remove and reopen files while checking that stored ranges do not overlap. One
 * stream can be open per package, so the helpers close what they open before returning.
 */
#include "krt/io/CPackagerFileSystem.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "PakTestSupport.h"
#include "krt/io/CFileSystem.h"
#include "krt/streams/Streams.h"
#include "krt/strings/CMD5.h"
#include "vdltest/TempDir.h"

namespace {

using vdl::krt::IInputStream;
using vdl::krt::IOutputStream;
using vdl::krt::THashValue;
using vdl::krt::io::CFileId;
using vdl::krt::io::CFileName;
using vdl::krt::io::CPackagerFileSystem;
using vdl::krt::io::CPakDFilesManager;
using vdl::krt::io::CPath;
using vdl::krt::io::TUniqueId;
using paktest::Bytes;

CFileId PakId(const std::string& folder, const char* name) {
    return CFileId(CPath(folder.c_str()), CFileName(name, "pakh"));
}

// The whole content of a package file; false when it cannot be opened.
bool ReadFile(CPackagerFileSystem& pak, const char* path, std::string& out,
              size_t limit = 1 << 24) {
    // Null covers a missing file, a record without content and a first block that cannot be
    // decoded.
    IInputStream* in = pak.OpenInputStream(CFileId(path));
    if (in == nullptr) return false;
    out.clear();
    char buffer[4096];
    // A read of 0 bytes ends the loop at the end of the content and also where decoding fails. A
    // damaged file can thus return true with a short content, and callers have to compare it. The
    // limit is tested before each read, so the result may pass it by up to 4095 bytes; stopping
    // there leaves the file half read.
    for (unsigned got; out.size() < limit && (got = in->Read(buffer, sizeof(buffer))) != 0;)
        out.append(buffer, got);
    EXPECT_TRUE(pak.CloseInputStream(in));
    return true;
}

bool WriteFile(CPackagerFileSystem& pak, const char* path, const std::string& content) {
    IOutputStream* out = pak.OpenOutputStream(CFileId(path), vdl::krt::io::OPEN_WRITE);
    if (out == nullptr) return false;
    const unsigned size = unsigned(content.size());
    // An empty file is made by opening and closing the stream without a write.
    const bool written = size == 0 || out->Write(content.data(), size) == size;
    // The close comes first in the condition so that it also runs after a failed write; otherwise
    // the package would stay busy and refuse the next file.
    return pak.CloseOutputStream(out) && written;
}

// The same size and seed give the same bytes, so a test can build an expected content again
// instead of keeping it. Random bytes hardly compress, which keeps the stored size close to the
// given one.
std::string RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::string out(size, '\0');
    for (char& c : out) c = char(random());
    return out;
}

// One record of the sample as the manifest describes it. mHasContent is false for a record that
// names a file but has no stored content; size and content are then 0 and empty.
struct TManifestLine {
    std::string mPath;
    bool mHasContent;
    uint32_t mSize;
    std::string mDigestHex;
    std::string mContent;
};

std::string FromHex(const std::string& hex) {
    std::string out;
    // Takes two digits at a time, "6162" giving "ab"; a single digit left at the end is ignored.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

std::string ToHex(const uint8_t* bytes, size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

// Fields are separated by tabs: path, size, digest and the content in hex. A manifest that cannot
// be opened gives an empty list, which the test asserting five lines would catch.
std::vector<TManifestLine> ReadManifest() {
    std::ifstream in(paktest::FixtureDir() + "sample.manifest");
    std::vector<TManifestLine> lines;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        TManifestLine entry;
        std::string size, digest, content;
        std::getline(fields, entry.mPath, '\t');
        std::getline(fields, size, '\t');
        std::getline(fields, digest, '\t');
        std::getline(fields, content, '\t');
        // "-" in the size field marks a record without content. It is tested before std::stoul,
        // which would throw on it.
        entry.mHasContent = size != "-";
        entry.mSize = entry.mHasContent ? uint32_t(std::stoul(size)) : 0;
        entry.mDigestHex = digest;
        entry.mContent = entry.mHasContent ? FromHex(content) : std::string();
        lines.push_back(entry);
    }
    return lines;
}

// A copy of the committed fixture in a fresh folder.
class PakFixture : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"sample.pakh", "sample.pakd000"})
            std::filesystem::copy_file(paktest::FixtureDir() + name, mDir.File(name));
        mHeader = paktest::ReadAll(mDir.File("sample.pakh"));
        ASSERT_GT(mHeader.size(), 1000u) << "the fixture should be committed";
    }
    CFileId Id() const { return PakId(mDir.Path(), "sample"); }

    vdltest::TempDir mDir;
    // The undamaged header, from which the corruption test makes its changed copies.
    std::vector<uint8_t> mHeader;
};

TEST_F(PakFixture, ReadsEveryFileOfTheIndependentFixture) {
    CPackagerFileSystem pak(Id(), CPath());
    ASSERT_TRUE(pak.IsHeaderValid());
    EXPECT_EQ(pak.GetDataFilesManager().GetSizeLimit(), 0xFFFFFFFFu) << "limit 0 reads as no limit";
    EXPECT_EQ(pak.GetDataFilesManager().GetHoleCount(), 1u);
    EXPECT_EQ(pak.GetDataFilesManager().GetEntryCount(), 3u);
    const std::vector<TManifestLine> manifest = ReadManifest();
    // Asserted before the loop, because an empty manifest would let the loop pass without checking
    // anything.
    ASSERT_EQ(manifest.size(), 5u);
    for (const TManifestLine& line : manifest) {
        SCOPED_TRACE(line.mPath.substr(0, 40));
        const CFileId id(line.mPath.c_str());
        EXPECT_TRUE(pak.FileExists(id));
        vdl::krt::TDateTime time;
        EXPECT_TRUE(pak.GetFileModifiedTime(id, time));
        EXPECT_GE(time.GetYear(), 2011u);
        unsigned size = 0;
        THashValue<4> digest;
        std::string content;
        if (!line.mHasContent) {
            EXPECT_FALSE(pak.GetFileSize(id, size)) << "a record without entry has no size";
            EXPECT_FALSE(ReadFile(pak, line.mPath.c_str(), content));
            continue;
        }
        ASSERT_TRUE(pak.GetFileSize(id, size));
        EXPECT_EQ(size, line.mSize);
        ASSERT_TRUE(pak.GetFileMD5(id, digest));
        EXPECT_EQ(ToHex(digest.mBytes, 16), line.mDigestHex);
        ASSERT_TRUE(ReadFile(pak, line.mPath.c_str(), content));
        EXPECT_EQ(content, line.mContent);
    }
    // The two files of one content share its entry, hence its offset.
    TUniqueId a, b;
    // Files with equal content share one stored entry, and the reference count of 2 below counts
    // the files that use it.
    ASSERT_TRUE(pak.GetUniqueId(CFileId("data/weapons.bin"), &a));
    ASSERT_TRUE(pak.GetUniqueId(CFileId("gui/copy.bin"), &b));
    EXPECT_EQ(a.mOffset, b.mOffset);
    EXPECT_EQ(b.mContainerId, pak.GetPackageId());
    THashValue<4> digest;
    ASSERT_TRUE(pak.GetFileMD5(CFileId("gui/copy.bin"), digest));
    EXPECT_EQ(pak.GetDataFilesManager().FindEntry(digest)->mRefCount, 2u);
}

TEST_F(PakFixture, LookupsIgnoreLetterCaseAndListFolders) {
    CPackagerFileSystem pak(Id(), CPath());
    std::string content;
    EXPECT_TRUE(ReadFile(pak, "DATA/Weapons.BIN", content));
    EXPECT_EQ(content.size(), 336u);
    vdl::dtl::vector<CFileName> files;
    vdl::dtl::vector<CPath> folders;
    EXPECT_TRUE(pak.EnumeratePath(CPath(), files, folders));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].GetName().GetLength(), 1023u) << "an identifier of 1023 bytes is read whole";
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_STREQ(folders[0].GetText(), "data/");
    EXPECT_STREQ(folders[1].GetText(), "gui/");
    // Emptied first, so that the sum below counts what the second call adds. An unknown folder is
    // not an error: the call returns true and lists nothing.
    files.destroyall();
    folders.destroyall();
    EXPECT_TRUE(pak.EnumeratePath(CPath("no/such/"), files, folders));
    EXPECT_EQ(files.size() + folders.size(), 0u);
}

TEST_F(PakFixture, OneFileOpenAtATime) {
    CPackagerFileSystem pak(Id(), CPath());
    IInputStream* in = pak.OpenInputStream(CFileId("gui/skin.res"));
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(pak.OpenInputStream(CFileId("data/weapons.bin")), nullptr);
    EXPECT_EQ(pak.OpenOutputStream(CFileId("x.txt"), vdl::krt::io::OPEN_WRITE), nullptr);
    vdl::krt::CMemInputStream foreign;
    // Closing a stream the package did not hand out must fail and leave the real one open, as the
    // next close shows.
    EXPECT_FALSE(pak.CloseInputStream(&foreign));
    EXPECT_TRUE(pak.CloseInputStream(in));
    EXPECT_FALSE(pak.CloseInputStream(in)) << "a stream is closed once";
    EXPECT_NE(pak.OpenInputStream(CFileId("data/weapons.bin")), nullptr);
}

// Every single-byte change of the header is caught by the checksum; with the
// checksum recomputed, the parser sees the change and must stay safe.
TEST_F(PakFixture, EverySingleByteCorruptionIsDetectedOrReadSafely) {
    const std::vector<TManifestLine> manifest = ReadManifest();
    const std::string path = mDir.File("sample.pakh");
    // The last four bytes hold the checksum of everything before them.
    const size_t body = mHeader.size() - 4;
    size_t parsedDamaged = 0;
    for (size_t i = 0; i < mHeader.size(); ++i) {
        // The lowest bit, the highest bit and all bits, so counts and sizes change by a little, by
        // a lot, or completely.
        for (uint8_t flip : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)}) {
            std::vector<uint8_t> bytes = mHeader;
            bytes[i] ^= flip;
            ASSERT_TRUE(paktest::WriteAll(path, bytes));
            {
                // The package lives in its own block so that it is gone before the file is written
                // again below.
                CPackagerFileSystem pak(Id(), CPath());
                EXPECT_FALSE(pak.IsHeaderValid()) << "byte " << i << " ^ " << int(flip);
                EXPECT_EQ(pak.GetFolderCount(), 0u);
            }
            // A change inside the checksum has no second part: recomputing it over the untouched
            // body would just restore the original header.
            if (i >= body) continue;
            const uint32_t crc = paktest::ZlibCRC(bytes.data(), body);
            // The checksum is stored low byte first: 0x11223344 is written as 44 33 22 11.
            for (int b = 0; b < 4; ++b) bytes[body + b] = uint8_t(crc >> (8 * b));
            ASSERT_TRUE(paktest::WriteAll(path, bytes));
            CPackagerFileSystem pak(Id(), CPath());
            if (!pak.IsHeaderValid()) continue;
            ++parsedDamaged;
            for (const TManifestLine& line : manifest) {
                const CFileId id(line.mPath.c_str());
                unsigned size = 0;
                THashValue<4> digest;
                // The results are ignored on purpose. A header that parses after a change may
                // truly describe other files and sizes, so what counts is that each call returns.
                // The limit of 1 MiB bounds the read when a damaged size claims far more.
                pak.FileExists(id);
                pak.GetFileSize(id, size);
                pak.GetFileMD5(id, digest);
                std::string content;
                ReadFile(pak, line.mPath.c_str(), content, 1 << 20);
            }
            vdl::dtl::vector<CFileName> files;
            vdl::dtl::vector<CPath> folders;
            pak.EnumeratePath(CPath(), files, folders);
        }
    }
    EXPECT_GT(parsedDamaged, 0u) << "some changes (times, digests, text) still parse";
}

// Every cut and every single-byte change of the data file: a file either
// reads back exactly, or its read fails and the damage reporter names it once;
// a content of the recorded size that differs is never handed out.
TEST_F(PakFixture, DamagedDataFailsTheReadAndNamesTheFile) {
    const std::vector<TManifestLine> manifest = ReadManifest();
    const std::string path = mDir.File("sample.pakd000");
    const std::vector<uint8_t> data = paktest::ReadAll(path);
    ASSERT_GT(data.size(), 100u);
    std::vector<std::string> reports;
    // The function captures nothing and gets its list through the context pointer given to
    // SetDamageReporter.
    const auto report = [](const CFileId& fileId, const char* reason, void* context) {
        EXPECT_NE(*reason, 0) << "a report says what failed";
        static_cast<std::vector<std::string>*>(context)->push_back(fileId.GetFullName().GetText());
    };
    size_t failedReads = 0;
    // Writes one damaged version of the data file and opens a new package on it, so nothing read
    // from an earlier version can hide the damage. The header is not touched and must stay valid.
    const auto check = [&](const std::vector<uint8_t>& bytes, const std::string& damage) {
        ASSERT_TRUE(paktest::WriteAll(path, bytes));
        CPackagerFileSystem pak(Id(), CPath());
        ASSERT_TRUE(pak.IsHeaderValid());
        pak.SetDamageReporter(report, &reports);
        for (const TManifestLine& line : manifest) {
            if (!line.mHasContent) continue;
            const CFileId id(line.mPath.c_str());
            const std::string name = id.GetFullName().GetText();
            reports.clear();
            std::string content;
            // Damage often falls outside the file being read, so each file is judged on its own:
            // it is either exact, with no report, or it counts as failed.
            const bool whole = ReadFile(pak, line.mPath.c_str(), content) && content == line.mContent;
            if (whole) {
                EXPECT_TRUE(reports.empty()) << damage << ": " << name.substr(0, 40);
                EXPECT_TRUE(pak.CheckFile(id)) << damage;
                continue;
            }
            ++failedReads;
            // A file that could not be opened gives an empty content, which satisfies this too.
            EXPECT_LT(content.size(), line.mSize) << damage << ": " << name.substr(0, 40)
                                                  << ": a wrong content is cut short, never handed out whole";
            ASSERT_EQ(reports.size(), 1u) << damage << ": " << name.substr(0, 40);
            EXPECT_EQ(reports[0], name) << damage;
            // Cleared so that the report made by CheckFile is counted apart from the one made by
            // the read.
            reports.clear();
            EXPECT_FALSE(pak.CheckFile(id)) << damage;
            EXPECT_EQ(reports.size(), 1u) << damage << ": the check reports it too";
        }
    };
    for (size_t length = 0; length < data.size(); ++length) {
        check(std::vector<uint8_t>(data.begin(), data.begin() + long(length)), "cut to " + std::to_string(length));
    }
    for (size_t i = 0; i < data.size(); ++i) {
        for (uint8_t flip : {uint8_t(0x01), uint8_t(0x80)}) {
            std::vector<uint8_t> bytes = data;
            bytes[i] ^= flip;
            check(bytes, "byte " + std::to_string(i) + " ^ " + std::to_string(flip));
        }
    }
    // Three damaged versions are tried per byte of data, one cut and two flips, so this asks for
    // more than one failed read in three versions on average.
    EXPECT_GT(failedReads, data.size()) << "most damage fails some read";
}

// Hand-made headers: the reader's acceptance of sizes, counts and names.
TEST(PackagerHeader, AcceptsAndRefusesHandMadeHeaders) {
    // The CRC-32 of no bytes is 0, so four zero bytes form a header with a correct checksum. It
    // has to be refused by the check of the first word.
    std::vector<uint8_t> crcOfNothing(4, 0);
    // The table ends with its counts of data files, holes and entries all 0. T, added next, counts
    // the top-level folder names, and F the folder records after them.
    Bytes empty = paktest::EmptyTable();
    empty.U32(0);  // T
    Bytes emptyWithF = empty;
    emptyWithF.U32(0);  // F
    Bytes longTop = paktest::EmptyTable();
    // One byte more than the longest identifier accepted, 1023, which the sample package contains.
    longTop.U32(1).Id(std::string(1024, 'x'));
    Bytes tooManyData = paktest::EmptyTable();
    std::vector<uint8_t> tooMany = tooManyData.Get();
    // The data file count is the third word, at byte 8, low byte first: 0xE9 + 0x03 * 256 = 233 +
    // 768 = 1001.
    tooMany[8] = 0xE9;  // 1001 data files
    tooMany[9] = 0x03;
    Bytes hugeHoleCount;
    // The fourth word is the hole count. A hole takes three words, so 0x40000000 of them need 12 *
    // 2^30 bytes, a product that wraps to 0 in 32 bits; a size check done in 32 bits would let
    // this count pass.
    hugeHoleCount.U32(0x50414B38).U32(0).U32(0).U32(0x40000000).U32(0).U32(0);
    Bytes entryBeyondCount;
    // An entry is a digest, offset, data file, size, stored size and reference count. Data files
    // are numbered from 0, so with one data file the number 1 is already out of range.
    entryBeyondCount.U32(0x50414B38).U32(0).U32(1).U32(0).U32(1).Digest(7).U32(0).U32(1).U32(4).U32(30).U32(1).U32(0).U32(0);
    Bytes holeBeyondCount;
    // A hole is a data file number, an offset and a size. This one names file 3 in a package that
    // has a single data file.
    holeBeyondCount.U32(0x50414B38).U32(0).U32(1).U32(1).U32(3).U32(0).U32(10).U32(0).U32(0).U32(0);
    Bytes rangePast4G;
    // 0xFFFFFF00 + 0x200 = 0x100000100. In 32 bits the end would wrap to 0x100 and look like a
    // small, valid range, so the parser has to add in a wider type.
    rangePast4G.U32(0x50414B38).U32(0).U32(1).U32(1).U32(0).U32(0xFFFFFF00).U32(0x200).U32(0).U32(0).U32(0);
    auto folder = [](const std::string& path, const std::string& parent, const std::string& file,
                     const std::string& sub) {
        // Builds a package with one folder record: its path, its parent, at most one file and at
        // most one subfolder. An empty argument for file or sub writes a count of 0, so each case
        // can damage a single name.
        Bytes b = paktest::EmptyTable();
        b.U32(0).U32(1).Id(path).Id(parent);
        if (file.empty()) {
            b.U32(0);
        } else {
            b.U32(1).U64(0).Id(path).Id(file).Id("").Digest(0);
        }
        if (sub.empty()) {
            b.U32(0);
        } else {
            b.U32(1).Id(sub);
        }
        return b.WithCRC();
    };
    Bytes hugeFileCount = paktest::EmptyTable();
    // Claims 100000 files with almost nothing behind the count, which must be refused before
    // memory or loops follow the number.
    hugeFileCount.U32(0).U32(1).Id("").Id("").U32(100000).U32(0);
    // The root lists "a" twice: every walk below it would double at each level.
    Bytes subfolderTwice = paktest::EmptyTable();
    subfolderTwice.U32(1).Id("a").U32(2);
    // "a" and "A" are the same folder because names are compared without letter case, so the
    // repeat has to be found that way too.
    subfolderTwice.Id("").Id("").U32(0).U32(2).Id("a").Id("A");
    subfolderTwice.Id("a/").Id("").U32(0).U32(0);
    // The last file record ends after its name, or after its extension.
    Bytes cutAfterName = paktest::EmptyTable();
    // Ending the bytes here is accepted: fields missing at the end of the header read as zero, as
    // the cut record test below shows in detail.
    cutAfterName.U32(0).U32(1).Id("").Id("").U32(1).U64(0).Id("").Id("f");
    Bytes cutAfterExtension = paktest::EmptyTable();
    cutAfterExtension.U32(0).U32(1).Id("").Id("").U32(1).U64(0).Id("").Id("f").Id("bin");

    struct TCase {
        const char* mWhat;
        std::vector<uint8_t> mBytes;
        bool mValid;
    } cases[] = {
        {"0 bytes", {}, false},
        {"3 bytes", {1, 2, 3}, false},
        {"4 bytes: empty data, CRC 0 passes, magic fails", crcOfNothing, false},
        {"empty package, 28 bytes without folder count", empty.WithCRC(), true},
        {"empty package, 32 bytes", emptyWithF.WithCRC(), true},
        {"identifier of 1024 bytes", longTop.WithCRC(), false},
        {"1001 data files", Bytes().Raw(tooMany.data(), tooMany.size()).WithCRC(), false},
        {"hole count beyond the bytes", hugeHoleCount.WithCRC(), false},
        {"entry in data file 1 of 1", entryBeyondCount.WithCRC(), false},
        {"hole in data file 3 of 1", holeBeyondCount.WithCRC(), false},
        {"range past 4 GiB", rangePast4G.WithCRC(), false},
        {"file count beyond the bytes", hugeFileCount.WithCRC(), false},
        {"plain folders", folder("a/", "", "f", "b"), true},
        {"folder with ..", folder("../up/", "", "", ""), false},
        {"folder with inner ..", folder("a/../../up/", "", "", ""), false},
        {"absolute folder", folder("/etc/", "", "", ""), false},
        {"drive folder", folder("c:/x/", "", "", ""), false},
        {"backslash folder", folder("a\\b/", "", "", ""), false},
        {"folder without trailing slash", folder("a", "", "", ""), false},
        {"file named ..", folder("a/", "", "..", ""), false},
        {"file name with a slash", folder("a/", "", "x/y", ""), false},
        {"subfolder named ..", folder("a/", "", "", ".."), false},
        {"subfolder listed twice", subfolderTwice.WithCRC(), false},
        {"last file record cut after its name", cutAfterName.WithCRC(), true},
        {"last file record cut after its extension", cutAfterExtension.WithCRC(), true},
    };
    // These two positions pick the empty packages from the list above and pin the sizes their
    // titles give. A case inserted before them moves the positions.
    ASSERT_EQ(cases[3].mBytes.size(), 28u);
    ASSERT_EQ(cases[4].mBytes.size(), 32u);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mWhat);
        // A new folder per case, so no file of an earlier case is left for the package to find.
        vdltest::TempDir dir;
        ASSERT_TRUE(paktest::WriteAll(dir.File("p.pakh"), c.mBytes));
        CPackagerFileSystem pak(PakId(dir.Path(), "p"), CPath());
        EXPECT_EQ(pak.IsHeaderValid(), c.mValid);
    }
}

TEST(PackagerHeader, CutFileRecordReadsAsAFileWithoutContent) {
    Bytes b = paktest::EmptyTable();
    // After the extension come just 2 of the 16 digest bytes. The file must be listed, but a
    // partly read digest must not be used to look up a content.
    b.U32(0).U32(1).Id("").Id("").U32(1).U64(0).Id("").Id("f").Id("bin").Raw("\x01\x02", 2);
    vdltest::TempDir dir;
    ASSERT_TRUE(paktest::WriteAll(dir.File("p.pakh"), b.WithCRC()));
    CPackagerFileSystem pak(PakId(dir.Path(), "p"), CPath());
    ASSERT_TRUE(pak.IsHeaderValid()) << "missing trailing fields read as zero";
    EXPECT_TRUE(pak.FileExists(CFileId("f.bin")));
    unsigned size = 0;
    EXPECT_FALSE(pak.GetFileSize(CFileId("f.bin"), size)) << "a digest cut short is no content";
}

TEST(PackagerHeader, RepeatedEntryRecordKeepsTheFirst) {
    vdltest::TempDir dir;
    Bytes b;
    // One data file, no holes and two entries, both with digest 9 but with different offsets and
    // sizes.
    b.U32(0x50414B38).U32(0).U32(1).U32(0).U32(2);
    b.Digest(9).U32(100).U32(0).U32(5).U32(20).U32(1);
    b.Digest(9).U32(200).U32(0).U32(6).U32(20).U32(1);
    // The file names its content by digest alone, so the digest has to lead to one entry. The
    // offset of 100 and the size of 5 below show that the first record won over 200 and 6.
    b.U32(0).U32(1).Id("").Id("").U32(1).U64(0).Id("").Id("f").Id("bin").Digest(9).U32(0);
    ASSERT_TRUE(paktest::WriteAll(dir.File("p.pakh"), b.WithCRC()));
    CPackagerFileSystem pak(PakId(dir.Path(), "p"), CPath());
    ASSERT_TRUE(pak.IsHeaderValid());
    EXPECT_EQ(pak.GetDataFilesManager().GetEntryCount(), 1u);
    TUniqueId id;
    ASSERT_TRUE(pak.GetUniqueId(CFileId("f.bin"), &id));
    EXPECT_EQ(id.mOffset, 100u);
    unsigned size = 0;
    ASSERT_TRUE(pak.GetFileSize(CFileId("f.bin"), size));
    EXPECT_EQ(size, 5u);
}

// ---------------------------------------------------------------------------
// Writable packages

class PakWritable : public ::testing::Test {
protected:
    CFileId Id(const char* name = "w") const { return PakId(mDir.Path(), name); }
    std::string Header(const char* name = "w") const { return mDir.File(std::string(name) + ".pakh"); }

    // No two live entries, and no entry and hole, share a byte.
    static void ExpectNoOverlap(const CPakDFilesManager& m) {
        struct TRange {
            uint32_t mFile;
            uint64_t mBegin, mEnd;
        };
        // Ranges are half-open and their ends are 64-bit, because offset plus size may pass the
        // 32-bit limit.
        std::vector<TRange> ranges;
        for (uint32_t i = 0; i < m.GetEntryCount(); ++i) {
            const auto* e = m.GetEntryAt(i);
            ranges.push_back({e->mDataFile, e->mOffset, uint64_t(e->mOffset) + e->mStoredSize});
            EXPECT_LE(ranges.back().mEnd, m.GetDataFileEnd(e->mDataFile));
        }
        for (uint32_t i = 0; i < m.GetHoleCount(); ++i) {
            uint32_t file, offset, size;
            m.GetHoleAt(i, file, offset, size);
            ranges.push_back({file, offset, uint64_t(offset) + size});
            EXPECT_LE(ranges.back().mEnd, m.GetDataFileEnd(file)) << "a hole lies below its file's end";
        }
        // Pending holes are ranges freed since the last saved header. They may not be reused yet,
        // so they take part in the overlap check like live entries.
        for (uint32_t i = 0; i < m.GetPendingHoleCount(); ++i) {
            uint32_t file, offset, size;
            m.GetPendingHoleAt(i, file, offset, size);
            ranges.push_back({file, offset, uint64_t(offset) + size});
        }
        // Two half-open ranges overlap when each begins before the other ends: 0..10 and 10..20
        // merely touch, while 0..10 and 9..20 share a byte. Ranges in different data files cannot
        // collide.
        for (size_t i = 0; i < ranges.size(); ++i)
            for (size_t j = i + 1; j < ranges.size(); ++j)
                EXPECT_FALSE(ranges[i].mFile == ranges[j].mFile && ranges[i].mBegin < ranges[j].mEnd &&
                             ranges[j].mBegin < ranges[i].mEnd)
                    << "ranges " << i << " and " << j << " overlap";
    }

    vdltest::TempDir mDir;
};

TEST_F(PakWritable, WrittenPackageReadsBackWithZlibChecksum) {
    const std::string big = RandomBytes(600000, 1);
    {
        // The block ends the writer's life before the header is examined and a reader is opened.
        CPackagerFileSystem pak(Id(), 0);
        ASSERT_TRUE(pak.IsHeaderValid());
        EXPECT_TRUE(pak.IsDirty()) << "a new package starts dirty";
        ASSERT_TRUE(WriteFile(pak, "data/Big.raw", big));
        ASSERT_TRUE(WriteFile(pak, "empty.txt", ""));
        ASSERT_TRUE(pak.Flush());
        EXPECT_FALSE(pak.IsDirty());
    }
    const std::vector<uint8_t> header = paktest::ReadAll(Header());
    ASSERT_GT(header.size(), 4u);
    // Puts the stored checksum together, low byte first. The top byte is made unsigned before the
    // shift because as an int it could reach the sign bit.
    const uint32_t trailer = header[header.size() - 4] | header[header.size() - 3] << 8 |
                             header[header.size() - 2] << 16 | uint32_t(header[header.size() - 1]) << 24;
    EXPECT_EQ(trailer, paktest::ZlibCRC(header.data(), header.size() - 4));
    CPackagerFileSystem pak(Id(), CPath(), false);
    ASSERT_TRUE(pak.IsHeaderValid());
    std::string content;
    // Written as "data/Big.raw" and found under another letter case.
    ASSERT_TRUE(ReadFile(pak, "data/big.RAW", content));
    EXPECT_EQ(content, big);
    ASSERT_TRUE(ReadFile(pak, "empty.txt", content));
    EXPECT_EQ(content, "");
    vdl::dtl::vector<CFileName> files;
    vdl::dtl::vector<CPath> folders;
    pak.EnumeratePath(CPath("data/"), files, folders);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_STREQ(files[0].GetName().GetText(), "Big") << "the name keeps the letter case it was written with";
}

TEST_F(PakWritable, EqualContentsShareOneEntryAndTheLastReleaseMakesAHole) {
    CPackagerFileSystem pak(Id(), 0);
    const std::string content = "same bytes in two files";
    ASSERT_TRUE(WriteFile(pak, "a/one.txt", content));
    ASSERT_TRUE(WriteFile(pak, "b/two.txt", content));
    const CPakDFilesManager& m = pak.GetDataFilesManager();
    // The second write finds the digest of the first and raises its count instead of storing the
    // bytes again.
    ASSERT_EQ(m.GetEntryCount(), 1u);
    EXPECT_EQ(m.GetEntryAt(0)->mRefCount, 2u);
    EXPECT_TRUE(pak.RemoveFile(CFileId("a/one.txt")));
    ASSERT_EQ(m.GetEntryCount(), 1u);
    EXPECT_EQ(m.GetEntryAt(0)->mRefCount, 1u);
    EXPECT_EQ(m.GetHoleCount(), 0u);
    // Read now, because the last release removes the entry that holds the size.
    const uint32_t stored = m.GetEntryAt(0)->mStoredSize;
    EXPECT_TRUE(pak.RemoveFile(CFileId("b/two.txt")));
    EXPECT_EQ(m.GetEntryCount(), 0u);
    // No header has been saved yet, so nothing on disk names this range and it becomes a usable
    // hole at once instead of a pending one.
    ASSERT_EQ(m.GetHoleCount(), 1u);
    uint32_t file, offset, size;
    m.GetHoleAt(0, file, offset, size);
    EXPECT_EQ(size, stored);
    EXPECT_FALSE(pak.RemoveFile(CFileId("b/two.txt")));
}

TEST_F(PakWritable, RemovingTheLastFileRemovesEmptyFoldersUpToTheRoot) {
    CPackagerFileSystem pak(Id(), 0);
    ASSERT_TRUE(WriteFile(pak, "a/b/c/leaf.txt", "leaf"));
    ASSERT_TRUE(WriteFile(pak, "a/keep.txt", "keep"));
    // The root, a/, a/b/ and a/b/c/: writing one file creates all folders on its path.
    EXPECT_EQ(pak.GetFolderCount(), 4u);
    ASSERT_TRUE(pak.RemoveFile(CFileId("a/b/c/leaf.txt")));
    EXPECT_EQ(pak.GetFolderCount(), 2u) << "a/b/c/ and a/b/ go, a/ keeps a file";
    vdl::dtl::vector<CFileName> files;
    vdl::dtl::vector<CPath> folders;
    pak.EnumeratePath(CPath("a/"), files, folders);
    EXPECT_EQ(folders.size(), 0u) << "the parent no longer lists b";
    ASSERT_TRUE(pak.RemoveFile(CFileId("a/keep.txt")));
    EXPECT_EQ(pak.GetFolderCount(), 1u) << "the root stays";
}

TEST_F(PakWritable, FileWrittenWhileItsFolderEmptiesIsStillStored) {
    CPackagerFileSystem pak(Id(), 0);
    ASSERT_TRUE(WriteFile(pak, "a/old.txt", "old"));
    IOutputStream* out = pak.OpenOutputStream(CFileId("a/new.txt"), vdl::krt::io::OPEN_WRITE);
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(pak.RemoveFile(CFileId("a/old.txt"))) << "drops a/, which holds no record yet";
    ASSERT_EQ(out->Write("new", 3), 3u);
    // The folder was dropped while the stream was open. The close therefore has to create a/ again
    // and list it in the root; a folder looked up at opening time would no longer be valid here.
    ASSERT_TRUE(pak.CloseOutputStream(out));
    std::string content;
    ASSERT_TRUE(ReadFile(pak, "a/new.txt", content));
    EXPECT_EQ(content, "new");
    vdl::dtl::vector<CFileName> files;
    vdl::dtl::vector<CPath> folders;
    pak.EnumeratePath(CPath(), files, folders);
    ASSERT_EQ(folders.size(), 1u) << "the root lists a/ again";
}

TEST_F(PakWritable, RefusesAppendModeUnsafeNamesAndBusyPackage) {
    CPackagerFileSystem pak(Id(), 0);
    EXPECT_EQ(pak.OpenOutputStream(CFileId("x.txt"), vdl::krt::io::OPEN_APPEND), nullptr);
    // Names that would leave the package root or start at the file system's root, and one whose
    // last part is "..". The same kinds of names are refused when a header is read, so a package
    // written here can be opened again.
    for (const char* name : {"../escape.txt", "../../x/y.txt", "/abs/x.txt", "a/.."}) {
        EXPECT_EQ(pak.OpenOutputStream(CFileId(name), vdl::krt::io::OPEN_WRITE), nullptr) << name;
    }
    // 1023 bytes is the longest identifier a reader accepts, so the writer must refuse this one
    // before it reaches a header.
    const std::string longName(1024, 'n');
    EXPECT_EQ(pak.OpenOutputStream(CFileId(CPath(), CFileName(longName.c_str(), "")), vdl::krt::io::OPEN_WRITE),
              nullptr)
        << "an identifier the header cannot hold";
    IOutputStream* out = pak.OpenOutputStream(CFileId("x.txt"), vdl::krt::io::OPEN_WRITE);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(pak.OpenOutputStream(CFileId("y.txt"), vdl::krt::io::OPEN_WRITE), nullptr);
    // Removal is refused as well while a stream is open.
    EXPECT_FALSE(pak.RemoveFile(CFileId("x.txt")));
    EXPECT_TRUE(pak.CloseOutputStream(out));
    EXPECT_FALSE(pak.CloseOutputStream(out));
}

// One path written twice before a flush frees a cached block at the end of
// the data file; later contents must not be placed over that hole.
TEST_F(PakWritable, RewritingBeforeFlushNeverOverlapsLiveContents) {
    std::map<std::string, std::string> expected;
    {
        CPackagerFileSystem pak(Id(), 0);
        ASSERT_TRUE(WriteFile(pak, "first.bin", RandomBytes(3000, 1)));
        ASSERT_TRUE(WriteFile(pak, "twice.bin", RandomBytes(5000, 2)));
        // The first version was still cached and is now replaced by a much smaller one, so its
        // block of about 5000 bytes becomes free at the end of the data file.
        ASSERT_TRUE(WriteFile(pak, "twice.bin", RandomBytes(200, 3)));
        ExpectNoOverlap(pak.GetDataFilesManager());
        for (int i = 0; i < 8; ++i) {
            const std::string name = "later" + std::to_string(i) + ".bin";
            // Sizes run from 400 to 5300 bytes in steps of 700, so some contents are smaller than
            // the freed block and the last one is larger.
            expected[name] = RandomBytes(400 + 700 * i, 10 + i);
            ASSERT_TRUE(WriteFile(pak, name.c_str(), expected[name]));
            // Checked after every write, so a failure points at the content that was placed
            // wrongly.
            ExpectNoOverlap(pak.GetDataFilesManager());
        }
        // Built again from the sizes and seeds used above; for the path written twice the second
        // version counts.
        expected["first.bin"] = RandomBytes(3000, 1);
        expected["twice.bin"] = RandomBytes(200, 3);
        ASSERT_TRUE(pak.Flush());
    }
    CPackagerFileSystem pak(Id(), CPath());
    ExpectNoOverlap(pak.GetDataFilesManager());
    for (const auto& item : expected) {
        std::string content;
        ASSERT_TRUE(ReadFile(pak, item.first.c_str(), content)) << item.first;
        EXPECT_EQ(content, item.second) << item.first;
    }
}

TEST_F(PakWritable, ReopenedPackageFillsHolesAndKeepsEverything) {
    std::map<std::string, std::string> expected;
    {
        // There is no Flush here: the package saves itself when the block ends.
        CPackagerFileSystem pak(Id(), 0);
        for (int i = 0; i < 6; ++i) {
            const std::string name = "f" + std::to_string(i);
            expected[name] = RandomBytes(1000 + 100 * i, i);
            ASSERT_TRUE(WriteFile(pak, name.c_str(), expected[name]));
        }
    }
    for (int round = 0; round < 3; ++round) {
        // Each round reopens the saved package, so its holes come from the header and not from
        // memory. The range freed in one round becomes usable after the save, and the 900 bytes
        // written in the next round fit into it.
        CPackagerFileSystem pak(Id(), 0);
        ASSERT_TRUE(pak.IsHeaderValid());
        EXPECT_FALSE(pak.IsDirty());
        // Removes f0, f2 and f4, so that the freed ranges have live contents beside them.
        const std::string victim = "f" + std::to_string(round * 2);
        ASSERT_TRUE(pak.RemoveFile(CFileId(victim.c_str())));
        expected.erase(victim);
        const std::string name = "g" + std::to_string(round);
        expected[name] = RandomBytes(900, 100 + round);
        ASSERT_TRUE(WriteFile(pak, name.c_str(), expected[name]));
        ExpectNoOverlap(pak.GetDataFilesManager());
    }
    CPackagerFileSystem pak(Id(), CPath());
    // Six contents of at most 1500 bytes and their replacements have no reason to open a second
    // data file.
    EXPECT_EQ(pak.GetDataFilesManager().GetDataFileCount(), 1u);
    for (const auto& item : expected) {
        std::string content;
        ASSERT_TRUE(ReadFile(pak, item.first.c_str(), content)) << item.first;
        EXPECT_EQ(content, item.second) << item.first;
    }
}

// A file-size limit makes the data-file writes fail for real (EFBIG).
class FileSizeLimit {
public:
    // The limit holds for the whole process, so an object of this class should live just around
    // the call that has to fail.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &mOld);
        // Crossing the limit sends SIGXFSZ, which ends the process by default. With the signal
        // ignored the write returns an error that the package can handle.
        mOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = mOld;
        // Lowers the soft limit and leaves the hard one, so the destructor may raise it again
        // without special rights.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        // The limit goes first: were the old handler restored before it, a write in between could
        // still end the process.
        setrlimit(RLIMIT_FSIZE, &mOld);
        std::signal(SIGXFSZ, mOldHandler);
    }

private:
    rlimit mOld;
    void (*mOldHandler)(int);
};

TEST_F(PakWritable, FailedDataWriteKeepsOldHeaderAndStaysDirty) {
    const std::string small = "small content";
    const std::string big = RandomBytes(300000, 7);
    CPackagerFileSystem pak(Id(), 0);
    ASSERT_TRUE(WriteFile(pak, "small.txt", small));
    ASSERT_TRUE(pak.Flush());
    const std::vector<uint8_t> oldHeader = paktest::ReadAll(Header());
    ASSERT_TRUE(WriteFile(pak, "big.raw", big));
    {
        // 100000 bytes leave room for the small content but not for the 300000 random bytes of the
        // big one, so the flush fails in the data file before a header could name the new content.
        FileSizeLimit limit(100000);
        EXPECT_FALSE(pak.Flush()) << "the data file cannot grow past the limit";
    }
    // The package has to stay dirty, otherwise the later flush would find nothing to do and the
    // cached content would be lost.
    EXPECT_TRUE(pak.IsDirty());
    EXPECT_EQ(paktest::ReadAll(Header()), oldHeader) << "the previous header is untouched";
    {
        // A second package opened on the same files sees what is on disk, while pak still holds
        // the unsaved state.
        CPackagerFileSystem reader(Id(), CPath());
        std::string content;
        ASSERT_TRUE(ReadFile(reader, "small.txt", content));
        EXPECT_EQ(content, small);
        EXPECT_FALSE(reader.FileExists(CFileId("big.raw")));
    }
    std::string content;
    ASSERT_TRUE(ReadFile(pak, "big.raw", content)) << "the content is still cached";
    EXPECT_EQ(content, big);
    ASSERT_TRUE(pak.Flush()) << "a later flush writes it";
    CPackagerFileSystem reader(Id(), CPath());
    ASSERT_TRUE(ReadFile(reader, "big.raw", content));
    EXPECT_EQ(content, big);
}

TEST_F(PakWritable, FailedHeaderWriteKeepsOldHeader) {
    CPackagerFileSystem pak(Id(), 0);
    ASSERT_TRUE(WriteFile(pak, "one.txt", "one"));
    ASSERT_TRUE(pak.Flush());
    const std::vector<uint8_t> oldHeader = paktest::ReadAll(Header());
    ASSERT_TRUE(WriteFile(pak, "two.txt", "two"));
    // A folder where the temporary header file would go.
    ASSERT_EQ(mkdir(mDir.File("w.pakh.tmp").c_str(), 0700), 0);
    // The new header is written beside the old one and takes its place once complete. A failure on
    // the temporary file therefore leaves w.pakh as it was.
    EXPECT_FALSE(pak.Flush());
    EXPECT_TRUE(pak.IsDirty());
    EXPECT_EQ(paktest::ReadAll(Header()), oldHeader);
    ASSERT_EQ(rmdir(mDir.File("w.pakh.tmp").c_str()), 0);
    EXPECT_TRUE(pak.Flush());
    // A finished save leaves no temporary file behind.
    EXPECT_FALSE(std::filesystem::exists(mDir.File("w.pakh.tmp")));
    CPackagerFileSystem reader(Id(), CPath());
    EXPECT_TRUE(reader.FileExists(CFileId("two.txt")));
}

// The header on disk names the ranges of removed contents until a new header
// replaces it: those ranges are not reused before then.
TEST_F(PakWritable, RemovedContentStaysReadableUntilANewHeaderIsSaved) {
    const std::string a = RandomBytes(5000, 1);
    CPackagerFileSystem pak(Id(), 0);
    ASSERT_TRUE(WriteFile(pak, "a.bin", a));
    ASSERT_TRUE(pak.Flush());
    TUniqueId where;
    ASSERT_TRUE(pak.GetUniqueId(CFileId("a.bin"), &where));
    ASSERT_TRUE(pak.RemoveFile(CFileId("a.bin")));
    // Random contents of the same size, so b.bin would fit exactly into the range a.bin has left;
    // it must go elsewhere all the same.
    ASSERT_TRUE(WriteFile(pak, "b.bin", RandomBytes(5000, 2)));
    TUniqueId b;
    ASSERT_TRUE(pak.GetUniqueId(CFileId("b.bin"), &b));
    EXPECT_NE(b.mOffset, where.mOffset) << "the freed range is still named by the saved header";
    ExpectNoOverlap(pak.GetDataFilesManager());

    ASSERT_EQ(mkdir(mDir.File("w.pakh.tmp").c_str(), 0700), 0);
    // The failed save does not replace the header, so the range of a.bin has to stay reserved even
    // though a flush was tried.
    EXPECT_FALSE(pak.Flush());
    {
        CPackagerFileSystem reader(Id(), CPath());
        std::string content;
        ASSERT_TRUE(ReadFile(reader, "a.bin", content)) << "the old header still names a.bin";
        EXPECT_EQ(content, a) << "and its bytes are intact";
    }
    ASSERT_EQ(rmdir(mDir.File("w.pakh.tmp").c_str()), 0);
    ASSERT_TRUE(pak.Flush());
    // The saved header no longer names a.bin, and its pending range turns into an ordinary hole.
    EXPECT_EQ(pak.GetDataFilesManager().GetPendingHoleCount(), 0u);
    // Again the same size, so the choice of the old offset shows that the hole is really offered
    // for reuse.
    ASSERT_TRUE(WriteFile(pak, "c.bin", RandomBytes(5000, 3)));
    TUniqueId c;
    ASSERT_TRUE(pak.GetUniqueId(CFileId("c.bin"), &c));
    EXPECT_EQ(c.mOffset, where.mOffset) << "after the new header the range is reused";
    ExpectNoOverlap(pak.GetDataFilesManager());
}

TEST_F(PakWritable, AdjacentFreedRangesAreSavedAsOneHole) {
    {
        CPackagerFileSystem pak(Id(), 0);
        ASSERT_TRUE(WriteFile(pak, "a.bin", RandomBytes(3000, 1)));
        ASSERT_TRUE(WriteFile(pak, "b.bin", RandomBytes(3000, 2)));
        ASSERT_TRUE(WriteFile(pak, "c.bin", RandomBytes(3000, 3)));
        ASSERT_TRUE(pak.Flush());
        // c.bin stays behind the two freed ranges, so the free space lies inside the data file and
        // has to be kept as a hole.
        ASSERT_TRUE(pak.RemoveFile(CFileId("a.bin")));
        ASSERT_TRUE(pak.RemoveFile(CFileId("b.bin")));
        ASSERT_TRUE(pak.Flush());
    }
    // Opened again so that the hole count comes from the saved header.
    CPackagerFileSystem pak(Id(), 0);
    const CPakDFilesManager& m = pak.GetDataFilesManager();
    ASSERT_EQ(m.GetHoleCount(), 1u) << "two pending holes side by side are one free range";
    uint32_t file = 0, offset = 0, size = 0;
    m.GetHoleAt(0, file, offset, size);
    TUniqueId c;
    ASSERT_TRUE(pak.GetUniqueId(CFileId("c.bin"), &c));
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(offset + size, c.mOffset) << "the hole spans a and b";
    // A content that fits only the joined range goes there, not to the end.
    const uint64_t end = m.GetDataFileEnd(0);
    // 5000 bytes fit neither 3000-byte range alone but do fit the joined one. Had the two holes
    // stayed apart, the file would have grown at its end.
    ASSERT_TRUE(WriteFile(pak, "d.bin", RandomBytes(5000, 4)));
    TUniqueId d;
    ASSERT_TRUE(pak.GetUniqueId(CFileId("d.bin"), &d));
    EXPECT_EQ(d.mOffset, 0u);
    EXPECT_EQ(m.GetDataFileEnd(0), end);
    ExpectNoOverlap(m);
}

TEST_F(PakWritable, UndecodableContentIsRefusedButNotRemoved) {
    {
        CPackagerFileSystem pak(Id(), 0);
        ASSERT_TRUE(WriteFile(pak, "f.txt", "content"));
    }
    std::vector<uint8_t> data = paktest::ReadAll(mDir.File("w.pakd000"));
    ASSERT_GE(data.size(), 4u);
    // f.txt is the single content and starts at offset 0, so these four bytes are the start of its
    // stored form.
    data[0] = data[1] = data[2] = data[3] = 0;  // block size 0
    ASSERT_TRUE(paktest::WriteAll(mDir.File("w.pakd000"), data));
    CPackagerFileSystem pak(Id(), 0);
    EXPECT_EQ(pak.OpenInputStream(CFileId("f.txt")), nullptr);
    EXPECT_TRUE(pak.FileExists(CFileId("f.txt")));
    // A failed read must not mark the package as changed, since a dirty package writes its header
    // when it is destroyed and could then lose the record.
    EXPECT_FALSE(pak.IsDirty()) << "nothing changed";
}

// One package reads its files through one decompressor reset from file to
// file. Random files, a third of them damaged (flipped bytes, a broken block
// size word), read in a random order and some left half read: every read, its
// damage report and the file check match what a package opened for that one
// file alone gives.
TEST_F(PakWritable, ReusedDecompressorReadsLikeAFreshOnePerFile) {
    std::mt19937 random(5252);
    std::vector<std::string> paths;
    {
        CPackagerFileSystem pak(Id(), 0);
        for (int i = 0; i < 60; ++i) {
            // A third of the files can be up to 300000 bytes long and the others stay below 5000,
            // so both long and short stored contents occur.
            const size_t size = random() % 3 == 0 ? random() % 300000 : random() % 5000;
            std::string content = RandomBytes(size, uint32_t(random()));
            // Half the files compress: long runs between the random bytes.
            if (i % 2 == 0) {
                for (size_t k = 0; k < content.size(); ++k) {
                    // In every 97 bytes the first 80 become a repeating pattern of seven letters
                    // and 17 stay random.
                    if (k % 97 < 80) content[k] = char('a' + k % 7);
                }
            }
            paths.push_back("f/" + std::to_string(i) + ".bin");
            ASSERT_TRUE(WriteFile(pak, paths.back().c_str(), content));
        }
        ASSERT_TRUE(pak.Flush());
    }
    {
        CPackagerFileSystem pak(Id(), 0);
        const CPakDFilesManager& m = pak.GetDataFilesManager();
        std::vector<uint8_t> data = paktest::ReadAll(mDir.File("w.pakd000"));
        for (uint32_t i = 0; i < m.GetEntryCount(); ++i) {
            const CPakDFilesManager::TEntry* entry = m.GetEntryAt(i);
            ASSERT_EQ(entry->mDataFile, 0u) << "one data file";
            // Keeps the changes below inside the bytes that were read.
            ASSERT_LE(uint64_t(entry->mOffset) + entry->mStoredSize, data.size());
            // Kinds 0 and 1 out of six damage the entry, which gives the third mentioned above.
            const uint32_t kind = random() % 6;
            if (kind == 0) {
                data[entry->mOffset + random() % 4] ^= 0xFF;  // the block size word
            } else if (kind == 1) {
                for (int flips = 1 + int(random() % 4); flips > 0; --flips) {
                    // The value is between 1 and 255, so a flip cannot leave its byte unchanged.
                    data[entry->mOffset + random() % entry->mStoredSize] ^= uint8_t(1 + random() % 255);
                }
            }
        }
        ASSERT_TRUE(paktest::WriteAll(mDir.File("w.pakd000"), data));
    }
    // Everything a caller can observe of one read: the bytes, the reasons reported, whether it
    // opened and whether the file check passed.
    struct TRead {
        std::string content;
        std::vector<std::string> reports;
        bool opened = false;
        bool checked = false;
        bool operator==(const TRead& o) const {
            return content == o.content && reports == o.reports && opened == o.opened && checked == o.checked;
        }
    };
    const auto report = [](const CFileId&, const char* reason, void* context) {
        static_cast<std::vector<std::string>*>(context)->push_back(reason);
    };
    const auto read = [&](CPackagerFileSystem& pak, const std::string& path, size_t limit) {
        TRead result;
        pak.SetDamageReporter(report, &result.reports);
        result.opened = ReadFile(pak, path.c_str(), result.content, limit);
        result.checked = pak.CheckFile(CFileId(path.c_str()));
        // The reporter points into result, which is gone once the function returns, so it is
        // removed before the package reads again.
        pak.SetDamageReporter(nullptr, nullptr);
        return result;
    };
    // Each path comes up three times in mixed order, so a file is read after whole, damaged and
    // half-read ones.
    std::vector<size_t> order(paths.size() * 3);
    for (size_t i = 0; i < order.size(); ++i) order[i] = i % paths.size();
    std::shuffle(order.begin(), order.end(), random);
    // With false as the third argument the single top-level folder f/ does not become the base, so
    // the paths still begin with f/.
    CPackagerFileSystem shared(Id(), CPath(), false);
    ASSERT_TRUE(shared.IsHeaderValid());
    size_t failed = 0, whole = 0;
    for (size_t index : order) {
        // One read in three stops after 4096 to 32768 bytes. That leaves the shared decompressor
        // in the middle of a file, and the next file must not be affected by what it still holds.
        const size_t limit = random() % 3 == 0 ? 4096 * (1 + random() % 8) : size_t(1) << 24;
        // A package made for this one read gives the reference; nothing from an earlier file can
        // influence it.
        CPackagerFileSystem alone(Id(), CPath(), false);
        const TRead expected = read(alone, paths[index], limit);
        const TRead got = read(shared, paths[index], limit);
        EXPECT_TRUE(got == expected) << paths[index] << ": " << got.content.size() << " vs "
                                     << expected.content.size() << " bytes, " << got.reports.size() << " vs "
                                     << expected.reports.size() << " reports";
        failed += !expected.checked;
        whole += expected.checked;
    }
    // The counts make sure that the comparison saw plenty of both kinds; without them it could
    // pass on undamaged files alone.
    EXPECT_GT(failed, 20u) << "damaged files fail their check";
    EXPECT_GT(whole, 60u) << "undamaged files pass it";
}

TEST_F(PakWritable, DamagedHeaderIsNeverReplaced) {
    {
        CPackagerFileSystem pak(Id(), 0);
        ASSERT_TRUE(WriteFile(pak, "f.txt", "content"));
    }
    std::vector<uint8_t> header = paktest::ReadAll(Header());
    // One changed bit makes the checksum fail, although the rest of the header is intact.
    header[10] ^= 1;
    ASSERT_TRUE(paktest::WriteAll(Header(), header));
    {
        // Opening for writing must not take an unreadable header for a new package, because saving
        // would then replace the user's file with an empty one.
        CPackagerFileSystem pak(Id(), 0);
        EXPECT_FALSE(pak.IsHeaderValid());
        EXPECT_EQ(pak.OpenOutputStream(CFileId("g.txt"), vdl::krt::io::OPEN_WRITE), nullptr);
        EXPECT_FALSE(pak.Flush());
    }
    // Compared after the package is destroyed, so a save on destruction would be noticed as well
    // as one by Flush.
    EXPECT_EQ(paktest::ReadAll(Header()), header);
}

TEST_F(PakWritable, BaseFolderNarrowsTheReadOnlyView) {
    {
        CPackagerFileSystem pak(Id("two"), 0);
        ASSERT_TRUE(WriteFile(pak, "iphone/top.txt", "top"));
        ASSERT_TRUE(WriteFile(pak, "iphone/data/w.bin", "w"));
        ASSERT_TRUE(WriteFile(pak, "pc/data/p.bin", "p"));
        CPackagerFileSystem one(Id("one"), 0);
        ASSERT_TRUE(WriteFile(one, "iphone/data/w.bin", "w"));
    }
    {
        // With a base folder, names are relative to it: top.txt stands for iphone/top.txt, and pc/
        // cannot be reached.
        CPackagerFileSystem pak(Id("two"), CPath("iphone"));
        EXPECT_EQ(pak.GetFolderCount(), 2u) << "root and data/";
        EXPECT_TRUE(pak.FileExists(CFileId("top.txt")));
        EXPECT_TRUE(pak.FileExists(CFileId("DATA/w.bin")));
        EXPECT_FALSE(pak.FileExists(CFileId("pc/data/p.bin")));
        std::string content;
        ASSERT_TRUE(ReadFile(pak, "data/w.bin", content));
        EXPECT_EQ(content, "w");
    }
    {
        CPackagerFileSystem pak(Id("two"), CPath());
        EXPECT_TRUE(pak.GetBaseFolder().IsEmpty()) << "two top-level folders: no base chosen";
        EXPECT_TRUE(pak.FileExists(CFileId("pc/data/p.bin")));
    }
    // With an empty base the package looks at its own top level and finds one folder, so
    // data/w.bin stands for iphone/data/w.bin.
    CPackagerFileSystem pak(Id("one"), CPath());
    EXPECT_STREQ(pak.GetBaseFolder().GetText(), "iphone/") << "a single top-level folder becomes the base";
    EXPECT_TRUE(pak.FileExists(CFileId("data/w.bin")));
}

TEST_F(PakWritable, CreatingFunctionsAndDestroy) {
    // Creating a reader gives null when there is no package to read, unlike the writer below,
    // which starts a new one.
    EXPECT_EQ(vdl::krt::io::CreatePackagerFilesystemForReading(Id("absent"), CPath()), nullptr);
    vdl::krt::io::IFileSystem* writer =
        vdl::krt::io::CreatePackagerFilesystemForWritting(CFileId((mDir.Path() + "made.pak").c_str()), 0);
    ASSERT_NE(writer, nullptr);
    IOutputStream* out = writer->OpenOutputStream(CFileId("x.txt"), vdl::krt::io::OPEN_WRITE);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->Write("x", 1), 1u);
    ASSERT_TRUE(writer->CloseOutputStream(out));
    // No Flush has been called, so the file reaches the disk through the destruction.
    vdl::krt::io::DestroyPackagerFilesystem(writer);
    EXPECT_TRUE(std::filesystem::exists(mDir.File("made.pakh"))) << "the header is written on destruction";
    vdl::krt::io::IFileSystem* reader =
        vdl::krt::io::CreatePackagerFilesystemForReading(CFileId((mDir.Path() + "made.pak").c_str()), CPath());
    // The reader is also given the .pak name and must arrive at the same made.pakh as the writer.
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(reader->FileExists(CFileId("x.txt")));
    EXPECT_EQ(reader->GetWorkingFolder(), CPath(mDir.Path().c_str()));
    vdl::krt::io::DestroyPackagerFilesystem(reader);
    // Null is accepted and does nothing, so a caller can pass on a failed creation without a test.
    vdl::krt::io::DestroyPackagerFilesystem(nullptr);
}

}  // namespace
