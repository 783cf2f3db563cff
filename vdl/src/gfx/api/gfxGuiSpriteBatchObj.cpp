/*
 * Forwards calls made on sprite and batch handles to the reference-held objects behind them,
 * turning fixed-point arguments into floats on the way. A descriptor joins a texture with a size,
 * a pivot and a texture-coordinate rectangle, and is what the Init overloads hand down. Sprite
 * handles come from a batch's CreateSprite and hold references to both the sprite and that batch,
 * so the batch stays alive as long as the sprite needs it. Handles may be empty: setters then do
 * nothing, and calls with a bool result return false.
 */
#include "gfx/gfxGuiSpriteBatchObj.h"

#include <cstring>

#include "gal/CTextureBase.h"

namespace vdl {

namespace {

// The raw value becomes a float before it is scaled, so the fraction survives: were Scale()
// 1/4096, a raw 6144 would come out as 1.5.
GVec2<float> SpriteFixVec(const GVec2<gfxGuiSprite::TFix>& v) {
    return GVec2<float>(float(v.x.raw) * gfxGuiSprite::TFix::Scale(), float(v.y.raw) * gfxGuiSprite::TFix::Scale());
}

// Colours use TFixColor's own factor, not the TFix one of positions and sizes, so the two
// conversions must not be swapped.
GVec4<float> SpriteFixColor(const GVec4<gfxGuiSprite::TFixColor>& c) {
    const float s = gfxGuiSprite::TFixColor::Scale();
    return GVec4<float>(float(c.x.raw) * s, float(c.y.raw) * s, float(c.z.raw) * s, float(c.w.raw) * s);
}

}  // namespace

// mU1 and mV1 are 1 with or without a texture, but the size is read from the texture and is left
// alone here when there is none.
gfxGuiSpriteDesc::gfxGuiSpriteDesc(const galTexture& texture) : mTexture(texture), mU1(1.0f), mV1(1.0f) {
    if (const gal::CTextureBase* t = texture.GetConst()) {
        mWidth = static_cast<float>(t->GetWidth());
        mHeight = static_cast<float>(t->GetHeight());
    }
}

// The size is the caller's and the texture is not queried, so this form also accepts an empty
// texture.
gfxGuiSpriteDesc::gfxGuiSpriteDesc(const galTexture& texture, float width, float height)
    : mTexture(texture), mWidth(width), mHeight(height), mU1(1.0f), mV1(1.0f) {}

// Cuts a rectangle given in texels out of the texture. On a 256 by 128 texture, x 64, y 32, width
// 32 and height 32 give U from 0.25 to 0.375 and V from 0.25 to 0.5.
gfxGuiSpriteDesc::gfxGuiSpriteDesc(const galTexture& texture, float x, float y, float width, float height,
                                   float pivotX, float pivotY)
    : mTexture(texture) {
    const gal::CTextureBase* t = texture.GetConst();
    // Without a texture there is nothing to divide by, and the requested size and pivot are
    // dropped as well.
    if (t == nullptr) return;
    const float tw = static_cast<float>(t->GetWidth()), th = static_cast<float>(t->GetHeight());
    mWidth = width;
    mHeight = height;
    mPivotX = pivotX;
    mPivotY = pivotY;
    mU0 = x / tw;
    mV0 = y / th;
    mU1 = (x + width) / tw;
    mV1 = (y + height) / th;
}

// Textures match by object identity and the eight floats by their bits, with no tolerance: 0.0 and
// -0.0 count as different.
bool gfxGuiSpriteDesc::operator==(const gfxGuiSpriteDesc& other) const {
    const float a[8] = {mWidth, mHeight, mPivotX, mPivotY, mU0, mV0, mU1, mV1};
    const float b[8] = {other.mWidth, other.mHeight, other.mPivotX, other.mPivotY,
                        other.mU0,    other.mV0,     other.mU1,     other.mV1};
    return mTexture.GetConst() == other.mTexture.GetConst() && std::memcmp(a, b, sizeof a) == 0;
}

gfxGuiSprite::~gfxGuiSprite() {
    // The sprite goes back to its batch before the batch may go.
    mSprite.Reset();
    mBatch.Reset();
}

gfxGuiSprite& gfxGuiSprite::operator=(const gfxGuiSprite& other) {
    // Released after the new references are taken: the old sprite first.
    const dtl::CRefPtr<gfx::CGuiSpriteBatchObj> oldBatch = mBatch;
    const dtl::CRefPtr<gfx::CGuiSprite> oldSprite = mSprite;
    mSprite = other.mSprite;
    mBatch = other.mBatch;
    return *this;
}

bool gfxGuiSprite::Init(const gfxGuiSpriteDesc& desc) {
    return mSprite && mSprite->Set(GVec2<float>(0.0f, 0.0f), desc, GVec4<float>(1.0f, 1.0f, 1.0f, 1.0f),
                                   GVec2<float>(1.0f, 1.0f), 0.0f);
}

bool gfxGuiSprite::Init(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, float angle,
                        const GVec4<float>& color, const GVec2<float>& size) {
    return mSprite && mSprite->Set(position, desc, color, size, angle);
}

// The rectangle takes the place of the angle as the last argument, which is what selects the other
// Set overload.
bool gfxGuiSprite::Init(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, const GVec4<float>& clip,
                        const GVec4<float>& color, const GVec2<float>& size) {
    return mSprite && mSprite->Set(position, desc, color, size, clip);
}

bool gfxGuiSprite::Init(const GVec2<TFix>& position, const gfxGuiSpriteDesc& desc, float angle,
                        const GVec4<TFixColor>& color, const GVec2<TFix>& size) {
    return mSprite && mSprite->Set(SpriteFixVec(position), desc, SpriteFixColor(color), SpriteFixVec(size), angle);
}

bool gfxGuiSprite::Init(const GVec2<TFix>& position, const gfxGuiSpriteDesc& desc, const GVec4<TFix>& clip,
                        const GVec4<TFixColor>& color, const GVec2<TFix>& size) {
    const float s = TFix::Scale();
    // The clip rectangle is in TFix like the position, so SpriteFixColor would apply the wrong
    // factor to it.
    const GVec4<float> rect(float(clip.x.raw) * s, float(clip.y.raw) * s, float(clip.z.raw) * s,
                            float(clip.w.raw) * s);
    return mSprite && mSprite->Set(SpriteFixVec(position), desc, SpriteFixColor(color), SpriteFixVec(size), rect);
}

void gfxGuiSprite::SetPosition(float x, float y) { if (mSprite) mSprite->SetPosition(GVec2<float>(x, y)); }
void gfxGuiSprite::SetPosition(TFix x, TFix y) { SetPosition(float(x.raw) * TFix::Scale(), float(y.raw) * TFix::Scale()); }
void gfxGuiSprite::SetSize(float x, float y) { if (mSprite) mSprite->SetSize(GVec2<float>(x, y)); }
void gfxGuiSprite::SetSize(TFix x, TFix y) { SetSize(float(x.raw) * TFix::Scale(), float(y.raw) * TFix::Scale()); }
void gfxGuiSprite::SetCenter(const GVec2<float>& center) { if (mSprite) mSprite->SetCenter(center); }
GVec2<float> gfxGuiSprite::GetCenter() const { return mSprite ? mSprite->GetCenter() : GVec2<float>(); }
void gfxGuiSprite::SetAngle(float angle) { if (mSprite) mSprite->SetAngle(angle); }
void gfxGuiSprite::SetAngle(TFix angle) { SetAngle(float(angle.raw) * TFix::Scale()); }
void gfxGuiSprite::SetColor(const GVec4<float>& color) { if (mSprite) mSprite->SetColor(color); }
void gfxGuiSprite::SetUntextured(bool untextured) { if (mSprite) mSprite->SetUntextured(untextured); }
void gfxGuiSprite::SetColor(const GVec4<TFixColor>& color) { SetColor(SpriteFixColor(color)); }
void gfxGuiSprite::SetFlippingFlags(bool first, bool second) { if (mSprite) mSprite->SetFlippingFlags(first, second); }
void gfxGuiSprite::SetSpriteDesc(const gfxGuiSpriteDesc& desc) { if (mSprite) mSprite->SetSpriteDesc(desc); }

// The handle comes back empty if there is no batch object or if the batch yields no sprite, and
// Init on it then returns false.
gfxGuiSprite gfxGuiSpriteBatchObj::CreateSprite() {
    if (!mObj) return gfxGuiSprite();
    gfx::CGuiSprite* sprite = mObj->CreateSprite();
    return sprite != nullptr ? gfxGuiSprite(sprite, mObj.Get()) : gfxGuiSprite();
}

// An empty sprite, or one of another batch, is skipped without any sign to the caller.
void gfxGuiSpriteBatchObj::Add(const gfxGuiSprite& sprite, bool filter) {
    // Only a sprite of this batch: its vertices live in this batch's list.
    if (mObj && sprite.Get() != nullptr && sprite.Get()->GetBatch() == mObj.Get()) mObj->Add(sprite.Get(), filter);
}

// Needs no sprite handle, since every setting travels in this one call.
bool gfxGuiSpriteBatchObj::AddSprite(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, float angle,
                                     const GVec4<float>& color, const GVec2<float>& size, bool untextured,
                                     bool filter) {
    return mObj && mObj->AddSprite(position, desc, angle, color, size, untextured, filter);
}

void gfxGuiSpriteBatchObj::SetMode(EBlendMode mode, bool modulate) { if (mObj) mObj->SetMode(mode, modulate); }
void gfxGuiSpriteBatchObj::Clear() { if (mObj) mObj->Clear(); }
void gfxGuiSpriteBatchObj::SetUseDisplayResolution(bool use) { if (mObj) mObj->SetUseDisplayResolution(use); }

}  // namespace vdl
