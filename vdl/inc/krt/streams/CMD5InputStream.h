// Reads from a source stream and hashes every byte that passes through.
#pragma once

#include "krt/streams/Streams.h"
#include "krt/strings/CMD5.h"

namespace vdl {
namespace krt {

class CMD5InputStream : public IInputStream {
public:
    // The source is not owned.
    explicit CMD5InputStream(IInputStream* source) : mSource(source) {}

    // Reads from the source and hashes the bytes actually read.
    unsigned Read(void* data, unsigned length) override;
    // Finishes the digest of everything read so far.
    void GetHash(THashValue<4>& digest) { mMD5.GetHash(digest); }

private:
    IInputStream* mSource;
    CMD5 mMD5;
};

}  // namespace krt
}  // namespace vdl
