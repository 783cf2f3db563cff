// Buffered reader of a text stream for the text resource reader. Keeps the
// current line whole in the buffer (plus a NUL after the buffered text, so
// look-ahead stops there), counts lines, and saves and restores positions.
// Text before the current line is dropped when the buffer must grow and no
// position is saved.
#pragma once

#include <cstdint>

#include "dtl/svector.h"

namespace vdl {
namespace krt {
class IInputStream;
}
namespace res {

class CScanner {
public:
    struct TState {
        uint32_t mPos;
        uint32_t mLine;
        uint32_t mLineStart;
    };

    static constexpr uint32_t kFirstBlock = 4096;
    static constexpr uint32_t kLineBlock = 1024;

    CScanner();
    ~CScanner();
    CScanner(const CScanner&) = delete;
    CScanner& operator=(const CScanner&) = delete;

    // Starts on a stream; false for a null stream or one that yields no byte.
    bool Init(krt::IInputStream* stream);
    // Reads up to n more bytes; the number read (0 once the stream is exhausted
    // or memory runs out).
    uint32_t __Ensure(uint32_t n);
    // True when the whole current line (with its line end) is buffered, or the
    // stream is exhausted with the rest of the input buffered.
    bool EnsureLine();
    // Advances over n buffered characters, counting line ends.
    CScanner& operator+=(uint32_t n);
    // Frees the buffer and resets everything but the saved positions.
    void End();

    // Current character and the ones after it; 0 at and past the end of the
    // buffered text.
    char Cur() const { return mBuffer != nullptr ? mBuffer[mPos] : '\0'; }
    char Peek(uint32_t k) const { return mPos + uint64_t(k) <= mLength ? mBuffer[mPos + k] : '\0'; }
    const char* Ptr() const { return mBuffer + mPos; }
    uint32_t Available() const { return mLength - mPos; }

    void Save();
    void Restore();
    void Drop();
    uint32_t SavedCount() const { return mStates.size(); }

    uint32_t GetLine() const { return mLine; }
    uint32_t GetColumn() const { return mPos - mLineStart + 1; }

private:
    void Reset();

    krt::IInputStream* mStream;
    bool mEnd;
    uint32_t mLinesSeen;
    char* mBuffer;
    uint32_t mLength;
    uint32_t mCapacity;
    uint32_t mPos;
    uint32_t mLine;
    uint32_t mLineStart;
    dtl::svector<TState> mStates;
};

}  // namespace res
}  // namespace vdl
