// Render-state cache of one render target: the pixel mode applied last and
// the index data bound last. The OpenGL ES cache applies the state to GL.
#pragma once

#include <cstdint>

#include "gal/TPixelMode.h"

namespace vdl {
namespace gal {

class CRenderTargetBase;

class CStateManagerBase {
public:
    CStateManagerBase() : mPixelModeKey(0), mIndexData(nullptr), mTarget(nullptr) {}
    virtual ~CStateManagerBase() = default;

    virtual void Init(CRenderTargetBase* target) { mTarget = target; }
    // Resets the render state at frame start: the default pixel mode.
    virtual void SetDefaults() { _SetPixelMode(TPixelMode::Default()); }
    // Applies a pixel mode and remembers its key.
    virtual void _SetPixelMode(const TPixelMode& mode) { mPixelModeKey = mode.mKey; }

    uint32_t GetPixelModeKey() const { return mPixelModeKey; }
    const unsigned short* GetIndexData() const { return mIndexData; }

    uint32_t mPixelModeKey;
    const unsigned short* mIndexData;
    CRenderTargetBase* mTarget;
};

}  // namespace gal
}  // namespace vdl
