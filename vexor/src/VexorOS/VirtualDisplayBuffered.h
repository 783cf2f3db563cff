// The text console's displays: a buffered character display with a 16-bit
// attribute per cell, a sub-display that renders into a parent, and the
// abstract interface both implement. Positions are column x, row y from 0.
#pragma once

#include <TavvySDK/tavvysock/tavvylib.h>

#include <cstdint>

namespace VexorOS {

// What a terminal needs from a display. The terminal holds and deletes its display through this
// type, so the destructor has to be virtual.
class VirtualDisplay {
public:
    virtual ~VirtualDisplay() = default;
    virtual void Init(int width, int height) = 0;
    virtual int GetConsoleWidth() = 0;
    virtual int GetConsoleHeight() = 0;
    virtual int GetConsoleDisplayWidth() = 0;
    virtual int GetConsoleDisplayHeight() = 0;
    virtual void Reset() = 0;
    virtual void Render() = 0;
    virtual void Shutdown() = 0;
    virtual void Clear() = 0;
    virtual void SetColor(int attribute) = 0;
    virtual void PutChar(char c, uint16_t attribute, int x, int y) = 0;
    virtual void PutString(const char* text, uint16_t attribute, int x, int y) = 0;
    virtual void DrawBox(int x, int y, int width, int height, uint16_t attribute) = 0;
    virtual void SetCursorPosition(int x, int y) = 0;
    virtual int GetCursorX() = 0;
    virtual int GetCursorY() = 0;
    virtual void PrintString(const char* text) = 0;
    virtual void SetArea(const char* chars, const uint16_t* attributes, int x, int y, int width, int height) = 0;
    virtual void GetArea(char* chars, uint16_t* attributes, int x, int y, int width, int height) const = 0;
    virtual void PushOffset(int dx, int dy) = 0;
    virtual void PopOffset(int dx, int dy) = 0;

    // This build's platform display.
    static VirtualDisplay* Create();
};

// Render is left unimplemented, so only a derived class that supplies it can be created. Copying
// is barred because the class owns two raw arrays and a lock.
class VirtualDisplayBuffered : public VirtualDisplay {
public:
    VirtualDisplayBuffered();
    ~VirtualDisplayBuffered() override;
    VirtualDisplayBuffered(const VirtualDisplayBuffered&) = delete;
    VirtualDisplayBuffered& operator=(const VirtualDisplayBuffered&) = delete;

    void Init(int width, int height) override;
    int GetConsoleWidth() override { return mWidth; }
    int GetConsoleHeight() override { return mHeight; }
    // The display size, not the buffer's: the two differ once Init runs again with another size.
    int GetConsoleDisplayWidth() override { return mDisplayWidth; }
    int GetConsoleDisplayHeight() override { return mDisplayHeight; }
    // Moves only the cursor, to the origin of the current offset; cells and colour stay.
    void Reset() override { SetCursorPosition(0, 0); }
    void Shutdown() override;
    void Clear() override;
    // Used by PrintString, which keeps the low 16 bits; the other drawing calls are given their
    // own attribute.
    void SetColor(int attribute) override { mColor = attribute; }
    void PutChar(char c, uint16_t attribute, int x, int y) override;
    void PutString(const char* text, uint16_t attribute, int x, int y) override;
    void DrawBox(int x, int y, int width, int height, uint16_t attribute) override;
    void SetCursorPosition(int x, int y) override;
    int GetCursorX() override { return mCursorX; }
    int GetCursorY() override { return mCursorY; }
    void PrintString(const char* text) override;
    void SetArea(const char* chars, const uint16_t* attributes, int x, int y, int width, int height) override;
    void GetArea(char* chars, uint16_t* attributes, int x, int y, int width, int height) const override;
    // Takes the display's lock and keeps it until the matching PopOffset.
    void PushOffset(int dx, int dy) override;
    void PopOffset(int dx, int dy) override;

    // Scrolls up by `lines` rows; the rows that come free are cleared.
    void AdvanceLine(int lines);
    // Null before Init and after Shutdown. Both calls free the old array, so the pointer must not
    // be kept across them. Rows follow each other without a gap or a terminating zero.
    char* GetBuffer() { return mChars; }
    const uint16_t* GetAttributes() const { return mAttributes; }

protected:
    // The same thread enters again when DrawBox calls PutString or PrintString calls AdvanceLine,
    // so the lock has to be re-entrant.
    void Lock() { NetCritEnter(&mLock); }
    void Unlock() { NetCritLeave(&mLock); }
    // Tests the cell number, not the column: in an 80 by 25 buffer 0 to 1999 pass. Without a
    // buffer nothing passes.
    bool InBuffer(long index) const { return mChars != nullptr && index >= 0 && index < long(mWidth) * mHeight; }

    // Allocated and freed together with mAttributes; the same index in both describes one cell,
    // and a character of 0 is an empty one.
    char* mChars = nullptr;
    uint16_t* mAttributes = nullptr;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mDisplayWidth = 0;
    int32_t mDisplayHeight = 0;
    // In buffer coordinates, with the offset already added.
    int32_t mCursorX = 0;
    int32_t mCursorY = 0;
    int32_t mColor = 0;
    int32_t mOffsetX = 0;
    int32_t mOffsetY = 0;
    bool mInitialized = false;
    NetCritT mLock;
};

// Renders by copying its whole buffer into a parent display at its position.
class VirtualBufferedSubDisplay : public VirtualDisplayBuffered {
public:
    // The parent is borrowed: it is not deleted here and must outlive the last Render. With null,
    // Render does nothing.
    explicit VirtualBufferedSubDisplay(VirtualDisplay* parent) : mParent(parent) {}
    void SetPosition(int x, int y);
    void Render() override;

private:
    VirtualDisplay* mParent;
    int32_t mPositionX = 0;
    int32_t mPositionY = 0;
};

}  // namespace VexorOS
