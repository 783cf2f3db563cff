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

const char* const kSpriteNames[CHUD::kFixedSprites] = {
    "Aim", "Aimx2", "ExitCover", "Crouch", "StandUp", "StandUpx2", "Target1", "Target2", "Target3",
    "Target4", "IconHealth", "TargetBinoculars", "Corner", "Pause", "RechargeBase", "RechargeEnergy",
    "VehicleHealthBase", "Damage", "ObjectiveArrow", "ObjectiveMark", "TutorialHighlight", "AirStrike",
    "AirStrikeLocked", "AirStrikeTargeting", "StickBackground", "Stick", "StickPressed", "Grenade",
    "GrenadeReturnArrow", "GrenadeArrow", "RPG", "AmmoArrowLeft", "AmmoArrowRight", "Fire", "FireGlow",
    "RedCorner", "BloodDamage", "HandGrenadeWeapon", "Info", "TargetImpact", "DeathZoneFrame", "Skull",
    "EnterLadder", "ExitLadder", "UseKnife", "TankPositionBody", "TankPositionCannon", "TankIconCannonAmmo",
    "TankIconMGAmmo", "SkipButton", "CheckPoint", "PushNotificationIcon", "PushNotificationIconBackground",
    "WeaponBackground",
};

}  // namespace

// ---------------------------------------------------------------- lifecycle

CHUD::CHUD()
    : mTexts(HUDLayoutFor(gIpadVersion)),
      mMessages(mTexts, mRegistry, HUDLayoutFor(gIpadVersion), mAllyInfos),
      mControls(HUDLayoutFor(gIpadVersion)),
      mIcons(HUDLayoutFor(gIpadVersion)),
      mFade(HUDLayoutFor(gIpadVersion)),
      mBatch(mRegistry, mControls, HUDLayoutFor(gIpadVersion)),
      mDeviceLayout(&HUDLayoutFor(gIpadVersion)) {
    mRegistry.SetTabletSprites(Layout().tabletSprites);
    CGameEngine* engine = CGameEngine::Existing();
    SetContext(engine != nullptr ? engine->mGuiContext : nullptr);
    ParseHUDInfo();
    WEAPON_ICON_WIDTH = Layout().weaponIconWidth;
}

void CHUD::PublishPlayerState(TPlayerHudState* state) {
    if (state == nullptr) {
        if (mPlayer != &mOwnPlayer) mOwnPlayer = *mPlayer;
        mPlayer = &mOwnPlayer;
        return;
    }
    mPlayer = state;
}

CHUD::~CHUD() {
    mControls.mLayout = res::CResLock();
    EndLevel();
    SetContext(nullptr);
    mRegistry.Clear();
    mAllyInfos.clear();
    mHudResource = res::CResLock();
}

void CHUD::LoadLevel(const gfxScnGrp& group, gfx::CManager* manager) {
    mBatch.ForgetDisplays();
    mCompass.LoadLevel(group, manager, mBatch.mWhiteTexture);
    mFade.Fade(GVec3<float>(0.0f, 0.0f, 0.0f), 1.0f, 0.0f, 1.0f, 250.0f);
    if (HasTranslator()) {
        mTexts.CreateLevelTexts(Translate(TName("Objective_Accomplished")), Translate(TName("deathzone_warning")),
                                Translate(TName("deathzone_danger")));
    }
}

void CHUD::EndLevel() {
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
    if (mMarkers.RemoveGrenadeMarker(grenade) && mPlayerInput != nullptr && grenade) {
        mPlayerInput->InvalidateGrenadeButton(grenade.GetImpl()->mId);
    }
}

void CHUD::Reset() {
    mMessages.Clear();
    mMarkers.Reset();
    mIcons.Reset();
    mCompass.Reset();
    mCrosshair.Reset();
    mFade.Reset();
    mMatch.ResetPanel();
    CGameEngine* engine = CGameEngine::Existing();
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
    const uint32_t tick = uint32_t(1000 / (TICKS_PER_SECOND > 0 ? TICKS_PER_SECOND : 30));
    mWarnings.OnTick(tick);
    mMatch.Tick(tick);
}

