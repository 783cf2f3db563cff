/*
 * Checks the binary resource file format from both sides, with bytes put together by hand compared
 * to what SaveRes writes and fed to LoadRes. One small resource from BuildGolden, with its
 * expected file forms, serves the tests of exact bytes, header variants, damaged files and files
 * on disk. Other tests cover the context block alone and cell trees that the loader must refuse or
 * accept. Trees usually pass from ResBuilder to a CUnmanagedRes, then through SaveToBytes and
 * LoadFromBytes. The malformed ones save without complaint, so it is the loader that has to catch
 * them, and NotifyCapture shows the reason it gave.
 */
#include "res/ResFile.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ResTestBuilder.h"
#include "TestPaths.h"
#include "krt/streams/CDynamicMemOutputStream.h"
#include "krt/streams/Streams.h"
#include "krt/strings/CMD5.h"
#include "res/CResContext.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/IOReader.h"
#include "res/IOWriter.h"
#include "vdltest/NotifyCapture.h"

using namespace vdl::res;
using restest::ResBuilder;
using TStr = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;
using Bytes = std::vector<uint8_t>;

namespace {

// Hand-built file bytes, written straight from the format's tables.
struct ByteWriter {
    Bytes b;
    void U8(uint8_t v) { b.push_back(v); }
    void U16(uint16_t v) {
        // Numbers stand low byte first in the file: 0x0102 becomes 02 01.
        U8(uint8_t(v));
        U8(uint8_t(v >> 8));
    }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) U8(uint8_t(v >> (8 * i)));
    }
    // A tag as it stands in the file: its characters in reverse order.
    void Tag(const char* four) {
        // "CTX3" comes out as the bytes 3, X, T, C, which is how a 32-bit tag looks when it is
        // written low byte first.
        for (int i = 3; i >= 0; --i) U8(uint8_t(four[i]));
    }
    void Raw(const void* data, size_t size) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        b.insert(b.end(), p, p + size);
    }
    // The extra byte is the closing zero that c_str() guarantees.
    void Text0(const std::string& text) { Raw(text.c_str(), text.size() + 1); }
    // An identifier entry; the check word is zlib's CRC-32 of the text plus L.
    uint32_t Entry(const std::string& text) {
        const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytes::value_type*>(text.data()), uInt(text.size())));
        // The sum is taken modulo 2^32, like any uint32_t addition, so a large CRC plus the length
        // may wrap.
        U32(crc + uint32_t(text.size()));
        U32(uint32_t(text.size()));
        Text0(text);
        // The 9 bytes besides the text are the check word, the length and the closing zero.
        // Callers add these sizes up to find the padding.
        return uint32_t(9 + text.size());
    }
    void Pad(uint32_t entryBytes) {
        // The number of zero bytes is the remainder itself, not the distance to the next multiple
        // of four: 13 entry bytes get 1 zero and 15 get 3.
        for (uint32_t i = 0; i < entryBytes % 4; ++i) U8(0);
    }
};

Bytes Md5Of(const Bytes& bytes) {
    vdl::krt::THashValue<4> digest;
    vdl::krt::ComputeMD5(bytes.data(), unsigned(bytes.size()), digest);
    // The digest is four 32-bit words, hence 16 bytes.
    return Bytes(digest.GetBytes(), digest.GetBytes() + 16);
}

// Returns whatever reached the stream, even when saving fails. Tests of refused saves rely on that
// and pass ok to learn the outcome.
Bytes SaveToBytes(const CRes& res, ECompressionType compression, bool fast, bool* ok = nullptr) {
    vdl::krt::CDynamicMemOutputStream out(64);
    const bool saved = SaveRes(&out, res, compression, fast);
    if (ok != nullptr) *ok = saved;
    return Bytes(out.GetData(), out.GetData() + out.GetSize());
}

bool LoadFromBytes(const Bytes& bytes, CRes& res) {
    // The stream reads from the vector's memory, so the bytes must stay alive until the load is
    // done.
    vdl::krt::CMemInputStream in(bytes.data(), unsigned(bytes.size()));
    return LoadRes(&in, res);
}

// The golden resource: every cell type, a function handle, a reference.
//   0 dict(8) -> 1..16: a:7  b:-3  c:1.5  d:"hi"  e:file  f:[vec(1,2), typed "xyz"]
//                       g:Print(null)  h:ref->cell 2
void BuildGolden(ResBuilder& b) {
    // Cell 0 is the dictionary and cells 1 to 16 are its 8 pairs. The containers below already
    // name cells 17 to 19, so the later Reserve calls must come in exactly that order.
    b.Reserve(17);
    b.SetContainer(0, eDict, 8, 1);
    const char* keys[8] = {"a", "b", "c", "d", "e", "f", "g", "h"};
    // Keys take the odd cells and values the even ones, since the children of a dictionary
    // alternate.
    for (uint32_t i = 0; i < 8; ++i) b.Set(1 + 2 * i, eId, 0, 0, b.Id(keys[i]));
    b.Set(2, eUInt, 0, 0, 7);
    b.Set(4, eInt, 0, 0, uint32_t(-3));
    b.Set(6, eFloat, 0, 0, restest::FloatBits(1.5f));
    b.Set(8, eString, 2, 0, b.Str("hi"));
    b.Set(10, eFile, 0, 0, b.File("Data/Lvl/Map.qnt"));
    b.SetContainer(12, eArray, 2, 17);
    b.SetContainer(14, eFnHnd, 1, 19, b.Fn("Print"));
    b.SetRef(16, 2);
    const uint32_t vec[2] = {1, 2};
    // The vector goes into the data blob first, so it starts at byte 0 and the three bytes of the
    // next cell start at byte 8. The data table in GoldenBody holds these two positions.
    b.Set(b.Reserve(1), eUInt, 2, 4, b.Data(vec, 8));
    b.Set(b.Reserve(1), eArray, 3, 1, b.Data("xyz", 3));
    b.Reserve(1);  // cell 19: null
}

// The golden body from the byte tables: context block and data block.
Bytes GoldenBody(const ResBuilder& b) {
    ByteWriter w;
    w.Tag("CTX3");
    w.U32(8);   // A
    w.U32(1);   // F
    w.U32(1);   // H
    w.U32(12);  // N: 8 identifiers, "data/lvl/", "map", "qnt", "print"
    uint32_t s = 0;
    // The identifiers come first, followed by the file's folder, name and extension and the
    // function name, none of which is an identifier already. All are lower-cased.
    for (const char* id : {"a", "b", "c", "d", "e", "f", "g", "h", "data/lvl/", "map", "qnt", "print"}) s += w.Entry(id);
    // The entries take 8 * 10 + 18 + 12 + 12 + 14 = 136 bytes, a multiple of four, so no padding
    // is written for this resource.
    w.Pad(s);
    // The records point into the entry list above: 8, 9 and 10 are folder, name and extension, and
    // 11 is the function name. One byte per index is enough with 12 entries.
    w.U8(8);
    w.U8(9);
    w.U8(10);  // file record, 1-byte indices
    w.U8(11);  // function record
    w.Tag("DATA");
    // The 20 cells are the 17 reserved first plus the three added for the array's and the
    // function's children.
    w.U32(20);  // C
    w.U32(2);   // D
    w.U32(1);   // T
    w.U32(12);  // B1: 8 bytes of the vector, "xyz" padded to 4
    w.U32(3);   // B2: "hi\0"
    // Two positions for the data pieces and one for the string come before the cells.
    w.U32(0);
    w.U32(8);  // data table
    w.U32(0);  // string table
    // Cells are stored just as they are in memory, 8 bytes each, with child positions relative to
    // the cell that holds them.
    w.Raw(b.cells.data(), b.cells.size() * 8);
    w.U32(1);
    w.U32(2);
    // The typed array counts 3 bytes, but the blob is filled up to four.
    w.Raw("xyz\0", 4);
    w.Raw("hi\0", 3);
    return w.b;
}

