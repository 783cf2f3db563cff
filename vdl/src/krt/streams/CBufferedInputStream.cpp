/*
 * Serves reads from a block buffer refilled from mSource, where mBegin and mEnd bound the unread
 * bytes. A source read of 0 sets mSourceEnded, after which the source is not asked again.
 */
#include "krt/streams/CBufferedInputStream.h"

#include <cstring>

namespace vdl {
namespace krt {

unsigned CBufferedInputStream::Read(void* data, unsigned length) {
    uint8_t* out = static_cast<uint8_t*>(data);
    unsigned done = 0;
    while (done < length) {
        if (mBegin < mEnd) {
            const unsigned available = mEnd - mBegin;
            const unsigned take = length - done < available ? length - done : available;
            std::memcpy(out + done, mBuffer + mBegin, take);
            mBegin += take;
            done += take;
            continue;
        }
        if (mSource == nullptr || mSourceEnded) break;
        const unsigned rest = length - done;
        // The buffer is empty here, so reading directly into the caller's memory keeps the byte
        // order and saves a copy. Smaller remainders go through the buffer.
        if (rest >= kBlockSize) {
            const unsigned got = mSource->Read(out + done, rest);
            if (got == 0) {
                mSourceEnded = true;
                break;
            }
            done += got;
            continue;
        }
        mBegin = 0;
        mEnd = mSource->Read(mBuffer, kBlockSize);
        if (mEnd == 0) {
            mSourceEnded = true;
            break;
        }
    }
    return done;
}

}  // namespace krt
}  // namespace vdl
