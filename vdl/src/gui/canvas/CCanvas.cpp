/*
 * Records 2D drawing as a tree: a canvas holds an ordered list of components, each either a sprite
 * batch or a child canvas opened as a section. Drawing and state calls made on an outer canvas go
 * down to the innermost open section, which turns rectangles, pictures and text into sprites in
 * its last batch. A new batch is attached to the layer at once and sets a reorder flag; OnRender
 * then re-attaches the batches in tree order if needed and resets the section cursors. That reset
 * lets the next pass enter the same child canvases again, in the same order. Init has to come
 * before drawing, since it supplies the context and the layer.
 */
#include "gui/CCanvas.h"

#include <cmath>
#include <string>

#include "gui/CContext.h"
#include "gui/CGuiSystem.h"
#include "gui/CTextGen.h"
#include "gui/CTextProvider.h"
#include "gui/GfxCanvasTarget.h"
#include "gal/CTextureBase.h"

namespace vdl {
namespace gui {

// Children and batches are given back through mContext and mLayer, so both must still be alive
// when a canvas is destroyed.
CCanvas::~CCanvas() {
    mActiveSection = nullptr;
    _Clear(true);
    mComponents.clear();
}

// Leaves mComponents alone, so a canvas that is used again has to be cleared first; otherwise old
// components would remain while mSectionCount says 0.
void CCanvas::Init(CContext* context, IGuiLayer* layer, const GVec2<float>& origin, const GVec2<float>& clipMin,
                   const GVec2<float>& clipMax) {
    mContext = context;
    mLayer = layer;
    mOrigin = origin;
    mClipMin = clipMin;
    mClipMax = clipMax;
    mActiveSection = nullptr;
    mSectionCursor = 0;
    mSectionCount = 0;
    mReorder = false;
    ResetState();
}

void CCanvas::ResetState() {
    mBlendMode = BLEND_ALPHA;
    mFont = 0;
    mTextColor = gal::TColor(1.0f, 1.0f, 1.0f, 1.0f);
    mTextAlignment = eTextAlignLeft;
    mTextEffect = ETextEffect(0);
}

CGuiSystem* CCanvas::System() const { return mContext != nullptr ? mContext->mGuiSystem : nullptr; }

// Open sections form a chain through mActiveSection, and the walk stops at the canvas that has
// none open. With no section open that is this canvas itself, so the result is never null.
CCanvas* CCanvas::Innermost() {
    CCanvas* canvas = this;
    while (canvas->mActiveSection != nullptr) {
        canvas = canvas->mActiveSection;
    }
    return canvas;
}

// Sections are matched by the order in which they are entered, not by any name. The n-th section
// entered in a canvas since its last OnRender gets the n-th child again, so callers that skip or
// swap sections between passes receive a different child.
CCanvas* CCanvas::EnterSection(const GVec2<float>& origin, const GVec2<float>& clipMin, const GVec2<float>& clipMax) {
    CCanvas* owner = Innermost();
    CCanvas* child = nullptr;
    if (owner->mSectionCursor < owner->mSectionCount) {
        int32_t index = 0;
        // Batches can sit between child canvases, so index counts canvases alone. With the list
        // batch, A, batch, B and a cursor of 1, A takes index 0 and B is the match.
        for (TCanvasComponent& component : owner->mComponents) {
            if (!component.mIsCanvas) continue;
            if (index++ == owner->mSectionCursor) {
                child = component.mCanvas;
                break;
            }
        }
    }
    if (child != nullptr) {
        // A reused child keeps the sprites and text state it already holds; just its placement is
        // replaced.
        child->mOrigin = origin;
        child->mClipMin = clipMin;
        child->mClipMax = clipMax;
    } else {
        CGuiSystem* system = owner->System();
        child = system != nullptr ? system->GetNewCanvas(owner->mLayer, origin, clipMin, clipMax) : nullptr;
        if (child == nullptr) {
            child = new CCanvas();
            child->Init(owner->mContext, owner->mLayer, origin, clipMin, clipMax);
        }
        owner->mComponents.push_back(TCanvasComponent{true, child, nullptr});
        ++owner->mSectionCount;
    }
    // The cursor moves past a new child too; otherwise the next section entered at this level
    // would get the same canvas again.
    ++owner->mSectionCursor;
    owner->mActiveSection = child;
    return child;
}

CCanvas* CCanvas::EnterSection() {
    CCanvas* owner = Innermost();
    return EnterSection(owner->mOrigin, owner->mClipMin, owner->mClipMax);
}

// The clip arguments are relative to the new origin, so both rectangles are compared in absolute
// coordinates and the overlap is converted back. With an owner at x 100 clipped to 0..50, an
// offset of 20 and a requested clip of 0..100, the origin becomes 120 and the clip 0..30, because
// the owner ends at 150.
CCanvas* CCanvas::EnterSubSectionCanvas(const GVec2<float>& offset, const GVec2<float>& clipMin,
                                        const GVec2<float>& clipMax) {
    CCanvas* owner = Innermost();
    const GVec2<float> origin(owner->mOrigin.x + offset.x, owner->mOrigin.y + offset.y);
    const GVec2<float> newMin(std::fmax(owner->mOrigin.x + owner->mClipMin.x, origin.x + clipMin.x) - origin.x,
                              std::fmax(owner->mOrigin.y + owner->mClipMin.y, origin.y + clipMin.y) - origin.y);
    const GVec2<float> newMax(std::fmin(owner->mOrigin.x + owner->mClipMax.x, origin.x + clipMax.x) - origin.x,
                              std::fmin(owner->mOrigin.y + owner->mClipMax.y, origin.y + clipMax.y) - origin.y);
    return EnterSection(origin, newMin, newMax);
}

void CCanvas::EnterSubSection(const GVec2<float>& offset, const GVec2<float>& clipMin, const GVec2<float>& clipMax) {
    EnterSubSectionCanvas(offset, clipMin, clipMax);
}

// Closes the deepest open section by unlinking it from its parent. The child stays in the parent's
// component list, so its sprites are kept. Returns false when no section is open below this
// canvas.
bool CCanvas::LeaveSection() {
    if (mActiveSection == nullptr) {
        return false;
    }
    CCanvas* parent = this;
    while (parent->mActiveSection->mActiveSection != nullptr) {
        parent = parent->mActiveSection;
    }
    parent->mActiveSection = nullptr;
    return true;
}

// Acts on this canvas rather than the innermost one, and hands the same rectangle to each
// descendant, replacing offsets given by EnterSubSection. Sprites already in a batch do not move,
// as their positions were fixed when they were added.
void CCanvas::ResizeSection(const GVec2<float>& origin, const GVec2<float>& clipMin, const GVec2<float>& clipMax) {
    mOrigin = origin;
    mClipMin = clipMin;
    mClipMax = clipMax;
    for (TCanvasComponent& component : mComponents) {
        if (component.mIsCanvas) component.mCanvas->ResizeSection(origin, clipMin, clipMax);
    }
}

void CCanvas::SetBlendMode(EBlendMode mode) { Innermost()->mBlendMode = mode; }
void CCanvas::SetFont(uint32_t font) { Innermost()->mFont = font; }
void CCanvas::SetTextAlignment(ETextAlignment alignment) { Innermost()->mTextAlignment = alignment; }
void CCanvas::SetTextEffect(ETextEffect effect) { Innermost()->mTextEffect = effect; }
void CCanvas::SetTextColor(const gal::TColor& colour) { Innermost()->mTextColor = colour; }

// Reuses a batch only if it is the last component. Once a section has been entered after it,
// further sprites need a new batch behind that section, or they would be drawn with the earlier
// ones. Returns null when there is no layer or the layer can't make a batch.
ISpriteBatch* CCanvas::GetSpriteBatchForDraw() {
    if (!mComponents.empty() && !mComponents.back().mIsCanvas) {
        return mComponents.back().mBatch;
    }
    if (mLayer == nullptr) {
        return nullptr;
    }
    ISpriteBatch* batch = mLayer->CreateBatch();
    if (batch == nullptr) {
        return nullptr;
    }
    mLayer->AddObj(batch);
    mComponents.push_back(TCanvasComponent{false, nullptr, batch});
    // The layer receives batches in creation order, which differs from tree order when an earlier
    // section gains a batch after a later one.
    mReorder = true;
    return batch;
}

void CCanvas::_DrawSprite(const TSpriteDesc& desc, const GVec2<float>& position, const GVec2<float>& size,
                          const gal::TColor& colour, float angle, bool isText) {
    ISpriteBatch* batch = GetSpriteBatchForDraw();
    if (batch == nullptr) {
        return;
    }
    batch->SetMode(isText ? BLEND_ALPHA : mBlendMode, true);
    // Origin and position are cut to whole pixels separately, so 1.6 plus 1.6 gives 2, not 3. The
    // clip edges below use the same truncated origin and so stay aligned with the sprite.
    const float x = std::trunc(mOrigin.x);
    const float y = std::trunc(mOrigin.y);
    TSpriteDraw sprite;
    sprite.mPosition = GVec2<float>(std::trunc(position.x) + x, std::trunc(position.y) + y);
    sprite.mDesc = desc;
    // The scale is relative to the sprite's own size: drawing a 32 wide sprite at width 64 gives
    // 2.
    sprite.mScale = GVec2<float>(size.x / desc.mWidth, size.y / desc.mHeight);
    sprite.mColor = colour;
    sprite.mAngle = angle;
    // A clip rectangle is set for unrotated sprites alone, since the clipped form of a sprite in
    // CGfxSpriteBatch takes no angle. The far edges lie one past clipMax: an origin of 10 with a
    // clip of 0..99 gives 10..110.
    if (angle == 0.0f) {
        sprite.mClipped = true;
        sprite.mClip[0] = x + mClipMin.x;
        sprite.mClip[1] = y + mClipMin.y;
        sprite.mClip[2] = x + mClipMax.x + 1.0f;
        sprite.mClip[3] = y + mClipMax.y + 1.0f;
    }
    batch->AddSprite(sprite);
    if (isText || mBlendMode != BLEND_OPAQUE) {
        batch->SetMode(0, false);
    }
}

// Stretches the layer's pixel sprite. Its size is 1 by 1 in CGfxGuiLayer, so the scale worked out
// by _DrawSprite equals the width and height asked for.
void CCanvas::DrawRect(float x, float y, float width, float height, const gal::TColor& colour) {
    CCanvas* target = Innermost();
    if (target->mLayer == nullptr) {
        return;
    }
    const TSpriteDesc pixel = target->mLayer->GetPixelSprite();
    target->_DrawSprite(pixel, GVec2<float>(x, y), GVec2<float>(width, height), colour, 0.0f, false);
}

void CCanvas::DrawSprite(float x, float y, const TSpriteDesc& desc, const gal::TColor& colour, float angle) {
    Innermost()->_DrawSprite(desc, GVec2<float>(x, y), GVec2<float>(desc.mWidth, desc.mHeight), colour, angle, false);
}

void CCanvas::DrawSprite(float x, float y, const TSpriteDesc& desc, float width, float height,
                         const gal::TColor& colour, float angle) {
    Innermost()->_DrawSprite(desc, GVec2<float>(x, y), GVec2<float>(width, height), colour, angle, false);
}

// Fails when there is no context or sprite source, or the source doesn't know the name; the
// DrawPicture methods then draw nothing.
bool CCanvas::FindPicture(const resFileId& id, TSpriteDesc& desc) const {
    ISpriteSource* source = mContext != nullptr ? mContext->mSprites : nullptr;
    const std::string name = id.GetFullNameNoCopy();
    return source != nullptr && source->GetSprite(name.c_str(), desc);
}

void CCanvas::DrawPicture(float x, float y, const resFileId& id, const gal::TColor& colour) {
    CCanvas* target = Innermost();
    TSpriteDesc desc;
    if (!target->FindPicture(id, desc)) {
        return;
    }
    target->_DrawSprite(desc, GVec2<float>(x, y), GVec2<float>(desc.mWidth, desc.mHeight), colour, 0.0f, false);
}

void CCanvas::DrawPicture(float x, float y, const resFileId& id, float width, float height,
                          const gal::TColor& colour, float angle) {
    CCanvas* target = Innermost();
    TSpriteDesc desc;
    if (!target->FindPicture(id, desc)) {
        return;
    }
    if (angle == 0.0f) {
        target->_DrawSprite(desc, GVec2<float>(x, y), GVec2<float>(width, height), colour, 0.0f, false);
        return;
    }
    // A rotated picture doesn't go through _DrawSprite: it keeps its fractional position, sets no
    // clip and blends with alpha whatever mBlendMode says.
    ISpriteBatch* batch = target->GetSpriteBatchForDraw();
    if (batch == nullptr) {
        return;
    }
    batch->SetMode(BLEND_ALPHA, true);
    TSpriteDraw sprite;
    sprite.mPosition = GVec2<float>(x + target->mOrigin.x, y + target->mOrigin.y);
    sprite.mDesc = desc;
    sprite.mScale = GVec2<float>(width / desc.mWidth, height / desc.mHeight);
    sprite.mColor = colour;
    sprite.mAngle = angle;
    batch->AddSprite(sprite);
    batch->SetMode(BLEND_OPAQUE, true);
}

// Renders the text into a texture and draws that as one sprite. With shift, x is an anchor: the
// text is laid out left-aligned and the sprite is moved by the measured width. Without it, the
// generator aligns the text inside the box and x is the box's left edge.
void CCanvas::_DrawText(float x, float y, const char* text, GVec2<int> box, const gal::TColor& colour, uint32_t font,
                        ETextAlignment alignment, ETextEffect effect, bool shift, GVec2<float>* size) {
    CTextProvider* provider = mContext != nullptr ? mContext->mTextProvider : nullptr;
    if (provider == nullptr) {
        return;
    }
    provider->SetFont(font);
    GVec2<int> textSize(0, 0);
    const CTextGen generator =
        provider->CreateTextGen(text, box, shift ? eTextAlignLeft : alignment, effect, &textSize);
    const galTexture texture = generator.CreateTexture(mContext, false);
    // The provider is shared through the context, so font 0 is selected again once the texture has
    // been built.
    provider->SetFont(0);
    // The size is reported before the texture is checked, so a caller gets it even if nothing can
    // be drawn. Without a provider it is left untouched.
    if (size != nullptr) {
        *size = GVec2<float>(float(textSize.x), float(textSize.y));
    }
    const gal::CTextureBase* made = texture.GetConst();
    if (made == nullptr) {
        return;
    }
    // For text 51 wide at x 200, centring subtracts 25 (integer division) and draws at 175; right
    // alignment draws at 149.
    int32_t offset = 0;
    if (shift && alignment == eTextAlignCenter) {
        offset = textSize.x / 2;
    } else if (shift && alignment == eTextAlignRight) {
        offset = textSize.x;
    }
    const gfxGuiSpriteDesc whole(texture);
    _DrawSprite(FromGfxSpriteDesc(whole), GVec2<float>(x - float(offset), y),
                GVec2<float>(whole.mWidth, whole.mHeight), colour, 0.0f, true);
}

void CCanvas::DrawText(float x, float y, const char* text, const gal::TColor& colour, uint32_t font,
                       ETextAlignment alignment, ETextEffect effect, GVec2<float>* size) {
    CCanvas* target = Innermost();
    const GVec2<int> box(int(target->mClipMax.x - target->mClipMin.x), int(target->mClipMax.y - target->mClipMin.y));
    target->_DrawText(x, y, text, box, colour, font, alignment, effect, true, size);
}

void CCanvas::DrawText(float x, float y, const char* text, GVec2<float>* size) {
    CCanvas* target = Innermost();
    DrawText(x, y, text, target->mTextColor, target->mFont, target->mTextAlignment, target->mTextEffect, size);
}

void CCanvas::DrawTextBox(float x, float y, const char* text, float width, float height, const gal::TColor& colour,
                          uint32_t font, ETextAlignment alignment, ETextEffect effect) {
    Innermost()->_DrawText(x, y, text, GVec2<int>(int(width), int(height)), colour, font, alignment, effect, false,
                           nullptr);
}

void CCanvas::DrawTextBox(float x, float y, const char* text, float width, float height) {
    CCanvas* target = Innermost();
    DrawTextBox(x, y, text, width, height, target->mTextColor, target->mFont, target->mTextAlignment,
                target->mTextEffect);
}

void CCanvas::Clear() { Innermost()->_Clear(false); }

// Empties the whole subtree and resets the text and blend state, but not the origin or clip.
// Unless removeAll is set, a lone batch is kept and stays attached to the layer, so the next
// sprite needs neither a new batch nor a reorder.
void CCanvas::_Clear(bool removeAll) {
    const bool many = mComponents.size() > 1;
    for (TCanvasComponent& component : mComponents) {
        if (component.mIsCanvas) {
            component.mCanvas->_Clear(removeAll);
            CGuiSystem* system = System();
            if (system != nullptr) {
                system->FreeCanvas(component.mCanvas);
            } else {
                delete component.mCanvas;
                component.mCanvas = nullptr;
            }
        } else if (mLayer != nullptr) {
            component.mBatch->Clear();
            if (removeAll || many) {
                mLayer->RemoveObj(component.mBatch);
            }
        }
    }
    // A list holding a child canvas never qualifies, so pointers to the children freed above are
    // always dropped with the list.
    const bool keepOne = !removeAll && mComponents.size() == 1 && !mComponents[0].mIsCanvas;
    if (!keepOne) {
        for (TCanvasComponent& component : mComponents) {
            if (!component.mIsCanvas && mLayer != nullptr) {
                mLayer->ReleaseBatch(component.mBatch);
            }
        }
        mComponents.clear();
        mSectionCount = 0;
    }
    ResetState();
}

// Returns 2 if this canvas or any descendant has gained a batch since its last reorder, otherwise
// 1.
int CCanvas::CheckForDraw() const {
    for (const TCanvasComponent& component : mComponents) {
        if (component.mIsCanvas && component.mCanvas->CheckForDraw() == 2) {
            return 2;
        }
    }
    return mReorder ? 2 : 1;
}

// Detaching and re-attaching each batch, depth first, leaves the layer's objects in component
// order. The recursion clears the flag in the children as well, so their own OnRender doesn't
// repeat the work.
void CCanvas::RedrawElements() {
    for (TCanvasComponent& component : mComponents) {
        if (component.mIsCanvas) {
            component.mCanvas->RedrawElements();
        } else if (mLayer != nullptr) {
            mLayer->RemoveObj(component.mBatch);
            mLayer->AddObj(component.mBatch);
        }
    }
    mReorder = false;
}

void CCanvas::OnRender() {
    bool redrawn = false;
    // A pending child forces a reorder of this whole canvas. Were the child to reorder alone, its
    // batches would land after those of its later siblings.
    for (const TCanvasComponent& component : mComponents) {
        if (component.mIsCanvas && component.mCanvas->CheckForDraw() == 2) {
            RedrawElements();
            redrawn = true;
            break;
        }
    }
    if (!redrawn && mReorder) {
        RedrawElements();
    }
    mSectionCursor = 0;
    for (TCanvasComponent& component : mComponents) {
        if (component.mIsCanvas) component.mCanvas->OnRender();
    }
}

}  // namespace gui
}  // namespace vdl