Bytes GoldenFile(const ResBuilder& b) {
    ByteWriter w;
    w.Tag("QNT1");
    w.Tag("NONE");
    const Bytes body = GoldenBody(b);
    w.Raw(body.data(), body.size());
    // The digest covers both tags and the body, so it must be taken before the trailer is
    // appended.
    const Bytes md5 = Md5Of(w.b);
    w.Raw(md5.data(), md5.size());
    return w.b;
}

// A 'ZLIB' file by zlib itself: block size S + 8, one length-prefixed chunk.
Bytes GoldenZlibFile(const ResBuilder& b, int level) {
    const Bytes body = GoldenBody(b);
    // compressBound gives the largest size the packed body can have. compress2 then sets
    // packedSize to the real one, and the buffer is cut to it.
    uLongf packedSize = compressBound(uLong(body.size()));
    Bytes packed(packedSize);
    EXPECT_EQ(compress2(packed.data(), &packedSize, body.data(), uLong(body.size()), level), Z_OK);
    packed.resize(packedSize);
    ByteWriter w;
    w.Tag("QNT1");
    w.Tag("ZLIB");
    w.U32(uint32_t(body.size() + 8));
    w.U32(uint32_t(packed.size()));
    w.Raw(packed.data(), packed.size());
    // The digest is taken over the packed bytes and their headers, not over the unpacked body.
    const Bytes md5 = Md5Of(w.b);
    w.Raw(md5.data(), md5.size());
    return w.b;
}

class GoldenFixture : public ::testing::Test {
protected:
    // The builder is kept next to the resource it builds because the expected file bytes are made
    // from its raw cells.
    void SetUp() override {
        BuildGolden(builder);
        builder.Build(built);
    }
    ResBuilder builder;
    CUnmanagedRes built;
};

// Reads every value of the golden resource through locks. It serves freshly loaded resources and
// also one that must have outlived a failed load.
void ExpectGoldenReads(const CRes& res) {
    const CResLock root(&res);
    EXPECT_EQ(root(TStr("a")).AsUnsigned(0), 7u);
    EXPECT_EQ(root(TStr("b")).AsInt(0), -3);
    EXPECT_EQ(root(TStr("c")).AsFloat(0), 1.5f);
    EXPECT_STREQ(root(TStr("d")).AsChar(""), "hi");
    // The file was added as "Data/Lvl/Map.qnt", so this also checks that file names match in any
    // case.
    EXPECT_TRUE(root(TStr("e")).AsFile(vdl::resFileId()).SameFile(vdl::resFileId("data/lvl/map.qnt")));
    EXPECT_EQ(root(TStr("f"))[0u].AsBinArray(BinArray{}).mCount, 2u);
    EXPECT_EQ(std::memcmp(root(TStr("f"))[1u].AsBinArray(BinArray{}).mData, "xyz", 3), 0);
    EXPECT_EQ(root(TStr("g")).Type(), eFnHnd);
    EXPECT_EQ(root(TStr("g"))[0u].Type(), eNull);
    EXPECT_EQ(root(TStr("h")).AsUnsigned(0), 7u) << "the reference leads to a's value";
    ASSERT_NE(res.mContext, nullptr);
    // The file lists 12 entries. The 4 that only spell out the file and the function are not kept
    // as identifiers.
    EXPECT_EQ(res.mContext->mIds.size(), 8u) << "added entries are cut back";
    EXPECT_EQ(res.mContext->mFns[0], FnHnd("print"));
}

}  // namespace

TEST_F(GoldenFixture, WriterProducesTheGoldenBytes) {
    bool ok = false;
    const Bytes written = SaveToBytes(built, eCompressionNone, true, &ok);
    // The verdict is checked apart from the bytes, because SaveToBytes returns its output even
    // after a failed save.
    EXPECT_TRUE(ok);
    EXPECT_EQ(written, GoldenFile(builder));
}

TEST_F(GoldenFixture, ReaderAcceptsTheGoldenBytes) {
    CUnmanagedRes loaded;
    ASSERT_TRUE(LoadFromBytes(GoldenFile(builder), loaded));
    EXPECT_TRUE(static_cast<const CRes&>(loaded) == built);
    ExpectGoldenReads(loaded);
    // Saved again, it gives the same file.
    EXPECT_EQ(SaveToBytes(loaded, eCompressionNone, true), GoldenFile(builder));
}

TEST_F(GoldenFixture, ZlibBodiesMatchZlibAndLoad) {
    for (const bool fast : {true, false}) {
        // The fast flag corresponds to zlib level 1 and its absence to level 9. The packed bytes
        // are compared exactly, so writer and test have to pack in the same way.
        const Bytes golden = GoldenZlibFile(builder, fast ? 1 : 9);
        EXPECT_EQ(SaveToBytes(built, eCompressionZlib, fast), golden) << "fast " << fast;
        CUnmanagedRes loaded;
        ASSERT_TRUE(LoadFromBytes(golden, loaded));
        EXPECT_TRUE(static_cast<const CRes&>(loaded) == built);
        ExpectGoldenReads(loaded);
    }
}

TEST_F(GoldenFixture, HeaderVariants) {
    vdltest::NotifyCapture capture;
    const Bytes golden = GoldenFile(builder);
    struct Case {
        const char* name;
        const char* first;
        const char* second;
        bool loads;
    };
    const Case cases[] = {
        {"magic and NONE", "QNT1", "NONE", true},
        {"LZMA is refused", "QNT1", "LZMA", false},
        {"an unknown compression is refused", "QNT1", "ABCD", false},
        {"no magic: the body starts at byte 4", "XXXX", nullptr, true},
    };
    for (const Case& c : cases) {
        ByteWriter w;
        w.Tag(c.first);
        if (c.second != nullptr) w.Tag(c.second);
        // Skipping 8 bytes drops both golden tags and keeps the body and its trailer. The digest
        // was taken with the golden tags, so the variant without magic also shows that a digest
        // that no longer fits does not stop a load.
        w.Raw(golden.data() + 8, golden.size() - 8);
        CUnmanagedRes res;
        EXPECT_EQ(LoadFromBytes(w.b, res), c.loads) << c.name;
        EXPECT_EQ(res.IsLoaded(), c.loads) << c.name;
    }
    ByteWriter header;
    header.Tag("QNT1");
    header.Tag("NONE");
    CUnmanagedRes res;
    // The header alone is well formed, so the refusal comes from the context block that should
    // follow it.
    EXPECT_FALSE(LoadFromBytes(header.b, res)) << "8 bytes hold no context";
    EXPECT_TRUE(capture.Contains("unknown compression"));

    bool ok = true;
    const Bytes lzma = SaveToBytes(built, eCompressionLzma, true, &ok);
    EXPECT_FALSE(ok);
    // The 8 bytes are the two tags.
    EXPECT_EQ(lzma.size(), 8u) << "the header is written before the refusal";
}

