/*
 * Keeps a grid of characters and a matching grid of attributes, both indexed by column plus row
 * times width. Init must come first; until then the drawing calls find no buffer and do nothing.
 * PutChar, PutString and DrawBox draw at a given position, while PrintString writes at the cursor,
 * wraps and scrolls. A sub-display draws into its own grid and Render copies that into the parent.
 */
#include "VexorOS/VirtualDisplayBuffered.h"

#include <cstring>

namespace VexorOS {

VirtualDisplayBuffered::VirtualDisplayBuffered() { NetCritInit(&mLock, "VirtualBufferDisplay"); }

VirtualDisplayBuffered::~VirtualDisplayBuffered() {
    Shutdown();
    NetCritKill(&mLock);
}

void VirtualDisplayBuffered::Init(int width, int height) {
    // A negative side would become huge as size_t, so either one makes the display 0 by 0.
    if (width < 0 || height < 0)
        width = height = 0;
    Shutdown();
    mWidth = width;
    mHeight = height;
    // With no display size set yet, the first Init decides it: Init(80, 25) and then Init(40, 10)
    // leaves it at 80 by 25 while the buffer becomes 40 by 10.
    if (mDisplayWidth == 0 && mDisplayHeight == 0) {
        mDisplayWidth = width;
        mDisplayHeight = height;
    }
    size_t cells = size_t(width) * size_t(height);
    mChars = new char[cells ? cells : 1];
    mAttributes = new uint16_t[cells ? cells : 1];
    Clear();
    mCursorX = mCursorY = 0;
    mColor = 7;
    mOffsetX = mOffsetY = 0;
    mInitialized = true;
}

// Nulling the pointers lets this run twice, as when the destructor follows an explicit call, and
// makes InBuffer refuse later writes.
void VirtualDisplayBuffered::Shutdown() {
    mInitialized = false;
    delete[] mChars;
    delete[] mAttributes;
    mChars = nullptr;
    mAttributes = nullptr;
}

void VirtualDisplayBuffered::Clear() {
    Lock();
    if (mChars != nullptr) {
        std::memset(mChars, 0, size_t(mWidth) * mHeight);
        std::memset(mAttributes, 0, size_t(mWidth) * mHeight * sizeof(uint16_t));
    }
    Unlock();
}

void VirtualDisplayBuffered::SetCursorPosition(int x, int y) {
    Lock();
    // The cursor is stored in buffer coordinates: with an offset of 5, column 0 is kept, and read
    // back, as 5. Its range is not limited here; PrintString checks each cell.
    mCursorX = x + mOffsetX;
    mCursorY = y + mOffsetY;
    Unlock();
}

void VirtualDisplayBuffered::PutChar(char c, uint16_t attribute, int x, int y) {
    Lock();
    long index = long(x + mOffsetX) + long(y + mOffsetY) * mWidth;
    if (InBuffer(index)) {
        mChars[index] = c;
        mAttributes[index] = attribute;
    }
    Unlock();
}

void VirtualDisplayBuffered::PutString(const char* text, uint16_t attribute, int x, int y) {
    if (text == nullptr)
        return;
    Lock();
    // Cells are numbered across rows: in 80 columns, hello at column 78 of row 0 fills cells 78 to
    // 82 and so runs on into row 1.
    long start = long(x + mOffsetX) + long(y + mOffsetY) * mWidth;
    long length = long(std::strlen(text));
    // All or nothing: both the first and the last cell must lie in the buffer.
    if (length > 0 && InBuffer(start) && InBuffer(start + length - 1)) {
        std::memcpy(mChars + start, text, size_t(length));
        for (long i = 0; i < length; ++i)
            mAttributes[start + i] = attribute;
    }
    Unlock();
}

void VirtualDisplayBuffered::DrawBox(int x, int y, int width, int height, uint16_t attribute) {
    if (width < 1 || height < 1)
        return;
    Lock();
    int originX = x + mOffsetX;
    int originY = y + mOffsetY;
    char* edge = new char[size_t(width) + 1];
    std::memset(edge, '-', size_t(width));
    edge[0] = '+';
    edge[width - 1] = '+';
    edge[width] = 0;
    PutString(edge, attribute, originX, originY);
    PutString(edge, attribute, originX, originY + height - 1);
    delete[] edge;
    for (int row = originY + 1; row < originY + height - 1; ++row) {
        PutChar('|', attribute, originX, row);
        PutChar('|', attribute, originX + width - 1, row);
    }
    Unlock();
}

void VirtualDisplayBuffered::PrintString(const char* text) {
    if (!mInitialized || text == nullptr || mWidth <= 0 || mHeight <= 0)
        return;
    Lock();
    for (const char* at = text; *at; ++at) {
        if (*at == '\n') {
            long row = long(mCursorY) * mWidth;
            // A newline blanks the rest of its row, so older text does not remain behind the new
            // line.
            for (int column = mCursorX; column < mWidth; ++column) {
                if (InBuffer(row + column)) {
                    mChars[row + column] = 0;
                    mAttributes[row + column] = 0;
                }
            }
            mCursorX = 0;
            ++mCursorY;
        } else {
            long index = long(mCursorX) + long(mCursorY) * mWidth;
            if (InBuffer(index)) {
                mChars[index] = *at;
                mAttributes[index] = static_cast<uint16_t>(mColor);
            }
            ++mCursorX;
        }
        // Wraps as soon as the last column is filled: 80 characters in 80 columns leave the cursor
        // on the next row, and a newline after them leaves that row empty.
        if (mCursorX >= mWidth) {
            mCursorX = 0;
            ++mCursorY;
        }
        if (mCursorY >= mHeight) {
            // AdvanceLine does not move the cursor, so it is set to the freed last row here.
            AdvanceLine(1);
            mCursorX = 0;
            mCursorY = mHeight - 1;
        }
    }
    Unlock();
}

void VirtualDisplayBuffered::SetArea(const char* chars, const uint16_t* attributes, int x, int y, int width,
                                     int height) {
    if (chars == nullptr || attributes == nullptr || mChars == nullptr || width < 0 || height < 0)
        return;
    Lock();
    // Nothing is clipped: 40 columns at x 41 of an 80-column display would reach 81, so no cell is
    // copied. Offsets do not apply.
    if (x >= 0 && x + width <= mWidth && y >= 0 && y + height <= mHeight) {
        for (int row = 0; row < height; ++row) {
            std::memcpy(mChars + long(y + row) * mWidth + x, chars + long(row) * width, size_t(width));
            std::memcpy(mAttributes + long(y + row) * mWidth + x, attributes + long(row) * width,
                        size_t(width) * sizeof(uint16_t));
        }
    }
    Unlock();
}

void VirtualDisplayBuffered::GetArea(char* chars, uint16_t* attributes, int x, int y, int width, int height) const {
    if (chars == nullptr || attributes == nullptr || mChars == nullptr)
        return;
    // Only the whole buffer can be fetched; for another area the caller's arrays stay untouched.
    if (x != 0 || y != 0 || width != mWidth || height != mHeight)
        return;
    std::memcpy(chars, mChars, size_t(mWidth) * mHeight);
    std::memcpy(attributes, mAttributes, size_t(mWidth) * mHeight * sizeof(uint16_t));
}

void VirtualDisplayBuffered::AdvanceLine(int lines) {
    if (mChars == nullptr || lines <= 0)
        return;
    Lock();
    if (lines > mHeight)
        lines = mHeight;
    // The cells that survive: 25 rows of 80 scrolled by 1 keep 1920. Source and target can
    // overlap, hence memmove.
    size_t kept = size_t(mHeight - lines) * mWidth;
    std::memmove(mChars, mChars + size_t(lines) * mWidth, kept);
    std::memmove(mAttributes, mAttributes + size_t(lines) * mWidth, kept * sizeof(uint16_t));
    std::memset(mChars + kept, 0, size_t(lines) * mWidth);
    std::memset(mAttributes + kept, 0, size_t(lines) * mWidth * sizeof(uint16_t));
    Unlock();
}

void VirtualDisplayBuffered::PushOffset(int dx, int dy) {
    Lock();
    mOffsetX += dx;
    mOffsetY += dy;
}

// Offsets are summed, not stacked, so the caller must pass the amounts it gave PushOffset, on the
// same thread. Subtracting before Unlock keeps the shift out of other threads' drawing.
void VirtualDisplayBuffered::PopOffset(int dx, int dy) {
    mOffsetX -= dx;
    mOffsetY -= dy;
    Unlock();
}

void VirtualBufferedSubDisplay::SetPosition(int x, int y) {
    Lock();
    mPositionX = x;
    mPositionY = y;
    Unlock();
}

// Holds its own lock while calling the parent, whose SetArea may take another; code that locks
// parent first and child second could deadlock with this.
void VirtualBufferedSubDisplay::Render() {
    Lock();
    if (mParent != nullptr && mChars != nullptr)
        mParent->SetArea(mChars, mAttributes, mPositionX, mPositionY, mWidth, mHeight);
    Unlock();
}

}  // namespace VexorOS