// ---------------------------------------------------------------- resources

bool CHUD::HasTranslator() const {
    const CGameEngine* engine = CGameEngine::Existing();
    return engine != nullptr && engine->mTranslate != nullptr;
}

const char* CHUD::Translate(const TName& key) const {
    CGameEngine* engine = CGameEngine::Existing();
    return engine != nullptr && engine->mTranslate != nullptr ? engine->mTranslate->Translate(key) : "";
}

res::CResLock CHUD::LockHUDResource() {
    if (!mHudResource.IsOk()) {
        CGameEngine* engine = CGameEngine::Existing();
        if (engine != nullptr) {
            const resFileId file(Layout().resource);
            mHudResource = res::CResLock(res::CResIdQNT<res::CBinRes>(file, &engine->mResManager).Load());
        }
    }
    return mHudResource;
}

void CHUD::ParseHUDInfo() { ParseHUDInfo(LockHUDResource()); }

void CHUD::ParseHUDInfo(const res::CResLock& hud) {
    LoadSprites(hud);
    mAllyInfos.clear();
    const res::CResLock allies = hud(TName("allies_icons"));
    const uint32_t count = std::min<uint32_t>(allies.Type() == res::eDict ? allies.Size() : 0u, kMaxAllies);
    for (uint32_t i = 0; i < count; ++i) {
        const res::CResLock ally = allies.DictVal(i);
        mAllyInfos.emplace_back();
        TAllyInfo& info = mAllyInfos.back();
        const res::CResLock tags = ally(TName("tags"));
        const uint32_t tagCount = std::min<uint32_t>(tags.Type() == res::eArray ? tags.Size() : 0u, kMaxAllyTags);
        for (uint32_t t = 0; t < tagCount; ++t) {
            info.mTags.push_back(tags[t].Type() == res::eId ? tags[t].AsStrId(TName()) : TName("ID"));
        }
        int32_t id = -1;
        if (sal::ReferenceResolution::mDoubleResolutionSprites || Layout().tabletSprites) {
            id = mRegistry.Register(ReadContentReference(ally(TName("icon2x"))), true, true);
        }
        if (id < 0) {
            id = mRegistry.Register(ReadContentReference(ally(TName("icon"))), true, false);
        }
        if (id >= 0) {
            info.mIcon = mRegistry.mSprites[size_t(id)].mDesc;
        }
    }
}

void CHUD::LoadSprites(const res::CResLock& hud) {
    mRegistry.Clear();
    const res::CResLock sprites = hud(TName("sprites"));
    for (int32_t i = 0; i < kFixedSprites; ++i) {
        mRegistry.RegisterFixed(sprites(TName(kSpriteNames[i])));
    }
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
    for (const auto& entry : kNames) {
        if (name == TName(entry.name)) {
            return entry.icon;
        }
    }
    return CHUDIcons::eIconNone;
}

gfxGuiSpriteDesc CHUD::GetAllyIcon(const TName& text) const {
    return CHUDMessages::Portrait(mAllyInfos, mRegistry, text);
}

// ---------------------------------------------------------------- layout

void CHUD::UpdateFromSettings(gui::CSettings* settings) {
    mControls.ReadSettings(settings);
    LoadLayout();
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

void CHUD::LoadLayout() { LoadLayout(LockHUDResource()(TName("layouts"))); }

void CHUD::LoadLayout(const res::CResLock& layouts) { mControls.Load(layouts); }

res::CResLock CHUD::GetLayoutInfo(int32_t index) {
    if (!mControls.mLayout.IsOk()) {
        LoadLayout();
    }
    return mControls.Entry(index);
}

}  // namespace GR4
}  // namespace vdl