TEST_F(GoldenFixture, FailedLoadKeepsTheFormerData) {
    CUnmanagedRes res;
    const Bytes golden = GoldenFile(builder);
    ASSERT_TRUE(LoadFromBytes(golden, res));
    // The 40 bytes cut off are the 16 of the digest and the last 24 of the body, so the cells are
    // no longer complete.
    const Bytes truncated(golden.begin(), golden.end() - 40);
    vdltest::NotifyCapture capture;
    EXPECT_FALSE(LoadFromBytes(truncated, res));
    // The second load failed on a resource that was already filled, and the data of the first load
    // must still be readable.
    EXPECT_TRUE(static_cast<const CRes&>(res) == built);
    ExpectGoldenReads(res);
}

namespace {

// Walks and compares a loaded resource every way the readers do.
struct TouchAll : CRes::IEnumerate {
    const CRes* res = nullptr;
    uint64_t sum = 0;
    // Calls every accessor whatever the type of the cell, with a default for each, so that cells
    // whose type was changed by a damaged byte are read in all ways.
    bool OnVal(const CResData& cell) override {
        const CResLock lock(res, &cell);
        sum += lock.AsUnsigned(1) + uint32_t(lock.AsInt(2)) + uint32_t(lock.AsFloat(3.f));
        const char* text = lock.AsChar("");
        // strlen relies on the closing zero byte. A string accepted without one would be read past
        // its end here.
        sum += std::strlen(text);
        const BinArray array = lock.AsBinArray(BinArray{});
        // Walks the full size that the cell claims, which reaches outside the blob if the loader
        // let a wrong count through.
        for (uint32_t i = 0; i < array.mElemSize * array.mCount; ++i) sum += static_cast<const uint8_t*>(array.mData)[i];
        sum += uint32_t(lock.AsVec4(restest::Vec4{0, 0, 0, 0}).w);
        return true;
    }
    bool OnKey(const CResData& cell) override { return OnVal(cell); }
    bool OnArrayOpen(const CResData& cell) override { return OnVal(cell); }
};

// Takes a resource that loaded from damaged bytes through enumeration, lookup, copy, comparison,
// saving and loading. The values read may be anything, but what was accepted once must be accepted
// again after saving.
void Exercise(CRes& res) {
    TouchAll touch;
    touch.res = &res;
    res.Enumerate(touch);
    const CResLock root(&res);
    // The root may no longer be a dictionary or an array, so both ways of access are tried for
    // each position.
    for (uint32_t i = 0; i < root.Size(); ++i) {
        (void)root.DictVal(i).AsUnsigned(0);
        (void)root[i].AsChar("");
    }
    (void)root(TStr("h")).AsUnsigned(0);
    CUnmanagedRes copy(res);
    (void)(CResLock(&copy) == root);  // NaN values make this false; it must only be safe
    const Bytes again = SaveToBytes(res, eCompressionNone, true);
    CUnmanagedRes reloaded;
    EXPECT_TRUE(LoadFromBytes(again, reloaded)) << "what loaded saves and loads again";
}

}  // namespace

TEST_F(GoldenFixture, EveryCorruptionAndTruncationIsRefusedOrReadSafely) {
    vdltest::NotifyCapture capture;
    const Bytes golden = GoldenFile(builder);
    // The values are the ends of the byte range and both sides of the sign bit, which turn counts
    // and offsets into very small, very large or negative numbers.
    const uint8_t values[] = {0x00, 0x01, 0x7F, 0x80, 0xFF};
    uint32_t loaded = 0, refused = 0;
    for (size_t at = 0; at < golden.size(); ++at) {
        for (uint8_t value : values) {
            Bytes bad = golden;
            // Writing the same value would leave the golden file whole, and its load would say
            // nothing about damage.
            if (bad[at] == value) continue;
            bad[at] = value;
            CUnmanagedRes res;
            if (LoadFromBytes(bad, res)) {
                ++loaded;
                Exercise(res);
            } else {
                ++refused;
                EXPECT_FALSE(res.IsLoaded());
            }
        }
    }
    EXPECT_GT(refused, 0u);
    EXPECT_GT(loaded, 0u) << "changes to values and to the digest still load";
    // Each of these cuts loses at least one byte of the body, so each must be refused. Cuts that
    // fall only within the 16 digest bytes are left out.
    for (size_t size = 0; size < golden.size() - 16; ++size) {
        CUnmanagedRes res;
        EXPECT_FALSE(LoadFromBytes(Bytes(golden.begin(), golden.begin() + size), res)) << size;
    }
    // The compressed form as well.
    const Bytes packed = GoldenZlibFile(builder, 9);
    // Starting at 8 leaves both tags alone, so the loader still goes the way of compressed bodies.
    // The mask is not zero, so the byte really changes.
    for (size_t at = 8; at < packed.size(); ++at) {
        Bytes bad = packed;
        bad[at] ^= 0x5A;
        CUnmanagedRes res;
        if (LoadFromBytes(bad, res)) Exercise(res);
    }
    // Cutting into zlib's trailing checksum may leave every body byte readable.
    for (size_t size = 0; size < packed.size() - 16; ++size) {
        CUnmanagedRes res;
        if (LoadFromBytes(Bytes(packed.begin(), packed.begin() + size), res)) {
            // A cut file may load only if the whole body could still be unpacked, and then it must
            // equal the original.
            EXPECT_TRUE(static_cast<const CRes&>(res) == built) << size;
        }
    }
}

namespace {

// A context-only file by hand: ids, then file records for `files` (three
// entry indices each) with `width`-byte indices.
Bytes ContextBlock(const char* tag, const std::vector<std::string>& entries, uint32_t ids,
                   const std::vector<std::vector<uint32_t>>& files, const std::vector<uint32_t>& fns,
                   uint32_t width, bool pad) {
    // Lays out a context block of any version, valid or not. The index width and the padding are
    // chosen by the caller and not derived, so tests can state exactly what a version expects.
    ByteWriter w;
    w.Tag(tag);
    w.U32(ids);
    w.U32(uint32_t(files.size()));
    // The block tagged CTX1 has no function count, so the number of entries follows the file count
    // directly.
    if (std::string(tag) != "CTX1") w.U32(uint32_t(fns.size()));
    w.U32(uint32_t(entries.size()));
    uint32_t s = 0;
    for (const auto& e : entries) s += w.Entry(e);
    if (pad) w.Pad(s);
    // Writes one entry index in the chosen width. Files and functions share the same width within
    // a block.
    auto index = [&](uint32_t v) {
        if (width == 1) w.U8(uint8_t(v));
        else if (width == 2) w.U16(uint16_t(v));
        else w.U32(v);
    };
    // The three indices of each file come first, then one index for each function.
    for (const auto& f : files)
        for (uint32_t v : f) index(v);
    for (uint32_t v : fns) index(v);
    return w.b;
}

Bytes WriteContext(const CResContext& context) {
    vdl::krt::CDynamicMemOutputStream out(64);
    IOWriter writer{&out};
    // A failed save is reported here, and the bytes written up to then are still returned.
    EXPECT_TRUE(writer.SaveContext(&context));
    return Bytes(out.GetData(), out.GetData() + out.GetSize());
}

bool ReadContext(const Bytes& bytes, CResContext& context) {
    vdl::krt::CMemInputStream in(bytes.data(), unsigned(bytes.size()));
    IOReader reader{&in};
    // Success also needs the reader to stop exactly at the end of the bytes. A block read too
    // short or too far counts as a failure.
    return reader.LoadContext(context) && in.GetPosition() == bytes.size();
}

}  // namespace

