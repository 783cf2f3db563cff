// The in-game HUD's model: the sprite registry and control layout read from
// "data/hud.bin" ("data/hud_ipad.bin" on iPad), icons, blinks, highlights,
// fades and letterbox bars, text sprites, messages, objective and grenade
// markers, damage marks and the multiplayer name tags, kill feed and panel.
// Screen units are reference pixels (480 x 320, 1024 x 768 on iPad), origin
// top left, y down; timers of blinks are milliseconds (33 a tick), highlight
// periods ticks. Owned by the front end and living across levels, which
// draw into it: the level resets it, prepares it when it loads, ticks it and
// ends it. What it shows of the
// player comes in one TPlayerHudState (PlayerState()) that the player's
// controller, input, vehicle and entity state fill; the level, scripts and
// objectives call its operations (its presentation fields are public for
// the tests that set up and read HUD states, not for game code). Where it
// draws on each device is the THUDLayout table chosen when it is made. Its
// frame is in CHUDRender.cpp; the parts (markers, messages, match,
// crosshair, panels, icons, controls) draw theirs through its painter
// (Painter()). Main thread only.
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
#include "scene/CHUDControls.h"
#include "scene/CHUDCrosshair.h"
#include "scene/CHUDFade.h"
#include "scene/CHUDIcons.h"
#include "scene/CHUDMarkers.h"
#include "scene/CHUDMatch.h"
#include "scene/CHUDMessages.h"
#include "scene/CHUDPanels.h"
#include "scene/CHUDPlayerFace.h"
#include "scene/CHUDSprites.h"
#include "scene/CHUDTextSprites.h"
#include "scene/IControlsLayout.h"
#include "scene/IHUDPainter.h"
#include "scene/THUDBlink.h"
#include "VdlExt/game/CCompassArrow.h"
#include "gal/galHandles.h"
#include "gfx/CScnGrp.h"
#include "gfx/gfxGui.h"
#include "gfx/gfxGuiSpriteBatchObj.h"
#include "krt/strings/HashString.h"
#include "numeric/GVec3.h"
#include "numeric/GVec4.h"
#include "res/CResLock.h"
#include "sal/display/GVec2.h"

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
public:
    using TName = krt::HashString<krt::CHStrMgrNS>;

    static constexpr int32_t kFixedSprites = 54;
    static constexpr int32_t kLayoutCount = CHUDControls::kCount;
    static constexpr int32_t kMaxAllies = 16;
    static constexpr int32_t kMaxAllyTags = 16;
    // Registry entries at most; registrations past it give -1.
    static constexpr int32_t kMaxSprites = CHUDSprites::kMaxSprites;

    using TSprite = CHUDSprites::TSprite;
    using TAllyInfo = CHUDMessages::TAlly;

    // Built for the running front end's GUI context (none: an empty HUD).
    CHUD();
    virtual ~CHUD();
    CHUD(const CHUD&) = delete;
    CHUD& operator=(const CHUD&) = delete;

    // The player's part of what the HUD shows: the value the player's
    // controller publishes (PublishPlayerState), its HUD's own while none
    // does. The controller fills it, its input and the vehicle's exit add
    // their parts, the drawing only reads it; Reset puts the fields it
    // marks back.
    TPlayerHudState& PlayerState() { return *mPlayer; }
    const TPlayerHudState& PlayerState() const { return *mPlayer; }
    // The value the HUD reads from now on (not owned; it outlives its
    // publication). Null: the HUD keeps a copy of the value it read last
    // and reads that, so what lasts across levels lasts.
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
    void SetArrowVisible(bool visible) { mArrowVisible = visible; }
    // The countdown shown in ticks, -1 for none.
    void SetCountdown(int32_t ticks) { mCountdownTicks = ticks; }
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

    // The sprite registry (the fixed sprites at ids 0 to kFixedSprites - 1)
    // and the layout.
    CHUDSprites& Sprites() { return mRegistry; }
    const CHUDSprites& Sprites() const { return mRegistry; }

    // The messages and the radio panel's lines.
    CHUDMessages& Messages() { return mMessages; }
    const CHUDMessages& Messages() const { return mMessages; }

    // The laid-out texts and the level's fixed ones.
    CHUDTextSprites& Texts() { return mTexts; }
    const CHUDTextSprites& Texts() const { return mTexts; }

    // A match's name tags, kill feed and panel.
    CHUDMatch& Match() { return mMatch; }
    const CHUDMatch& Match() const { return mMatch; }

    void LoadSprites(const res::CResLock& hud);
    // Reads the HUD resource of the edition; the second form a given one.
    void ParseHUDInfo();
    void ParseHUDInfo(const res::CResLock& hud);
    // Chooses and reads the layout set of the settings from the HUD
    // resource's "layouts"; the second form from a given dictionary of sets.
    void LoadLayout();
    void LoadLayout(const res::CResLock& layouts);
    // The controls' entry (CHUDControls::Entry), the layout read first
    // when none was.
    res::CResLock GetLayoutInfo(int32_t index) override;
    static CHUDIcons::EIcon GetIconByName(const TName& name);
    gfxGuiSpriteDesc GetAllyIcon(const TName& text) const;

    // The GUI context the texts, the glyphs and the sprites come from (none:
    // nothing is laid out or loaded, the batch is emptied).
    void SetContext(gui::CContext* context);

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

    // The displays a frame draws (EDisplay, and the elements of the batch's
    // sprites EElement: THUDDrawKinds'). The log names each display the first
    // time a level draws it ("hud: first NAME drawn"), so that a run shows
    // which of them a player met; LoadLevel starts the record afresh.
    static const char* GetDisplayName(EDisplay display);
    // Whether the first drawing of each display is logged; on by default.
    static bool sLogDisplays;
    bool WasDrawn(EDisplay display) const { return (mDisplaysDrawn >> display & 1u) != 0; }
    void NoteDrawn(EDisplay display) {
        if (!WasDrawn(display)) NoteFirstDrawn(display);
    }

    static const char* GetElementName(EElement element);
    // The element of each sprite the batch holds, in the batch's drawing
    // order: entry i is the part sprite i of the draw list draws. Cleared
    // with the batch.
    const std::vector<uint8_t>& SpriteElements() const { return mSpriteElements; }
    // The element the sprites added from now on draw.
    void Drawing(EElement element) { mDrawingElement = element; }
    // The box of each element the batch holds (reference pixels: left, top,
    // right, bottom): the union of the quads of its sprites that show (a
    // corner not fully transparent), in the order the elements were first
    // drawn. False, giving none, when the element record and the batch's
    // sprites differ in number.
    struct TElementBox {
        EElement mElement;
        GVec4<float> mBox;
    };
    bool DrawnBoxes(std::vector<TElementBox>& boxes) const;
    // The box the compass arrow covers on the screen (reference pixels:
    // left, top, right, bottom) as its last update placed it; false while
    // it is hidden or faded out.
    bool CompassArrowBox(GVec4<float>& box) const;

    // Drawing: the level clears the batch and calls Render once per drawn
    // frame: hideGameLayers while paused or in a cutscene, inCutscene while
    // a cutscene plays.
    virtual void Render(bool hideGameLayers, bool inCutscene);
    void ClearBatches();
    // What the parts draw through: the primitives over this batch.
    IHUDPainter& Painter() { return mPainter; }
    // A loading frame's warm-up: every registered sprite (its texture read
    // when it was not) put into the batch at the view's centre, white and
    // tinted, and a flat rect, so that the frame draws each look under the
    // loading screen; ClearBatches ends it.
    void WarmUp();
    // The width PrintNumber draws the value in (0 for a negative one).
    int32_t NumberWidth(int32_t font, int32_t value, int32_t digits);
    // The HUD's own displays: the compass arrow's update, the death zone's
    // darkening and warning, and the messages' panels with the match's kill
    // feed and the messages' skip button.
    void RenderArrow(float seconds);
    void RenderDeathZone();
    void RenderMessages();

    // The device's layout table (THUDLayout.h), chosen when the HUD is made.
    const THUDLayout& Layout() const { return *mDeviceLayout; }

    // Resources, screen and settings.
    gfxGuiSpriteBatchObj mSpriteBatch;
    CHUDSprites mRegistry;

    CHUDTextSprites mTexts;

    std::vector<TAllyInfo> mAllyInfos;

    CHUDMessages mMessages;

    CHUDMatch mMatch{mTexts};
    // The touch controls' layout.
    CHUDControls mControls;

    // The world markers, damage marks and the camera they project through.
    CHUDMarkers& Markers() { return mMarkers; }
    const CHUDMarkers& Markers() const { return mMarkers; }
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
    const CHUDFade& Fades() const { return mFade; }
    CHUDFade mFade;

    float mSpriteScaleY = 1.0f;
    CCompassArrow mCompassArrow;

    // The death zone's blink and darkening.
    THUDBlink mDeathZoneBlink{800, 200};
    float mDeathZoneLevel = 0.0f;

    // What the rendering reads and Reset sets.
    uint32_t mLastRenderTime = 0;
    bool mHideControls = false;

    // Glyphs.
    gfxGuiLayer mLayer;
    galTexture mWhiteTexture;
    gfxGuiSpriteDesc mDigits[2][10];
    gfxGuiSpriteDesc mFontPoints[2];
    gfxGuiSpriteDesc mDecimalPoint;

