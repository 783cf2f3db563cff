// What the levels' HUDs share, made once where the front end starts: the
// HUD resource of the edition ("data/hud.bin", "data/hud_ipad.bin" on
// iPad), the sprite registry (its fixed sprites, the allies' portraits and
// the weapons' pictures the weapons table registers), the canvas (the GUI
// layer, its batch, the digit glyphs and the white texel) and the controls'
// layout the menus read the pause button's place from. Each level's CHUD
// reads these and keeps every state of its own; making one makes no
// texture. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/CHUDBatch.h"
#include "scene/CHUDControls.h"
#include "scene/CHUDMessages.h"
#include "scene/CHUDSprites.h"
#include "res/CResLock.h"

namespace vdl {
namespace gui {
struct CContext;
class CSettings;
}  // namespace gui
namespace GR4 {

struct THUDLayout;

class CHUDResources {
public:
    static constexpr int32_t kFixedSprites = 54;
    static constexpr int32_t kMaxAllies = 16;
    static constexpr int32_t kMaxAllyTags = 16;

    using TAlly = CHUDMessages::TAlly;

    // Built for the running front end's GUI context (none: nothing is
    // loaded) and the device layout of the edition.
    CHUDResources();
    ~CHUDResources();
    CHUDResources(const CHUDResources&) = delete;
    CHUDResources& operator=(const CHUDResources&) = delete;

    // The device's layout table (THUDLayout.h), chosen when made.
    const THUDLayout& Layout() const { return *mDevice; }

    // The GUI context the sprites and the canvas come from (none: nothing
    // is loaded, the batch is emptied).
    void SetContext(gui::CContext* context);

    // The sprite registry (the fixed sprites at ids 0 to kFixedSprites - 1).
    CHUDSprites& Sprites() { return mRegistry; }
    const CHUDCanvas& Canvas() const { return mCanvas; }

    // The HUD resource of the edition, read once.
    res::CResLock HudResource();
    // Reads the fixed sprites and the allies from the HUD resource of the
    // edition; the second form from a given one.
    void ParseHUDInfo();
    void ParseHUDInfo(const res::CResLock& hud);
    void LoadSprites(const res::CResLock& hud);

    // The controls' entry of the layout the settings choose now (none: the
    // ones read last), as the menus place the pause button by it.
    res::CResLock GetLayoutInfo(int32_t index, gui::CSettings* settings);

    CHUDSprites mRegistry;
    std::vector<TAlly> mAllyInfos;

private:
    const THUDLayout* mDevice;
    CHUDCanvas mCanvas;
    CHUDControls mControls;
    res::CResLock mHudResource;
};

}  // namespace GR4
}  // namespace vdl