TEST(ResContextBlock, IndexWidthsAt255And256Entries) {
    for (const uint32_t n : {255u, 256u}) {
        // n - 3 identifiers and one file whose three parts are new entries.
        CResContext context;
        std::vector<std::string> entries;
        // For 255 entries this gives 252 identifiers, and the file's three parts fill the rest.
        for (uint32_t i = 0; i + 3 < n; ++i) {
            entries.push_back("id" + std::to_string(i));
            context.AddID(TStr(entries.back().c_str()));
        }
        context.AddFile(vdl::resFileId("dir/name.ext"));
        for (const char* part : {"dir/", "name", "ext"}) entries.push_back(part);
        // With 255 entries the highest index is 254 and one byte is used. From 256 entries on the
        // indices take two bytes, although 255 would still fit in one.
        const uint32_t width = n < 256 ? 1 : 2;
        const Bytes expected = ContextBlock("CTX3", entries, n - 3, {{n - 3, n - 2, n - 1}}, {}, width, true);
        EXPECT_EQ(WriteContext(context), expected) << n;
        CResContext loaded;
        ASSERT_TRUE(ReadContext(expected, loaded)) << n;
        EXPECT_TRUE(loaded == context) << n;
    }
    // A 'CTX2' block of 256 entries still uses 1-byte indices.
    std::vector<std::string> entries;
    for (uint32_t i = 0; i < 256; ++i) entries.push_back("k" + std::to_string(i));
    CResContext old;
    // The file's parts are given in falling order, 255, 254, 253, so mixing up folder, name and
    // extension would show. Function 0 shares its entry with the first identifier.
    ASSERT_TRUE(ReadContext(ContextBlock("CTX2", entries, 253, {{255, 254, 253}}, {0}, 1, false), old));
    EXPECT_EQ(old.mIds.size(), 253u);
    // The entry is "k255" without a slash. The folder of a file id gets its closing slash when it
    // is built from such parts.
    EXPECT_STREQ(old.mFiles[0].mPath.GetText(), "k255/");
    EXPECT_EQ(old.mFns[0], FnHnd("k0"));
}

// Thousands of entries of mixed lengths, the longest allowed among them, so
// that entries straddle every way the reader's blocks can split them; the
// reader stops exactly at the end of the block, whatever follows it.
TEST(ResContextBlock, ManyEntriesOfMixedLengthsReadExactly) {
    CResContext context;
    std::vector<std::string> entries;
    for (uint32_t i = 0; i < 3000; ++i) {
        // Every 97th entry has the longest allowed length, and the others run from 6 to 65
        // characters.
        const uint32_t length = i % 97 == 0 ? kMaxIdLength : 6 + (i * 37) % 60;
        // The number in front keeps the identifiers apart. The longest prefix, "2999_", has 5
        // characters, so resize never cuts into it.
        std::string id = std::to_string(i) + "_";
        id.resize(length, char('a' + i % 26));
        entries.push_back(id);
        context.AddID(TStr(id.c_str()));
    }
    // There are no file or function records, so the width passed here writes nothing. The padding
    // after the entries still counts.
    const Bytes block = ContextBlock("CTX3", entries, uint32_t(entries.size()), {}, {}, 2, true);
    ASSERT_EQ(WriteContext(context), block);
    for (const size_t trailing : {size_t(0), size_t(1), size_t(9000)}) {
        Bytes bytes = block;
        // The bytes after the block are not valid block data, and reading into them shows up as a
        // wrong stream position.
        bytes.resize(block.size() + trailing, 0xAB);
        vdl::krt::CMemInputStream in(bytes.data(), unsigned(bytes.size()));
        IOReader reader{&in};
        CResContext loaded;
        ASSERT_TRUE(reader.LoadContext(loaded)) << trailing;
        EXPECT_EQ(in.GetPosition(), block.size()) << "read past the block with " << trailing << " bytes after it";
        EXPECT_TRUE(loaded == context) << trailing;
    }
    // Cut anywhere inside the entries: refused.
    for (size_t size = 20; size < block.size(); size += 997) {
        CResContext cut;
        EXPECT_FALSE(ReadContext(Bytes(block.begin(), block.begin() + size), cut)) << size;
    }
}

TEST(ResContextBlock, PaddingFollowsTheEntrySizes) {
    // One identifier of length L: S = 9 + L.
    for (const uint32_t length : {3u, 4u, 5u, 6u}) {
        const std::string id(length, 'q');
        CResContext context;
        context.AddID(TStr(id.c_str()));
        const Bytes expected = ContextBlock("CTX3", {id}, 1, {}, {}, 1, true);
        // The 20 bytes are the tag and the four counts. For L = 4 the sum is 20 + 13 + 1 = 34.
        EXPECT_EQ(expected.size(), 20 + 9 + length + (9 + length) % 4);
        EXPECT_EQ(WriteContext(context), expected) << "L = " << length;
        CResContext loaded;
        EXPECT_TRUE(ReadContext(expected, loaded)) << "L = " << length;
        EXPECT_TRUE(loaded == context);
    }
}

TEST(ResContextBlock, FileAndFunctionPartsReuseEntries) {
    CResContext context;
    context.AddID(TStr("Dir/"));
    context.AddID(TStr("File"));
    context.AddID(TStr("Ext"));
    context.AddFile(vdl::resFileId("dir/file.ext"));
    context.AddFn(FnHnd("file"));
    // N = A: every part is an identifier; the folder is entry 0.
    EXPECT_EQ(WriteContext(context), ContextBlock("CTX3", {"dir/", "file", "ext"}, 3, {{0, 1, 2}}, {1}, 1, true));

    // Parts looked up in the table as it was before the file: equal parts are
    // appended once each.
    CResContext same;
    // Folder, name and extension are the same text. None of them is in the table before the file
    // is added, so the text is stored three times, with indices 0, 1 and 2.
    same.AddFile(vdl::resFileId("x/", "x/", "x/"));
    EXPECT_EQ(WriteContext(same), ContextBlock("CTX3", {"x/", "x/", "x/"}, 0, {{0, 1, 2}}, {}, 1, true));

    // Identifier texts are stored lower-cased; longer than 1023 bytes cannot be.
    CResContext tooLong;
    // 1024 characters are one more than an entry may have, and the writer refuses it instead of
    // cutting the text.
    tooLong.AddID(TStr(std::string(1024, 'a').c_str()));
    vdl::krt::CDynamicMemOutputStream out(64);
    IOWriter writer{&out};
    EXPECT_FALSE(writer.SaveContext(&tooLong));
}

TEST(ResContextBlock, OlderVersionsAndRefusals) {
    CResContext v1;
    // This version is written without a function count and without padding.
    ASSERT_TRUE(ReadContext(ContextBlock("CTX1", {"a", "b", "c"}, 1, {{0, 1, 2}}, {}, 1, false), v1));
    EXPECT_EQ(v1.mIds.size(), 1u);
    EXPECT_TRUE(v1.mFiles[0].SameFile(vdl::resFileId("a/b.c")));

    ByteWriter cntx;
    // This form has two counts, for identifiers and files, and then plain zero-terminated texts.
    // There are no check words or lengths, and a file is one whole path instead of three indices.
    cntx.Tag("CNTX");
    cntx.U32(2);
    cntx.U32(1);
    cntx.Text0("Alpha");
    cntx.Text0("beta");
    cntx.Text0("Some/Dir/File.Txt");
    CResContext legacy;
    ASSERT_TRUE(ReadContext(cntx.b, legacy));
    EXPECT_EQ(legacy.mIds[0], TStr("alpha"));
    EXPECT_TRUE(legacy.mFiles[0].SameFile(vdl::resFileId("some/dir/file.txt")));

    struct Case {
        const char* name;
        Bytes bytes;
    };
    ByteWriter longId;
    longId.Tag("CTX3");
    // The counts are one identifier, no files, no functions and one entry. After them come a check
    // word and the length 1024, one past the limit, with no text.
    for (uint32_t v : {1u, 0u, 0u, 1u}) longId.U32(v);
    longId.U32(0);
    longId.U32(1024);
    // With a single entry the valid index is 0, so the index 1 in the file and function cases is
    // the first one past the end.
    const Case cases[] = {
        {"unknown tag", ContextBlock("CTX9", {"a"}, 1, {}, {}, 1, true)},
        {"file index past N", ContextBlock("CTX3", {"a"}, 1, {{0, 0, 1}}, {}, 1, true)},
        {"function index past N", ContextBlock("CTX3", {"a"}, 1, {}, {1}, 1, true)},
        {"A above N", ContextBlock("CTX3", {"a"}, 2, {}, {}, 1, true)},
        {"identifier longer than 1023", longId.b},
    };
    for (const Case& c : cases) {
        CResContext context;
        EXPECT_FALSE(ReadContext(c.bytes, context)) << c.name;
    }
}

