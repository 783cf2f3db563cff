// Reads the compressed-stream format (see CCompressedOutputStream) from a
// source stream. Block sizes from 1 to 1 MiB are accepted; a chunk longer than
// the block can compress to, or a damaged zlib stream, ends the data. A short
// Read means the end of the data or a failure.
#pragma once

#include <cstdint>

#include "krt/streams/Streams.h"

struct z_stream_s;

namespace vdl {
namespace krt {

class CCompressedInputStream : public IInputStream {
public:
    static constexpr unsigned kMaxBlockSize = 1048576;
    static constexpr unsigned kFirstChunkCapacity = 0x8000;

    // The source is not owned.
    explicit CCompressedInputStream(IInputStream* source);
    ~CCompressedInputStream() override;
    CCompressedInputStream(const CCompressedInputStream&) = delete;
    CCompressedInputStream& operator=(const CCompressedInputStream&) = delete;

    // Ends the current decoding and starts on `source` (null: detach). The
    // inflate state outlives a detach and is reset for the next source, so a
    // reader of many streams sets it up once.
    void Reset(IInputStream* source);
    // True while a source is attached (a refused header clears it).
    bool IsOk() const { return mSource != nullptr; }
    unsigned Read(void* data, unsigned length) override;

    unsigned GetBlockSize() const { return mBlockSize; }
    // True once the zlib stream reached its end and its Adler-32 matched.
    bool IsComplete() const { return mComplete; }

private:
    // Decodes the next chunk into `destination` (room for one block) and
    // returns the bytes produced.
    unsigned DecodeChunk(uint8_t* destination);
    void Detach();
    // Ends the inflate state and frees the state block.
    void ReleaseState();

    IInputStream* mSource;
    unsigned mChunkCapacity;
    uint8_t* mChunk;
    unsigned mBlockSize;
    unsigned mAvail;
    uint8_t* mBlock;
    z_stream_s* mZStream;
    unsigned mPos;
    bool mEnd;
    bool mComplete;
    bool mInflating;      // the inflate state is live (kept across sources)
    unsigned mStateSize;  // block size the state block was sized for
};

}  // namespace krt
}  // namespace vdl
