// Flickering grey noise over the control: one 512 × 512 texture of random
// opaque greys (127 to 254) cut into 256 tiles of 32 × 32; every redraw
// covers the control with tiles picked by the C library's rand, which this
// widget never seeds. From the first tick on it redraws every frame.
#pragma once

#include <cstdint>

#include "gal/CResource.h"
#include "gui/CControl.h"
#include "gui/CanvasTarget.h"

namespace vdl {
namespace gui {

class CWhiteNoise : public CControl {
public:
    static constexpr uint32_t kTextureSide = 512;
    static constexpr uint32_t kTileSide = 32;
    static constexpr uint32_t kTileCount = 256;

    const char* GetClassName() const override { return "CWhiteNoise"; }
    bool Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) override;
    void RegisterProperties() override;
    void OnRender(int32_t milliseconds) override;
    void Redraw(CCanvas* canvas) override;
    void OnTick() override;
    void GenerateSprites();

    const TSpriteDesc& GetTile(uint32_t index) const { return mTiles[index % kTileCount]; }
    // The mask the next redraw XORs into its tile numbers (toggled by every
    // redraw of any white-noise control).
    static uint32_t NextMask();

    // Fills `resource` (a texture) with the noise; Init2D's result.
    static bool _GenerateNoiseTexture(gal::CResource* resource, const dtl::any& argument);
    // The grey level and tile number of one rand() value.
    static uint8_t GreyLevel(int value);
    static uint32_t TileNumber(int value);

private:
    bool mTickPending = false;
    TSpriteDesc mTiles[kTileCount];
};

CControl* CreateWhiteNoise();

}  // namespace gui
}  // namespace vdl