TEST(ResFile, MalformedTreesAreRefused) {
    vdltest::NotifyCapture capture;
    struct Case {
        const char* name;
        void (*build)(ResBuilder&);
        const char* report;
    };
    // Cell takes type, count, auxiliary field and value, and cells are numbered in the order they
    // are added. For containers and references the value is an offset from the cell's own index,
    // so 1 means the next cell and uint32_t(-2) the one two places back.
    const Case cases[] = {
        {"child range past the cells", [](ResBuilder& b) { b.Cell(eArray, 2, 0, 1); b.Cell(eUInt); },
         "children outside the cells"},
        {"negative child range", [](ResBuilder& b) { b.Cell(eNull); b.Cell(eDict, 1, 0, uint32_t(-2)); },
         "children outside the cells"},
        {"reference outside", [](ResBuilder& b) { b.Cell(eRef, 0, 0, 5); }, "reference outside"},
        {"reference to itself", [](ResBuilder& b) { b.Cell(eRef, 0, 0, 0); }, "cycle"},
        {"array holding itself", [](ResBuilder& b) { b.Cell(eArray, 1, 0, 0); }, "cycle"},
        {"reference chain that loops",
         [](ResBuilder& b) {
             // Cell 0 holds cells 1 and 2. Cell 1 refers to 2 and cell 2 back to 1, so following
             // either one never ends.
             b.Cell(eArray, 2, 0, 1);
             b.Cell(eRef, 0, 0, 1);
             b.Cell(eRef, 0, 0, uint32_t(-1));
         },
         "cycle"},
        {"references between two siblings",
         [](ResBuilder& b) {
             // The loop runs through containers as well as references: array 1 holds cell 3, which
             // refers to array 2, which holds cell 4, which refers to array 1.
             b.Cell(eArray, 2, 0, 1);
             b.Cell(eArray, 1, 0, 2);
             b.Cell(eArray, 1, 0, 2);
             b.Cell(eRef, 0, 0, uint32_t(-1));
             b.Cell(eRef, 0, 0, uint32_t(-3));
         },
         "cycle"},
        {"cell shared by two containers",
         [](ResBuilder& b) {
             // Cell 0 holds cells 1 and 2, and cell 1 holds cell 2 again, so cell 2 would have two
             // parents.
             b.Cell(eArray, 2, 0, 1);
             b.Cell(eArray, 1, 0, 1);
             b.Cell(eUInt);
         },
         "shared"},
        {"cell shared after child ranges out of order",
         [](ResBuilder& b) {
             // Cell 3 is claimed by cell 0 and again by cell 2, with cell 1 taking the range of
             // cell 2 in between. A check that only remembers how far the ranges have come could
             // miss this.
             b.Cell(eArray, 1, 0, 3);
             b.Cell(eArray, 1, 0, 1);
             b.Cell(eArray, 1, 0, 1);
             b.Cell(eUInt);
         },
         "shared"},
        {"identifier index past the context", [](ResBuilder& b) { b.Cell(eId, 0, 0, 3); }, "identifier index"},
        {"file index past the context", [](ResBuilder& b) { b.Cell(eFile, 0, 0, 0); }, "file index"},
        {"function index past the context", [](ResBuilder& b) { b.Cell(eFnHnd, 0, 2, 0); }, "function index"},
        {"vector past the data blob",
         [](ResBuilder& b) {
             // The vector asks for 2 elements of 4 bytes, but the blob holds 4 bytes in all.
             const uint32_t one = 1;
             b.Cell(eFloat, 2, 4, b.Data(&one, 4));
         },
         "numeric vector"},
        {"typed array past the data blob", [](ResBuilder& b) { b.Cell(eArray, 5, 1, b.Data("abcd", 4)); }, "typed array"},
        {"string index past the table", [](ResBuilder& b) { b.Cell(eString, 0, 0, 1); }, "string index"},
        {"string longer than its place", [](ResBuilder& b) { b.Cell(eString, 9, 0, b.Str("abc")); }, "string outside"},
        {"string count short of its zero byte", [](ResBuilder& b) { b.Cell(eString, 2, 0, b.Str("abc")); }, "zero byte"},
        {"nesting deeper than the limit",
         [](ResBuilder& b) {
             // Each array holds the next cell, so the last cell lies one level or more below what
             // the limit allows.
             for (uint32_t i = 0; i < kMaxDepth + 1; ++i) b.Cell(eArray, 1, 0, 1);
             b.Cell(eUInt);
         },
         "too deep"},
        {"walk that doubles at every level",
         [](ResBuilder& b) {
             // Cell 3k is [ref -> 3k+3, ref -> 3k+3]: 2^40 visits.
             for (uint32_t k = 0; k < 40; ++k) {
                 // Both references of a level lead to the same next array, so 121 cells are
                 // enough. No cell is shared and there is no cycle, which leaves the size of the
                 // walk as the reason for the refusal.
                 b.Cell(eArray, 2, 0, 1);
                 b.Cell(eRef, 0, 0, 2);
                 b.Cell(eRef, 0, 0, 1);
             }
             b.Cell(eUInt);
         },
         "too large"},
    };
    for (const Case& c : cases) {
        ResBuilder b;
        c.build(b);
        CUnmanagedRes res;
        b.Build(res);
        bool saved = false;
        const Bytes bytes = SaveToBytes(res, eCompressionNone, true, &saved);
        // Saving must succeed, or the refusal below would say nothing about the loader's checks.
        ASSERT_TRUE(saved) << c.name;
        CUnmanagedRes loaded;
        // Reports of earlier cases are dropped so that a match can only come from this load.
        capture.Clear();
        EXPECT_FALSE(LoadFromBytes(bytes, loaded)) << c.name;
        EXPECT_TRUE(capture.Contains(c.report)) << c.name << ": " << (capture.Count() ? capture.Reports()[0].message : "");
    }
}

