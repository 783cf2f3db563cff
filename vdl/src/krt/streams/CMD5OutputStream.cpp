/*
 * Feeds mMD5 before forwarding each write; without mTarget it still hashes but returns 0.
 */
#include "krt/streams/CMD5OutputStream.h"

namespace vdl {
namespace krt {

unsigned CMD5OutputStream::Write(const void* data, unsigned length) {
    mMD5.AddData(data, length);
    return mTarget != nullptr ? mTarget->Write(data, length) : 0;
}

}  // namespace krt
}  // namespace vdl
