/*
 * Buffers a stream and lets a parser look at whole lines through a movable cursor. __Ensure
 * appends a block to the buffer, and EnsureLine repeats that until the line under the cursor is
 * complete or the stream ends. After Init, mLinesSeen is one more than the line feeds read, so a
 * current line below it is complete. After moving over a line feed, EnsureLine must run before the
 * text is looked at again.
 */
#include "res/CScanner.h"

#include <cstring>

#include "krt/mem/Mem.h"
#include "krt/streams/Streams.h"

namespace vdl {
namespace res {

CScanner::CScanner() : mStream(nullptr), mEnd(false), mLinesSeen(0), mBuffer(nullptr), mLength(0), mCapacity(0),
                       mPos(0), mLine(0), mLineStart(0) {}

CScanner::~CScanner() { End(); }

void CScanner::Reset() {
    krt::mem::Free(mBuffer);
    mStream = nullptr;
    mEnd = false;
    mLinesSeen = 0;
    mBuffer = nullptr;
    mLength = mCapacity = mPos = mLine = mLineStart = 0;
}

void CScanner::End() { Reset(); }

bool CScanner::Init(krt::IInputStream* stream) {
    Reset();
    if (stream == nullptr) return false;
    mStream = stream;
    mLine = 1;
    if (__Ensure(kFirstBlock) == 0) return false;
    ++mLinesSeen;
    return true;
}

uint32_t CScanner::__Ensure(uint32_t n) {
    if (mEnd || mStream == nullptr) return 0;
    if (uint64_t(mLength) + n > mCapacity) {
        // Text before the current line is dropped, but not while a position is saved: saved
        // positions are buffer offsets, which the shift would make wrong.
        if (mStates.size() == 0 && mLineStart > 0) {
            std::memmove(mBuffer, mBuffer + mLineStart, mLength - mLineStart);
            mPos -= mLineStart;
            mLength -= mLineStart;
            mLineStart = 0;
        }
        if (uint64_t(mLength) + n > mCapacity) {
            // Geometric growth: a line or a saved position that keeps the
            // buffer growing costs linear time, not a copy per block.
            uint64_t capacity = uint64_t(mLength) + n;
            // With length 90, capacity 100 and a block of 64, 154 are needed and doubling gives
            // 200.
            if (capacity < 2 * uint64_t(mCapacity)) capacity = 2 * uint64_t(mCapacity);
            if (capacity + 1 > 0xFFFFFFF0u) capacity = uint64_t(mLength) + n;
            if (capacity + 1 > 0xFFFFFFF0u) {
                mEnd = true;
                return 0;
            }
            char* grown = static_cast<char*>(krt::mem::Realloc(mBuffer, uint32_t(capacity + 1), krt::mem::POOL_DEFAULT));
            if (grown == nullptr) {
                mEnd = true;
                return 0;
            }
            mBuffer = grown;
            mCapacity = uint32_t(capacity);
        }
    }
    const uint32_t count = mStream->Read(mBuffer + mLength, n);
    const uint32_t got = count <= n ? count : n;
    // A carriage return followed by a line feed is one line end: count the feeds.
    for (uint32_t i = 0; i < got; ++i) {
        if (mBuffer[mLength + i] == '\n') ++mLinesSeen;
    }
    mLength += got;
    // The extra byte in each allocation leaves room for this terminator.
    mBuffer[mLength] = '\0';
    if (got < n) mEnd = true;
    return got;
}

bool CScanner::EnsureLine() {
    // Equal counts mean that the feed ending the current line has not been read yet.
    while (mLinesSeen == mLine) {
        if (__Ensure(kLineBlock) == 0) break;
    }
    if (mLine < mLinesSeen) return true;
    if (mLine == mLinesSeen) return mEnd;
    return false;
}

CScanner& CScanner::operator+=(uint32_t n) {
    if (mBuffer == nullptr) return *this;
    // Stops the cursor at the end of the buffered text.
    if (n > mLength - mPos) n = mLength - mPos;
    const char* const end = mBuffer + mPos + n;
    for (const char* at = mBuffer + mPos; (at = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)))) != nullptr;) {
        ++mLine;
        mLineStart = uint32_t(at - mBuffer) + 1;
        ++at;
    }
    mPos += n;
    return *this;
}

void CScanner::Save() {
    const TState state{mPos, mLine, mLineStart};
    mStates.push_back(state);
}

void CScanner::Restore() {
    // The saved position stays on the list, so each Save needs its Drop, with or without a
    // Restore.
    if (mStates.size() == 0) return;
    const TState& state = mStates[mStates.size() - 1];
    mPos = state.mPos;
    mLine = state.mLine;
    mLineStart = state.mLineStart;
}

void CScanner::Drop() {
    if (mStates.size() != 0) mStates.erase(mStates.end() - 1);
}

}  // namespace res
}  // namespace vdl
