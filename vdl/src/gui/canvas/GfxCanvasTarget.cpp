/*
 * Connects the canvas's abstract layer, batch and sprite source to the gfxGui objects that do the
 * drawing. A canvas obtains a batch from CreateBatch, attaches it with AddObj, fills it through
 * AddSprite and hands it back to ReleaseBatch. Sprite descriptions are converted on the way in
 * from the asset manager and again on the way out to a batch. The layer casts batch pointers
 * without a check, so it must be given only batches of its own class.
 */
#include "gui/GfxCanvasTarget.h"

#include "gui/CAssetManager.h"
#include "numeric/GVec4.h"
#include "res/resFileId.h"

namespace vdl {
namespace gui {

// Mirrors FromGfxSpriteDesc field by field. A field added to one has to be added to the other, or
// it is lost between the asset manager and the batch.
gfxGuiSpriteDesc ToGfxSpriteDesc(const TSpriteDesc& desc) {
    gfxGuiSpriteDesc out;
    out.mTexture = desc.mTexture;
    out.mWidth = desc.mWidth;
    out.mHeight = desc.mHeight;
    out.mPivotX = desc.mPivot.x;
    out.mPivotY = desc.mPivot.y;
    out.mU0 = desc.mU0;
    out.mV0 = desc.mV0;
    out.mU1 = desc.mU1;
    out.mV1 = desc.mV1;
    return out;
}

TSpriteDesc FromGfxSpriteDesc(const gfxGuiSpriteDesc& desc) {
    TSpriteDesc out;
    out.mTexture = desc.mTexture;
    out.mWidth = desc.mWidth;
    out.mHeight = desc.mHeight;
    out.mPivot = GVec2<float>(desc.mPivotX, desc.mPivotY);
    out.mU0 = desc.mU0;
    out.mV0 = desc.mV0;
    out.mU1 = desc.mU1;
    out.mV1 = desc.mV1;
    return out;
}

// The number is passed on unchanged, so the canvas's blend constants must agree in value with
// EBlendMode.
void CGfxSpriteBatch::SetMode(int mode, bool flag) {
    mBatch.SetMode(gfxGuiSpriteBatchObj::EBlendMode(uint32_t(mode)), flag);
}

bool CGfxSpriteBatch::AddSprite(const TSpriteDraw& draw) {
    gfxGuiSprite sprite = mBatch.CreateSprite();
    if (sprite.IsEmpty()) {
        return false;
    }
    const gfxGuiSpriteDesc desc = ToGfxSpriteDesc(draw.mDesc);
    const GVec4<float> colour(draw.mColor.r, draw.mColor.g, draw.mColor.b, draw.mColor.a);
    // The clipped form has no angle parameter, so mAngle is ignored whenever mClipped is set.
    const bool made =
        draw.mClipped
            ? sprite.Init(draw.mPosition, desc, GVec4<float>(draw.mClip[0], draw.mClip[1], draw.mClip[2], draw.mClip[3]),
                          colour, draw.mScale)
            : sprite.Init(draw.mPosition, desc, draw.mAngle, colour, draw.mScale);
    if (made) {
        mBatch.Add(sprite, false);
    }
    return made;
}

// The wrapper is allocated here and belongs to the caller until it is passed to ReleaseBatch.
ISpriteBatch* CGfxGuiLayer::CreateBatch() {
    const gfxGuiSpriteBatchObj batch = mGui.CreateSpriteBatchObj(gfxGuiObj::TName(""));
    if (batch.IsEmpty()) {
        return nullptr;
    }
    return new CGfxSpriteBatch(batch);
}

void CGfxGuiLayer::ReleaseBatch(ISpriteBatch* batch) {
    if (batch == nullptr) {
        return;
    }
    // Detaching comes first because it reads the batch object out of the wrapper that is deleted
    // next.
    RemoveObj(batch);
    delete static_cast<CGfxSpriteBatch*>(batch);
}

void CGfxGuiLayer::AddObj(ISpriteBatch* batch) {
    if (batch != nullptr) {
        mLayer.AddObj(static_cast<CGfxSpriteBatch*>(batch)->GetBatch());
    }
}

void CGfxGuiLayer::RemoveObj(ISpriteBatch* batch) {
    if (batch != nullptr) {
        mLayer.RemoveObj(static_cast<CGfxSpriteBatch*>(batch)->GetBatch());
    }
}

TSpriteDesc CGfxGuiLayer::GetPixelSprite() {
    const galTexture pixel = mAssets != nullptr ? mAssets->GetPixelTexture(mContext) : galTexture();
    return FromGfxSpriteDesc(gfxGuiSpriteDesc(pixel, 1.0f, 1.0f));
}

// On failure out is left as it was. A sprite found without a texture counts as a failure too.
bool CAssetSpriteSource::GetSprite(const char* name, TSpriteDesc& out) {
    if (mAssets == nullptr || name == nullptr || name[0] == 0) {
        return false;
    }
    const gfxGuiSpriteDesc desc = mAssets->GetSprite(resFileId(name));
    if (!desc.mTexture) {
        return false;
    }
    out = FromGfxSpriteDesc(desc);
    return true;
}

}  // namespace gui
}  // namespace vdl
