/*
 * A growable byte buffer between a socket that writes at the end and a reader that takes from the
 * front. The unread bytes lie from mRead up to mWrite, with 0 <= mRead <= mWrite <= mCapacity. A
 * writer calls SpaceNeeded, fills the tail and then reports the amount through SetWrittenData;
 * ReadData only advances mRead, and the space it frees is regained by a later SpaceNeeded.
 */
#include "sal/net/CNetRecvBuffer.h"

#include <cstring>

#include "krt/mem/Mem.h"

namespace vdl {
namespace sal {

CNetRecvBuffer::~CNetRecvBuffer() { krt::mem::Free(mData); }

bool CNetRecvBuffer::SpaceNeeded(int n) {
    const int free = mCapacity - mWrite;
    if (n < 0 || free >= n) {
        return true;
    }
    const int unread = mWrite - mRead;
    // With capacity 100, mRead 60 and mWrite 90, 30 bytes are unread and 10 are free at the end.
    // Asking for 50 fits in 10 + 60, so the data slides to the front; asking for 80 does not, so a
    // block of 110 is allocated. A failed allocation leaves the buffer as it was.
    if (n > free + mRead) {
        const int64_t capacity = int64_t(unread) + n;
        if (capacity > INT32_MAX) {
            return false;
        }
        auto* block = static_cast<uint8_t*>(krt::mem::Alloc(static_cast<uint32_t>(capacity), krt::mem::POOL_DEFAULT));
        if (block == nullptr) {
            return false;
        }
        if (unread > 0) std::memcpy(block, mData + mRead, static_cast<size_t>(unread));
        krt::mem::Free(mData);
        mData = block;
        mCapacity = static_cast<int32_t>(capacity);
    } else if (unread > 0) {
        // The two ranges may overlap, hence memmove.
        std::memmove(mData, mData + mRead, static_cast<size_t>(unread));
    }
    mWrite = unread;
    mRead = 0;
    return true;
}

void CNetRecvBuffer::SetWrittenData(int n) {
    // A count that is negative or runs past the capacity is ignored whole, not clipped.
    if (n >= 0 && int64_t(mWrite) + n <= mCapacity) {
        mWrite += n;
    }
}

// Returns the bytes copied, which may be fewer than asked: 50 asked with 30 unread gives 30, and
// an empty buffer gives 0. A negative len comes back unchanged.
int CNetRecvBuffer::ReadData(void* destination, int len) {
    const int unread = mWrite - mRead;
    const int count = len < unread ? len : unread;
    if (count > 0) {
        std::memcpy(destination, mData + mRead, static_cast<size_t>(count));
        mRead += count;
        return count;
    }
    return len < 0 ? len : count;
}

}  // namespace sal
}  // namespace vdl
