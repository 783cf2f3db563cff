/*
 * Passes reads through to mSource and adds only the bytes actually delivered to mMD5.
 */
#include "krt/streams/CMD5InputStream.h"

namespace vdl {
namespace krt {

unsigned CMD5InputStream::Read(void* data, unsigned length) {
    if (mSource == nullptr) return 0;
    const unsigned read = mSource->Read(data, length);
    if (read != 0) mMD5.AddData(data, read);
    return read;
}

}  // namespace krt
}  // namespace vdl