// A chain of containers is checked the same whether every child follows its
// container (the common layout) or precedes it: kMaxDepth levels load, one
// more is refused as too deep.
TEST(ResFile, DepthLimitHoldsForChildrenAfterAndBeforeTheirContainer) {
    vdltest::NotifyCapture capture;
    for (const bool childrenFirst : {false, true}) {
        // A level is one cell of the chain, the leaf included, so both layouts below hold exactly
        // this many cells.
        for (const uint32_t levels : {kMaxDepth, kMaxDepth + 1}) {
            SCOPED_TRACE(testing::Message() << (childrenFirst ? "children first" : "containers first")
                                            << ", " << levels << " levels");
            ResBuilder b;
            if (childrenFirst) {
                b.Cell(eUInt);
                // Each array points one cell back. The leaf is cell 0 here and the outermost
                // container is the last cell, so the depth cannot be found by walking down from
                // cell 0.
                for (uint32_t i = 1; i < levels; ++i) b.Cell(eArray, 1, 0, uint32_t(-1));
            } else {
                for (uint32_t i = 1; i < levels; ++i) b.Cell(eArray, 1, 0, 1);
                b.Cell(eUInt);
            }
            CUnmanagedRes res;
            b.Build(res);
            bool saved = false;
            const Bytes bytes = SaveToBytes(res, eCompressionNone, true, &saved);
            ASSERT_TRUE(saved);
            CUnmanagedRes loaded;
            capture.Clear();
            const bool ok = LoadFromBytes(bytes, loaded);
            EXPECT_EQ(ok, levels <= kMaxDepth);
            if (!ok) {
                EXPECT_TRUE(capture.Contains("too deep"));
            }
        }
    }
}

namespace {

// Whether the cells that `build` lays down save, and load back.
bool BuiltTreeLoads(void (*build)(ResBuilder&)) {
    // The builder function is a plain pointer, so the lambdas given to it cannot capture anything.
    // A failed save counts as not loading.
    ResBuilder b;
    build(b);
    CUnmanagedRes res;
    b.Build(res);
    bool saved = false;
    const Bytes bytes = SaveToBytes(res, eCompressionNone, true, &saved);
    if (!saved) return false;
    CUnmanagedRes loaded;
    return LoadFromBytes(bytes, loaded);
}

}  // namespace

TEST(ResFile, ReferencesToAnAncestorLoad) {
    const struct {
        const char* name;
        void (*build)(ResBuilder&);
    } cases[] = {
        {"dictionary holding a reference to itself",
         [](ResBuilder& b) {
             // The value is cell 2, and its offset of -2 leads to cell 0, the dictionary that
             // holds it. A reference to a container above it is allowed, while other loops are
             // refused as cycles.
             b.Cell(eDict, 1, 0, 1);
             b.Cell(eId, 0, 0, b.Id("k"));
             b.Cell(eRef, 0, 0, uint32_t(-2));
         }},
        {"reference two levels up",
         [](ResBuilder& b) {
             // Cell 2 refers to cell 0, past its direct parent in cell 1.
             b.Cell(eArray, 1, 0, 1);
             b.Cell(eArray, 1, 0, 1);
             b.Cell(eRef, 0, 0, uint32_t(-2));
         }},
    };
    for (const auto& c : cases) EXPECT_TRUE(BuiltTreeLoads(c.build)) << c.name;
}

// Child ranges need not come in the order of their containers, nor leave no
// gap: the cells skipped by one range may be claimed by a later one.
TEST(ResFile, ChildRangesInAnyOrderLoad) {
    const struct {
        const char* name;
        void (*build)(ResBuilder&);
    } cases[] = {
        {"second range before the first",
         [](ResBuilder& b) {
             // Cell 1 holds cell 4 and cell 2 holds cell 3, so the later container has the earlier
             // range.
             b.Cell(eArray, 2, 0, 1);
             b.Cell(eArray, 1, 0, 3);
             b.Cell(eArray, 1, 0, 1);
             b.Cell(eUInt);
             b.Cell(eUInt);
         }},
        {"gap filled by a later range that points back",
         [](ResBuilder& b) {
             // Cell 0 holds cell 2 and skips cell 1. Cell 2 holds cell 3, and cell 3 points two
             // back to claim the skipped cell.
             b.Cell(eArray, 1, 0, 2);
             b.Cell(eUInt);
             b.Cell(eArray, 1, 0, 1);
             b.Cell(eArray, 1, 0, uint32_t(-2));
         }},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(BuiltTreeLoads(c.build)) << c.name << ": no cell there has two parents or a cycle";
    }
}

// The loader's verdict on a cell graph as the rules state it, checked the
// plain way: cell by cell the indices, child ranges and single parents (the
// first problem in cell order), then a depth-first search for a cycle
// through children and references, a reference to an ancestor being no edge.
// Meant for graphs far below the depth and walk limits.
const char* ModelTreeVerdict(const std::vector<CResData>& cells, uint32_t ids) {
    // Positions are signed and 64 bits wide, so an index plus a negative offset can be compared
    // with 0, and an index plus a large count does not overflow.
    const int64_t n = int64_t(cells.size());
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    std::vector<uint32_t> parent(cells.size(), kNone);
    // Counts child cells: a dictionary of 3 pairs has 6, an array its count, and a typed array
    // none, because its elements are bytes in the blob.
    auto children = [&](const CResData& cell) -> uint32_t {
        if (cell.Type() == eDict) return 2 * cell.Count();
        if (cell.Type() == eArray && cell.Aux() == 0) return cell.Count();
        return 0;
    };
    // This pass must finish before the cycle search, which needs every parent link, and a
    // container may come after its children.
    for (int64_t i = 0; i < n; ++i) {
        const CResData& cell = cells[size_t(i)];
        if (cell.Type() == eId && cell.mValue >= ids) return "identifier index";
        if (cell.Type() == eRef && (i + cell.Offset() < 0 || i + cell.Offset() >= n)) return "reference outside";
        const uint32_t count = children(cell);
        // An empty container passes with any offset, since it claims no cell.
        if (count == 0) continue;
        const int64_t first = i + cell.Offset();
        if (first < 0 || first + count > n) return "children outside";
        for (uint32_t k = 0; k < count; ++k) {
            // The range is known to lie inside the cells by now, so the links can be read. A
            // second claim on a cell ends the check at this container.
            if (parent[size_t(first + k)] != kNone) return "shared";
            parent[size_t(first + k)] = uint32_t(i);
        }
    }
    auto isAncestor = [&](uint32_t target, uint32_t cell) {
        // Parent links may loop (two containers holding each other): at most
        // n steps.
        uint32_t at = parent[cell];
        for (int64_t steps = 0; at != kNone && steps < n; ++steps, at = parent[at]) {
            if (at == target) return true;
        }
        return false;
    };
    std::vector<std::vector<uint32_t>> edges(cells.size());
    for (int64_t i = 0; i < n; ++i) {
        const CResData& cell = cells[size_t(i)];
        if (cell.Type() == eRef) {
            const uint32_t target = uint32_t(i + cell.Offset());
            // A reference to itself is not one to an ancestor unless the parent links loop, so it
            // stays an edge and is found as a cycle.
            if (!isAncestor(target, uint32_t(i))) edges[size_t(i)].push_back(target);
        }
        for (uint32_t k = 0; k < children(cell); ++k) edges[size_t(i)].push_back(uint32_t(i + cell.Offset() + k));
    }
    std::vector<int> state(cells.size(), 0);  // 0 unseen, 1 on the path, 2 done
    std::function<bool(uint32_t)> cycleFrom = [&](uint32_t at) {
        state[at] = 1;
        for (uint32_t next : edges[at]) {
            // A neighbour still on the current path closes a loop. One that is done has been
            // searched already and cannot lead back here.
            if (state[next] == 1 || (state[next] == 0 && cycleFrom(next))) return true;
        }
        state[at] = 2;
        return false;
    };
    // The search starts from each cell in turn, so a loop that cannot be reached from cell 0 is
    // refused too.
    for (uint32_t i = 0; i < uint32_t(n); ++i) {
        if (state[i] == 0 && cycleFrom(i)) return "cycle";
    }
    return nullptr;
}

