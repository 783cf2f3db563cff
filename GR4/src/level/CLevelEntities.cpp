/*
 * Brings entities into the level and takes them out again, and sets up the factory and weapon
 * table they are built with. Adopted entities and those made from level nodes both go through
 * AddEntity, which links them into the registry. Removal has two halves: RemoveEntity tells the
 * other systems and unlinks the entity, then its caller deletes the object. DestroyEntities does
 * both for entities carrying eActionDestroy. The player, the ally and the hidden list are raw
 * pointers, so RemoveEntity drops them before the deletion.
 */
#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdio>

#include "core/CSingleton.h"
#include "data/CDifficultySettings.h"
#include "debug/CDebugDrawer.h"
#include "entity/CEntityImpl.h"
#include "factory/CEntityFactory.h"
#include "core/CGameEngine.h"
#include "sound/CSoundManager.h"
#include "level/CLevelImpl.h"
#include "level/ILevelMatch.h"
#include "level/CSceneParser.h"
#include "progress/CStatsProvider.h"
#include "scene/CGameCamera.h"
#include "scene/CHUD.h"
#include "scene/CMaterialLibrary.h"
#include "scene/CAnimationsTable.h"
#include "scene/CWeaponLibrary.h"
#include "scene/CVehicle.h"
#include "phy/CGeom.h"
#include "phy/phyAPI.h"
#include "phy/phyQueries.h"
#include "res/CQNTFactory.h"

