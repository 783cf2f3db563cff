// Writes the compressed-stream format to a target stream: a 32-bit block size
// B, then length-prefixed chunks of one zlib stream, each chunk but the last
// holding exactly B input bytes and ending at a sync flush. All words are
// little-endian. The stream is complete only after Reset or destruction.
#pragma once

#include <cstdint>

#include "krt/streams/Streams.h"

struct z_stream_s;

namespace vdl {
namespace krt {

class CCompressedOutputStream : public IOutputStream {
public:
    // `fast`: compression level 1, otherwise 9. The target is not owned.
    CCompressedOutputStream(IOutputStream* target, unsigned blockSize, bool fast);
    ~CCompressedOutputStream() override;
    CCompressedOutputStream(const CCompressedOutputStream&) = delete;
    CCompressedOutputStream& operator=(const CCompressedOutputStream&) = delete;

    // Finishes the current stream (if any) and starts a new one on `target`
    // (null: stay detached).
    void Reset(IOutputStream* target, bool fast);
    // `length`, or 0 when zlib or the target failed.
    unsigned Write(const void* data, unsigned length) override;
    // deflate with `flushMode` (2 sync, 4 finish) and emit the output as a chunk.
    bool Flush(unsigned flushMode);

    bool IsAttached() const { return mTarget != nullptr; }
    unsigned GetBlockSize() const { return mBlockSize; }

private:
    bool EmitChunk();

    IOutputStream* mTarget;
    z_stream_s* mZStream;  // followed in the same block by the output buffer
    unsigned mBlockSize;
    unsigned mFed;
    unsigned mLastTotalOut;
    unsigned mOutputSize;  // bytes of the output buffer
    uint8_t* mOutput;
};

}  // namespace krt
}  // namespace vdl