// Random small graphs of containers, references, identifiers and leaves,
// mostly laid out as the writer does (children in order after their
// container) with stray offsets mixed in: the loader accepts exactly those the
// model accepts and names the same first problem.
TEST(ResFile, RandomCellGraphsGetTheModelsVerdict) {
    vdltest::NotifyCapture capture;
    // With a fixed seed, mt19937 gives the same sequence on every run, so a failing round can be
    // repeated.
    std::mt19937 rng(20261231);
    auto below = [&](uint32_t bound) { return uint32_t(rng() % bound); };
    std::map<std::string, int> verdicts;
    for (int round = 0; round < 4000; ++round) {
        const uint32_t n = 1 + below(24);
        ResBuilder b;
        // Two identifiers exist, while the graphs draw indices 0 to 2, so about a third of the
        // identifier cells point past the context.
        b.Id("a");
        b.Id("b");
        b.Reserve(n);
        uint32_t nextFree = 1;  // the writer's layout: the next unclaimed cell
        for (uint32_t i = 0; i < n; ++i) {
            // Of 100 draws, 35 give a number, 10 an identifier, 25 an array, 15 a dictionary, 10 a
            // reference and 5 a null.
            const uint32_t pick = below(100);
            if (pick < 35) {
                b.Set(i, eUInt, 0, 0, below(1000));
            } else if (pick < 45) {
                b.Set(i, eId, 0, 0, below(3));
            } else if (pick < 85) {
                const bool dict = pick >= 70;
                const uint32_t count = below(4);
                const uint32_t span = dict ? 2 * count : count;
                uint32_t first;
                // Eight times in ten the children get the next unclaimed cells if they still fit.
                // Otherwise the range starts anywhere from 0 to n + 1, which makes shared cells,
                // cycles and ranges past the end.
                if (below(10) < 8 && nextFree + span <= n) {
                    first = nextFree;
                    nextFree += span;
                } else {
                    first = below(n + 2);
                }
                // The difference is taken with signed numbers and stored as its bit pattern:
                // children at cell 2 of a container at cell 5 give uint32_t(-3).
                b.Set(i, dict ? eDict : eArray, count, 0, uint32_t(int32_t(first) - int32_t(i)));
            } else if (pick < 95) {
                // The target runs from -1 to n, so it can miss the cells by one at either end.
                b.Set(i, eRef, 0, 0, uint32_t(int32_t(below(n + 2)) - 1 - int32_t(i)));
            } else {
                b.Set(i, eNull);
            }
        }
        // The verdict comes from the builder's cells before anything is saved, so it does not
        // depend on the writer or the loader.
        const char* expected = ModelTreeVerdict(b.cells, uint32_t(b.ids.size()));
        CUnmanagedRes res;
        b.Build(res);
        bool saved = false;
        const Bytes bytes = SaveToBytes(res, eCompressionNone, true, &saved);
        ASSERT_TRUE(saved) << "round " << round;
        CUnmanagedRes loaded;
        capture.Clear();
        const bool ok = LoadFromBytes(bytes, loaded);
        ASSERT_EQ(ok, expected == nullptr) << "round " << round << ": the model says "
                                           << (expected ? expected : "accept");
        if (expected != nullptr) {
            ASSERT_TRUE(capture.Contains(expected))
                << "round " << round << ": expected a report of " << expected << ", got "
                << (capture.Count() ? capture.Reports()[0].message : "none");
        }
        ++verdicts[expected ? expected : "accept"];
    }
    // Every verdict has to turn up at least 50 times in the 4000 rounds. Otherwise a change to the
    // odds above could leave a rule untested while the test still passes.
    for (const char* verdict : {"accept", "identifier index", "reference outside", "children outside", "shared", "cycle"}) {
        EXPECT_GE(verdicts[verdict], 50) << "the graphs should often give the verdict " << verdict;
    }
}

