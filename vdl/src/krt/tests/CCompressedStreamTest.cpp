// Compressed streams, checked against zlib itself: streams written here must
// inflate with plain zlib once the length words are removed, and streams made
// by an independent writer (Python's zlib, fixtures/) must read back exactly.
#include "krt/streams/CCompressedInputStream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "TestPaths.h"
#include "krt/mem/Mem.h"
#include "krt/streams/CCompressedOutputStream.h"
#include "krt/streams/Streams.h"
#include "vdltest/NotifyCapture.h"

namespace {

using vdl::krt::CCompressedInputStream;
using vdl::krt::CCompressedOutputStream;
using vdl::krt::CMemInputStream;
using vdl::krt::CMemOutputStream;
using vdl::krt::IOutputStream;
using ZsBytes = std::vector<uint8_t>;

// Takes everything it is given, so a writer over it never sees a short write. The bytes belong to
// the sink and stay readable after the writer is gone.
class ZsTestSink : public IOutputStream {
public:
    unsigned Write(const void* data, unsigned length) override {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + length);
        return length;
    }
    ZsBytes bytes;
};

ZsBytes ZsTestData(size_t size, uint32_t seed = 1) {
    // Compressible but not trivial: runs of text with pseudo-random bytes.
    ZsBytes out(size);
    for (size_t i = 0; i < size; ++i) {
        // The generator steps on text positions too, so a random byte depends on its position and
        // the seed alone. The arithmetic wraps modulo 2^32, and the top byte is used because the
        // low bits of such a generator repeat after short periods.
        seed = seed * 1664525u + 1013904223u;
        // Of each 64 bytes, the first 40 are text and the last 24 pseudo-random. The literal has
        // 15 characters, so i % 15 never picks its terminating zero.
        out[i] = (i % 64) < 40 ? uint8_t("engine streams "[i % 15]) : uint8_t(seed >> 24);
    }
    return out;
}

ZsBytes ZsTestCompress(const ZsBytes& data, unsigned blockSize, bool fast = false) {
    ZsTestSink sink;
    {
        // The inner scope matters: the writer's destructor puts out the finishing chunk, so it has
        // to run before sink.bytes is returned. With empty data nothing is written at all, and the
        // destructor alone produces the stream.
        CCompressedOutputStream out(&sink, blockSize, fast);
        if (!data.empty()) {
            EXPECT_EQ(out.Write(data.data(), unsigned(data.size())), data.size());
        }
    }
    return sink.bytes;
}

