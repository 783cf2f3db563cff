/*
 * Scrolls a text horizontally across a control and lets the user drag it by hand. GenerateSprites
 * wraps the text into chunks, renders each to its own sprite and lays them side by side; Redraw
 * calls it when mDirty is set, then draws the chunks shifted by mOffset. OnTick advances mOffset
 * and marks changed text dirty, while the mouse handlers take over mOffset for the length of a
 * drag. Redraw sets mFinished once the text has left on the left side, and the following OnTick
 * uses it to start over and raise the finished action.
 */
#include "VdlExt/gui/CTextMarquee.h"

#include <cmath>
#include <cstring>

#include "GameWidgetSupport.h"
#include "VdlExt/gui/GIDs.h"
#include "gui/CCanvas.h"
#include "gui/CContext.h"
#include "gui/CFont.h"
#include "gui/CLayout.h"
#include "gui/CText.h"
#include "gui/CTextGen.h"
#include "gui/CTextProvider.h"
#include "gui/GuiConvert.h"
#include "sal/display/ReferenceResolution.h"

namespace vdl {
namespace gui {

namespace {

// The layout wraps at this width and each wrapped line becomes one sprite, so a long text is split
// over several sprites.
constexpr int32_t kChunkWidth = 256;
constexpr int32_t kChunkBoxHeight = 99999;
constexpr float kTapTravel = 8.0f;

int32_t Saturated(int64_t value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int32_t(value);
}

}  // namespace

CControl* CreateTextMarquee() { return new CTextMarquee(); }

bool CTextMarquee::Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) {
    const bool result = CControl::Init(description, context, manager);
    SetPropertyBool(PROP_FOCUSABLE, true);
    mDirty = true;
    return result;
}

void CTextMarquee::RegisterProperties() {
    CControl::RegisterProperties();
    // "voffset" and "finishedaction" are this widget's alone and stand in no
    // identifier table: they are interned at registration.
    RegisterProperty(PROP_FONT, Key(gid_font), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty<TTextId>(PROP_TEXT, Key(gid_text), TTextId());
    RegisterProperty(PROP_SPEED, Key(gid_speed), 100.0f, false, CURVE_NONE, 0);
    RegisterProperty<gal::TColor>(PROP_BGCOLOR, Key(gid_bgcolor), gal::TColor(0.0f, 0.0f, 0.0f, 0.2f));
    RegisterProperty(PROP_VOFFSET, TStrId("voffset"), -2.0f, false, CURVE_NONE, 0);
    RegisterProperty<TStrId>(PROP_ACTION, Key(gid_action), TStrId());
    RegisterProperty<TStrId>(PROP_FINISHEDACTION, TStrId("finishedaction"), TStrId());
}

// Redraw puts the text at half the width minus the offset, so minus half the width means the right
// edge: at width 400 the offset is -200 and the text starts at x 400.
int32_t CTextMarquee::StartOffset() const { return SaturateToInt(-0.5f * GetVisiblePropertyTReal(PROP_WIDTH)); }

void CTextMarquee::GenerateSprites() {
    mChunks.clear();
    mTotalWidth = 0;
    // Cleared before the early returns, so an empty text or an absent provider is not tried again
    // on each redraw.
    mDirty = false;
    mCurrentText = GetPropertyTextId(PROP_TEXT);
    if (mCurrentText.IsEmpty()) return;
    CTextProvider* provider = mContext != nullptr ? mContext->mTextProvider : nullptr;
    if (provider == nullptr) return;
    const uint32_t font = gamewidget::FontId(GetPropertyTReal(PROP_FONT));
    provider->SetFont(font);
    const GVec2<int> box(kChunkWidth, kChunkBoxHeight);
    const char* text = mCurrentText.GetText();
    const CTextGen generator = provider->CreateTextGen(text, box, eTextAlignLeft, eTextEffectStroke, nullptr);
    CText layout;
    generator.GenerateText(layout);
    const CFont* current = provider->GetFont().Get();
    const int32_t spaceWidth = current != nullptr ? current->GetCharWidth(" ") : 0;
    const auto& lines = layout.GetLines();
    const char* all = layout.GetText();
    const char* end = all != nullptr ? all + std::strlen(all) : nullptr;
    // A line ends where the next one starts, so the last entry serves only as an end mark and gets
    // no chunk. Adding to i, not subtracting from the unsigned size, keeps an empty list from
    // wrapping round.
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const char* start = lines[i].mStart;
        const char* stop = lines[i + 1].mStart != nullptr ? lines[i + 1].mStart : end;
        TChunk chunk;
        if (start != nullptr && stop != nullptr && stop >= start) chunk.mString.assign(start, stop);
        // RenderText takes a zero-terminated string, and the copied range has no terminator.
        chunk.mString.push_back(0);
        chunk.mColor = lines[i].mColor;
        mChunks.push_back(std::move(chunk));
    }
    int64_t x = 0;
    for (TChunk& chunk : mChunks) {
        chunk.mX = uint32_t(x);
        GVec2<int> size(0, 0);
        chunk.mSprite =
            gamewidget::RenderText(mContext, chunk.mString.data(), font, box, eTextAlignLeft, eTextEffectStroke, &size);
        const int64_t w = size.x > 0 ? size.x : 0;
        mTotalWidth = uint32_t(x + w);
        // One space separates neighbouring chunks, but mTotalWidth leaves out the space after the
        // last. Widths 250 and 100 with a space of 6 put the second chunk at 256 and make the
        // total 356.
        x += w + spaceWidth;
        if (x < 0) x = 0;
        // With x capped here, x plus one further int width still fits the uint32_t total.
        if (x > INT32_MAX) x = INT32_MAX;
    }
    int32_t height = current != nullptr ? current->mLineHeight : 0;
    if (sal::ReferenceResolution::mDoubleResolutionSprites) height >>= 1;
    mLineHeight = height > 0 ? uint32_t(height) : 0u;
    // A changed text enters from the right edge again, wherever the old one had got to.
    mOffset = StartOffset();
    mSpeedCarry = 0;
    mFinished = false;
}

void CTextMarquee::Redraw(CCanvas* canvas) {
    if (canvas == nullptr) return;
    const float h = GetVisiblePropertyTReal(PROP_HEIGHT);
    const float w = GetVisiblePropertyTReal(PROP_WIDTH);
    const float alpha = GetVisiblePropertyTReal(PROP_ALPHA);
    gal::TColor background = GetVisiblePropertyTColor(PROP_BGCOLOR);
    const float voffset = GetVisiblePropertyTReal(PROP_VOFFSET);
    // Must run before the text test and the position below, since it sets mCurrentText, mOffset
    // and mLineHeight.
    if (mDirty) GenerateSprites();
    canvas->Clear();
    if (mCurrentText.IsEmpty()) return;
    background.a *= alpha;
    canvas->DrawRect(0.0f, 0.0f, w, h, background);
    const float originX = w / 2.0f - float(mOffset);
    const float y = voffset + h / 2.0f - float(mLineHeight) / 2.0f;
    for (const TChunk& chunk : mChunks) {
        if (!chunk.mSprite.mTexture) continue;
        gal::TColor tint = chunk.mColor;
        tint.a *= alpha;
        canvas->DrawSprite(originX + float(chunk.mX), y, chunk.mSprite, tint, 0.0f);
    }
    // The right end of the last chunk. Without chunks the origin stands in for it, so the scroll
    // still comes to an end.
    const float endX =
        mChunks.empty() ? originX : originX + float(mChunks.back().mX) + mChunks.back().mSprite.mWidth;
    mFinished = endX < 0.0f;
}

void CTextMarquee::OnTick() {
    if (!mDragging) {
        const int32_t s = SaturateToInt(GetVisiblePropertyTReal(PROP_SPEED));
        // The remainder below 100 is kept for the next tick, so slow speeds still move: at speed
        // 50 the offset grows by 1 on every second tick. Negative speeds carry a negative
        // remainder.
        const int64_t carried = int64_t(mSpeedCarry) + s;
        mOffset = Saturated(int64_t(mOffset) + s / 100 + carried / 100);
        mSpeedCarry = int32_t(carried % 100);
        mRedrawAlways = true;
        if (mFinished) {
            // The state is reset before the action is raised, so whatever the action sets off
            // finds the marquee back at its start.
            mFinished = false;
            mSpeedCarry = 0;
            mOffset = StartOffset();
            const TStrId action = GetPropertyStrId(PROP_FINISHEDACTION);
            if (!action.IsEmpty() && mLayout != nullptr) mLayout->RaiseAction(action);
        }
    }
    // Runs during a drag too. It only marks the text; the sprites are rebuilt in the next Redraw.
    if (!ShowsCurrentText()) mDirty = true;
}

bool CTextMarquee::ShowsCurrentText() const {
    // A bound text is not hashed again every tick while it is unchanged.
    return PropertyTextIs(PROP_TEXT, mCurrentText);
}

bool CTextMarquee::OnMousePress(int32_t x, int32_t) {
    if (x < 0 || !(float(x) < GetVisiblePropertyTReal(PROP_WIDTH))) return false;
    mLastX = x;
    mDragDistance = 0.0f;
    mDragging = true;
    // Keeps the grabbed point under the pointer. Pressing at 100 with offset 50 gives 150; moving
    // to 90 gives offset 60, which shifts the text 10 to the left.
    mDragAnchor = float(x) + float(mOffset);
    return true;
}

bool CTextMarquee::OnMouseMove(int32_t x, int32_t) {
    if (!mDragging) return false;
    const float half = 0.5f * GetVisiblePropertyTReal(PROP_WIDTH);
    const float offset = mDragAnchor - float(x);
    // The drag stops where the text sits just outside either edge. With half 200 and a total of
    // 356 the offset stays within -200 to 556, and at 556 the measured end of the text is at x 0.
    if (offset < -half) {
        mOffset = -SaturateToInt(half);
    } else if (offset > float(mTotalWidth) + half) {
        mOffset = SaturateToInt(float(mTotalWidth) + half);
    } else {
        mOffset = SaturateToInt(offset);
    }
    mRedrawAlways = true;
    // Sums the steps, not the net distance, so moving 5 right and 5 back counts as 10 and is no
    // longer a tap.
    mDragDistance += std::fabs(float(x) - float(mLastX));
    mLastX = x;
    return true;
}

bool CTextMarquee::OnMouseRelease(int32_t, int32_t) {
    if (!mDragging) return false;
    // Ticks scroll on from the offset the drag left.
    mDragging = false;
    if (mDragDistance < kTapTravel) {
        const TStrId action = GetPropertyStrId(PROP_ACTION);
        if (!action.IsEmpty() && mLayout != nullptr) mLayout->RaiseAction(action);
    }
    return true;
}

}  // namespace gui
}  // namespace vdl
