// The in-game HUD's model: the control layout read from "data/hud.bin"
// ("data/hud_ipad.bin" on iPad), icons, blinks, highlights, fades and
// letterbox bars, text sprites, messages, objective and grenade markers,
// damage marks and the multiplayer name tags, kill feed and panel, over
// the resources the levels' HUDs share (CHUDResources: the HUD resource,
// the sprite registry, the batch's canvas). Screen units are reference
// pixels (480 x 320, 1024 x 768 on iPad), origin top left, y down; timers
// of blinks are milliseconds (33 a tick), highlight periods ticks. Each
// level makes its own at its start and destroys it at its end, so nothing
// a level leaves in its HUD reaches the next: the level resets it,
// prepares it when it loads, ticks it and ends it. What it shows of the
// player comes in one TPlayerHudState (PlayerState()) that the player's
// controller, input, vehicle and entity state fill; the level, scripts and
// objectives call its operations (its parts' presentation fields are
// public for the tests that set up and read HUD states, not for game code).
// Where it draws on each device is the THUDLayout table of its resources.
// Its frame is in CHUDRender.cpp: the parts (overlays, warnings, markers,
// messages, match, crosshair, panels, icons, controls, compass, fade) draw
// theirs through the painter over the canvas's one sprite batch (Batch()).
// Main thread only.
//
// The level calls through the virtual operations, so tests can record them.
// The resource files may come from the user's folder: counts are bounded, a
// fixed sprite that cannot be read keeps its id (empty), and texts reach
// formatting only as "%s" arguments.
#pragma once

#include <cstdint>
#include <vector>

#include "entity/CEntity.h"
#include "entity/IEntityHud.h"
#include "entity/TPlayerHudState.h"
#include "scene/CHUDBatch.h"
#include "scene/CHUDCompass.h"
#include "scene/CHUDControls.h"
#include "scene/CHUDCrosshair.h"
#include "scene/CHUDFade.h"
#include "scene/CHUDIcons.h"
#include "scene/CHUDMarkers.h"
#include "scene/CHUDMatch.h"
#include "scene/CHUDMessages.h"
#include "scene/CHUDPanels.h"
#include "scene/CHUDPlayerFace.h"
#include "scene/CHUDResources.h"
#include "scene/CHUDSprites.h"
#include "scene/CHUDTextSprites.h"
#include "scene/CHUDWarnings.h"
#include "scene/IControlsLayout.h"
#include "scene/IHUDPainter.h"
#include "gfx/CScnGrp.h"
#include "krt/strings/HashString.h"
#include "numeric/GVec3.h"
#include "res/CResLock.h"

namespace vdl {
namespace gfx {
class CManager;
}
namespace gui {
struct CContext;
class CSettings;
}  // namespace gui
namespace GR4 {

class IHudControls;
struct THUDLayout;

class CHUD : public IEntityHud, public IControlsLayout, public THUDDrawKinds {
    // The resources it reads; first, as the parts below read them.
    CHUDResources& mResources;

public:
    using TName = krt::HashString<krt::CHStrMgrNS>;

    static constexpr int32_t kFixedSprites = CHUDResources::kFixedSprites;
    static constexpr int32_t kLayoutCount = CHUDControls::kCount;
    static constexpr int32_t kMaxAllies = CHUDResources::kMaxAllies;
    static constexpr int32_t kMaxAllyTags = CHUDResources::kMaxAllyTags;
    // Registry entries at most; registrations past it give -1.
    static constexpr int32_t kMaxSprites = CHUDSprites::kMaxSprites;

    using TSprite = CHUDSprites::TSprite;
    using TAllyInfo = CHUDMessages::TAlly;

    // Over the resources, which outlive it, for the running front end's GUI
    // context (none: an empty HUD); makes no texture.
    explicit CHUD(CHUDResources& resources);
    virtual ~CHUD();
    CHUD(const CHUD&) = delete;
    CHUD& operator=(const CHUD&) = delete;

    // The player's part of what the HUD shows: the value the player's
    // controller publishes (PublishPlayerState), its HUD's own while none
    // does. The controller fills it, its input and the vehicle's exit add
    // their parts, the drawing only reads it; Reset puts the fields it
    // marks back.
    TPlayerHudState& PlayerState() { return *mPlayer; }
    // The value the HUD reads from now on (not owned; it outlives its
    // publication). Null: the HUD keeps a copy of the value it read last
    // and reads that, so what lasts across the player's lives lasts.
    void PublishPlayerState(TPlayerHudState* state);
    // The HUD as the player's controller sees it: publishing to it, the
    // buttons it shares with the scripts, its events (a fly-out, a blink, a
    // checkpoint, the crosshair's noise) and the frame's feed.
    IPlayerHud& PlayerFace() { return mPlayerFace; }

    // What the level, the scripts and the player's controls set and ask.
    // The player's controls the HUD draws the sticks of and tells the swap
    // area and grenade buttons to; not owned, null for none.
    void SetPlayerInput(IHudControls* input) {
        mPlayerInput = input;
        mMessages.SetInput(input);
    }
    IHudControls* GetPlayerInput() const { return mPlayerInput; }
    void SetMultiplayer(bool multiplayer) { mMultiplayer = multiplayer; }
    void SetArrowVisible(bool visible) { mCompass.SetVisible(visible); }
    // The countdown shown in ticks, -1 for none.
    void SetCountdown(int32_t ticks) { mWarnings.mCountdownTicks = ticks; }
    void SetInGameCutscene(bool on) { mInGameCutscene = on; }
    // Whether the last Render hid the game layers (paused or a cutscene).
    bool WasHiddenLastFrame() const { return mHiddenLastFrame; }

