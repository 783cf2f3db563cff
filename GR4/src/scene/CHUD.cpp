// The HUD's lifecycle and tick, its resource's sprites and its control layout.
#include "scene/CHUD.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "entity/CEntityImpl.h"
#include "core/CGameEngine.h"
#include "utils/DataReaders.h"
#include "VdlExt/game/GameGlobals.h"
#include "gui/CContext.h"
#include "gui/CSettings.h"
#include "gui/CTranslate.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"
#include "sal/display/ReferenceResolution.h"
#include "scene/IHudControls.h"
#include "scene/THUDLayout.h"

namespace vdl {
namespace GR4 {

int32_t WEAPON_ICON_WIDTH = 43;

namespace {
using TName = CHUD::TName;
}  // namespace

// ---------------------------------------------------------------- lifecycle

CHUD::CHUD(CHUDResources& resources)
    : mResources(resources),
      mRegistry(mResources.mRegistry),
      mAllyInfos(mResources.mAllyInfos),
      mTexts(mResources.Layout()),
      mMessages(mTexts, mRegistry, mResources.Layout(), mAllyInfos),
      mControls(mResources.Layout()),
      mIcons(mResources.Layout()),
      mFade(mResources.Layout()),
      mBatch(mRegistry, mControls, mResources.Layout()) {
    // Without an engine or a GUI context the texts get a null context and the batch a null canvas;
    // the resources are asked for their canvas only when there is a context.
    CGameEngine* engine = CGameEngine::Existing();
    gui::CContext* context = engine != nullptr ? engine->mGuiContext : nullptr;
    mTexts.SetContext(context);
    mBatch.SetCanvas(context != nullptr ? &mResources.Canvas() : nullptr);
}

void CHUD::PublishPlayerState(TPlayerHudState* state) {
    if (state == nullptr) {
        // The copy has to come before the pointer moves back, while the published value can still
        // be read. A repeated null call finds mPlayer already on mOwnPlayer and copies nothing.
        if (mPlayer != &mOwnPlayer) mOwnPlayer = *mPlayer;
        mPlayer = &mOwnPlayer;
        return;
    }
    mPlayer = state;
}

CHUD::~CHUD() {
    mControls.mLayout = res::CResLock();
    // A virtual call in a destructor runs this class's own version, not an override. The context
    // and canvas are detached only afterwards, since EndLevel still clears texts and batches.
    EndLevel();
    mTexts.SetContext(nullptr);
    mBatch.SetCanvas(nullptr);
}

void CHUD::LoadLevel(const gfxScnGrp& group, gfx::CManager* manager) {
    mBatch.ForgetDisplays();
    mCompass.LoadLevel(group, manager, mBatch.mWhiteTexture);
    mFade.Fade(GVec3<float>(0.0f, 0.0f, 0.0f), 1.0f, 0.0f, 1.0f, 250.0f);
    // Translate gives an empty string without a translator, so the test avoids creating level
    // texts with nothing in them.
    if (HasTranslator()) {
        mTexts.CreateLevelTexts(Translate(TName("Objective_Accomplished")), Translate(TName("deathzone_warning")),
                                Translate(TName("deathzone_danger")));
    }
}

void CHUD::EndLevel() {
    // Reset reads the settings and the layout again, so the HUD resource is still used when a
    // level ends and when the HUD is destroyed.
    Reset();
    mCompass.EndLevel();
    mMarkers.SetCamera(gfxScnCam());
    mTexts.ClearLevelTexts();
    mMatch.EndLevel();
    // The batch stays in the GUI layer between levels: the last frame's
    // sprites must not be left over the menus.
    ClearBatches();
}

void CHUD::OnEntityDeath(CEntity entity) { RemoveGrenadeMarker(entity); }

void CHUD::RemoveGrenadeMarker(CEntity grenade) {
    // The removal stands first so that the marker goes even when there is no player input; with
    // the tests swapped it would stay. The entity is checked before its id is read.
    if (mMarkers.RemoveGrenadeMarker(grenade) && mPlayerInput != nullptr && grenade) {
        mPlayerInput->InvalidateGrenadeButton(grenade.GetImpl()->mId);
    }
}

// Leaves alone the player input, the multiplayer and cutscene flags and the choice of published
// player state, which their own setters control.
void CHUD::Reset() {
    mMessages.Clear();
    mMarkers.Reset();
    mIcons.Reset();
    mCompass.Reset();
    mCrosshair.Reset();
    mFade.Reset();
    mMatch.ResetPanel();
    CGameEngine* engine = CGameEngine::Existing();
    // Comes after the icons' reset because it sets up their crouch and aim animations again.
    UpdateFromSettings(engine != nullptr ? engine->mSettings : nullptr);
    mLastRenderTime = 0;
    mHiddenLastFrame = false;
    mHideControls = false;
    mControls.mFireGlowFrames = 0;
    mControls.mShowSticks = true;
    mPanels.Reset();
    mWarnings.Reset();
    // A published value is its controller's to reset; this is the copy read
    // while none is published.
    mOwnPlayer.ResetShown();
}

void CHUD::OnTick() {
    mIcons.OnTick();
    mMessages.Update();
    // Whole milliseconds, rounded down: 30 ticks a second give 33. The fallback to 30 avoids a
    // division by zero.
    const uint32_t tick = uint32_t(1000 / (TICKS_PER_SECOND > 0 ? TICKS_PER_SECOND : 30));
    mWarnings.OnTick(tick);
    mMatch.Tick(tick);
}

// ---------------------------------------------------------------- resources

bool CHUD::HasTranslator() const {
    const CGameEngine* engine = CGameEngine::Existing();
    return engine != nullptr && engine->mTranslate != nullptr;
}

// Callers get an empty string, not null, when there is no engine or translator.
const char* CHUD::Translate(const TName& key) const {
    CGameEngine* engine = CGameEngine::Existing();
    return engine != nullptr && engine->mTranslate != nullptr ? engine->mTranslate->Translate(key) : "";
}


CHUDIcons::EIcon CHUD::GetIconByName(const TName& name) {
    static const struct {
        const char* name;
        CHUDIcons::EIcon icon;
    } kNames[] = {
        {"crouch", CHUDIcons::eIconCrouch},
        {"stand_up", CHUDIcons::eIconStandUp},
        {"pickup_item", CHUDIcons::eIconPickupItem},
        {"target_scope", CHUDIcons::eIconTargetScope},
        {"leave_vehicle", CHUDIcons::eIconLeaveVehicle},
        {"health", CHUDIcons::eIconHealth},
        {"ammo", CHUDIcons::eIconAmmo},
        {"pause", CHUDIcons::eIconPause},
        {"aim", CHUDIcons::eIconAim},
        {"leave_special_weapon", CHUDIcons::eIconLeaveSpecialWeapon},
        {"fire_special_weapon", CHUDIcons::eIconFireSpecialWeapon},
        {"ally_health", CHUDIcons::eIconAllyHealth},
        {"ally_health_brannock", CHUDIcons::eIconAllyBrannock},
        {"ally_health_corvin", CHUDIcons::eIconAllyCorvin},
        {"ally_health_quillfen", CHUDIcons::eIconAllyQuillfen},
        {"ally_health_montaro", CHUDIcons::eIconAllyMontaro},
        {"ally_health_talbrook", CHUDIcons::eIconAllyTalbrook},
        {"vehicle_health", CHUDIcons::eIconVehicleHealth},
        {"ally_health_skarn", CHUDIcons::eIconAllySkarn},
    };
    // Searches in table order and builds a name from each entry until one matches, so a new icon
    // needs only a new row.
    for (const auto& entry : kNames) {
        if (name == TName(entry.name)) {
            return entry.icon;
        }
    }
    // An unknown name is not an error; the caller has to expect eIconNone.
    return CHUDIcons::eIconNone;
}

gfxGuiSpriteDesc CHUD::GetAllyIcon(const TName& text) const {
    return CHUDMessages::Portrait(mAllyInfos, mRegistry, text);
}

// ---------------------------------------------------------------- layout

void CHUD::UpdateFromSettings(gui::CSettings* settings) {
    // The settings are read first because they choose the layout set that LoadLayout then reads.
    mControls.ReadSettings(settings);
    LoadLayout();
    // Has to follow LoadLayout, as entries 1 and 8 are the crouch and aim positions it loads. The
    // animations' other points are offsets from the screen centre: centre (240, 160) with offset
    // (10, -20) gives (250, 140).
    const GVec2<float> crouch(float(mControls.mLayoutPos[1].x), float(mControls.mLayoutPos[1].y));
    const GVec2<float> aim(float(mControls.mLayoutPos[8].x), float(mControls.mLayoutPos[8].y));
    const GVec2<float> crouchFrom = Layout().crouchAnimFrom, aimFrom = Layout().aimAnimFrom;
    const GVec2<float>& center = mBatch.ScreenCenter();
    mIcons.mCrouchAnim.Init(crouch, GVec2<float>(center.x + crouchFrom.x, center.y + crouchFrom.y), 5,
                            0.5f, 1.5f, 0.5f);
    mIcons.mAimAnim.Init(aim, GVec2<float>(center.x + aimFrom.x, center.y + aimFrom.y), 1, 0.5f, 1.5f,
                         0.5f);
    mIcons.PutAmmoDisplayBack();
}

// Called on its own, this leaves the crouch and aim animations with the positions of the last
// UpdateFromSettings.
void CHUD::LoadLayout() { LoadLayout(mResources.HudResource()(TName("layouts"))); }

void CHUD::LoadLayout(const res::CResLock& layouts) { mControls.Load(layouts); }

res::CResLock CHUD::GetLayoutInfo(int32_t index) {
    // Reads the layout on first need. If it is still not available afterwards, the next call tries
    // again, and Entry is asked in either case.
    if (!mControls.mLayout.IsOk()) {
        LoadLayout();
    }
    return mControls.Entry(index);
}

}  // namespace GR4
}  // namespace vdl
