/*
 * Keeps one sprite batch in a top layer for pop-ups to draw into. Attach has to find a GUI and
 * make the batch before sprites can show; after that, Clear and Add refill the same batch.
 */
#include "multiplayer/COverlayBatch.h"

#include "core/CGameEngine.h"
#include "gfx/CAPI.h"
#include "gui/CContext.h"
#include "sal/display/ReferenceResolution.h"

namespace vdl {
namespace GR4 {

int32_t GuiScreenWidth() {
    return sal::ReferenceResolution::mEnabled ? sal::ReferenceResolution::mReferenceWidth
                                              : int32_t(sal::ReferenceResolution::GetDisplayWidth());
}

int32_t GuiScreenHeight() {
    return sal::ReferenceResolution::mEnabled ? sal::ReferenceResolution::mReferenceHeight
                                              : int32_t(sal::ReferenceResolution::GetDisplayHeight());
}

void COverlayBatch::Attach(gui::CContext* context, const char* batchName, const char* layerName) {
    if (context == nullptr) {
        mBatch.Clear();
        return;
    }
    // The names count only on the call that makes the batch; later calls keep the batch and layer
    // they find.
    if (mBatch.IsEmpty()) {
        gfxGui gui;
        if (context->mGfxGui != nullptr) {
            gui = *context->mGfxGui;
        } else if (CGameEngine::Existing() != nullptr && CGameEngine::Existing()->mGraphics.Get() != nullptr) {
            gui = gfxGui(CGameEngine::Existing()->mGraphics.Get()->GetGui());
        }
        // With no GUI from either source nothing is made, and the next Attach tries again.
        if (!gui.IsEmpty()) {
            mBatch = gui.CreateSpriteBatchObj(gfxGui::TName(batchName));
            mLayer = gui.CreateLayer(gfxGui::TName(layerName), false);
            mLayer.AddObj(mBatch);
            // Done once, at creation; a layer sent to the top afterwards is not overtaken again by
            // later Attach calls.
            gui.SendToTop(mLayer);
        }
    }
    mBatch.SetMode(gfxGuiSpriteBatchObj::eBlendAlpha, false);
}

void COverlayBatch::Clear() {
    mBatch.Clear();
    mBatch.SetMode(gfxGuiSpriteBatchObj::eBlendAlpha, false);
}

void COverlayBatch::Add(const GVec2<float>& position, const gfxGuiSpriteDesc& sprite, const GVec2<float>& scale,
                        const GVec4<float>& colour, float angle) {
    // The negated comparisons also turn away a NaN size, which "<= 0" would let through.
    if (!sprite.mTexture || !(sprite.mWidth > 0.0f) || !(sprite.mHeight > 0.0f)) {
        return;
    }
    gfxGuiSprite drawn = mBatch.CreateSprite();
    // Only a sprite that initialised successfully enters the batch.
    if (drawn.Init(position, sprite, angle, colour, scale)) {
        mBatch.Add(drawn, false);
    }
}

}  // namespace GR4
}  // namespace vdl
