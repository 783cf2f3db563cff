// The canvas's drawing seam over the render services: a GUI layer of the
// graphics GUI whose batches are real sprite batches, and a picture source
// over the asset manager. Main thread only.
#pragma once

#include "gfx/gfxGui.h"
#include "gfx/gfxGuiSpriteBatchObj.h"
#include "gui/CContext.h"
#include "gui/CanvasTarget.h"

namespace vdl {
namespace gui {

class CAssetManager;

// The render services' description of a canvas picture, and back.
gfxGuiSpriteDesc ToGfxSpriteDesc(const TSpriteDesc& desc);
TSpriteDesc FromGfxSpriteDesc(const gfxGuiSpriteDesc& desc);

// One sprite batch of a graphics GUI layer. Every AddSprite makes one sprite
// of the batch; Clear hands them back to the batch's free list, so redrawing
// the same number of sprites allocates nothing.
class CGfxSpriteBatch : public ISpriteBatch {
public:
    explicit CGfxSpriteBatch(const gfxGuiSpriteBatchObj& batch) : mBatch(batch) {}
    void SetMode(int mode, bool flag) override;
    bool AddSprite(const TSpriteDraw& sprite) override;
    void Clear() override { mBatch.Clear(); }
    const gfxGuiSpriteBatchObj& GetBatch() const { return mBatch; }

private:
    gfxGuiSpriteBatchObj mBatch;
};

// A graphics GUI layer seen by canvases. Batches come from the GUI that
// holds the layer (`CreateSpriteBatchObj` with the empty name); the layer
// object owns the adapters it made until ReleaseBatch. The pixel sprite is
// the asset manager's white texture, made through the context on first use.
class CGfxGuiLayer : public IGuiLayer {
public:
    CGfxGuiLayer(const gfxGui& gui, const gfxGuiLayer& layer, CAssetManager* assets, CContext* context)
        : mGui(gui), mLayer(layer), mAssets(assets), mContext(context) {}
    ISpriteBatch* CreateBatch() override;
    void ReleaseBatch(ISpriteBatch* batch) override;
    void AddObj(ISpriteBatch* batch) override;
    void RemoveObj(ISpriteBatch* batch) override;
    TSpriteDesc GetPixelSprite() override;
    const gfxGuiLayer& GetLayer() const { return mLayer; }

private:
    gfxGui mGui;
    gfxGuiLayer mLayer;
    CAssetManager* mAssets;
    CContext* mContext;
};

// Pictures by file name through the asset manager (skins, atlases, files).
class CAssetSpriteSource : public ISpriteSource {
public:
    explicit CAssetSpriteSource(CAssetManager* assets) : mAssets(assets) {}
    bool GetSprite(const char* name, TSpriteDesc& out) override;

private:
    CAssetManager* mAssets;
};

}  // namespace gui
}  // namespace vdl
