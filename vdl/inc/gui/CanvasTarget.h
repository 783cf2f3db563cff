// What the canvas draws into: a 2D layer holding sprite batches in painter's
// order, and the batches' sprites. The graphics library's GUI layers and
// sprite batches implement these; the canvas only passes the values on.
#pragma once

#include "gal/TColor.h"
#include "gal/galHandles.h"
#include "sal/display/GVec2.h"

namespace vdl {
namespace gui {

// A picture to draw: texture, size in GUI units, pivot and texture rectangle.
struct TSpriteDesc {
    galTexture mTexture;
    float mWidth = 0.0f;
    float mHeight = 0.0f;
    GVec2<float> mPivot;
    float mU0 = 0.0f, mV0 = 0.0f, mU1 = 1.0f, mV1 = 1.0f;
};

// One sprite placed in a batch. A clipped sprite is cropped to the clip
// rectangle (left, top, right, bottom; right and bottom exclusive); a rotated
// one is never clipped.
struct TSpriteDraw {
    GVec2<float> mPosition;
    TSpriteDesc mDesc;
    bool mClipped = false;
    float mClip[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float mAngle = 0.0f;
    gal::TColor mColor;
    GVec2<float> mScale;
};

class ISpriteBatch {
public:
    virtual ~ISpriteBatch() = default;
    // Blend mode (0 opaque, 1 alpha, 2 the third variant) and flag given to
    // the sprites added afterwards.
    virtual void SetMode(int mode, bool flag) = 0;
    // Creates, places and appends a sprite; false when it lies wholly outside
    // its clip (or has no texture, rotated) and was not added.
    virtual bool AddSprite(const TSpriteDraw& sprite) = 0;
    // Releases every sprite; mode and flag back to 0.
    virtual void Clear() = 0;
};

class IGuiLayer {
public:
    virtual ~IGuiLayer() = default;
    // A new empty batch in no layer; the layer owns it until ReleaseBatch.
    virtual ISpriteBatch* CreateBatch() = 0;
    virtual void ReleaseBatch(ISpriteBatch* batch) = 0;
    // Appends the batch at the end (top) of the draw list, taking it out of
    // where it was; RemoveObj takes it out.
    virtual void AddObj(ISpriteBatch* batch) = 0;
    virtual void RemoveObj(ISpriteBatch* batch) = 0;
    // A 1 x 1 opaque white picture for filled rectangles.
    virtual TSpriteDesc GetPixelSprite() = 0;
};

}  // namespace gui
}  // namespace vdl