namespace vdl {
namespace GR4 {

namespace {

// Without a resource manager the result is an empty lock.
res::CResLock LoadTable(res::CResManager* resources, const char* file) {
    if (resources == nullptr) {
        return res::CResLock();
    }
    return res::CResLock(res::CResIdQNT<res::CBinRes>(resFileId(file), resources).Load());
}

}  // namespace

void CLevelAnimationLog::OnAnimationEntered(const CEntityState& state, const TEntityName& animation) const {
    const CEntityImpl* entity = state.GetEntity();
    std::printf("animation %s: %s at tick %u\n", entity != nullptr ? entity->mAwareness.GetEntityName().GetText() : "?",
                animation.GetText(), mTicks);
}

const CDifficultySettings& CLevelImpl::GetDifficulty() const { return CSingleton<CDifficultySettings>::Get(); }

phy::CUniverse* CLevelImpl::GetPhyUniverse() const { return phyUniverse::GetImp(mPhysics); }

// Returns false for an empty handle, and the level is then unchanged.
bool CLevelImpl::AdoptEntity(CEntity entity) {
    if (!entity) {
        return false;
    }
    AddEntity(entity.GetImpl());
    return true;
}

IEntityMaker* CLevelImpl::GetEntityMaker() const { return mFactory.get(); }

void CLevelImpl::AddEntityFromNode(const res::CResLock& node) {
    // The maker exists only between BindFactory and UnbindFactory; outside that span the node is
    // ignored.
    if (IEntityMaker* maker = GetEntityMaker()) {
        if (const CEntity entity = maker->CreateEntity(node)) {
            AddEntity(entity.GetImpl());
        }
    }
}

// Settles mWeapons first, either the table handed in or one loaded here, because the factory, the
// hearing and the blasts are all given that same pointer afterwards.
void CLevelImpl::BindFactory(CWeaponLibrary* weapons) {
    mFactory.reset(new CEntityFactory());
    CEntityFactory& factory = *mFactory;
    if (weapons != nullptr) {
        // What the menus built stays out: the level builds its own weapons.
        mWeapons = weapons;
        mWeapons->EndLevel();
    } else {
        mOwnWeapons.reset(new CWeaponLibrary(false));
        mWeapons = mOwnWeapons.get();
        mWeapons->SetSprites(&mServices.mHud->Sprites());
        mWeapons->Load(LoadTable(mResManager, "data/weapons_table.bin"), GetGfxManager(), mResManager);
    }
    factory.SetTemplateTable(eEntityClassEnemy, LoadTable(mResManager, "data/enemy_table.bin"));
    factory.SetTemplateTable(eEntityClassVehicle, LoadTable(mResManager, "data/vehicle_table.bin"));
    factory.SetWeaponTable(mWeapons);
    mHearing.SetWeaponTable(mWeapons);
    mBlasts.SetWeaponTable(mWeapons);
    factory.SetGraphics(GetGfxManager(), mObjectsGroup, mPlayerObjectsGroup);
    factory.SetLevel(this);
    factory.SetHud(mServices.mHud);
    mAnimationTables.reset(new CAnimationTableLibrary(mResManager));
}

// The order matters: the factory goes first, the weapons end while the table still exists, and the
// hearing and the blasts let go of it before an own table is destroyed.
void CLevelImpl::UnbindFactory() {
    mFactory.reset();
    // The weapons the level built end with it, in a handed table too.
    if (mWeapons != nullptr) mWeapons->EndLevel();
    mHearing.SetWeaponTable(nullptr);
    mBlasts.SetWeaponTable(nullptr);
    mWeapons = nullptr;
    mOwnWeapons.reset();
    mAnimationTables.reset();
}

void CLevelImpl::SetPlayerEntity(CEntityImpl* entity) {
    mPlayer = entity;
    if (IHostedPlayer* controller = HostedPlayerOf(mPlayer)) {
        controller->SetHost(&mPlayerHost);
        // Without an engine the controller gets null settings.
        controller->SetSettings(mEngine != nullptr ? mEngine->mSettings : nullptr);
    }
}

ILocalPlayerPhases* CLevelImpl::LocalPlayerPhases() const { return LocalPlayerPhasesOf(mPlayer); }

// The origin stands for no player, so a caller that must tell the two apart checks mPlayer itself.
GVec3<float> CLevelImpl::PlayerPosition() const {
    return mPlayer != nullptr ? mPlayer->mState.GetPhyPosQuat().mPos : GVec3<float>(0.0f, 0.0f, 0.0f);
}

void CLevelImpl::SetEntitiesVisibility(bool visible) {
    if (visible) {
        for (CEntityImpl* entity : mHiddenEntities) {
            entity->mState.SetVisible(true);
        }
        mHiddenEntities.clear();
        return;
    }
    // A second hide while entities are still hidden does nothing, which keeps the first list
    // intact. Only entities that were visible are recorded, so showing them again does not reveal
    // one hidden for another reason.
    if (!mHiddenEntities.empty()) {
        return;
    }
    for (CEntityImpl* entity = mEntities.First(); entity != nullptr; entity = entity->mNext) {
        if (entity->mState.IsVisible()) {
            mHiddenEntities.push_back(entity);
            entity->mState.SetVisible(false);
        }
    }
}

void CLevelImpl::AddEntity(CEntityImpl* entity) {
    if (entity == nullptr) {
        return;
    }
    // Named by its template; an entity made without one by its own name.
    const TEntityName& made = entity->mTemplateName.IsEmpty() ? entity->mName : entity->mTemplateName;
    mFirsts.Note(EFirst::Entity, made, entity->mType);
    // The level is set before the first visuals update, so the entity can already reach it there.
    entity->mLevel = this;
    entity->UpdateVisuals();
    mEntities.Add(entity);
    if (mStages.Map().GetStageCount() > 0) {
        mStages.AddEntity(entity, -1);
    }
}

// Detaches the entity from everything that refers to it but does not delete it; the caller must do
// that afterwards. A null entity is ignored.
void CLevelImpl::RemoveEntity(CEntityImpl* entity) {
    if (entity == nullptr) {
        return;
    }
    mMatch.OnEntityRemoved(entity);
    // A rider takes the vehicle entity it rides with it.
    CEntityImpl* vehicle = nullptr;
    if (const CVehicle* ridden = SceneVehicle(entity->mState.GetVehicle())) {
        CEntityImpl* owner = ridden->mOwner.GetImpl();
        // Only a vehicle other than the entity itself, and still owned by the registry, is taken
        // along. It is unlinked by the nested call, but its object lives until the end of this
        // one.
        if (owner != nullptr && owner != entity &&
            mEntities.Owns(owner)) {
            vehicle = owner;
            RemoveEntity(vehicle);
        }
    }
    const CEntity gone(entity);
    mServices.mFX->OnEntityDeath(gone);
    if (mScript.GetScriptMgr().IsInitialised()) {
        mScript.GetScriptMgr().OnEntityDeath(gone);
    }
    if (mSpawnsLoaded) {
        mServices.mSpawns->OnEntityDeath(gone);
    }
    // Left in the list, the entity would be a dangling pointer when SetEntitiesVisibility shows
    // the hidden ones again.
    const auto hidden = std::find(mHiddenEntities.begin(), mHiddenEntities.end(), entity);
    if (hidden != mHiddenEntities.end()) {
        mHiddenEntities.erase(hidden);
    }
    mServices.mHud->OnEntityDeath(gone);
    mChatter->OnEntityDeath(gone);
    entity->mState.DestroyShapes();
    entity->mState.DetachMeshes();
    // No other entity keeps a handle to it.
    for (CEntityImpl* other = mEntities.First(); other != nullptr; other = other->mNext) {
        if (other != entity) {
            other->ForgetEntity(gone);
        }
    }
    mEntities.Disown(entity);
    mEntities.Unlink(entity);
    if (mPlayer == entity) {
        mPlayer = nullptr;
    }
    if (mAlly == entity) {
        mAlly = nullptr;
    }
    // Deleted last, after the rider has dropped its shapes and meshes and left the list.
    if (vehicle != nullptr) {
        CEntity(vehicle).Delete();
    }
}

void CLevelImpl::DestroyEntities() {
    // Runs before the sweep, so an enemy over the limit has lost its life by the time the list is
    // walked.
    ControlEnemyNumber();
    CEntityImpl* entity = mEntities.First();
    while (entity != nullptr) {
        if (entity->mIntention.HasAction(eActionDestroy)) {
            RemoveEntity(entity);
            CEntity(entity).Delete();
            // Starts again from the head, because RemoveEntity may also have deleted a ridden
            // vehicle, which could have been the saved next entity.
            entity = mEntities.First();
        } else {
            entity = entity->mNext;
        }
    }
}

void CLevelImpl::DestroyAllEntities() {
    // The list and the two raw pointers are emptied before the objects are deleted, so none of
    // them points at a dead entity.
    mEntities.ClearList();
    mPlayer = nullptr;
    mAlly = nullptr;
    mEntities.DeleteAll();
}

CEntity CLevelImpl::CreateProjectile(CEntity shooter, CWeapon& weapon, const GPosQuat<float>& pose,
                                     const GVec3<float>& velocity) {
    CEntityImpl* from = shooter.GetImpl();
    // A shooter handle with no entity behind it yields an empty projectile.
    return from != nullptr ? weapon.CreateProjectile(*from, pose, velocity, *this) : CEntity();
}

}  // namespace GR4
}  // namespace vdl
