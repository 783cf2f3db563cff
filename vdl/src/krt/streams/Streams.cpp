/*
 * Reads from and writes to fixed memory ranges, advancing mPosition by the bytes copied and
 * cutting short requests that pass the end.
 */
#include "krt/streams/Streams.h"

#include "sal/libc/libc.h"

namespace vdl {
namespace krt {

unsigned CMemInputStream::Read(void* data, unsigned length) {
    const unsigned left = mSize - mPosition;
    // With 10 bytes and position 8, a request for 5 copies 2.
    const unsigned count = length < left ? length : left;
    if (count == 0 || data == nullptr) return 0;
    sal::MemoryCopy(data, mData + mPosition, count);
    mPosition += count;
    return count;
}

unsigned CMemOutputStream::Write(const void* data, unsigned length) {
    const unsigned left = mCapacity - mPosition;
    const unsigned count = length < left ? length : left;
    if (count == 0 || data == nullptr) return 0;
    sal::MemoryCopy(mBuffer + mPosition, data, count);
    mPosition += count;
    return count;
}

}  // namespace krt
}  // namespace vdl
