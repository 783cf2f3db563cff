// Hashes every byte written, then passes it on to a target stream.
#pragma once

#include "krt/streams/Streams.h"
#include "krt/strings/CMD5.h"

namespace vdl {
namespace krt {

class CMD5OutputStream : public IOutputStream {
public:
    // The target is not owned.
    explicit CMD5OutputStream(IOutputStream* target) : mTarget(target) {}

    // Hashes all `length` bytes, then returns what the target took.
    unsigned Write(const void* data, unsigned length) override;
    // Finishes the digest of everything written so far.
    void GetHash(THashValue<4>& digest) { mMD5.GetHash(digest); }

private:
    IOutputStream* mTarget;
    CMD5 mMD5;
};

}  // namespace krt
}  // namespace vdl