private:
    // Its tests read the mode flags, the countdown and the screen through
    // CHUDProbe.
    friend struct CHUDProbe;

    // The painter over this batch: the primitives below, the records and
    // the screen (CHUDRender.cpp).
    class TPainter final : public IHUDPainter {
    public:
        explicit TPainter(CHUD& hud) : mHud(hud) {}
        void Drawing(EElement element) override;
        void NoteDrawn(EDisplay display) override;
        bool AddSprite(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, float angle,
                       const GVec4<float>& colour, const GVec2<float>& scale) override;
        void DrawSprite(const GVec2<float>& position, int32_t id, EAlign align, const GVec4<float>& colour,
                        float angle, float scale) override;
        bool DrawStretched(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, float width, float height,
                           EAlign align, const GVec4<float>& colour, float angle) override;
        void DrawStretched(const GVec2<float>& position, int32_t id, float width, float height, EAlign align,
                           const GVec4<float>& colour, float angle) override;
        bool DrawRect(float x, float y, float width, float height, const GVec4<float>& colour) override;
        void DrawMessageBox(const GVec2<float>& position, const GVec2<float>& size, const GVec4<float>& border,
                            const GVec4<float>& fill) override;
        float PrintNumber(int32_t font, const GVec2<float>& position, int32_t value, const GVec4<float>& colour,
                          EAlign align, int32_t digits) override;
        const gfxGuiSpriteDesc* ReadySprite(int32_t id) override;
        const gfxGuiSpriteDesc& FontPoint(int32_t font) const override;
        gfxGuiSpriteDesc White() const override;
        GVec2<float> ScreenPoint(float x, float y) const override;
        const GVec2<float>& ScreenCenter() const override;
        float ScreenWidth() const override;
        float ScreenHeight() const override;
        float SpriteScaleY() const override;
        const THUDLayout& Layout() const override;
        GVec2<float> ControlPoint(int32_t entry) const override;
        float ControlScale(int32_t entry) const override;
        bool LeftHanded() const override;

    private:
        CHUD& mHud;
    };

    TPainter mPainter{*this};
    CHUDPlayerFace mPlayerFace{*this};
    TPlayerHudState mOwnPlayer;
    TPlayerHudState* mPlayer = &mOwnPlayer;
    const THUDLayout* mDeviceLayout = nullptr;
    // What the level, the scripts and the controls set through the
    // operations above (the in-engine cutscene: the mission script's mode
    // of that name is on).
    IHudControls* mPlayerInput = nullptr;
    bool mArrowVisible = true;
    bool mMultiplayer = false;
    int32_t mCountdownTicks = -1;
    bool mInGameCutscene = false;
    // The screen in reference pixels and whether the last frame hid the
    // game layers.
    float mScreenWidth = 480.0f;
    float mScreenHeight = 320.0f;
    GVec2<float> mScreenCenter{240.0f, 160.0f};
    bool mHiddenLastFrame = false;
    // Presentation state no caller reads: the displays drawn since the
    // level loaded (a bit per EDisplay).
    uint64_t mDisplaysDrawn = 0;

    void NoteFirstDrawn(EDisplay display);
    // Creates, sets up and adds one batch sprite (`untextured`: in its colour
    // alone); false when none was added.
    bool AddBatchSprite(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, float angle,
                        const GVec4<float>& colour, const GVec2<float>& scale, bool untextured = false);
    // The primitives (IHUDPainter's): each adds one sprite of the batch
    // (none when the description has no texture; the stretched ones and
    // DrawRect answer whether they added it).
    bool DrawSprite(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, float width, float height,
                    EAlign align, const GVec4<float>& colour, float angle);
    void DrawSprite(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, EAlign align,
                    const GVec4<float>& colour, float angle, float scale);
    void DrawSprite(const GVec2<float>& position, int32_t id, float width, float height, EAlign align,
                    const GVec4<float>& colour, float angle);
    void DrawSprite(const GVec2<float>& position, int32_t id, EAlign align, const GVec4<float>& colour, float angle,
                    float scale);
    bool DrawRect(float x, float y, float width, float height, const GVec4<float>& colour);
    void DrawMessageBox(const GVec2<float>& position, const GVec2<float>& size, const GVec4<float>& border,
                        const GVec4<float>& fill);
    float PrintNumber(int32_t font, const GVec2<float>& position, int32_t value, const GVec4<float>& colour,
                      EAlign align, int32_t digits);
    void PrintRealNumber(int32_t font, const GVec2<float>& position, float value, const GVec4<float>& colour,
                         EAlign align, int32_t digits, int32_t decimals);
    // The screen point of a projected (x, y) in -1..1.
    GVec2<float> ScreenPoint(float x, float y) const;
    // The registry entry's description after PrepareSpriteForDraw; null
    // for an id outside the registry or a sprite that does not load.
    const gfxGuiSpriteDesc* ReadySprite(int32_t id);
    // The element the sprites being added draw (SpriteElements).
    EElement mDrawingElement = eElementCorners;
    std::vector<uint8_t> mSpriteElements;
    // The number-printing buffer of the primitives.
    char mNumberText[80] = {0};
    char mNumberWidthText[80] = {0};

    res::CResLock LockHUDResource();
    void RenderCountdown();
    // Resources the HUD reads through.
    res::CResLock mHudResource;
    // A translator of the running front end, when there is one.
    const char* Translate(const TName& key) const;
    bool HasTranslator() const;
};

// The scene's HUD behind the entity layer's view of it: CHUD is the one kind
// of IEntityHud. Null for null.
inline CHUD* SceneHud(IEntityHud* hud) { return static_cast<CHUD*>(hud); }
inline const CHUD* SceneHud(const IEntityHud* hud) { return static_cast<const CHUD*>(hud); }

}  // namespace GR4
}  // namespace vdl
