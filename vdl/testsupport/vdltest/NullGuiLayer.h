// A GUI layer whose batches keep nothing: for fuzz targets and benchmarks
// that drive widgets without looking at what they draw.
#pragma once

#include "gui/CanvasTarget.h"

namespace vdltest {

class CDropBatch : public vdl::gui::ISpriteBatch {
public:
    void SetMode(int, bool) override {}
    bool AddSprite(const vdl::gui::TSpriteDraw&) override { return true; }
    void Clear() override {}
};

class CDropLayer : public vdl::gui::IGuiLayer {
public:
    vdl::gui::ISpriteBatch* CreateBatch() override { return &mBatch; }
    void ReleaseBatch(vdl::gui::ISpriteBatch*) override {}
    void AddObj(vdl::gui::ISpriteBatch*) override {}
    void RemoveObj(vdl::gui::ISpriteBatch*) override {}
    // A 1 x 1 pixel without a texture.
    vdl::gui::TSpriteDesc GetPixelSprite() override {
        vdl::gui::TSpriteDesc pixel;
        pixel.mWidth = pixel.mHeight = 1.0f;
        return pixel;
    }

private:
    CDropBatch mBatch;
};

}  // namespace vdltest