// Long runs of leaf cells, in-cell numbers (any auxiliary field) and
// identifiers, broken by cells that need more than their header: numeric
// vectors without data, identifiers at and past the context's end, empty
// containers and nulls, at every position. The loader refuses exactly at the
// first bad cell in cell order, whichever group of cells it falls in.
TEST(ResFile, RunsOfLeafCellsAreRefusedAtTheirFirstBadCell) {
    vdltest::NotifyCapture capture;
    std::mt19937 rng(20270101);
    auto below = [&](uint32_t bound) { return uint32_t(rng() % bound); };
    const EType numbers[] = {eUInt, eInt, eFloat};
    // With three identifiers in the context, 3 is the first bad index. The large values would pass
    // a check that treats the index as a signed number.
    const uint32_t idValues[] = {0u, 1u, 2u, 3u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
    std::map<std::string, int> verdicts;
    for (int round = 0; round < 3000; ++round) {
        const uint32_t n = 1 + below(70);
        // This is 0 to 3, so at most three cells in ten are odd ones, and a quarter of the rounds
        // have none at all.
        const uint32_t odd = below(4);  // how often a cell is not a plain leaf, in tenths
        ResBuilder b;
        b.Id("a");
        b.Id("b");
        b.Id("c");  // identifiers below 3 are in the context
        b.Reserve(n);
        const char* expected = nullptr;
        for (uint32_t i = 0; i < n; ++i) {
            const char* problem = nullptr;
            if (below(10) >= odd) {
                if (below(2) == 0) {
                    // A count of 0 means the number is in the cell itself, so any bits in the
                    // value and any auxiliary field must load.
                    b.Set(i, numbers[below(3)], 0, below(128), uint32_t(rng()));
                } else {
                    b.Set(i, eId, 0, 0, below(3));
                }
            } else {
                switch (below(5)) {
                    case 0:
                        // The blob stays empty in these rounds, so a vector with at least one
                        // element is out of range whatever its other fields say.
                        b.Set(i, numbers[below(3)], 1 + below(4), below(128), below(4));
                        problem = "numeric vector outside the data blob";
                        break;
                    case 1: {
                        const uint32_t value = idValues[below(7)];
                        b.Set(i, eId, 0, 0, value);
                        if (value >= 3) problem = "identifier index past the context";
                        break;
                    }
                    case 2: b.Set(i, eDict); break;
                    case 3: b.Set(i, eArray); break;
                    default: b.Set(i, eNull); break;
                }
            }
            // Only the first problem is kept, because the loader stops there and later bad cells
            // must not change its report.
            if (expected == nullptr) expected = problem;
        }
        CUnmanagedRes built, loaded;
        b.Build(built);
        capture.Clear();
        const bool loads = LoadFromBytes(SaveToBytes(built, eCompressionNone, true), loaded);
        if (expected == nullptr) {
            ASSERT_TRUE(loads && loaded.mCellCount == n) << "round " << round << ": every cell should load";
            // The cells are compared as raw bytes, so unused fields, such as the auxiliary field
            // of a plain number, must come back unchanged too.
            ASSERT_EQ(std::memcmp(loaded.mRoot, b.cells.data(), n * sizeof(CResData)), 0)
                << "round " << round << ": the cells should load as they were written";
        } else {
            ASSERT_FALSE(loads) << "round " << round << ": expected the refusal " << expected;
            // Exactly one report means that the loader stopped at the first bad cell and did not
            // go on to name the later ones.
            ASSERT_EQ(capture.Count(), 1u) << "round " << round << ": one report of the refusal";
            EXPECT_EQ(capture.Reports()[0].message, std::string("Binary resource refused: ") + expected)
                << "round " << round << ": the first bad cell names the refusal";
        }
        ++verdicts[expected ? expected : "accept"];
    }
    // These three are all the outcomes the cells above can have. Each needs at least 200 of the
    // 3000 rounds.
    for (const char* verdict : {"accept", "numeric vector outside the data blob", "identifier index past the context"}) {
        EXPECT_GE(verdicts[verdict], 200) << "the runs should often give the verdict " << verdict;
    }
}

TEST(ResFile, SavedResourcesLoadEqual) {
    ResBuilder b;
    BuildGolden(b);
    CUnmanagedRes res;
    b.Build(res);
    // Upper-case identifiers are stored lower-cased and compare equal.
    res.mContext->mIds[0] = TStr("A");
    for (const ECompressionType compression : {eCompressionNone, eCompressionZlib}) {
        const Bytes bytes = SaveToBytes(res, compression, false);
        CUnmanagedRes loaded;
        ASSERT_TRUE(LoadFromBytes(bytes, loaded));
        EXPECT_TRUE(static_cast<const CRes&>(loaded) == res);
        // The last 16 bytes are the digest. For a compressed file the part before them is the
        // packed form.
        const Bytes body(bytes.begin(), bytes.end() - 16);
        EXPECT_EQ(Bytes(bytes.end() - 16, bytes.end()), Md5Of(body)) << "the trailer is the MD5 of the rest";
    }
    CUnmanagedRes noContext;
    bool ok = true;
    // A resource that was never filled has no context to write, so the save must report failure
    // through ok.
    SaveToBytes(noContext, eCompressionNone, true, &ok);
    EXPECT_FALSE(ok) << "a resource without a context cannot be saved";
}

using restest::LowerTempDir;

// Past 16 MiB the data block is read in growing pieces and the in-memory
// tables' lead added after the last piece.
TEST(ResFile, DataPastTheSingleReadLimitLoadsEqual) {
    ResBuilder b;
    const uint32_t n = 300000;
    b.Reserve(1);
    b.SetContainer(0, eArray, n, 1);
    const uint32_t first = b.Reserve(n);
    std::vector<uint32_t> words(16);
    for (uint32_t i = 0; i < n; ++i) {
        // Every word in the blob is different, so a piece that is read twice, left out or put in
        // the wrong place makes the comparison fail.
        for (uint32_t k = 0; k < 16; ++k) words[k] = i * 16 + k;
        b.Set(first + i, eUInt, 16, 4, b.Vector(words));
    }
    CUnmanagedRes res;
    b.Build(res);
    const Bytes bytes = SaveToBytes(res, eCompressionNone, false);
    // The words alone take 300000 * 16 * 4 = 19200000 bytes, more than the 16777216 of 16 MiB.
    // Fewer or shorter vectors could let the data through in a single read and test nothing new.
    ASSERT_GT(bytes.size(), size_t(16) << 20) << "the file must pass the single-read limit";
    CUnmanagedRes loaded;
    ASSERT_TRUE(LoadFromBytes(bytes, loaded));
    EXPECT_TRUE(static_cast<const CRes&>(loaded) == res);
    // Three quarters of the file is still more than 16 MiB, so the input runs out after the limit
    // has been passed.
    const Bytes cut(bytes.begin(), bytes.begin() + bytes.size() * 3 / 4);
    CUnmanagedRes partial;
    EXPECT_FALSE(LoadFromBytes(cut, partial)) << "a data block cut short is refused";
}

TEST(ResFile, SaveAndLoadByFileIdUseTheLowerCasedName) {
    LowerTempDir dir;
    ResBuilder b;
    BuildGolden(b);
    CUnmanagedRes res;
    b.Build(res);
    // The id has capitals in its name while the file on disk must not. The load below uses yet
    // another spelling and has to find the same file.
    const vdl::resFileId id((dir.path + "Levels_One.QNT").c_str());
    ASSERT_TRUE(SaveRes(id, res, eCompressionNone, true));
    EXPECT_TRUE(std::filesystem::exists(dir.path + "levels_one.qnt"));
    // Binary mode keeps the bytes exactly as they are on disk for the comparison.
    std::ifstream file(dir.path + "levels_one.qnt", std::ios::binary);
    const Bytes onDisk((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(onDisk, GoldenFile(b));

    CUnmanagedRes loaded;
    ASSERT_TRUE(LoadRes(vdl::resFileId((dir.path + "LEVELS_one.qnt").c_str()), loaded));
    EXPECT_TRUE(static_cast<const CRes&>(loaded) == res);

    // The resource is already filled at this point, so the two failed loads also check that the
    // earlier data stays.
    EXPECT_FALSE(LoadRes(vdl::resFileId(), loaded)) << "an empty id opens nothing";
    EXPECT_FALSE(LoadRes(vdl::resFileId((dir.path + "missing.qnt").c_str()), loaded));
    EXPECT_TRUE(loaded.IsLoaded()) << "a failed load leaves the resource as it was";

    // A failed save leaves no file.
    CUnmanagedRes empty;
    // The resource has no context, so the save fails after the id has been accepted, and no
    // partial file may stay behind.
    EXPECT_FALSE(SaveRes(vdl::resFileId((dir.path + "bad.qnt").c_str()), empty, eCompressionNone, true));
    EXPECT_FALSE(std::filesystem::exists(dir.path + "bad.qnt"));

    // Stand-alone context files.
    for (const ECompressionType compression : {eCompressionNone, eCompressionZlib}) {
        // A context can be a file of its own, with no cells after it, and goes through the same
        // two compression forms.
        vdl::krt::CDynamicMemOutputStream out(64);
        ASSERT_TRUE(SaveContext(&out, *res.mContext, compression, true));
        vdl::krt::CMemInputStream in(out.GetData(), out.GetSize());
        CResContext context;
        ASSERT_TRUE(LoadContext(&in, context));
        EXPECT_TRUE(context == *res.mContext);
    }
}

TEST(ResFile, IndependentlyGeneratedFilesMatchTheWriter) {
    // The fuzz corpus is written by a Python generator from the file layout
    // (make_corpus.py); its sample is the golden resource.
    const std::string folder =
        std::string(VDL_TEST_SOURCE_DIR) + "/fuzz/corpus/ResLoadFuzz/";
    auto read = [&](const char* name) {
        std::ifstream file(folder + name, std::ios::binary);
        // A file that cannot be opened gives an empty vector and no error, which is why the first
        // one read is checked for content before it is compared.
        return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    };
    ResBuilder b;
    BuildGolden(b);
    CUnmanagedRes built;
    b.Build(built);
    const Bytes none = read("none.qnt");
    ASSERT_FALSE(none.empty()) << folder;
    // Here the expected bytes do not come from the helpers in this test, so a mistake shared by
    // the writer and GoldenBody would still show.
    EXPECT_EQ(SaveToBytes(built, eCompressionNone, true), none);
    EXPECT_EQ(SaveToBytes(built, eCompressionZlib, false), read("zlib.qnt"));
    // Files with and without compression and one without the magic tag must all load as the same
    // resource.
    for (const char* name : {"none.qnt", "zlib.qnt", "nomagic.qnt"}) {
        CUnmanagedRes loaded;
        ASSERT_TRUE(LoadFromBytes(read(name), loaded)) << name;
        EXPECT_TRUE(static_cast<const CRes&>(loaded) == built) << name;
    }
    // This file is only loaded and read, not compared with the output of the writer.
    CUnmanagedRes legacy;
    ASSERT_TRUE(LoadFromBytes(read("legacy.qnt"), legacy));
    EXPECT_STREQ(CResLock(&legacy)(TStr("key")).AsChar(""), "dir/file.txt");
}