    // Lifecycle, called by the level.
    virtual void UpdateFromSettings(gui::CSettings* settings);
    virtual void Reset();
    virtual void LoadLevel(const gfxScnGrp& group, gfx::CManager* manager);
    virtual void OnTick();
    // Removes the entity's grenade marker.
    virtual void OnEntityDeath(CEntity entity);
    virtual void EndLevel();

    // The resources' sprite registry (the fixed sprites at ids 0 to
    // kFixedSprites - 1).
    CHUDSprites& Sprites() { return mRegistry; }

    // The messages and the radio panel's lines.
    CHUDMessages& Messages() { return mMessages; }
    const CHUDMessages& Messages() const { return mMessages; }

    // A match's name tags, kill feed and panel.
    CHUDMatch& Match() { return mMatch; }

    // Chooses and reads the layout set of the settings from the HUD
    // resource's "layouts"; the second form from a given dictionary of sets.
    void LoadLayout();
    void LoadLayout(const res::CResLock& layouts);
    // The controls' entry (CHUDControls::Entry), the layout read first
    // when none was.
    res::CResLock GetLayoutInfo(int32_t index) override;
    static CHUDIcons::EIcon GetIconByName(const TName& name);
    gfxGuiSpriteDesc GetAllyIcon(const TName& text) const;

    // Markers and damage: the part's, which the entities' hits reach through
    // IEntityHud. Removing a grenade's marker drops its throw-back button.
    void RemoveGrenadeMarker(CEntity grenade);
    void ShowDamageMark(const GVec3<float>& source) override { mMarkers.ShowDamageMark(source); }
    // Shows the hit marker at the crosshair for the seconds given.
    void ShowHitMarker(float seconds) override { mMarkers.mHitMarkerTime = seconds; }
    void DamageReceived(float amount, bool inVehicle) override { mMarkers.DamageReceived(amount, inVehicle); }
    void HideTargetScope() override { HideIcon(CHUDIcons::eIconTargetScope); }
    void HideLeaveVehicle() override { HideIcon(CHUDIcons::eIconLeaveVehicle); }

    // Icons and small displays: the part's, but for the icons that name the
    // aim button (the HUD's own player state) or an ally's portrait.
    void ShowIcon(CHUDIcons::EIcon icon);
    void HideIcon(CHUDIcons::EIcon icon);
    void SetAllyIcon(CHUDIcons::EIcon icon);

    // Drawing: the level clears the batch and calls Render once per drawn
    // frame: hideGameLayers while paused or in a cutscene, inCutscene while
    // a cutscene plays.
    virtual void Render(bool hideGameLayers, bool inCutscene);
    void ClearBatches() { mBatch.Clear(); }
    // A loading frame's warm-up of every registered sprite (CHUDBatch's);
    // ClearBatches ends it.
    void WarmUp() { mBatch.WarmUp(); }
    // The batch, its glyphs and records (its tests set them up and draw
    // through CHUDProbe).
    const CHUDBatch& Batch() const { return mBatch; }
    // The messages' panels with the match's kill feed and the messages'
    // skip button.
    void RenderMessages();

    // The device's layout table (THUDLayout.h), the resources'.
    const THUDLayout& Layout() const { return mResources.Layout(); }

    // The resources' registry and allies.
    CHUDSprites& mRegistry;
    std::vector<TAllyInfo>& mAllyInfos;

    CHUDTextSprites mTexts;

    CHUDMessages mMessages;

    CHUDMatch mMatch{mTexts};
    // The touch controls' layout.
    CHUDControls mControls;

    // The world markers, damage marks and the camera they project through.
    CHUDMarkers& Markers() { return mMarkers; }
    CHUDMarkers mMarkers;

    // The icons' and small displays' states, and their drawing.
    CHUDIcons& Icons() { return mIcons; }
    const CHUDIcons& Icons() const { return mIcons; }
    CHUDIcons mIcons;

    // The crosshair and the target scope; the ammunition, vehicle, ally and
    // air strike panels.
    CHUDCrosshair mCrosshair;
    CHUDPanels mPanels{mRegistry};

    // The full-screen fade and the letterbox bars.
    CHUDFade& Fades() { return mFade; }
    CHUDFade mFade;

    // The death zone's warning and the countdown; the compass arrow.
    CHUDWarnings mWarnings;
    CHUDCompass mCompass;

    // What the rendering reads and Reset sets.
    uint32_t mLastRenderTime = 0;
    bool mHideControls = false;

private:
    // Its tests read the mode flags and set up the batch through CHUDProbe.
    friend struct CHUDProbe;

    // The batch the HUD and its parts draw into, over the registry and the
    // controls' layout above.
    CHUDBatch mBatch;
    CHUDPlayerFace mPlayerFace{*this};
    TPlayerHudState mOwnPlayer;
    TPlayerHudState* mPlayer = &mOwnPlayer;
    // What the level, the scripts and the controls set through the
    // operations above (the in-engine cutscene: the mission script's mode
    // of that name is on).
    IHudControls* mPlayerInput = nullptr;
    bool mMultiplayer = false;
    bool mInGameCutscene = false;
    // Whether the last frame hid the game layers.
    bool mHiddenLastFrame = false;

    // A translator of the running front end, when there is one.
    const char* Translate(const TName& key) const;
    bool HasTranslator() const;
};

// The scene's HUD behind the entity layer's view of it: CHUD is the one kind
// of IEntityHud. Null for null.
inline CHUD* SceneHud(IEntityHud* hud) { return static_cast<CHUD*>(hud); }

}  // namespace GR4
}  // namespace vdl
