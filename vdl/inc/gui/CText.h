// One UTF-8 text laid out for a box width: cut into chunks (runs drawn with
// one font and one colour, without spaces), wrapped into lines at word
// boundaries, aligned, and rendered into an RGBA32 buffer. Characters the
// current font lacks come from the font manager's meta-font pages. Inline
// commands: U+00AC 'C' digit selects a colour of lColors, U+00AC 'F' digit
// the font of that id. Takes any bytes. Main thread only.
#pragma once

#include <cstdint>

#include "dtl/CRefPtr.h"
#include "dtl/svector.h"
#include "gal/TColor.h"
#include "gui/CFont.h"
#include "sal/display/GVec2.h"

namespace vdl {
namespace gui {

class CFontManager;

enum ETextAlignment : int32_t { eTextAlignLeft = 0, eTextAlignCenter = 1, eTextAlignRight = 2 };

enum ETextEffect : int32_t {
    eTextEffectNone = 0,
    eTextEffectStroke = 1,
    eTextEffectStrong = 2,
    eTextEffectBigStroke = 3,
    eTextEffectShadow = 4,
};

// Margin kept around a text for its effect, in pixels.
int32_t TextEffectMargin(ETextEffect effect);

class CText {
public:
    struct TTextChunk {
        dtl::CRefPtr<CFont> mFont;
        gal::TColor mColor;
        int32_t mSeparator;  // spaces before the chunk + 256 x line breaks before it
        GVec2<int> mExtentMin;
        GVec2<int> mExtentMax;
        GVec2<int> mPos;  // pen start x and baseline y in the buffer
        const char* mStart;
        const char* mEnd;  // exclusive
        int32_t mLine;
    };
    struct TLineInfo {
        int32_t mY;
        const char* mStart;  // null for the closing entry
        gal::TColor mColor;
    };

    // The ten colours of the colour command; entry 0 is the base colour of
    // the text chunked last.
    static gal::TColor lColors[10];

    CText();
    ~CText();
    CText(const CText&) = delete;
    CText& operator=(const CText&) = delete;

    // Copies the bytes [text, end) (a terminating zero is added when missing),
    // then chunks and places them for the width box.x. box.y is not used.
    void Init(const char* text, const char* end, CFontManager* manager, const dtl::CRefPtr<CFont>& font,
              const gal::TColor& color, ETextEffect effect, ETextAlignment alignment, const GVec2<int>& box);
    // Draws every chunk into `buffer` (stride in pixels), writing only inside
    // size (clamped to the stride).
    void Render(uint32_t* buffer, uint32_t stride, GVec2<int> size) const;
    // Box of the character at `p` (a pointer into GetText()).
    void GetCharacterPosition(const char* p, GVec2<int>* topLeft, GVec2<int>* bottomRight) const;

    void _GetChunks(uint32_t maxWidth);
    void _MoveChunks(uint32_t maxWidth, ETextAlignment alignment);
    dtl::CRefPtr<CFont> _GetCharFont(uint32_t code) const;
    void _SetCurrentFont(uint32_t id);

    const char* GetText() const { return mText.data(); }
    const dtl::svector<TTextChunk>& GetChunks() const { return mChunks; }
    const dtl::svector<TLineInfo>& GetLines() const { return mLines; }
    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }
    int32_t GetMargin() const { return mMargin; }
    // How far a glyph taller than its font's ascent (an accented capital)
    // pushed the first line's baseline down, in pixels; 0 when none did.
    int32_t FirstLineRise() const;

private:
    void FinishChunk(TTextChunk& chunk, bool fontSet, uint32_t maxWidth);
    void FinishLine(uint32_t first, uint32_t last, int32_t feeds, uint32_t maxWidth, ETextAlignment alignment,
                    int32_t& top, int32_t& ascent, int32_t& height);
    CFont* ChunkFont(const TTextChunk& chunk) const;

    dtl::svector<char> mText;
    CFontManager* mFontManager;
    dtl::CRefPtr<CFont> mFont;
    gal::TColor mColor;
    dtl::svector<TTextChunk> mChunks;
    dtl::svector<TLineInfo> mLines;
    int32_t mWidth;
    int32_t mHeight;
    int32_t mMargin;
};

}  // namespace gui
}  // namespace vdl
