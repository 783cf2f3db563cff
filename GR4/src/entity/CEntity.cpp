/*
 * CEntity is a thin handle: its accessors forward to the CEntityImpl it points to, which New
 * creates and Delete destroys. Changes of name or id are also reported to the level's entity
 * collection, with the old value. CEntityAwareness gathers what an entity perceives, and reaches
 * its entity, and through it the level, by way of mState. The rest of the code turns weapon
 * classes and types into names and picks the random generators, with shared ones when there is no
 * level.
 */
#include "entity/CEntity.h"

#include <algorithm>
#include <new>

#include "entity/CEntityImpl.h"
#include "entity/IEntityFinds.h"
#include "entity/LogicMapTypes.h"
#include "entity/TraceRay.h"
#include "VdlExt/game/GameGlobals.h"
#include "dtl/CRefCount.h"
#include "gfx/CScene.h"
#include "numeric/CAdditiveRandom.h"
#include "numeric/CRandomStream.h"

namespace vdl {
namespace GR4 {

// A const at namespace scope is local to its source file by default; extern gives these two
// external linkage.
extern const int32_t DEFAULT_TICKS_FOCUSED_ON_PLAYER = int32_t(5.0 * TICKS_PER_SECOND);
extern const int32_t DEFAULT_TICKS_FOCUSED_ON_ALLY = TICKS_PER_SECOND;
bool gDrawVisibilityChecks = false;

// A level that does not override this has an empty scene handle.
gfxScene IEntityLevel::GetGfxScene() const { return gfxScene(); }

namespace {

// The draws of level-less entities, tests and tools, shared by all of them.
struct TLevellessDraws {
    // Effects and logic draw from separate generators, so the number of effect draws does not
    // shift the logic sequence.
    numeric::CRandomStream mEffects;
    numeric::CAdditiveRandom mLogic;
};

TLevellessDraws& Levelless() {
    // Built on the first call, so it is ready even for code that runs during static
    // initialisation.
    static TLevellessDraws draws;
    return draws;
}

}  // namespace

// Levels that do not override these two share the generators used for a null level.
numeric::CRandomStream& IEntityLevel::GetEffectsRandom() const { return Levelless().mEffects; }
numeric::CAdditiveRandom& IEntityLevel::GetLogicRandom() const { return Levelless().mLogic; }

numeric::CRandomStream& EffectsRandom(const IEntityLevel* level) {
    return level != nullptr ? level->GetEffectsRandom() : Levelless().mEffects;
}

numeric::CAdditiveRandom& LogicRandom(const IEntityLevel* level) {
    return level != nullptr ? level->GetLogicRandom() : Levelless().mLogic;
}

namespace {

// The position in this table is the weapon class number: "sniper" at index 3 is class 3.
// GetWeaponClassFromName returns the index and GetWeaponClassName reads it back, so the order must
// stay in step with the class constants.
const char* const kWeaponClassNames[] = {"pistol",       "assault",      "assault_heavy",    "sniper",  "rocket",
                                         "grenade",      "grenade_launcher", "knife",        "shotgun", "explosion",
                                         "c4_explosive", "c4_detonator", "on_touch",         "air_strike"};
constexpr int32_t kWeaponClassCount = int32_t(sizeof(kWeaponClassNames) / sizeof(kWeaponClassNames[0]));

}  // namespace

int32_t GetWeaponClassFromName(const TEntityName& name) {
    for (int32_t c = 0; c < kWeaponClassCount; ++c) {
        if (TEntityName(kWeaponClassNames[c]) == name) {
            return c;
        }
    }
    return eWeaponClassNone;
}

const char* GetWeaponClassName(int32_t weaponClass) {
    // Numbers below 0 or from 14 up get the fallback text instead of reading outside the table.
    return weaponClass >= 0 && weaponClass < kWeaponClassCount ? kWeaponClassNames[weaponClass] : "UnkownClass";
}

const char* GetEntityTypeName(int32_t type) {
    switch (type) {
        case eEntityPlayer: return "player";
        case eEntityAlly: return "ally";
        case eEntityEnemy: return "enemy";
        case eEntityNetworkPlayer: return "network_player";
        case eEntityNetworkProjectile: return "network_projectile";
        case eEntityPickupItem: return "pickup_item";
        case eEntityAIProjectile: return "ai_projectile";
        case eEntityPlayerProjectile: return "player_projectile";
        case eEntityExplosive: return "explosive";
        default: return "none";
    }
}

const char* GetFirstName(EFirst kind) {
    switch (kind) {
        case EFirst::Entity: return "entity";
        case EFirst::Shot: return "shot";
        case EFirst::Pickup: return "pickup";
        case EFirst::Boarding: return "boarding";
    }
    // The switch has no default, so a value outside the enumerators ends up here.
    return "none";
}

// Every phase of a tick reads each entity's first lines and the line of its
// awareness names and action mask: the record starts a line, so that each
// of these stays one line (see CEntityImpl).
CEntity CEntity::New() {
    // The record is constructed in place in memory from AllocateOnLine, so it must be released
    // with FreeOnLine and not with delete. When the allocation fails the caller gets an empty
    // handle.
    void* memory = dtl::CRefCount::AllocateOnLine(sizeof(CEntityImpl));
    if (memory == nullptr) {
        return CEntity();
    }
    return CEntity(new (memory) CEntityImpl());
}

void CEntity::Delete() {
    // The destructor is called explicitly because the memory was not obtained with new. Clearing
    // the pointer makes a second Delete on this handle do nothing. Only this handle is cleared
    // here; ForgetEntity does it for those kept in an awareness.
    if (mImpl != nullptr) {
        mImpl->~CEntityImpl();
        dtl::CRefCount::FreeOnLine(mImpl);
        mImpl = nullptr;
    }
}

// These accessors follow mImpl without a check, so the handle must not be empty. They are const
// because the handle itself does not change, though the entity behind it may.
CEntityState& CEntity::GetState() const { return mImpl->mState; }
CEntityAwareness& CEntity::GetAwareness() const { return mImpl->mAwareness; }
CEntityIntention& CEntity::GetIntention() const { return mImpl->mIntention; }
IEntityController* CEntity::GetController() const { return mImpl->mController; }
void CEntity::SetController(IEntityController* controller) const { mImpl->SetController(controller); }
const TEntityName& CEntity::GetName() const { return mImpl->mName; }
void CEntity::SetName(const TEntityName& name) const {
    // The old name is copied before it is overwritten, because OnRenamed needs it while the record
    // already carries the new one. Setting the same name again reports nothing.
    const TEntityName before = mImpl->mName;
    mImpl->mName = name;
    if (mImpl->mLevel != nullptr && before != name) {
        mImpl->mLevel->GetEntities().OnRenamed(mImpl, before);
    }
}
const TEntityName& CEntity::GetTemplateName() const { return mImpl->mTemplateName; }
void CEntity::SetTemplateName(const TEntityName& name) const { mImpl->mTemplateName = name; }
IEntityLevel* CEntity::GetLevel() const { return mImpl->mLevel; }
// Only the pointer is stored. A name or id set while there is no level is not reported to any
// collection.
void CEntity::SetLevel(IEntityLevel* level) const { mImpl->mLevel = level; }
EEntityType CEntity::GetType() const { return mImpl->mType; }
void CEntity::SetType(EEntityType type) const { mImpl->mType = type; }
uint32_t CEntity::GetId() const { return mImpl->mId; }
void CEntity::SetId(uint32_t id) const {
    // Works as in SetName: the old id is kept so that the collection can be told which one was
    // replaced.
    const uint32_t before = mImpl->mId;
    mImpl->mId = id;
    if (mImpl->mLevel != nullptr && before != id) {
        mImpl->mLevel->GetEntities().OnIdChanged(mImpl, before);
    }
}
bool CEntity::IsProjectile() const {
    // Explosives do not count as projectiles here.
    const EEntityType t = mImpl->mType;
    return t == eEntityNetworkProjectile || t == eEntityAIProjectile || t == eEntityPlayerProjectile;
}
void CEntity::AddPuppeteer(IEntityPuppeteer* puppeteer) const { mImpl->AddPuppeteer(puppeteer); }
void CEntity::RemovePuppeteer(IEntityPuppeteer* puppeteer) const { mImpl->RemovePuppeteer(puppeteer); }
dtl::CRefPtr<IEntityPuppeteer> CEntity::GetPuppeteerByType(EPuppeteerType type) const {
    return mImpl->GetPuppeteerByType(type);
}
IEntityPuppeteer* CEntity::GetAnimator() const { return mImpl->GetAnimator(); }

void CEntityAwareness::VisibilityCheck(const TEntityName& target, TVisibilityCheck check) {
    check.name = target;
    mVisibility = check;
    // A newer request replaces the one that is waiting, but the wait count restarts only if none
    // was pending. Asking again on every tick therefore does not keep resetting the wait.
    if (mVisibilityStatus != eVisibilityPending) {
        mVisibilityStatus = eVisibilityPending;
        mVisibilityWaitTicks = 0;
    }
}

void CEntityAwareness::ResetTickInputs() {
    // -1 stands for no weapon. The vehicle's flag has to be cleared along with its data, since the
    // setters compare distances with the old vehicle for as long as the flag is set. The target is
    // not a tick input and stays.
    mPickupWeaponId = -1;
    mPickupVehicle = TPickupVehicleInfo();
    mHasPickupVehicle = false;
    mPickupCollectible = TPickupCollectibleInfo();
}

uint32_t CEntityAwareness::ForgetEntity(const CEntity& gone) {
    uint32_t cleared = 0;
    // Both stored handles are compared, so the result is 0, 1 or 2, the last when the same entity
    // was target and collectible.
    for (CEntity* handle : {&mTarget, &mPickupCollectible.mEntity}) {
        if (*handle == gone) {
            *handle = CEntity();
            ++cleared;
        }
    }
    return cleared;
}

IEntityLevel* CEntityAwareness::GetLevel() const {
    // A state may belong to no entity; this getter and the two below then return null, an empty
    // name and eEntityNone.
    const CEntityImpl* entity = mState->GetEntity();
    return entity != nullptr ? entity->mLevel : nullptr;
}

TEntityName CEntityAwareness::GetEntityName() const {
    const CEntityImpl* entity = mState->GetEntity();
    return entity != nullptr ? entity->mName : TEntityName();
}

EEntityType CEntityAwareness::GetEntityType() const {
    const CEntityImpl* entity = mState->GetEntity();
    return entity != nullptr ? entity->mType : eEntityNone;
}

bool CEntityAwareness::HasWeapons() const {
    // One filled slot is enough; ammunition plays no part.
    for (int32_t slot = 0; slot < eWeaponCount; ++slot) {
        if (mState->GetWeapon(slot)) {
            return true;
        }
    }
    return false;
}

void CEntityAwareness::FindPlayerEntity() {
    const IEntityLevel* level = GetLevel();
    // Without a level the target is emptied, so an earlier target does not linger.
    mTarget = level != nullptr ? level->GetPlayer() : CEntity();
}

// Contact and laser target are kept in the state, not here, so these calls see whatever was last
// set there.
CEntity CEntityAwareness::GetContactEntity() const { return mState->GetContactEntity(); }
void CEntityAwareness::SetInContactEntity(CEntity entity) { mState->SetContactEntity(entity); }
void CEntityAwareness::ClearContactEntity() { mState->SetContactEntity(CEntity()); }
CEntity CEntityAwareness::GetLaserTarget() const { return mState->GetLaserTarget(); }

bool CEntityAwareness::GetCurrentAnimationHasMark(const TEntityName& mark) const {
    const CEntityImpl* entity = mState->GetEntity();
    const IEntityPuppeteer* animator = entity != nullptr ? entity->GetAnimator() : nullptr;
    return animator != nullptr && animator->CurrentAnimationHasMark(mark);
}

TEntityName CEntityAwareness::GetCurrentAnimationName() const {
    const CEntityImpl* entity = mState->GetEntity();
    // The stored name is given out only while the entity has an animator; ReplaceCurrentAnimation
    // stores it in either case.
    return entity != nullptr && entity->GetAnimator() != nullptr ? mCurrentAnimation : TEntityName();
}

void CEntityAwareness::ReplaceCurrentAnimation(const TEntityName& name) { mCurrentAnimation = name; }

void CEntityAwareness::SetPickupVehicle(const TPickupVehicleInfo& info) {
    // The nearest vehicle wins and a tie keeps the earlier one: of distances 3, 2 and 2, the
    // second is kept.
    if (!mHasPickupVehicle || info.mDistance < mPickupVehicle.mDistance) {
        mPickupVehicle = info;
        mHasPickupVehicle = true;
    }
}

void CEntityAwareness::SetPickupCollectible(const TPickupCollectibleInfo& info) {
    // With a vehicle known, a collectible must be strictly nearer to be taken. Only a vehicle
    // reported before this call is considered, so the order of the calls matters.
    if (!mHasPickupVehicle || info.mDistance < mPickupVehicle.mDistance) {
        mPickupCollectible = info;
    }
}

TArea* CEntityAwareness::GetCurrentArea(uint32_t type) const {
    // The first area of the type in list order is returned, should several overlap.
    for (TArea* area : mCurrentAreas) {
        if (area->type == type) {
            return area;
        }
    }
    return nullptr;
}

TArea* CEntityAwareness::GetCurrentArea(const TEntityName& name) const {
    for (TArea* area : mCurrentAreas) {
        if (area->name == name) {
            return area;
        }
    }
    return nullptr;
}

bool CEntityAwareness::GetInsideCoverArea() const { return GetCurrentArea(AREA_COVER) != nullptr; }

void CEntityAwareness::GetCoverArea(GPosQuat<float>& pose, GVec3<float>& halfExtents) const {
    // Outside a cover area both outputs keep the values they came with, so a caller has to set
    // them first or ask GetInsideCoverArea.
    if (const TArea* cover = GetCurrentArea(AREA_COVER)) {
        pose = cover->pose;
        halfExtents = cover->halfExtents;
    }
}

namespace {

// Zero or a negative count gives no focus at all. With a focus of 100, 30 ticks since the shot
// leave 70, and 130 ticks leave 0 because the result is held at zero.
int32_t FocusLeft(int32_t since, int32_t focus) { return since <= 0 ? 0 : std::max(0, focus - since); }

}  // namespace

int32_t CEntityAwareness::GetTicksFocusedOnPlayer() const {
    return FocusLeft(mState->GetTicksFromLastShotHeardFromPlayer(), DEFAULT_TICKS_FOCUSED_ON_PLAYER);
}

int32_t CEntityAwareness::GetTicksFocusedOnAlly() const {
    return FocusLeft(mState->GetTicksFromLastShotHeardFromAlly(), DEFAULT_TICKS_FOCUSED_ON_ALLY);
}

}  // namespace GR4
}  // namespace vdl
