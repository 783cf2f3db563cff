/*
 * Runs a buffered reader over a synthetic source whose byte at each position can be computed, so
 * results are checked without keeping a copy of the input. The source caps what one call hands out
 * and counts its calls, which lets the tests judge both the bytes that arrive and how often the
 * source is asked. Reads pass from the test through the stream to the source, and a stream with no
 * source at all must give nothing.
 */
#include "krt/streams/CBufferedInputStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using vdl::krt::CBufferedInputStream;
using vdl::krt::IInputStream;

// A source of `size` bytes (byte i is i * 7 + 3) that hands out at most
// `piece` bytes per call and counts the calls.
class PieceSource : public IInputStream {
public:
    PieceSource(unsigned size, unsigned piece) : mSize(size), mPiece(piece) {}
    unsigned Read(void* data, unsigned length) override {
        ++mCalls;
        unsigned n = length < mPiece ? length : mPiece;
        // mPosition never passes mSize, so this unsigned subtraction cannot wrap; at the end it is
        // 0 and so is the result.
        if (n > mSize - mPosition) n = mSize - mPosition;
        for (unsigned i = 0; i < n; ++i) static_cast<uint8_t*>(data)[i] = Byte(mPosition + i);
        mPosition += n;
        return n;
    }
    // The cast keeps the low eight bits: byte 36 is 255 and byte 37, from 262, is 6.
    static uint8_t Byte(unsigned i) { return uint8_t(i * 7 + 3); }
    unsigned mCalls = 0;

private:
    unsigned mSize;
    unsigned mPiece;
    unsigned mPosition = 0;
};

TEST(CBufferedInputStream, GivesTheSourceBytesWhateverTheReadSizes) {
    const unsigned size = 3 * CBufferedInputStream::kBlockSize + 123;
    // Read sizes that cross the block edges, large reads that bypass the
    // buffer, and sources that give short pieces before their end.
    const std::vector<unsigned> patterns[] = {{1, 4, 9, 4, 1000},
                                              {CBufferedInputStream::kBlockSize + 5, 3},
                                              {4, 40000}};
    for (unsigned piece : {1000000u, 4096u, 3u}) {
        for (const std::vector<unsigned>& pattern : patterns) {
            PieceSource source(size, piece);
            CBufferedInputStream stream(&source);
            std::vector<uint8_t> out(size + 64);
            unsigned at = 0;
            for (size_t k = 0; at < size; ++k) {
                const unsigned room = unsigned(out.size()) - at;
                // The 64 spare bytes in out let a request reach past the end of the source. They
                // also keep want above zero, so a Read that gives nothing too early fails the
                // check below instead of looping forever.
                const unsigned want = pattern[k % pattern.size()] < room ? pattern[k % pattern.size()] : room;
                const unsigned got = stream.Read(out.data() + at, want);
                ASSERT_EQ(got, want <= size - at ? want : size - at)
                    << "piece " << piece << ": only the end gives fewer bytes";
                at += got;
            }
            for (unsigned i = 0; i < size; ++i) ASSERT_EQ(out[i], PieceSource::Byte(i)) << "byte " << i;
            uint8_t extra = 0;
            EXPECT_EQ(stream.Read(&extra, 1), 0u) << "0 at the end";
        }
    }
}

TEST(CBufferedInputStream, SmallReadsCostOneSourceCallPerBlock) {
    const unsigned size = 4 * CBufferedInputStream::kBlockSize;
    PieceSource source(size, size);
    CBufferedInputStream stream(&source);
    uint32_t word = 0;
    for (unsigned i = 0; i < size / 4; ++i) ASSERT_EQ(stream.Read(&word, 4), 4u);
    // The source can serve any request whole, so the count depends only on how much the stream
    // asks for at a time.
    EXPECT_EQ(source.mCalls, 4u) << "one call per block of 4-byte reads";
}

TEST(CBufferedInputStream, NullSourceReadsNothing) {
    CBufferedInputStream stream(nullptr);
    char out[4];
    EXPECT_EQ(stream.Read(out, 4), 0u);
}

}  // namespace
