#include "krt/streams/CCompressedInputStream.h"

#include <zlib.h>

#include <cstring>

#include "krt/dbg/Notify.h"
#include "krt/mem/Mem.h"
#include "krt/streams/ZlibSupport.h"

namespace vdl {
namespace krt {

namespace {

// The state block: the inflate state followed by the decoded-block buffer.
constexpr uint32_t kInflateStateSize = (sizeof(z_stream) + 15) & ~uint32_t(15);

}  // namespace

CCompressedInputStream::CCompressedInputStream(IInputStream* source)
    : mSource(nullptr),
      mChunkCapacity(0),
      mChunk(nullptr),
      mBlockSize(0),
      mAvail(0),
      mBlock(nullptr),
      mZStream(nullptr),
      mPos(0),
      mEnd(false),
      mComplete(false),
      mInflating(false),
      mStateSize(0) {
    Reset(source);
}

CCompressedInputStream::~CCompressedInputStream() {
    Reset(nullptr);
    ReleaseState();
    mem::Free(mChunk);
}

void CCompressedInputStream::Detach() {
    mSource = nullptr;
    mAvail = 0;
    mPos = 0;
}

void CCompressedInputStream::ReleaseState() {
    if (mInflating) {
        inflateEnd(mZStream);
        mInflating = false;
    }
    mem::Free(mZStream);
    mZStream = nullptr;
    mBlock = nullptr;
    mStateSize = 0;
}

void CCompressedInputStream::Reset(IInputStream* source) {
    mEnd = false;
    mComplete = false;
    Detach();
    if (source == nullptr) return;

    uint8_t header[4];
    if (source->Read(header, 4) != 4) return;
    const uint32_t blockSize = zsupport::LoadWord(header);
    if (blockSize == 0 || blockSize > kMaxBlockSize) {
        ReleaseState();
        return;
    }
    if (mZStream == nullptr || mStateSize != blockSize) {
        ReleaseState();
        mZStream = static_cast<z_stream*>(mem::Alloc(kInflateStateSize + blockSize, mem::POOL_DEFAULT));
        if (mZStream == nullptr) return;
        mStateSize = blockSize;
        mBlock = reinterpret_cast<uint8_t*>(mZStream) + kInflateStateSize;
    }
    mBlockSize = blockSize;

    // A live inflate state is reset for the next stream (its window and state
    // blocks kept): the same start as a fresh one, without the allocations.
    if (mInflating && inflateReset(mZStream) != Z_OK) {
        inflateEnd(mZStream);
        mInflating = false;
    }
    if (!mInflating) {
        std::memset(mZStream, 0, sizeof(z_stream));
        mZStream->zalloc = &zsupport::Alloc;
        mZStream->zfree = &zsupport::Free;
        if (inflateInit(mZStream) != Z_OK) {
            ReleaseState();
            return;
        }
        mInflating = true;
    }
    mSource = source;
    mAvail = DecodeChunk(mBlock);
    mPos = 0;
}

unsigned CCompressedInputStream::DecodeChunk(uint8_t* destination) {
    if (mEnd || mSource == nullptr) return 0;
    uint8_t word[4];
    if (mSource->Read(word, 4) != 4) {
        mEnd = true;
        return 0;
    }
    const uint32_t length = zsupport::LoadWord(word);
    // A zero length ends the stream; a chunk longer than any block compresses
    // to can only come from damaged data.
    if (length == 0 || length > zsupport::ChunkBound(mBlockSize)) {
        mEnd = true;
        return 0;
    }
    if (length > mChunkCapacity) {
        const uint32_t capacity =
            mChunk == nullptr && length < kFirstChunkCapacity ? kFirstChunkCapacity : length;
        uint8_t* chunk = static_cast<uint8_t*>(mem::Alloc(capacity, mem::POOL_DEFAULT));
        if (chunk == nullptr) {
            mEnd = true;
            return 0;
        }
        mem::Free(mChunk);
        mChunk = chunk;
        mChunkCapacity = capacity;
    }
    const unsigned got = mSource->Read(mChunk, length);
    if (got < length) mEnd = true;  // the source ended inside the chunk

    mZStream->next_in = mChunk;
    mZStream->avail_in = got;
    mZStream->next_out = destination;
    mZStream->avail_out = mBlockSize;
    while (mZStream->avail_in > 0) {
        const uInt before = mZStream->avail_in;
        const int result = inflate(mZStream, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            mEnd = true;
            mComplete = true;
            break;
        }
        if (result != Z_OK && result != Z_BUF_ERROR) {
            // Damaged data: drop this chunk's output and end the data.
            mEnd = true;
            return 0;
        }
        if (mZStream->avail_in == before) {
            // The block is full but input is left: the chunk holds more than
            // one block, which only damaged data does.
            mEnd = true;
            break;
        }
    }
    return mBlockSize - mZStream->avail_out;
}

unsigned CCompressedInputStream::Read(void* data, unsigned length) {
    if (mSource == nullptr || (mPos >= mAvail && mEnd)) return 0;
    if (data == nullptr) {
        static bool sIgnore = false;
        if (!sIgnore) {
            dbg::OnNotify(&sIgnore, 0, 1, dbg::LIB_UNKNOWN, __FILE__, __LINE__, "aData",
                          "CCompressedInputStream::::Read, null aData pointer received!!");
        }
        return 0;
    }
    uint8_t* out = static_cast<uint8_t*>(data);
    unsigned total = 0;
    while (length > 0) {
        if (mPos < mAvail) {
            const unsigned count = length < mAvail - mPos ? length : mAvail - mPos;
            std::memcpy(out + total, mBlock + mPos, count);
            mPos += count;
            total += count;
            length -= count;
            continue;
        }
        if (mEnd) break;
        mAvail = 0;
        mPos = 0;
        if (length > mBlockSize) {
            // A whole block still wanted: decode straight into the caller's buffer.
            const unsigned produced = DecodeChunk(out + total);
            total += produced;
            length -= produced;
        } else {
            mAvail = DecodeChunk(mBlock);
        }
    }
    return total;
}

}  // namespace krt
}  // namespace vdl
