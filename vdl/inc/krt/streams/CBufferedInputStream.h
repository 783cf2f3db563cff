// Reads another stream in blocks, so that many small reads (words, short
// records) cost one call on the source per block. Reads of a block or more
// go straight to the source once the buffer is drained. The source is read
// ahead by up to one block: use it where nothing else reads the source after
// this stream (a file opened for one load).
#pragma once

#include <cstdint>

#include "krt/streams/Streams.h"

namespace vdl {
namespace krt {

class CBufferedInputStream : public IInputStream {
public:
    static constexpr unsigned kBlockSize = 16384;

    // `source` is not owned and must outlive the stream.
    explicit CBufferedInputStream(IInputStream* source) : mSource(source) {}
    CBufferedInputStream(const CBufferedInputStream&) = delete;
    CBufferedInputStream& operator=(const CBufferedInputStream&) = delete;

    // Copies `length` bytes, fewer only when the source has ended (a read of
    // the source gave 0 bytes).
    unsigned Read(void* data, unsigned length) override;

private:
    IInputStream* mSource;
    unsigned mBegin = 0;  // next unread byte of mBuffer
    unsigned mEnd = 0;    // bytes of mBuffer filled
    bool mSourceEnded = false;  // the source gave 0 bytes
    uint8_t mBuffer[kBlockSize];
};

}  // namespace krt
}  // namespace vdl
