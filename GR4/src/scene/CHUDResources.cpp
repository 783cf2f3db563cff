// The HUD's shared resources: the HUD resource, its fixed sprites and
// allies, the canvas and the layout the menus read.
#include "scene/CHUDResources.h"

#include <algorithm>

#include "core/CGameEngine.h"
#include "utils/DataReaders.h"
#include "VdlExt/game/GameGlobals.h"
#include "gui/CContext.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"
#include "sal/display/ReferenceResolution.h"
#include "scene/THUDLayout.h"

namespace vdl {
namespace GR4 {

// Builds the resources the HUDs share, in an order that matters: device layout, tablet flag, GUI
// context, then the sprites and allies read from the HUD resource. The registry needs the flag and
// the context before the first sprite is registered, since both decide which picture is found.
// Reading the resource again empties the registry, so sprite ids given out earlier no longer hold.
// The resource itself is loaded at first need and kept until destruction.
extern int32_t WEAPON_ICON_WIDTH;

namespace {

using TName = krt::HashString<krt::CHStrMgrNS>;

// The place in this list is the sprite's id: "Aim" is 0, "Aimx2" is 1 and "WeaponBackground" is
// 53. Moving a name changes the ids after it, and the length must stay in step with kFixedSprites,
// as LoadSprites reads every place.
const char* const kSpriteNames[CHUDResources::kFixedSprites] = {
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

CHUDResources::CHUDResources()
    : mDevice(&HUDLayoutFor(gIpadVersion)), mControls(HUDLayoutFor(gIpadVersion)) {
    mRegistry.SetTabletSprites(Layout().tabletSprites);
    CGameEngine* engine = CGameEngine::Existing();
    // Without an engine the context is null, the registry finds no asset manager, and each fixed
    // sprite becomes an empty entry that still holds its id.
    SetContext(engine != nullptr ? engine->mGuiContext : nullptr);
    ParseHUDInfo();
    WEAPON_ICON_WIDTH = Layout().weaponIconWidth;
}

// The context is taken away first, then the sprites and allies drop the textures they hold, and
// the HUD resource is let go last.
CHUDResources::~CHUDResources() {
    mControls.mLayout = res::CResLock();
    SetContext(nullptr);
    mRegistry.Clear();
    mAllyInfos.clear();
    mHudResource = res::CResLock();
}

void CHUDResources::SetContext(gui::CContext* context) {
    mRegistry.SetContext(context);
    mCanvas.SetContext(context, Layout());
}

res::CResLock CHUDResources::HudResource() {
    // Only a good lock is kept, so a failed load, or a call before the engine exists, is tried
    // again at the next call.
    if (!mHudResource.IsOk()) {
        CGameEngine* engine = CGameEngine::Existing();
        if (engine != nullptr) {
            const resFileId file(Layout().resource);
            mHudResource = res::CResLock(res::CResIdQNT<res::CBinRes>(file, &engine->mResManager).Load());
        }
    }
    return mHudResource;
}

void CHUDResources::ParseHUDInfo() { ParseHUDInfo(HudResource()); }

void CHUDResources::ParseHUDInfo(const res::CResLock& hud) {
    LoadSprites(hud);
    mAllyInfos.clear();
    const res::CResLock allies = hud(TName("allies_icons"));
    // Anything but a dictionary counts as no allies, and entries past kMaxAllies are left out.
    const uint32_t count = std::min<uint32_t>(allies.Type() == res::eDict ? allies.Size() : 0u, kMaxAllies);
    for (uint32_t i = 0; i < count; ++i) {
        const res::CResLock ally = allies.DictVal(i);
        mAllyInfos.emplace_back();
        TAlly& info = mAllyInfos.back();
        const res::CResLock tags = ally(TName("tags"));
        const uint32_t tagCount = std::min<uint32_t>(tags.Type() == res::eArray ? tags.Size() : 0u, kMaxAllyTags);
        for (uint32_t t = 0; t < tagCount; ++t) {
            // A tag that is no id still takes its place, as "ID", so the tags after it do not
            // shift.
            info.mTags.push_back(tags[t].Type() == res::eId ? tags[t].AsStrId(TName()) : TName("ID"));
        }
        int32_t id = -1;
        // Tablets try the double picture too, even where double sprites are off; the registry then
        // halves its size. When it is missing, the plain icon below is used.
        if (sal::ReferenceResolution::mDoubleResolutionSprites || Layout().tabletSprites) {
            id = mRegistry.Register(ReadContentReference(ally(TName("icon2x"))), true, true);
        }
        if (id < 0) {
            id = mRegistry.Register(ReadContentReference(ally(TName("icon"))), true, false);
        }
        // The description is copied, so the ally draws without its id. If neither picture loads,
        // the ally stays in the list with an empty icon.
        if (id >= 0) {
            info.mIcon = mRegistry.mSprites[size_t(id)].mDesc;
        }
    }
}

void CHUDResources::LoadSprites(const res::CResLock& hud) {
    // Starting from an empty registry is what gives the fixed sprites the ids from 0, since
    // RegisterFixed adds exactly one entry for each name.
    mRegistry.Clear();
    const res::CResLock sprites = hud(TName("sprites"));
    for (int32_t i = 0; i < kFixedSprites; ++i) {
        mRegistry.RegisterFixed(sprites(TName(kSpriteNames[i])));
    }
}

res::CResLock CHUDResources::GetLayoutInfo(int32_t index, gui::CSettings* settings) {
    // The settings come before the load so that the entry is taken from the layout they choose at
    // this call.
    mControls.ReadSettings(settings);
    mControls.Load(HudResource()(TName("layouts")));
    return mControls.Entry(index);
}

}  // namespace GR4
}  // namespace vdl
