#include "krt/streams/CCompressedOutputStream.h"

#include <zlib.h>

#include <cstring>

#include "krt/mem/Mem.h"
#include "krt/streams/ZlibSupport.h"

namespace vdl {
namespace krt {

namespace {

constexpr uint32_t kDeflateStateSize = (sizeof(z_stream) + 15) & ~uint32_t(15);
constexpr unsigned kMaxWriterBlockSize = 1048576;

}  // namespace

CCompressedOutputStream::CCompressedOutputStream(IOutputStream* target, unsigned blockSize,
                                                 bool fast)
    : mTarget(nullptr),
      mZStream(nullptr),
      mBlockSize(blockSize),
      mFed(0),
      mLastTotalOut(0),
      mOutputSize(0),
      mOutput(nullptr) {
    // Block sizes a reader refuses make no stream at all.
    if (blockSize == 0 || blockSize > kMaxWriterBlockSize) return;
    // Twice the block, and never less than one block's worst compressed form.
    uint64_t room = uint64_t(blockSize) * 2;
    const uint64_t bound = zsupport::ChunkBound(blockSize);
    if (room < bound) room = bound;
    mZStream = static_cast<z_stream*>(
        mem::Alloc(uint32_t(kDeflateStateSize + room), mem::POOL_DEFAULT));
    if (mZStream == nullptr) return;
    mOutputSize = uint32_t(room);
    mOutput = reinterpret_cast<uint8_t*>(mZStream) + kDeflateStateSize;
    Reset(target, fast);
}

CCompressedOutputStream::~CCompressedOutputStream() {
    Reset(nullptr, false);
    mem::Free(mZStream);
}

bool CCompressedOutputStream::EmitChunk() {
    const uint32_t count = mOutputSize - mZStream->avail_out;
    mLastTotalOut = uint32_t(mZStream->total_out);
    bool ok = true;
    if (count != 0) {
        uint8_t word[4];
        zsupport::StoreWord(word, count);
        ok = mTarget->Write(word, 4) == 4 && mTarget->Write(mOutput, count) == count;
    }
    mZStream->next_out = mOutput;
    mZStream->avail_out = mOutputSize;
    return ok;
}

void CCompressedOutputStream::Reset(IOutputStream* target, bool fast) {
    if (mTarget != nullptr) {
        if (deflate(mZStream, Z_FINISH) == Z_STREAM_END) EmitChunk();
        deflateEnd(mZStream);
        mTarget = nullptr;
    }
    mFed = 0;
    mLastTotalOut = 0;
    if (target == nullptr || mZStream == nullptr) return;

    std::memset(mZStream, 0, sizeof(z_stream));
    mZStream->zalloc = &zsupport::Alloc;
    mZStream->zfree = &zsupport::Free;
    if (deflateInit(mZStream, fast ? 1 : 9) != Z_OK) return;
    mZStream->next_in = Z_NULL;
    mZStream->avail_in = 0;
    mZStream->next_out = mOutput;
    mZStream->avail_out = mOutputSize;

    uint8_t word[4];
    zsupport::StoreWord(word, mBlockSize);
    if (target->Write(word, 4) != 4) {
        deflateEnd(mZStream);
        return;
    }
    mTarget = target;
}

unsigned CCompressedOutputStream::Write(const void* data, unsigned length) {
    if (mTarget == nullptr || (data == nullptr && length != 0)) return 0;
    const uint8_t* input = static_cast<const uint8_t*>(data);
    unsigned left = length;
    while (left > 0) {
        const unsigned room = mBlockSize - mFed;
        const unsigned piece = left < room ? left : room;
        mZStream->next_in = const_cast<Bytef*>(input);
        mZStream->avail_in = piece;
        mFed += piece;
        if (deflate(mZStream, Z_NO_FLUSH) != Z_OK || mZStream->avail_in != 0) return 0;
        input += piece;
        left -= piece;
        if (mFed == mBlockSize) {
            // The output room holds a whole block's compressed form, so a full
            // buffer here means zlib did not finish the flush.
            if (deflate(mZStream, Z_SYNC_FLUSH) != Z_OK || mZStream->avail_out == 0) return 0;
            if (!EmitChunk()) return 0;
            mFed = 0;
        }
    }
    return length;
}

bool CCompressedOutputStream::Flush(unsigned flushMode) {
    if (mTarget == nullptr) return false;
    const int result = deflate(mZStream, int(flushMode));
    if (flushMode == Z_FINISH) {
        if (result != Z_STREAM_END) return false;
    } else if (result != Z_OK) {
        return false;
    }
    return EmitChunk();
}

}  // namespace krt
}  // namespace vdl