// Reads the low byte first, whatever the byte order of the machine: 00 00 04 00 gives 0x00040000,
// or 262144. The caller makes sure that four bytes exist at this position.
uint32_t ZsTestWord(const ZsBytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

void ZsTestPutWord(ZsBytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// Chunk lengths of a stream (after the block-size word).
std::vector<uint32_t> ZsTestChunks(const ZsBytes& stream) {
    std::vector<uint32_t> lengths;
    // Starts behind the block-size word. One to three stray bytes after the last chunk end the
    // loop with at short of the stream's size, which the check below catches.
    size_t at = 4;
    while (at + 4 <= stream.size()) {
        const uint32_t n = ZsTestWord(stream, at);
        lengths.push_back(n);
        at += 4 + n;
    }
    EXPECT_EQ(at, stream.size()) << "chunks cover the stream exactly";
    return lengths;
}

// Plain zlib inflate of the joined chunks.
ZsBytes ZsTestInflateWithZlib(const ZsBytes& stream) {
    ZsBytes joined;
    size_t at = 4;
    while (at + 4 <= stream.size()) {
        const uint32_t n = ZsTestWord(stream, at);
        // The length word is used as it stands, so this helper is for streams that are whole;
        // damaged ones go through ZsTestReadAll instead.
        joined.insert(joined.end(), stream.begin() + long(at + 4), stream.begin() + long(at + 4 + n));
        at += 4 + n;
    }
    z_stream z = {};
    EXPECT_EQ(inflateInit(&z), Z_OK);
    ZsBytes out;
    uint8_t buffer[4096];
    z.next_in = joined.data();
    z.avail_in = uInt(joined.size());
    int result = Z_OK;
    // inflate gives Z_OK as long as it makes progress. If the input runs out before the stream is
    // complete it gives Z_BUF_ERROR, so a truncated stream ends the loop and fails the check for
    // Z_STREAM_END.
    while (result == Z_OK) {
        z.next_out = buffer;
        z.avail_out = sizeof(buffer);
        result = inflate(&z, Z_NO_FLUSH);
        // avail_out is what inflate left unused, so the difference is the number of bytes made in
        // this round; the last round seldom fills the buffer.
        out.insert(out.end(), buffer, buffer + (sizeof(buffer) - z.avail_out));
    }
    EXPECT_EQ(result, Z_STREAM_END) << "a complete zlib stream";
    inflateEnd(&z);
    return out;
}

// Takes a short read as the end of the data, which relies on Read filling each request until then.
// If the data is an exact multiple of readSize, one more call that gives 0 ends the loop. readSize
// must be at least 1, since a count can never be below 0.
ZsBytes ZsTestReadAll(const ZsBytes& stream, unsigned readSize) {
    CMemInputStream source(stream.data(), unsigned(stream.size()));
    CCompressedInputStream in(&source);
    ZsBytes out;
    ZsBytes buffer(readSize);
    // The bound turns a reader that never reports an end into a failed comparison rather than a
    // test that hangs.
    for (int guard = 0; guard < 1000000; ++guard) {
        const unsigned got = in.Read(buffer.data(), readSize);
        out.insert(out.end(), buffer.begin(), buffer.begin() + got);
        if (got < readSize) break;
    }
    return out;
}

std::string ZsTestFixture(const char* name) {
    const std::string path = std::string(VDL_TEST_SOURCE_DIR) + "/tests/fixtures/" + name;
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file.good()) << "fixture " << path;
    // The string is built from the whole file by length, so zero bytes in the fixture are kept,
    // and binary mode rules out any newline translation.
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(CCompressedOutputStream, EmptyStreamIsExactlyHeaderAndOneFinishChunk) {
    const ZsBytes stream = ZsTestCompress({}, 256 * 1024, true);
    // The first word is 256 * 1024 = 0x40000 with the low byte first. The second is the chunk
    // length, 8, which matches the eight bytes that follow it.
    const ZsBytes expected = {0x00, 0x00, 0x04, 0x00, 0x08, 0x00, 0x00, 0x00,
                            0x78, 0x01, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(stream, expected);
    EXPECT_TRUE(ZsTestReadAll(stream, 100).empty()) << "reads back as no bytes";
}

TEST(CCompressedOutputStream, EveryChunkButTheLastHoldsOneBlock) {
    const unsigned block = 4096;
    const ZsBytes data = ZsTestData(2 * block);
    for (bool fast : {false, true}) {
        const ZsBytes stream = ZsTestCompress(data, block, fast);
        EXPECT_EQ(ZsTestWord(stream, 0), block);
        const std::vector<uint32_t> chunks = ZsTestChunks(stream);
        // The data fills exactly two blocks, so the finishing chunk carries none of it and only
        // closes the zlib stream.
        ASSERT_EQ(chunks.size(), 3u) << "two full blocks and the finish";
        EXPECT_EQ(ZsTestInflateWithZlib(stream), data) << "plain zlib decodes it";

        // Each full chunk ends at a sync-flush point: the empty stored block.
        size_t at = 4;
        for (int i = 0; i < 2; ++i) {
            // Steps over a length word and its chunk, which leaves at - 4 on the chunk's last four
            // bytes. Read low byte first, 00 00 FF FF is 0xFFFF0000.
            at += 4 + chunks[size_t(i)];
            EXPECT_EQ(ZsTestWord(stream, at - 4), 0xFFFF0000u) << "chunk " << i << " ends 00 00 FF FF";
        }
        // Asking for one byte more than there is makes the first Read come back short, so
        // ZsTestReadAll stops after it and that single call must have crossed both chunks.
        EXPECT_EQ(ZsTestReadAll(stream, 2 * block + 1), data) << "2 x B in one Read";
    }
}

TEST(CCompressedStreams, RoundTripSizesAndReadPatterns) {
    const unsigned block = 1000;
    // The sizes sit just below, on and just above a block edge. At 1000, 2000 and 3000 the last
    // block is full, so the finishing chunk has no data of its own.
    const size_t sizes[] = {1, 999, 1000, 1001, 2000, 2010, 3000, 7777};
    const unsigned readSizes[] = {1, 7, 999, 1000, 1001, 4000};
    for (size_t size : sizes) {
        const ZsBytes data = ZsTestData(size, uint32_t(size));
        const ZsBytes stream = ZsTestCompress(data, block);
        EXPECT_EQ(ZsTestInflateWithZlib(stream), data) << size << " bytes through zlib";
        for (unsigned readSize : readSizes) {
            EXPECT_EQ(ZsTestReadAll(stream, readSize), data) << size << " bytes read by " << readSize;
        }
    }
}

TEST(CCompressedInputStream, ReadsFillTheRequestUntilTheEnd) {
    const unsigned block = 1000;
    const ZsBytes data = ZsTestData(3 * block);
    const ZsBytes stream = ZsTestCompress(data, block);
    CMemInputStream source(stream.data(), unsigned(stream.size()));
    CCompressedInputStream in(&source);
    ZsBytes out(4 * block);
    EXPECT_EQ(in.Read(out.data(), block + 1), block + 1);
    // The first Read took 1001 of the 3000 bytes, so 1999 are left although 4000 are asked for.
    EXPECT_EQ(in.Read(out.data() + block + 1, 4 * block), 2 * block - 1);
    // A Read at the end must leave the buffer alone: the ten bytes it points at are compared with
    // the data just below.
    EXPECT_EQ(in.Read(out.data(), 10), 0u);
    out.resize(3 * block);
    EXPECT_EQ(out, data);

    const ZsBytes shortData = ZsTestData(2 * block + 10);
    const ZsBytes shortStream = ZsTestCompress(shortData, block);
    CMemInputStream shortSource(shortStream.data(), unsigned(shortStream.size()));
    // This reader has already reached its end. Reset must clear that state and take the block size
    // from the new source before it can give the 1000 + 1000 + 10 bytes.
    in.Reset(&shortSource);
    ZsBytes all(4 * block);
    EXPECT_EQ(in.Read(all.data(), 4 * block), 2 * block + 10);
    EXPECT_EQ(in.Read(all.data(), 4 * block), 0u);
}

TEST(CCompressedInputStream, ChunksShorterThanABlockDoNotEndARead) {
    // Explicit sync flushes make chunks that decode to fewer than B bytes; a
    // Read must go on through them rather than stop short of the end.
    const unsigned block = 1000;
    ZsTestSink sink;
    const ZsBytes data = ZsTestData(25);
    {
        CCompressedOutputStream out(&sink, block, false);
        ASSERT_EQ(out.Write(data.data(), 10), 10u);
        ASSERT_TRUE(out.Flush(Z_SYNC_FLUSH));
        ASSERT_EQ(out.Write(data.data() + 10, 5), 5u);
        ASSERT_TRUE(out.Flush(Z_SYNC_FLUSH));
        ASSERT_EQ(out.Write(data.data() + 15, 10), 10u);
    }
    // The two flushes close chunks of 10 and 5 bytes, and the writer's destructor closes the third
    // with the remaining 10.
    EXPECT_EQ(ZsTestChunks(sink.bytes).size(), 3u);
    CMemInputStream source(sink.bytes.data(), unsigned(sink.bytes.size()));
    CCompressedInputStream in(&source);
    ZsBytes out(100);
    EXPECT_EQ(in.Read(out.data(), 20), 20u) << "10 + 5 + 5 of the third chunk";
    EXPECT_EQ(in.Read(out.data() + 20, 80), 5u);
    out.resize(25);
    EXPECT_EQ(out, data);
}

TEST(CCompressedInputStream, ReadsTheStreamOfAnIndependentWriter) {
    const std::string plain = ZsTestFixture("py_stream_plain.bin");
    const std::string stream = ZsTestFixture("py_stream.zs");
    // A missing fixture would read as an empty string, and two empty results would compare equal
    // below; this stops the test before that can happen.
    ASSERT_FALSE(plain.empty());
    const ZsBytes bytes(stream.begin(), stream.end());
    for (unsigned readSize : {1u, 333u, 1000u, 5000u}) {
        const ZsBytes out = ZsTestReadAll(bytes, readSize);
        EXPECT_EQ(std::string(out.begin(), out.end()), plain) << "read by " << readSize;
    }
}

TEST(CCompressedInputStream, BlockSizeLimits) {
    const struct {
        uint32_t blockSize;
        bool ok;
    } cases[] = {{0, false}, {1048577, false}, {0xFFFFFFFFu, false}, {1048576, true}, {1, true}};
    for (const auto& c : cases) {
        ZsBytes stream;
        ZsTestPutWord(stream, c.blockSize);
        const ZsBytes empty = ZsTestCompress({}, 1000);
        // Skips the block-size word of a valid empty stream, so each case differs from a good
        // stream in that one word only. The limit is 1048576: that value is accepted and one more
        // is refused.
        stream.insert(stream.end(), empty.begin() + 4, empty.end());
        CMemInputStream source(stream.data(), unsigned(stream.size()));
        CCompressedInputStream in(&source);
        EXPECT_EQ(in.IsOk(), c.ok) << "block size " << c.blockSize;
        uint8_t byte;
        // The accepted cases hold no data either, so 0 is right for all of them and IsOk alone
        // tells the two kinds apart.
        EXPECT_EQ(in.Read(&byte, 1), 0u);
    }
}

TEST(CCompressedInputStream, DamagedStreamsEndTheDataWithoutCrashing) {
    const unsigned block = 1000;
    const ZsBytes data = ZsTestData(3 * block);
    const ZsBytes good = ZsTestCompress(data, block);
    const std::vector<uint32_t> chunks = ZsTestChunks(good);
    // Position of the second length word: 4 bytes of block size, 4 of the first length word, then
    // the first chunk.
    const size_t secondChunk = 4 + 4 + chunks[0];

    struct Case {
        const char* what;
        ZsBytes stream;
        size_t least;  // bytes that still come out, a correct prefix of the data
        size_t most;
        ZsBytes plain;
    };
    std::vector<Case> cases;
    {
        ZsBytes b = good;
        // XOR with a value other than zero changes every byte of the chunk, while the length words
        // stay right, so the fault shows up only in decoding.
        for (size_t i = secondChunk + 4; i < secondChunk + 4 + chunks[1]; ++i) b[i] ^= 0x5A;
        cases.push_back({"corrupt second chunk", b, block, block, data});
    }
    {
        ZsBytes b(good.begin(), good.begin() + long(secondChunk));
        ZsTestPutWord(b, 0xFFFFFFF0u);
        // With bytes still following, the source does not end right at the bad length. The next
        // case has the same kind of length with nothing behind it.
        b.insert(b.end(), 64, 0);
        cases.push_back({"chunk length far beyond any block", b, block, block, data});
    }
    {
        ZsBytes b(good.begin(), good.begin() + long(secondChunk));
        ZsTestPutWord(b, 2000000u);
        cases.push_back({"chunk length beyond the bound, source ends", b, block, block, data});
    }
    {
        ZsBytes b(good.begin(), good.begin() + long(secondChunk + 4 + chunks[1] / 2));
        // Half a chunk may decode to part of the second block or be dropped altogether, so any
        // total from one block to two is accepted.
        cases.push_back({"stream cut inside a chunk", b, block, 2 * block, data});
    }
    {
        // Keeps the block-size word and two of the four bytes of the first length word, so no
        // chunk can be read.
        ZsBytes b(good.begin(), good.begin() + 6);
        cases.push_back({"cut inside the first length word", b, 0, 0, data});
    }
    {
        ZsBytes b = good;
        b[8] = 0x00;  // zlib header byte
        cases.push_back({"bad zlib header", b, 0, 0, data});
    }
    {
        // One small chunk holding a whole 3-block zlib stream: more than a block.
        const ZsBytes text(3 * block, 'q');
        ZsBytes b;
        ZsTestPutWord(b, block);
        uLongf size = compressBound(uLong(text.size()));
        ZsBytes z(size);
        ASSERT_EQ(compress(z.data(), &size, text.data(), uLong(text.size())), Z_OK);
        // compress has set size to the real length, so the length word is true. What goes beyond
        // the limit is the decoded size, 3000 bytes against a block of 1000, and only the first
        // block may come out.
        ZsTestPutWord(b, uint32_t(size));
        b.insert(b.end(), z.begin(), z.begin() + long(size));
        cases.push_back({"chunk decoding to more than one block", b, block, block, text});
    }
    for (const Case& c : cases) {
        // Reads of 7 bytes meet the damage after many successful calls; reads of 2000 meet it in
        // the middle of a request that has already been partly filled.
        for (unsigned readSize : {7u, 2u * block}) {
            const ZsBytes out = ZsTestReadAll(c.stream, readSize);
            EXPECT_LE(out.size(), c.most) << c.what;
            EXPECT_GE(out.size(), c.least) << c.what;
            // The comparison runs over the output alone, so a correct prefix passes at whatever
            // length the two checks above allow.
            EXPECT_TRUE(std::equal(out.begin(), out.end(), c.plain.begin())) << c.what;
        }
    }
}

// What one reader gives for a stream: the bytes of reads of `readSize`, up to
// `limit` bytes (a reader may leave a stream early), and the end state.
struct ZsTestOutcome {
    ZsBytes bytes;
    bool ok = false;
    bool complete = false;
    bool operator==(const ZsTestOutcome& o) const {
        return bytes == o.bytes && ok == o.ok && complete == o.complete;
    }
};

ZsTestOutcome ZsTestReadWith(CCompressedInputStream& in, const ZsBytes& stream, unsigned readSize, size_t limit) {
    CMemInputStream source(stream.data(), unsigned(stream.size()));
    in.Reset(&source);
    ZsTestOutcome outcome;
    // Taken before any Read, so it tells whether the start of the stream was accepted. Damage
    // further on shows in the bytes and in complete.
    outcome.ok = in.IsOk();
    ZsBytes buffer(readSize);
    // The limit is checked between reads, so the result may exceed it by up to readSize - 1 bytes,
    // and a limit of 0 reads nothing. Both readers overshoot alike, which keeps their outcomes
    // comparable.
    while (outcome.bytes.size() < limit) {
        const unsigned got = in.Read(buffer.data(), readSize);
        outcome.bytes.insert(outcome.bytes.end(), buffer.begin(), buffer.begin() + got);
        if (got < readSize) break;
    }
    outcome.complete = in.IsComplete();
    // source is local to this function and the reader outlives it, so the reader must let go of it
    // here. The end state is taken first because it belongs to the stream being detached.
    in.Reset(nullptr);
    return outcome;
}

// One reader reset from stream to stream (its inflate state reused) gives what
// a fresh reader per stream gives: random streams and block sizes, some
// damaged (flipped bytes, cuts, a broken checksum, a bad header), some left
// half read.
TEST(CCompressedInputStream, ReusedReaderMatchesAFreshReaderPerStream) {
    // A fixed seed gives the same 400 rounds on each run, so the round number in a failure message
    // is enough to reproduce it.
    std::mt19937 random(52);
    const unsigned blocks[] = {64, 1000, 4096, 4096, 4096, 65536};
    CCompressedInputStream reused(nullptr);
    size_t damaged = 0, whole = 0;
    for (int round = 0; round < 400; ++round) {
        const unsigned block = blocks[random() % 6];
        const ZsBytes data = ZsTestData(random() % 20000, uint32_t(random()));
        ZsBytes stream = ZsTestCompress(data, block, random() % 2 == 0);
        const unsigned kind = random() % 6;
        if (kind == 1) {
            for (int flips = 1 + int(random() % 3); flips > 0; --flips) {
                // The mask lies between 1 and 255 and is never 0, so each flip really changes the
                // byte it hits.
                stream[random() % stream.size()] ^= uint8_t(1 + random() % 255);
            }
        } else if (kind == 2) {
            // The new length is always below the old one and may be 0, so a source with no bytes
            // at all is covered too.
            stream.resize(random() % stream.size());
        } else if (kind == 3) {
            stream[stream.size() - 1 - random() % 4] ^= 0x10;  // the Adler-32 at the end
        } else if (kind == 4 && stream.size() > 9) {
            // Offset 8 lies behind the block-size word and the first length word; the size test
            // makes sure that bytes 8 and 9 exist.
            stream[8 + random() % 2] ^= 0x20;  // the zlib header
        }
        damaged += kind >= 1 && kind <= 4;
        const unsigned readSize = 1 + unsigned(random() % (3 * block));
        // About one round in four leaves its stream early, so the reused reader is reset with data
        // still pending. The + 1 avoids a modulo by zero for empty data and lets the limit reach
        // the full size.
        const size_t limit = random() % 4 == 0 ? random() % (data.size() + 1) : SIZE_MAX;
        CCompressedInputStream fresh(nullptr);
        const ZsTestOutcome expected = ZsTestReadWith(fresh, stream, readSize, limit);
        const ZsTestOutcome got = ZsTestReadWith(reused, stream, readSize, limit);
        ASSERT_TRUE(got == expected) << "round " << round << " kind " << kind << " block " << block << ": "
                                     << got.bytes.size() << " vs " << expected.bytes.size() << " bytes";
        // Agreement alone would also hold for two readers that are wrong in the same way, so
        // rounds without damage or limit are compared with the original data as well.
        if (kind == 0 && limit == SIZE_MAX) {
            EXPECT_EQ(got.bytes, data) << "round " << round;
            EXPECT_TRUE(got.complete) << "round " << round;
            ++whole;
        }
    }
    // Guards against a choice of seed that leaves the test hollow. Four kinds in six are damaged,
    // about 267 of 400 rounds; undamaged and unlimited ones are 1/6 * 3/4 of them, about 50.
    EXPECT_GT(damaged, 200u);
    EXPECT_GT(whole, 30u);
}

TEST(CCompressedInputStream, NullBufferIsReported) {
    const ZsBytes stream = ZsTestCompress(ZsTestData(10), 100);
    CMemInputStream source(stream.data(), unsigned(stream.size()));
    CCompressedInputStream in(&source);
    vdltest::NotifyCapture capture;
    // The refused call must not use up any of the stream, because the Read at the end asks for all
    // ten bytes and has to get them.
    EXPECT_EQ(in.Read(nullptr, 5), 0u);
    ASSERT_EQ(capture.Count(), 1u);
    EXPECT_EQ(capture.Reports()[0].libraryCode, 256u);
    EXPECT_EQ(capture.Reports()[0].expression, "aData");
    EXPECT_TRUE(capture.Contains("CCompressedInputStream::::Read, null aData pointer received!!"));
    uint8_t out[10];
    EXPECT_EQ(in.Read(out, 10), 10u) << "the stream is still usable";
}

TEST(CCompressedOutputStream, TargetFailureIsReported) {
    // The block-size word and one length word take eight of these bytes, which leaves four for the
    // compressed chunk.
    uint8_t small[12];
    CMemOutputStream target(small, sizeof(small));
    CCompressedOutputStream out(&target, 100, false);
    const ZsBytes data = ZsTestData(500);
    // 500 bytes are more than a block of 100, so a chunk has to go out during Write itself and the
    // failure shows in its result, as 0 rather than a partial count.
    EXPECT_EQ(out.Write(data.data(), unsigned(data.size())), 0u) << "the first chunk does not fit";

    CCompressedOutputStream detached(nullptr, 100, false);
    EXPECT_EQ(detached.Write(data.data(), 10), 0u);
    EXPECT_FALSE(detached.Flush(Z_SYNC_FLUSH));
}

TEST(CCompressedOutputStream, ResetFinishesAndRestarts) {
    // One writer reused for two entries, as the package data files do.
    const unsigned block = 256 * 1024;
    ZsTestSink first;
    ZsTestSink second;
    const ZsBytes a = ZsTestData(3000, 7);
    const ZsBytes b = ZsTestData(5000, 9);
    CCompressedOutputStream out(&first, block, true);
    ASSERT_EQ(out.Write(a.data(), unsigned(a.size())), a.size());
    // 3000 bytes are far below the block size, so no full block has forced a chunk out yet. Reset
    // has to finish the first stream into its old target before it turns to the new one.
    out.Reset(&second, true);
    EXPECT_EQ(ZsTestInflateWithZlib(first.bytes), a);
    ASSERT_EQ(out.Write(b.data(), unsigned(b.size())), b.size());
    // With no next target, Reset still completes the second stream, so its bytes can be checked
    // while the writer is alive.
    out.Reset(nullptr, true);
    EXPECT_EQ(ZsTestInflateWithZlib(second.bytes), b);
    EXPECT_EQ(ZsTestReadAll(second.bytes, 100000), b);
}

TEST(CCompressedStreams, TinyBlocksStillRoundTrip) {
    // Twice a block of 1 or 2 bytes cannot hold a compressed block; the writer
    // keeps room for the worst case.
    for (unsigned block : {1u, 2u, 7u}) {
        const ZsBytes data = ZsTestData(50, block);
        const ZsBytes stream = ZsTestCompress(data, block);
        EXPECT_EQ(ZsTestInflateWithZlib(stream), data) << "block " << block;
        EXPECT_EQ(ZsTestReadAll(stream, 3), data) << "block " << block;
    }
}

// Fails every allocation of at least `sZsFailAbove` bytes.
uint32_t sZsFailAbove = 0;
// The hook is a plain function pointer and cannot carry state, so the allocator it forwards to is
// kept here. It must be set before the failing hook is installed, or small requests would have
// nowhere to go.
vdl::krt::mem::TAllocDescr sZsPrevious;
void* ZsTestFailingAlloc(uint32_t size, int pool) {
    return size >= sZsFailAbove ? nullptr : sZsPrevious.mAlloc(size, pool);
}

TEST(CCompressedStreams, AllocationFailuresAreRefusals) {
    const ZsBytes data = ZsTestData(5000);
    const ZsBytes stream = ZsTestCompress(data, 1048576);
    vdl::krt::mem::TAllocDescr current;
    {
        vdltest::NotifyCapture quiet;  // an incomplete descriptor only reads the hooks
        current = vdl::krt::mem::SetAllocator(vdl::krt::mem::TAllocDescr{});
    }
    sZsPrevious = current;
    // Only mAlloc is replaced. The other hooks stay those of the allocator that really provides
    // the memory, so whatever it hands out goes back to the same place.
    vdl::krt::mem::TAllocDescr failing = current;
    failing.mAlloc = &ZsTestFailingAlloc;
    // Equal to the block size used here: buffers for a whole block are refused while smaller
    // requests still succeed.
    sZsFailAbove = 1048576;
    vdl::krt::mem::SetAllocator(failing);

    CMemInputStream source(stream.data(), unsigned(stream.size()));
    CCompressedInputStream in(&source);
    const bool inputOk = in.IsOk();
    ZsTestSink sink;
    CCompressedOutputStream out(&sink, 1048576, false);
    const unsigned written = out.Write("abc", 3);

    // The allocator comes back before anything is checked, so the checks themselves run with
    // working memory. That is why the results above were put into locals first.
    vdl::krt::mem::SetAllocator(sZsPrevious);
    EXPECT_FALSE(inputOk) << "no room for the decoded block";
    EXPECT_EQ(written, 0u) << "no room for the output buffer";
    EXPECT_TRUE(sink.bytes.empty());

    // With memory back, the same objects work again.
    source.Set(stream.data(), unsigned(stream.size()));
    in.Reset(&source);
    // One byte more than the data, so a count equal to data.size() also shows that the end was
    // reached.
    ZsBytes back(data.size() + 1);
    EXPECT_EQ(in.Read(back.data(), unsigned(back.size())), data.size());
}

}  // namespace
