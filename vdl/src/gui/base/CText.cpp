/*
 * Breaks a text with inline colour and font commands into chunks, places them on lines and draws
 * them into a 32-bit pixel buffer. Init copies the text and runs the layout in two passes: the
 * first cuts it at blanks, commands, font changes and the box width, the second assigns lines and
 * baselines. Chunks and line records point into that copy, so it must stay unchanged until the
 * next Init. Drawing and position queries only read the finished layout.
 */
#include "gui/CText.h"

#include "gui/CFontManager.h"

namespace vdl {
namespace gui {

namespace {

const gal::TColor kTextWhite(1.0f, 1.0f, 1.0f, 1.0f);
constexpr uint32_t kTextCommand = 0x00ACu;

inline int TextMax(int a, int b) { return a > b ? a : b; }

// The next character at *p, never past the zero byte; U+30FB reads as U+00B7.
// 0 at the end of the text.
uint32_t TextNext(const char*& p) {
    if (*p == 0) return 0;
    const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
    uint32_t code = CFont::DecodeUTF8(u);
    p = reinterpret_cast<const char*>(u);
    if (code == 0x30FBu) code = 0x00B7u;
    return code;
}

}  // namespace

// Indexed by the digit of a colour command. Entry 0 is replaced by the text's own colour at the
// start of each _GetChunks, so digit 0 switches back to it.
gal::TColor CText::lColors[10] = {
    gal::TColor(1.0f, 1.0f, 1.0f, 1.0f),   gal::TColor(0.75f, 0.0f, 0.0f, 1.0f),  gal::TColor(0.0f, 0.75f, 0.0f, 1.0f),
    gal::TColor(1.0f, 1.0f, 0.0f, 1.0f),   gal::TColor(0.75f, 0.6f, 0.75f, 1.0f), gal::TColor(0.0f, 0.75f, 0.75f, 1.0f),
    gal::TColor(0.75f, 0.75f, 0.0f, 1.0f), gal::TColor(1.0f, 0.5f, 1.0f, 1.0f),   gal::TColor(0.5f, 1.0f, 1.0f, 1.0f),
    gal::TColor(1.0f, 1.0f, 0.5f, 1.0f),
};

int32_t TextEffectMargin(ETextEffect effect) {
    switch (effect) {
        case eTextEffectStroke: return 4;
        case eTextEffectBigStroke: return 3;
        case eTextEffectShadow: return 2;
        default: return 0;
    }
}

CText::CText() : mFontManager(nullptr), mWidth(0), mHeight(0), mMargin(0) {}

CText::~CText() = default;

void CText::Init(const char* text, const char* end, CFontManager* manager, const dtl::CRefPtr<CFont>& font,
                 const gal::TColor& color, ETextEffect effect, ETextAlignment alignment, const GVec2<int>& box) {
    mChunks.destroyall();
    mLines.destroyall();
    mText.destroyall();
    if (text != nullptr && end != nullptr && end > text) {
        mText.insert_array(mText.end(), uint32_t(end - text), text);
    }
    // TextNext stops only at a zero byte, so the copy must end in one whether or not the caller's
    // range included it.
    if (mText.empty() || mText[mText.size() - 1] != 0) {
        const char zero = 0;
        mText.push_back(zero);
    }
    mFontManager = manager;
    mFont = font;
    mColor = color;
    mMargin = TextEffectMargin(effect);
    mWidth = mHeight = 0;
    if (mFontManager != nullptr) mFontManager->ClearCache();
    const uint32_t width = box.x > 0 ? uint32_t(box.x) : 0u;
    // _GetChunks must run first, since _MoveChunks reads the extents it measured. Font commands
    // change mFont on the way, so afterwards mFont is the last font set, not necessarily the one
    // passed in.
    _GetChunks(width);
    _MoveChunks(width, alignment);
}

dtl::CRefPtr<CFont> CText::_GetCharFont(uint32_t code) const {
    if (mFont && mFont->HasChar(code)) return mFont;
    return mFontManager != nullptr ? mFontManager->GetCharFont(code) : dtl::CRefPtr<CFont>();
}

void CText::_SetCurrentFont(uint32_t id) {
    const dtl::CRefPtr<CFont> font = mFontManager != nullptr ? mFontManager->GetFont(id) : dtl::CRefPtr<CFont>();
    if (!font) {
        // The text goes on in the font it had rather than vanishing.
        if (mFontManager != nullptr) mFontManager->ReportMissingFont(id);
        return;
    }
    mFont = font;
}

CFont* CText::ChunkFont(const TTextChunk& chunk) const { return chunk.mFont ? chunk.mFont.Get() : mFont.Get(); }

// Measures the chunk and appends it to mChunks, in several pieces if it is wider than maxWidth.
// With characters 10 wide and maxWidth 50, twelve of them become pieces of 5, 5 and 2. A chunk
// without a font keeps zero extents and is not split.
void CText::FinishChunk(TTextChunk& chunk, bool fontSet, uint32_t maxWidth) {
    if (!fontSet) chunk.mFont = mFont;
    for (;;) {
        const CFont* font = chunk.mFont.Get();
        int pen = 0;
        chunk.mExtentMin = chunk.mExtentMax = GVec2<int>(0, 0);
        if (font != nullptr) font->GetTextExtents(chunk.mStart, chunk.mEnd, 0, 0, chunk.mExtentMin, chunk.mExtentMax, pen);
        if (font == nullptr || int64_t(chunk.mExtentMax.x) - chunk.mExtentMin.x <= int64_t(maxWidth)) break;
        // Too wide: keep the longest prefix of whole characters that fits, and
        // always at least one character, so that splitting ends.
        const char* cut = nullptr;
        const char* p = chunk.mStart;
        while (p < chunk.mEnd) {
            TextNext(p);
            if (p > chunk.mEnd) p = chunk.mEnd;
            GVec2<int> mn, mx;
            font->GetTextExtents(chunk.mStart, p, 0, 0, mn, mx, pen);
            if (cut != nullptr && int64_t(mx.x) - mn.x > int64_t(maxWidth)) break;
            cut = p;
        }
        if (cut == nullptr || cut >= chunk.mEnd) break;
        TTextChunk rest = chunk;
        rest.mStart = cut;
        rest.mSeparator = 0;
        chunk.mEnd = cut;
        font->GetTextExtents(chunk.mStart, chunk.mEnd, 0, 0, chunk.mExtentMin, chunk.mExtentMax, pen);
        mChunks.push_back(chunk);
        chunk = rest;
    }
    mChunks.push_back(chunk);
}

// Cuts mText into chunks of visible characters that share one font and colour. Blanks are not
// stored but counted in the next chunk's mSeparator, 1 per space and 256 per line feed: in "a",
// space, line feed, "b", the second chunk gets 257.
void CText::_GetChunks(uint32_t maxWidth) {
    mChunks.destroyall();
    gal::TColor running = mColor;
    lColors[0] = mColor;
    const char* p = mText.data();
    TTextChunk chunk{};
    bool open = false;     // the chunk has characters
    bool fontSet = false;  // a character with a font set the chunk's font
    int32_t separator = 0;
    // Gives the chunk the colour and font in force while it was read, so it has to run before a
    // command changes running or mFont.
    auto finish = [&](const char* end) {
        if (!open) return;
        chunk.mEnd = end;
        chunk.mColor = running;
        FinishChunk(chunk, fontSet, maxWidth);
        chunk = TTextChunk{};
        open = fontSet = false;
    };
    for (;;) {
        const char* at = p;
        const uint32_t code = TextNext(p);
        if (code == 0 && p == at) {  // the terminating zero
            finish(at);
            break;
        }
        if (code == ' ' || code == '\n') {
            const int32_t step = code == ' ' ? 1 : 256;
            if (open) {
                finish(at);
                separator = step;
            } else {
                separator += step;
            }
            continue;
        }
        // A command is this character, a kind and, for C and F, a digit. An unknown kind is
        // skipped and a non-digit is swallowed without effect. Blanks counted before a command
        // stay pending, so a space in front of a colour change is kept.
        if (code == kTextCommand) {
            if (open) {
                finish(at);
                separator = 0;
            }
            const uint32_t kind = TextNext(p);
            if (kind == 0) break;
            if (kind == 'C' || kind == 'F') {
                const uint32_t digit = TextNext(p);
                if (digit == 0) break;
                if (digit >= '0' && digit <= '9') {
                    if (kind == 'C') {
                        running = lColors[digit - '0'];
                    } else {
                        _SetCurrentFont(digit - '0');
                    }
                }
            }
            continue;
        }
        const dtl::CRefPtr<CFont> font = _GetCharFont(code);
        if (open && fontSet && font != chunk.mFont) {
            finish(at);
            separator = 0;
        }
        if (!open) {
            chunk.mStart = at;
            chunk.mSeparator = separator;
            separator = 0;
            open = true;
        }
        // Characters without a font at the start of a chunk take the first font found after them;
        // if none turns up, FinishChunk falls back to mFont.
        if (!fontSet && font) {
            chunk.mFont = font;
            fontSet = true;
        }
    }
}

// Closes the line of chunks first to last - 1: shifts them for the alignment, sets their common
// baseline and moves top down. For a box of 100, a margin of 2 and a lineWidth of 60, the offset
// is 38 right-aligned, 19 centred (39 / 2) and 2 left-aligned.
void CText::FinishLine(uint32_t first, uint32_t last, int32_t feeds, uint32_t maxWidth, ETextAlignment alignment,
                       int32_t& top, int32_t& ascent, int32_t& height) {
    int lineWidth = 0;
    for (uint32_t i = first; i < last; ++i) lineWidth = TextMax(lineWidth, mChunks[i].mPos.x + mChunks[i].mExtentMax.x + 2);
    const int w = int(maxWidth);
    int offset;
    if (alignment == eTextAlignRight) {
        offset = w - mMargin - lineWidth;
    } else if (alignment == eTextAlignCenter) {
        const int free = w - lineWidth - 1;
        offset = free >= 0 ? free / 2 : -((-free + 1) / 2);
    } else {
        offset = mMargin;
    }
    if (offset < 0) offset = 0;
    for (uint32_t i = first; i < last; ++i) {
        mChunks[i].mPos.x += offset;
        mChunks[i].mPos.y = mMargin + top + ascent;
    }
    // Several line feeds in a row repeat the height of the line just closed: a height of 16 and
    // two feeds move top by 32, leaving one blank line.
    top += height * feeds;
    ascent = height = 0;
}

// Walks the chunks with a pen x and opens a new line at a line feed or when the next chunk does
// not fit. With maxWidth 100, x at 60, a space of 4 and a chunk 40 wide, 104 is too much, so the
// chunk starts the next line at x 0 and the space is dropped.
void CText::_MoveChunks(uint32_t maxWidth, ETextAlignment alignment) {
    mLines.destroyall();
    mLines.push_back(TLineInfo{0, mChunks.empty() ? nullptr : mChunks[0].mStart, kTextWhite});
    int x = 0;
    int32_t top = 0, ascent = 0, height = 0, line = 0;
    uint32_t lineFirst = 0;
    const uint32_t n = mChunks.size();
    for (uint32_t i = 0; i < n; ++i) {
        TTextChunk& c = mChunks[i];
        const CFont* font = ChunkFont(c);
        const int space = font != nullptr ? font->mSpaceAdvance : 0;
        if (x > 0 || i == 0) x += (c.mSeparator % 256) * space;
        const int width = c.mExtentMax.x - c.mExtentMin.x;
        // A chunk too wide for any line (one character wider than the box)
        // stays on a line that has no chunk yet rather than opening an empty
        // one. Leading blanks earn no such place: a chunk that fits a line of
        // its own but not after them moves to the next line.
        const bool fits = int64_t(x) + width <= int64_t(maxWidth) || (i == lineFirst && width > int64_t(maxWidth));
        if (c.mSeparator >= 256 || !fits) {
            const int32_t feeds = c.mSeparator >= 256 ? c.mSeparator / 256 : 1;
            // Runs before c touches ascent and height, which still describe the old line, and
            // before the new TLineInfo, which needs the advanced top.
            FinishLine(lineFirst, i, feeds, maxWidth, alignment, top, ascent, height);
            lineFirst = i;
            mLines.push_back(TLineInfo{top, c.mStart, c.mColor});
            ++line;
            x = 0;
        }
        if (font != nullptr) {
            ascent = TextMax(ascent, TextMax(font->mAscent, -c.mExtentMin.y));
            height = TextMax(height, TextMax(font->mLineHeight, c.mExtentMax.y - c.mExtentMin.y));
        } else {
            ascent = TextMax(ascent, -c.mExtentMin.y);
            height = TextMax(height, c.mExtentMax.y - c.mExtentMin.y);
        }
        c.mLine = line;
        c.mPos.x = x;
        x += width;
    }
    FinishLine(lineFirst, n, 1, maxWidth, alignment, top, ascent, height);
    mWidth = mHeight = 0;
    for (const TTextChunk& c : mChunks) {
        mWidth = TextMax(mWidth, c.mPos.x + c.mExtentMax.x + mMargin);
        mHeight = TextMax(mHeight, c.mPos.y + c.mExtentMax.y + mMargin);
    }
    // An end entry: its mY closes the last line, so mLines holds one entry more than the lines
    // opened.
    mLines.push_back(TLineInfo{mHeight, nullptr, kTextWhite});
}

int32_t CText::FirstLineRise() const {
    int32_t ascent = 0, fontAscent = 0;
    for (const TTextChunk& c : mChunks) {
        if (c.mLine != 0) continue;
        ascent = TextMax(ascent, c.mPos.y - mMargin);
        const CFont* font = ChunkFont(c);
        if (font != nullptr) fontAscent = TextMax(fontAscent, font->mAscent);
    }
    return ascent > fontAscent ? ascent - fontAscent : 0;
}

// stride counts pixels. The clip passed to the font is relative to the chunk's origin: with size
// 256 x 32 and a chunk at (10, 20) it runs from (-10, -20) to (245, 11).
void CText::Render(uint32_t* buffer, uint32_t stride, GVec2<int> size) const {
    if (buffer == nullptr) return;
    if (size.x > int64_t(stride)) size.x = int(stride);
    if (size.x <= 0 || size.y <= 0) return;
    for (const TTextChunk& c : mChunks) {
        const CFont* font = ChunkFont(c);
        if (font == nullptr) continue;
        const int x = c.mPos.x, y = c.mPos.y;
        // The clip keeps every write inside size, so the origin itself may
        // lie outside the buffer; it is formed as an offset from the buffer.
        uint32_t* origin = buffer + (ptrdiff_t(y) * ptrdiff_t(stride) + x);
        font->RenderTextRGBA32(c.mStart, c.mEnd, origin, stride, GVec2<int>(-x, -y),
                               GVec2<int>(size.x - 1 - x, size.y - 1 - y), c.mColor);
    }
}

// p must point into this object's own copy of the text, not the caller's string. It is looked for
// inside the chunks, then among the spaces following a chunk, then among the leading spaces;
// elsewhere, as on a line feed, both corners are (0, 0).
void CText::GetCharacterPosition(const char* p, GVec2<int>* topLeft, GVec2<int>* bottomRight) const {
    GVec2<int> tl(0, 0), br(0, 0);
    auto lineY = [this](int32_t line, int& y0, int& y1) {
        const uint32_t l = line >= 0 ? uint32_t(line) : 0u;
        y0 = l < mLines.size() ? mLines[l].mY : 0;
        y1 = (l + 1 < mLines.size() ? mLines[l + 1].mY : y0 + 1) - 1;
    };
    bool found = false;
    for (const TTextChunk& c : mChunks) {
        const CFont* font = ChunkFont(c);
        if (font == nullptr) continue;
        if (p >= c.mStart && p < c.mEnd) {
            GVec2<int> mn, mx;
            int pen = 0;
            // This measurement serves only to bring pen to where the character starts; the second
            // one gives its box from there, and lineY then replaces the top and bottom with those
            // of the line.
            font->GetTextExtents(c.mStart, p, c.mPos.x, c.mPos.y, mn, mx, pen);
            const char* next = p;
            TextNext(next);
            font->GetTextExtents(p, next, pen, c.mPos.y, tl, br, pen);
            lineY(c.mLine, tl.y, br.y);
            found = true;
            break;
        }
    }
    if (!found) {
        for (const TTextChunk& c : mChunks) {
            const char* q = c.mEnd;
            while (*q == ' ' && q < p) ++q;
            if (p >= c.mEnd && p <= q && *p == ' ') {
                const CFont* font = ChunkFont(c);
                // The second space after a chunk sits one mSpaceAdvance right of its ink, on the
                // chunk's own line even if the text wraps there.
                const int x = c.mPos.x + c.mExtentMax.x + int(p - c.mEnd) * (font != nullptr ? font->mSpaceAdvance : 0);
                tl.x = br.x = x;
                lineY(c.mLine, tl.y, br.y);
                found = true;
                break;
            }
        }
    }
    if (!found) {
        const char* q = mText.data();
        while (*q == ' ' && q < p) ++q;
        if (p >= mText.data() && p <= q && *p == ' ') {
            const int x = int(p - mText.data()) * (mFont ? mFont->mSpaceAdvance : 0);
            tl = GVec2<int>(x, 0);
            br = GVec2<int>(x, mFont ? mFont->mLineHeight : 0);
        }
    }
    if (topLeft != nullptr) *topLeft = tl;
    if (bottomRight != nullptr) *bottomRight = br;
}

}  // namespace gui
}  // namespace vdl
