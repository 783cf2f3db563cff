// The sprite batch of a pop-up drawn over every other GUI layer: one batch
// in a layer of its own, sent to the top when made. Helpers for the GUI
// screen size that pop-ups lay out in. Main thread only.
#pragma once

#include <cstdint>

#include "gfx/gfxGui.h"
#include "gfx/gfxGuiSpriteBatchObj.h"

namespace vdl {
namespace gui {
struct CContext;
}
namespace GR4 {

class COverlayBatch {
public:
    // With a context: makes the batch and its top layer on the first call
    // whose context has a GUI (the context's own, else the front end's),
    // then sets alpha blending. Null: clears the batch.
    void Attach(gui::CContext* context, const char* batchName, const char* layerName);
    // Empties the batch and keeps alpha blending.
    void Clear();
    // Adds one sprite; descriptions without texture or size are skipped.
    void Add(const GVec2<float>& position, const gfxGuiSpriteDesc& sprite, const GVec2<float>& scale,
             const GVec4<float>& colour, float angle);
    const gfxGuiSpriteBatchObj& Get() const { return mBatch; }

private:
    gfxGuiSpriteBatchObj mBatch;
    gfxGuiLayer mLayer;
};

// The screen in GUI units: the reference size when the reference resolution
// is on, else the display's, truncated.
int32_t GuiScreenWidth();
int32_t GuiScreenHeight();

}  // namespace GR4
}  // namespace vdl
