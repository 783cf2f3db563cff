// The entity factory's meshes: the graphics it places them in, the character
// and shadow meshes of a template (or of the character the player chose) and
// the weapons' meshes.
#include "factory/CEntityFactory.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/CSingleton.h"
#include "entity/CEntityImpl.h"
#include "entity/MuzzleFlashes.h"
#include "gfx/CManager.h"
#include "gfx/CScnFrame.h"
#include "gfx/gfxScnFrame.h"
#include "scene/CCharacterLibrary.h"
#include "scene/CWeaponLibrary.h"
#include "utils/DataReaders.h"
#include "utils/GameMath.h"
#include "VdlExt/game/GameGlobals.h"
#include "VdlExt/game/GameUtils.h"
#include "VdlExt/util/ResReaders.h"

namespace vdl {
namespace GR4 {

namespace {

// For every entity but the player, a first child named "Male_01" is left
// out of the scene's animation.
void KeepBipedStill(const CEntity& entity, const gfxScnFrame& frame) {
    // The player is exempt, so a "Male_01" child in its own mesh keeps its animation.
    if (entity.GetType() == eEntityPlayer) {
        return;
    }
    gfxScnFrame child = frame.GetFirstChild();
    // The name is compared without regard to case, and just the first child is looked at: a frame
    // of that name further along or deeper stays animated. The emptiness test stops a mesh without
    // child frames before its name is read.
    if (!child.IsEmpty() && strcasecmp(child.GetName().GetText(), "Male_01") == 0) {
        child.SetAnimable(false, false);
    }
}

}  // namespace

// The manager is kept as a plain pointer and used by later loads, so it has to stay alive as long
// as the factory makes meshes. Calling this again moves nothing already made; objects created
// before stay in the groups they went into.
void CEntityFactory::SetGraphics(gfx::CManager* manager, const gfxScnGrp& objects, const gfxScnGrp& playerObjects) {
    mGfxManager = manager;
    mObjects = objects;
    mPlayerObjects = playerObjects;
}

resFileId CEntityFactory::ReadMeshFile(const res::CResLock& cell, CEntity entity, const char* key) {
    // An absent key is normal for a template and gives an empty file without a report. A cell of
    // the wrong kind or a path out of the content gives the same empty file, but with a report.
    if (!cell.IsOk()) {
        return resFileId();
    }
    char what[128];
    if (cell.Type() != res::eFile) {
        std::snprintf(what, sizeof(what), "\"%s\" is not a file reference, ignored", key);
        Report(entity, what);
        return resFileId();
    }
    const resFileId file = ReadResFileId(cell, resFileId());
    // The emptiness test comes first, so an empty reference is passed on quietly instead of being
    // reported as leaving the content.
    if (!file.IsEmpty() && !IsSafeReference(file)) {
        std::snprintf(what, sizeof(what), "\"%s\" leaves the content folder, refused", key);
        Report(entity, what);
        return resFileId();
    }
    return file;
}

void CEntityFactory::ApplySelectedCharacter(CEntity entity, TMeshInfo& info) {
    CCharacterLibrary* library = CSingleton<CCharacterLibrary>::GetPointer();
    if (library == nullptr || library->mCurrentCharacter == -1) {
        return;
    }
    const int32_t index = library->mCurrentCharacter;
    // The selection is cleared before the checks, so a bad index or a refused mesh spends it too,
    // and the next entity made does not pick up a stale choice.
    library->mCurrentCharacter = -1;
    const std::vector<CCharacterLibrary::TCharacter>& characters = library->GetCharacters();
    if (index < 0 || size_t(index) >= characters.size()) {
        Report(entity, "the selected character is not in the library, ignored");
        return;
    }
    const CCharacterLibrary::TCharacter& character = characters[size_t(index)];
    const resFileId mesh = entity.GetType() == eEntityPlayer ? character.mMeshFirstPerson : character.mMesh;
    const resFileId* files[] = {&mesh, &character.mMeshLow};
    // Both files are checked before either is written to the info, so a refusal leaves the
    // template's pair whole rather than mixing the character's body with the template's low-detail
    // one. The destroyed and shadow meshes stay the template's in either case.
    for (const resFileId* file : files) {
        if (!file->IsEmpty() && !IsSafeReference(*file)) {
            Report(entity, "the selected character's meshes leave the content folder, refused");
            return;
        }
    }
    info.mMesh = mesh;
    info.mMeshLow = character.mMeshLow;
}

void CEntityFactory::LoadCharacterMeshes(CEntity entity, const TMeshInfo& info) {
    CEntityState& state = entity.GetState();
    state.SetMeshPosition(info.mMeshPosition);
    entity.GetImpl()->mInitialMeshPosition = info.mMeshPosition;
    const struct {
        int32_t type;
        const resFileId* file;
        bool contribution;
    } meshes[] = {{eMeshCharacter, &info.mMesh, true},
                  {eMeshCharacterLow, &info.mMeshLow, true},
                  {eMeshDestroyed, &info.mMeshDestroyed, false},
                  {eMeshDestroyedLow, &info.mMeshDestroyedLow, false}};
    // A load that fails leaves the loop's new object empty, and that empty object is still stored,
    // so a mesh kept in the slot from before is replaced rather than left showing. The
    // contribution scale is applied after a successful load, and to the two living meshes, not to
    // the destroyed ones.
    for (const auto& mesh : meshes) {
        gfxScnObj object;
        if (LoadCharacterMesh(entity, info.mName, info.mPosition, info.mRotation, info.mMeshScale, *mesh.file,
                              &object) &&
            mesh.contribution) {
            SetContributionScaleFactor(object.GetFrame(), info.mContributionScale);
        }
        state.SetGfxScnObj(mesh.type, object);
        if (mesh.type == eMeshCharacterLow) {
            state.SetLODDistance(info.mLowRange);
        }
    }
    // The two living meshes take the same position and rotation their frames were given in the
    // load, so the state's visual pose agrees with the scene from the start.
    const GPosQuat<float> pose(info.mPosition, info.mRotation);
    for (int32_t type : {eMeshCharacter, eMeshCharacterLow}) {
        state.SetVisualPosQuat(type, pose);
        state.SetVisualPosQuat(type, pose);
    }
    gfxScnObj shadow;
    LoadCharacterShadow(entity, info.mName.GetText(), info.mMeshShadow, &shadow);
    state.SetGfxScnObj(eMeshShadow, shadow);
}

bool CEntityFactory::LoadCharacterMesh(CEntity entity, const TEntityName& name, const GVec3<float>& position,
                                       const numeric::TQuaternion<float>& rotation, const GVec3<float>& scale,
                                       const resFileId& file, gfxScnObj* out) {
    // On every failure the function returns false and leaves the output untouched, so a caller
    // that passes an empty object still holds an empty one.
    if (out == nullptr || file.IsEmpty() || mGfxManager == nullptr) {
        return false;
    }
    const res::CResRef desc = mGfxManager->GetDesc(file);
    // The reference is locked just to see whether the resource is there; no object is created from
    // a file that could not be had.
    if (!res::CResLock(desc).IsOk()) {
        return false;
    }
    gfxScnGrp& group = entity.GetType() == eEntityPlayer ? mPlayerObjects : mObjects;
    gfxScnObj object = group.CreateObject(name, desc, false);
    if (object.IsEmpty()) {
        return false;
    }
    gfxScnFrame frame = object.GetFrame();
    frame.SetScale(scale);
    frame.SetRot(rotation);
    frame.SetPos(position);
    KeepBipedStill(entity, frame);
    *out = object;
    return true;
}

// The shadow goes into the common objects group for the player as well, unlike the body meshes. It
// ignores the template's scale and rotation, taking scale 1 and no turn, and its position is not
// set here.
bool CEntityFactory::LoadCharacterShadow(CEntity entity, const char* name, const resFileId& file, gfxScnObj* out) {
    if (out == nullptr || file.IsEmpty() || mGfxManager == nullptr) {
        return false;
    }
    const res::CResRef desc = mGfxManager->GetDesc(file);
    if (!res::CResLock(desc).IsOk()) {
        return false;
    }
    // An entity named "Bob" gets a shadow object named "Bob_Shadow". The name is copied into a
    // string, so it must not be null.
    std::string shadowName = name;
    shadowName += "_Shadow";
    gfxScnObj object = mObjects.CreateObject(TEntityName(shadowName.c_str()), desc, false);
    if (object.IsEmpty()) {
        return false;
    }
    object.GetFrame().SetScale(GVec3<float>(1.0f, 1.0f, 1.0f));
    object.GetFrame().SetRot(numeric::TQuaternion<float>(0.0f, 0.0f, 0.0f, 1.0f));
    KeepBipedStill(entity, object.GetFrame());
    *out = object;
    return true;
}

void CEntityFactory::LoadWeaponMeshes(CEntity entity) {
    CEntityState& state = entity.GetState();
    // The flashes go first, before any early return, because they hang under helpers of the weapon
    // meshes that are about to be replaced.
    state.RemoveAllMuzzles();
    const gfxScnObj character = state.GetCharacterObject();
    if (character.IsEmpty()) {
        return;
    }
    gfxScnFrame prop = character.GetFrame().FindChild("Prop1", true);
    if (prop.IsEmpty()) {
        return;
    }
    // Old meshes are unlinked from the prop before their slots are cleared; otherwise the
    // character would keep showing them beside the new ones. This happens even without a graphics
    // manager, which then leaves the slots empty.
    for (int32_t slot = 0; slot < eWeaponCount; ++slot) {
        state.GetWeaponMesh(slot).GetFrame().UnLink();
        state.SetWeaponMesh(slot, gfxScnObj());
    }
    if (mGfxManager == nullptr) {
        return;
    }
    const bool player = entity.GetType() == eEntityPlayer;
    std::string meshName = entity.GetName().GetText();
    meshName += "_weapon";
    gfxScnGrp& group = player ? mPlayerObjects : mObjects;
    gfx::CWorld* world = mLevel != nullptr ? mLevel->GetGfxWorld() : nullptr;
    bool made = false;
    for (int32_t slot = 0; slot < eWeaponCount; ++slot) {
        const dtl::CRefPtr<CWeapon> weapon = SceneWeapon(state.GetWeapon(slot));
        if (!weapon) {
            continue;
        }
        const res::CResRef desc = weapon->GetDesc(player ? CWeapon::eVisualFirstPerson : CWeapon::eVisualThirdPerson);
        if (!res::CResLock(desc).IsOk()) {
            continue;
        }
        gfxScnObj object = group.CreateObject(TEntityName(meshName.c_str()), desc, false);
        if (object.IsEmpty()) {
            continue;
        }
        if (gIpadVersion) {
            object.SetContributionScaleFactor(object.GetContributionScaleFactor() * 2.0f);
        }
        state.SetWeaponMesh(slot, object);
        prop.Link(object.GetFrame());
        // The local pose is set to zero once the weapon is linked, so it sits exactly at the prop
        // and follows the hand.
        object.GetFrame().SetLocalPosRot(GVec3<float>(0.0f, 0.0f, 0.0f), GQuat(0.0f, 0.0f, 0.0f, 1.0f));
        // All the weapons hang at the one prop: only the current one shows,
        // and only while the entity does.
        object.SetVisible(state.IsVisible() && slot == state.GetCurrentSlot(), true);
        made = true;
        // Flashes need a primary slot and a graphics world; the other slots have their mesh by now
        // and need nothing more.
        if ((slot != eWeaponPrimary0 && slot != eWeaponPrimary1) || world == nullptr) {
            continue;
        }
        // The second helper name is a fallback, tried when the mesh lacks the first. With neither,
        // the weapon is shown without flashes.
        gfxScnFrame helper = object.GetFrame().FindChild("Helper_WeaponFireA", true);
        if (helper.IsEmpty()) {
            helper = object.GetFrame().FindChild("Helper_WeaponFireA_LW", true);
        }
        if (helper.IsEmpty()) {
            continue;
        }
        AddMuzzleFlashes(state, slot == eWeaponPrimary1 ? 1u : 0u, eMeshCharacter, helper, *mGfxManager, *world, nullptr);
    }
    // The new objects take the ambient colour in one update after the loop, which is skipped when
    // no mesh was made.
    if (made) {
        state.UpdateAmbientColor();
    }
}

}  // namespace GR4
}  // namespace vdl
