// Public handles of sprite descriptions, sprites and sprite batches. A
// sprite handle holds its sprite and its batch, so a batch outlives every
// handle on its sprites; draw-list entries hold only the sprite. Every
// operation on an empty handle does nothing and returns false or (0, 0).
#pragma once

#include <cstdint>

#include "dtl/CRefPtr.h"
#include "gal/galHandles.h"
#include "gfx/CGuiSpriteBatchObj.h"
#include "gfx/gfxGui.h"
#include "numeric/TFixedPoint.h"

namespace vdl {

class gfxGuiSpriteDesc {
public:
    gfxGuiSpriteDesc() = default;
    // Whole texture at its own pixel size.
    explicit gfxGuiSpriteDesc(const galTexture& texture);
    // Whole texture at the given size.
    gfxGuiSpriteDesc(const galTexture& texture, float width, float height);
    // The pixel rectangle (x, y, width, height) of the texture, with a pivot.
    gfxGuiSpriteDesc(const galTexture& texture, float x, float y, float width, float height, float pivotX = 0.0f,
                     float pivotY = 0.0f);

    // Same texture object and the eight floats equal byte for byte.
    bool operator==(const gfxGuiSpriteDesc& other) const;
    bool operator!=(const gfxGuiSpriteDesc& other) const { return !(*this == other); }

    galTexture mTexture;
    float mWidth = 0.0f, mHeight = 0.0f;
    float mPivotX = 0.0f, mPivotY = 0.0f;
    float mU0 = 0.0f, mV0 = 0.0f, mU1 = 0.0f, mV1 = 0.0f;
};

class gfxGuiSprite {
public:
    using TFix = numeric::TFixedPoint<15u, int>;
    using TFixColor = numeric::TFixedPoint<7u, unsigned char>;

    gfxGuiSprite() = default;
    gfxGuiSprite(gfx::CGuiSprite* sprite, gfx::CGuiSpriteBatchObj* batch) : mSprite(sprite), mBatch(batch) {}
    ~gfxGuiSprite();
    gfxGuiSprite(const gfxGuiSprite& other) = default;
    gfxGuiSprite& operator=(const gfxGuiSprite& other);

    gfx::CGuiSprite* Get() const { return mSprite.Get(); }
    bool IsEmpty() const { return mSprite.Get() == nullptr; }

    // Position (0, 0), white, size factor (1, 1), angle 0.
    bool Init(const gfxGuiSpriteDesc& desc);
    bool Init(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, float angle, const GVec4<float>& color,
              const GVec2<float>& size);
    // Clip is (x0, y0, x1, y1) in reference pixels.
    bool Init(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, const GVec4<float>& clip,
              const GVec4<float>& color, const GVec2<float>& size);
    bool Init(const GVec2<TFix>& position, const gfxGuiSpriteDesc& desc, float angle, const GVec4<TFixColor>& color,
              const GVec2<TFix>& size);
    bool Init(const GVec2<TFix>& position, const gfxGuiSpriteDesc& desc, const GVec4<TFix>& clip,
              const GVec4<TFixColor>& color, const GVec2<TFix>& size);

    void SetPosition(float x, float y);
    void SetPosition(TFix x, TFix y);
    void SetSize(float size) { SetSize(size, size); }
    void SetSize(float x, float y);
    void SetSize(TFix size) { SetSize(size, size); }
    void SetSize(TFix x, TFix y);
    void SetCenter(const GVec2<float>& center);
    GVec2<float> GetCenter() const;
    void SetAngle(float angle);
    void SetAngle(TFix angle);
    void SetColor(const GVec4<float>& color);
    // Its colour alone, its texture not sampled (see CGuiSprite).
    void SetUntextured(bool untextured);
    void SetColor(const GVec4<TFixColor>& color);
    void SetFlippingFlags(bool first, bool second);
    void SetSpriteDesc(const gfxGuiSpriteDesc& desc);

private:
    friend class gfxGuiSpriteBatchObj;
    dtl::CRefPtr<gfx::CGuiSprite> mSprite;
    dtl::CRefPtr<gfx::CGuiSpriteBatchObj> mBatch;
};

class gfxGuiSpriteBatchObj {
public:
    enum EBlendMode : uint32_t { eBlendNone = 0, eBlendAlpha = 1, eBlendAdditive = 2 };

    gfxGuiSpriteBatchObj() = default;
    explicit gfxGuiSpriteBatchObj(gfx::CGuiSpriteBatchObj* batch) : mObj(batch) {}
    gfx::CGuiSpriteBatchObj* Get() const { return mObj.Get(); }
    bool IsEmpty() const { return mObj.Get() == nullptr; }

    // Empty on an empty handle and past the batch's sprite limit (reported).
    gfxGuiSprite CreateSprite();
    void Add(const gfxGuiSprite& sprite, bool filter);
    // A sprite made, set, made untextured when asked and added, no handle
    // kept: false, adding nothing, on an empty handle, past the sprite limit
    // or for a description without a texture.
    bool AddSprite(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, float angle, const GVec4<float>& color,
                   const GVec2<float>& size, bool untextured, bool filter);
    void SetMode(EBlendMode mode, bool modulate);
    void Clear();
    void SetUseDisplayResolution(bool use);
    operator gfxGuiObj() const { return gfxGuiObj(mObj.Get()); }

private:
    dtl::CRefPtr<gfx::CGuiSpriteBatchObj> mObj;
};

}  // namespace vdl
