/*
 * Builds entities out of resource dictionaries, either from a named template or from a level node
 * that describes the entity itself, and turns an entity's weapons into a pick-up when it drops
 * them. Each creation makes a bare entity, runs the section readers over its dictionary and ends
 * in Finish. The readers share the entity's state and depend on their order, as the type read
 * first steers the later ones. A depth counter tells entities made in the course of another's
 * creation, which the level must adopt, from those handed back to the caller. Many bad values are
 * reported and replaced by a default, so the entity is still made.
 */
#include "factory/CEntityFactory.h"

#include "core/CSingleton.h"
#include "scene/CWeaponLibrary.h"
#include "scene/ISceneEntityLevel.h"
#include "scene/puppeteers/CAnimator.h"
#include "utils/DataReaders.h"
#include "anm/CManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "data/TGameParams.h"
#include "entity/CEntityImpl.h"
#include "entity/TraceRay.h"
#include "scene/CWorldServices.h"
#include "ai/CAIController.h"
#include "scene/puppeteers/CCharacterPuppeteer.h"
#include "scene/puppeteers/CExplosivePuppeteer.h"
#include "scene/puppeteers/CItemPuppeteer.h"
#include "scene/controllers/CPlayerController.h"
#include "scene/controllers/CNetPlayerController.h"
#include "scene/puppeteers/CModeAnimator.h"
#include "utils/GameMath.h"
#include "scene/CVehicle.h"
#include "gfx/CScnFrame.h"
#include "VdlExt/game/GameGlobals.h"
#include "VdlExt/game/GameUtils.h"
#include "VdlExt/util/ResReaders.h"
#include "gfx/CManager.h"
#include "gfx/CWorld.h"
#include "krt/dbg/Notify.h"
#include "krt/strings/StaticHashString.h"
#include "gfx/gfxScnFrame.h"

namespace vdl {
namespace GR4 {

namespace {

// The static object holds the interned name, and the reference beside it lets lookups pass it as a
// TEntityName without building one each time. Statics in one file are set up from top to bottom,
// so an object has to stand above the reference bound to it.
const krt::StaticHashString<krt::CHStrMgrNS> kTemplateId("template");
const TEntityName& kTemplate = kTemplateId;
const krt::StaticHashString<krt::CHStrMgrNS> kNameId("name");
const TEntityName& kName = kNameId;
const krt::StaticHashString<krt::CHStrMgrNS> kTypeId("type");
const TEntityName& kType = kTypeId;
const krt::StaticHashString<krt::CHStrMgrNS> kPositionId("position");
const TEntityName& kPosition = kPositionId;
const krt::StaticHashString<krt::CHStrMgrNS> kRotationId("rotation");
const TEntityName& kRotation = kRotationId;

// The keys and names the factory reads for every entity, interned once.
const krt::StaticHashString<krt::CHStrMgrNS> kAnimationsKeyId("animations");
const TEntityName& kAnimationsKey = kAnimationsKeyId;
const krt::StaticHashString<krt::CHStrMgrNS> kBehaviourKeyId("behaviour");
const TEntityName& kBehaviourKey = kBehaviourKeyId;
const krt::StaticHashString<krt::CHStrMgrNS> kBoxKeyId("box");
const TEntityName& kBoxKey = kBoxKeyId;
const krt::StaticHashString<krt::CHStrMgrNS> kCameraoffsetKeyId("cameraoffset");
const TEntityName& kCameraoffsetKey = kCameraoffsetKeyId;
const krt::StaticHashString<krt::CHStrMgrNS> kCollectibleKeyId("collectible");
const TEntityName& kCollectibleKey = kCollectibleKeyId;
const krt::StaticHashString<krt::CHStrMgrNS> kCollisionBoxKeyId("collision_box");
const TEntityName& kCollisionBoxKey = kCollisionBoxKeyId;
const krt::StaticHashString<krt::CHStrMgrNS> kContributionscalefactorKeyId("contributionscalefactor");
const TEntityName& kContributionscalefactorKey = kContributionscalefactorKeyId;
const krt::StaticHashString<krt::CHStrMgrNS> kCountsAsKillKeyId("counts_as_kill");
const TEntityName& kCountsAsKillKey = kCountsAsKillKeyId;
const krt::StaticHashString<krt::CHStrMgrNS> kDocumentKeyId("document");
const TEntityName& kDocumentKey = kDocumentKeyId;
const krt::StaticHashString<krt::CHStrMgrNS> kDogtagKeyId("dogtag");
const TEntityName& kDogtagKey = kDogtagKeyId;
const krt::StaticHashString<krt::CHStrMgrNS> kFocusOnShotDistKeyId("focus_on_shot_dist");
const TEntityName& kFocusOnShotDistKey = kFocusOnShotDistKeyId;
const krt::StaticHashString<krt::CHStrMgrNS> kGeometryKeyId("geometry");
const TEntityName& kGeometryKey = kGeometryKeyId;
const krt::StaticHashString<krt::CHStrMgrNS> kHandgrenadeKeyId("handgrenade");
const TEntityName& kHandgrenadeKey = kHandgrenadeKeyId;
const krt::StaticHashString<krt::CHStrMgrNS> kHearingRangeKeyId("hearing_range");
const TEntityName& kHearingRangeKey = kHearingRangeKeyId;
const krt::StaticHashString<krt::CHStrMgrNS> kHeightKeyId("height");
const TEntityName& kHeightKey = kHeightKeyId;
const krt::StaticHashString<krt::CHStrMgrNS> kInheritsKeyId("inherits");
const TEntityName& kInheritsKey = kInheritsKeyId;
const krt::StaticHashString<krt::CHStrMgrNS> kLifeKeyId("life");
const TEntityName& kLifeKey = kLifeKeyId;
const krt::StaticHashString<krt::CHStrMgrNS> kLogicKeyId("logic");
const TEntityName& kLogicKey = kLogicKeyId;
const krt::StaticHashString<krt::CHStrMgrNS> kLongKeyId("long");
const TEntityName& kLongKey = kLongKeyId;
const krt::StaticHashString<krt::CHStrMgrNS> kMeshKeyId("mesh");
const TEntityName& kMeshKey = kMeshKeyId;
const krt::StaticHashString<krt::CHStrMgrNS> kMeshDestroyedKeyId("mesh_destroyed");
const TEntityName& kMeshDestroyedKey = kMeshDestroyedKeyId;
const krt::StaticHashString<krt::CHStrMgrNS> kMeshDestroyedLowKeyId("mesh_destroyed_low");
const TEntityName& kMeshDestroyedLowKey = kMeshDestroyedLowKeyId;
const krt::StaticHashString<krt::CHStrMgrNS> kMeshLowKeyId("mesh_low");
const TEntityName& kMeshLowKey = kMeshLowKeyId;
const krt::StaticHashString<krt::CHStrMgrNS> kMeshLowRangeKeyId("mesh_low_range");
const TEntityName& kMeshLowRangeKey = kMeshLowRangeKeyId;
const krt::StaticHashString<krt::CHStrMgrNS> kMeshShadowKeyId("mesh_shadow");
const TEntityName& kMeshShadowKey = kMeshShadowKeyId;
const krt::StaticHashString<krt::CHStrMgrNS> kMeshpositionKeyId("meshposition");
const TEntityName& kMeshpositionKey = kMeshpositionKeyId;
const krt::StaticHashString<krt::CHStrMgrNS> kMeshscaleKeyId("meshscale");
const TEntityName& kMeshscaleKey = kMeshscaleKeyId;
const krt::StaticHashString<krt::CHStrMgrNS> kPickupWeaponKeyId("pickup_weapon");
const TEntityName& kPickupWeaponKey = kPickupWeaponKeyId;
const krt::StaticHashString<krt::CHStrMgrNS> kRadiusKeyId("radius");
const TEntityName& kRadiusKey = kRadiusKeyId;
const krt::StaticHashString<krt::CHStrMgrNS> kSceneryKeyId("scenery");
const TEntityName& kSceneryKey = kSceneryKeyId;
const krt::StaticHashString<krt::CHStrMgrNS> kSpeedKeyId("speed");
const TEntityName& kSpeedKey = kSpeedKeyId;
const krt::StaticHashString<krt::CHStrMgrNS> kSphereKeyId("sphere");
const TEntityName& kSphereKey = kSphereKeyId;
const krt::StaticHashString<krt::CHStrMgrNS> kVehicleKeyId("vehicle");
const TEntityName& kVehicleKey = kVehicleKeyId;
const krt::StaticHashString<krt::CHStrMgrNS> kVisualsKeyId("visuals");
const TEntityName& kVisualsKey = kVisualsKeyId;
const krt::StaticHashString<krt::CHStrMgrNS> kWeaponKeyId("weapon");
const TEntityName& kWeaponKey = kWeaponKeyId;
const krt::StaticHashString<krt::CHStrMgrNS> kWeapon2KeyId("weapon_2");
const TEntityName& kWeapon2Key = kWeapon2KeyId;
const krt::StaticHashString<krt::CHStrMgrNS> kWidthKeyId("width");
const TEntityName& kWidthKey = kWidthKeyId;

// Pairs the text of "type" with its entity type. UnserializeProperties scans the table, so a new
// type needs a row here before the later readers can act on it.
struct TTypeName {
    krt::StaticHashString<krt::CHStrMgrNS> mName;
    EEntityType mType;
};
const TTypeName kTypes[] = {{krt::StaticHashString<krt::CHStrMgrNS>("player"), eEntityPlayer},
                            {krt::StaticHashString<krt::CHStrMgrNS>("ally"), eEntityAlly},
                            {krt::StaticHashString<krt::CHStrMgrNS>("enemy"), eEntityEnemy},
                            {krt::StaticHashString<krt::CHStrMgrNS>("network_player"), eEntityNetworkPlayer},
                            {krt::StaticHashString<krt::CHStrMgrNS>("pickup_item"), eEntityPickupItem},
                            {krt::StaticHashString<krt::CHStrMgrNS>("explosive"), eEntityExplosive}};

// Counts and sizes in templates stay within these; anything else is refused.
constexpr float kMaxLife = 1.0e6f;
// Bounds the hearing range and the focus distance, and the speed factor of characters as well.
constexpr float kMaxDistance = 1.0e5f;
// The player's eye stays within a few metres of its body.
constexpr float kMaxCameraOffset = 10.0f;

// NaN and the infinities both fail, so one bad component rejects the whole vector.
bool IsFinite(const GVec3<float>& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool IsFinite(const numeric::TQuaternion<float>& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

float FiniteOr(float value, float def) { return std::isfinite(value) ? value : def; }

// The fallback replaces the vector as a whole: (1, NaN, 3) gives def, not a mix of the two.
GVec3<float> FiniteOr(const GVec3<float>& value, const GVec3<float>& def) { return IsFinite(value) ? value : def; }

// The rotation whose x axis lies along the unit normal n (towards it when
// `away`, else against it), keeping the other axes as near the old as they
// can be.
GQuat AlongNormal(const GQuat& rotation, const GVec3<float>& n, bool away) {
    // The sign is the caller's choice, so an object whose x axis already points roughly one way
    // along the normal is not flipped end over end.
    const GVec3<float> x = away ? n : n * -1.0f;
    GVec3<float> y = rotation.Rotate(GVec3<float>(0.0f, 1.0f, 0.0f));
    // Takes away the part of y that lies along x, leaving the nearest direction at right angles to
    // it. With x = (0, 0, 1), a y of (0, 0.6, 0.8) becomes (0, 0.6, 0).
    y = y - x * Dot(y, x);
    // Almost nothing is left when the old y ran along the normal, and normalising that would
    // divide by about zero. World up crossed with x serves instead, and when x itself is vertical
    // that vanishes too, so the world's y axis is taken.
    if (Dot(y, y) < 1e-8f) {
        y = Cross(GVec3<float>(0.0f, 0.0f, 1.0f), x);
        if (Dot(y, y) < 1e-8f) {
            y = GVec3<float>(0.0f, 1.0f, 0.0f);
        }
    }
    y = Normalize(y);
    // x and y are unit vectors at right angles here, so their cross product is already a unit
    // vector and completes a right-handed set.
    const GVec3<float> z = Cross(x, y);
    GMat3x4<float> m = GMat3x4<float>::Identity();
    const GVec3<float> axes[3] = {x, y, z};
    // The axes go in as columns, so the matrix turns (1, 0, 0) into x, which is what the returned
    // rotation has to do.
    for (unsigned col = 0; col < 3; ++col) {
        m(0, col) = axes[col].x;
        m(1, col) = axes[col].y;
        m(2, col) = axes[col].z;
    }
    return Matrix2Quat(m);
}

}  // namespace

// Keeps mTables sorted by class number with one table for each class; setting a class again
// replaces its table. SearchTemplate walks the tables in this order, so when two hold the same
// name the lower class number wins.
void CEntityFactory::SetTemplateTable(EEntityClass entityClass, const res::CResLock& table) {
    auto at = std::lower_bound(mTables.begin(), mTables.end(), static_cast<int32_t>(entityClass),
                               [](const std::pair<int32_t, res::CResLock>& pair, int32_t c) { return pair.first < c; });
    if (at == mTables.end() || at->first != entityClass) {
        // Inserting at the lower bound keeps the order. The iterator that comes back must be used
        // from here on, since the insertion may have moved the vector's storage.
        at = mTables.insert(at, std::make_pair(static_cast<int32_t>(entityClass), res::CResLock()));
    }
    at->second = table;
}

// Returns the first entry called `name` among the tables that are dictionaries. `out` may be null
// when the caller just wants to know whether it exists.
bool CEntityFactory::SearchTemplate(const TEntityName& name, res::CResLock* out) const {
    res::CResLock found;
    bool ok = false;
    for (const auto& table : mTables) {
        if (table.second.Type() != res::eDict) {
            continue;
        }
        found = table.second(name);
        if (found.IsOk()) {
            ok = true;
            break;
        }
    }
    // Written on failure too, so callers must go by the return value and not by whether `out` was
    // changed.
    if (out != nullptr) {
        *out = found;
    }
    return ok;
}

bool CEntityFactory::IsSafeReference(const resFileId& file) { return IsSafeContentReference(file); }

// Keeps the line in mReports and prints it. snprintf cuts a line that does not fit the 256 bytes
// and still ends it with a zero. An empty handle is allowed and prints an empty name.
void CEntityFactory::Report(const CEntity& entity, const char* what) {
    char line[256];
    std::snprintf(line, sizeof(line), "entity %s: %s", entity ? entity.GetName().GetText() : "", what);
    mReports.emplace_back(line);
    std::fprintf(stderr, "%s\n", line);
}

CEntity CEntityFactory::NewEntity() {
    CEntity entity = CEntity::New();
    if (entity) {
        // Done before the section readers run, because they add start-up actions to this same
        // intention: alertness, physics mode and vehicle pick-up.
        entity.GetIntention().AllDone();
        entity.SetLevel(mLevel);
    }
    return entity;
}

// Runs the readers in an order they rely on. Properties sets the type that weapons, physics,
// controllers and puppeteers branch on; the logic sphere is added to the shapes physics made;
// weapon meshes need the weapons; a network player's controller starts from the pose physics
// stored. With null `params` the readers take the pose from `source`.
void CEntityFactory::ReadSections(const res::CResLock& source, CEntity entity, const TOptionalParams* params) {
    // Raised for as long as the sections are read, so an entity created inside them sees a depth
    // above zero in Finish. It is lowered before the outer entity reaches its own Finish.
    ++mDepth;
    UnserializeProperties(source, entity, params);
    UnserializeWeapon(source, entity, params);
    UnserializePhysics(source, entity, params);
    UnserializeLogicEntity(source, entity, params);
    UnserializeVisuals(source, entity, params);
    UnserializeControllers(source, entity, params);
    UnserializePuppeteers(source, entity, params);
    UnserializeVehicle(source, entity, params);
    --mDepth;
}

CEntity CEntityFactory::CreateEntity(const TEntityName& name, const TEntityName& templateName,
                                     const GPosQuat<float>& pose, const GVec3<float>* size) {
    return CreateFromTemplate(name, templateName, pose, size, nullptr);
}

CEntity CEntityFactory::CreatePlayerEntity(const TEntityName& name, const TEntityName& templateName,
                                           const GPosQuat<float>& pose, const TPlayerWeapons& weapons) {
    return CreateFromTemplate(name, templateName, pose, nullptr, &weapons);
}

// The common path behind both template calls. It returns an empty handle for an unknown template,
// a template that is not a dictionary, or nesting that is too deep; none of these has made an
// entity yet.
CEntity CEntityFactory::CreateFromTemplate(const TEntityName& name, const TEntityName& templateName,
                                           const GPosQuat<float>& pose, const GVec3<float>* size,
                                           const TPlayerWeapons* weapons) {
    res::CResLock source;
    if (!SearchTemplate(templateName, &source) || source.Type() != res::eDict) {
        return CEntity();
    }
    // A template's vehicle can name a template that has a vehicle in turn, and such names may form
    // a circle. Each round raises mDepth by one, so the limit ends it.
    if (mDepth >= kMaxCreationDepth) {
        Report(CEntity(), "templates make vehicles too deep, refused");
        return CEntity();
    }
    CEntity entity = NewEntity();
    if (!entity) {
        return entity;
    }
    // The caller's name goes in first; a "name" in the template replaces it when
    // UnserializeProperties runs.
    entity.SetName(name);
    entity.SetTemplateName(templateName);
    entity.GetImpl()->mInitialPosQuat = pose;
    TOptionalParams params;
    params.mName = name;
    params.mPosition = pose.mPos;
    params.mRotation = pose.mQuat;
    // Without a usable size mSize keeps its default. It matters to templates that ask for a
    // collision box.
    if (size != nullptr && IsFinite(*size)) {
        params.mSize = *size;
    }
    // Just the pointer is kept, which is enough because params does not outlive this call.
    params.mPlayerWeapons = weapons;
    ReadSections(source, entity, &params);
    return Finish(entity);
}

// Last step of both creation paths, after the sections have been read and the depth lowered. It
// has to come after the vehicle section, since the blinking test asks whether the item carries a
// vehicle.
CEntity CEntityFactory::Finish(CEntity entity) {
    // A loose item with a mesh blinks to draw the eye, while one that carries a vehicle does not.
    if (entity.GetType() == eEntityPickupItem && entity.GetState().GetVehicle() == nullptr &&
        !entity.GetState().GetGfxScnObj(eMeshCharacter).IsEmpty() && mLevel != nullptr) {
        if (CFXManager* fx = SceneLevelOf(mLevel)->GetFX()) {
            fx->AddBlinkingToObject(entity.GetState().GetGfxScnObj(eMeshCharacter));
        }
    }
    // At depth zero the caller gets the entity and has to place it in the level itself. Above zero
    // it was made on the factory's account, and the level has to take it.
    if (mDepth == 0) {
        return entity;
    }
    if (mLevel == nullptr || !mLevel->AdoptEntity(entity)) {
        Report(entity, "the level takes no entity made by a template, dropped");
        // No one else would keep an entity the level turned down, so it is deleted here.
        entity.Delete();
    }
    return entity;
}

// Creates an entity from a level node. With a "template" key the node supplies the name and the
// pose and everything else comes from the template; without one the node is itself the definition.
CEntity CEntityFactory::CreateEntity(const res::CResLock& node) {
    if (node.Type() != res::eDict) {
        return CEntity();
    }
    GPosQuat<float> pose;
    pose.mPos = ReadVec3(node(kPosition), GVec3<float>(0.0f, 0.0f, 0.0f));
    pose.mQuat = ReadQuat(node(kRotation), numeric::TQuaternion<float>(0.0f, 0.0f, 0.0f, 1.0f));
    // Position and rotation are mended apart from each other, so a bad rotation does not cost the
    // entity its place.
    if (!IsFinite(pose.mPos)) {
        pose.mPos = GVec3<float>(0.0f, 0.0f, 0.0f);
    }
    if (!IsFinite(pose.mQuat)) {
        pose.mQuat = numeric::TQuaternion<float>(0.0f, 0.0f, 0.0f, 1.0f);
    }
    const res::CResLock templateCell = node(kTemplate);
    if (templateCell.IsOk()) {
        // A "template" that is present but no identifier refuses the node, rather than reading it
        // as a definition of its own.
        if (templateCell.Type() != res::eId) {
            return CEntity();
        }
        const TEntityName name = ReadStrId(node(kName), TEntityName());
        return CreateEntity(name, ReadStrId(templateCell, TEntityName()), pose, nullptr);
    }
    CEntity entity = NewEntity();
    if (!entity) {
        return entity;
    }
    entity.GetImpl()->mInitialPosQuat = pose;
    // Null params tell the readers that the node holds position, rotation and name.
    ReadSections(node, entity, nullptr);
    return Finish(entity);
}

// Reads the type, the life and the senses. It must run before the other sections, as they ask the
// entity for its type.
void CEntityFactory::UnserializeProperties(const res::CResLock& source, CEntity entity, const TOptionalParams*) {
    CEntityState& state = entity.GetState();
    const res::CResLock name = source(kName);
    if (name.IsOk()) {
        entity.SetName(ReadStrId(name, TEntityName()));
    }
    const TEntityName type = ReadStrId(source(kType), TEntityName());
    // A missing or unknown type leaves eEntityNone. Such an entity still gets its shapes and
    // meshes, but the switches for controllers and puppeteers pass it by.
    EEntityType entityType = eEntityNone;
    for (const TTypeName& known : kTypes) {
        if (type == known.mName) {
            entityType = known.mType;
        }
    }
    entity.SetType(entityType);
    float life = ReadReal(source(kLifeKey), 100.0f);
    // isfinite is needed next to the bounds, because NaN compares false with both and would slip
    // through. Zero is accepted, and the entity then starts without life.
    if (!std::isfinite(life) || life < 0.0f || life > kMaxLife) {
        Report(entity, "\"life\" out of range, 100 used");
        life = 100.0f;
    }
    state.SetLife(life);
    state.SetMaxLife(life);
    const float hearing = ReadReal(source(kHearingRangeKey), state.GetHearingRange());
    if (std::isfinite(hearing) && hearing >= 0.0f && hearing <= kMaxDistance) {
        state.SetHearingRange(hearing);
    } else {
        Report(entity, "\"hearing_range\" out of range, ignored");
    }
    // The default -1 stands for an absent key. It fails the range test below just like a bad
    // value, so a second look at the key decides whether there is anything to report.
    const float focus = ReadReal(source(kFocusOnShotDistKey), -1.0f);
    if (focus >= 0.0f && focus <= kMaxDistance) {
        state.SetFocusOnShotDistance(focus);
    } else if (source(kFocusOnShotDistKey).IsOk()) {
        Report(entity, "\"focus_on_shot_dist\" out of range, ignored");
    }
    state.SetScenery(ReadBool(source(kSceneryKey), false));
    // Counting as a kill is the rule, and a definition has to opt out of it.
    state.SetCountsAsKill(ReadBool(source(kCountsAsKillKey), true));
}

// Fills the weapon slots in layers: the template's weapons first, then the knife for players, then
// the weapons a player chose, which replace what lies in their slots.
void CEntityFactory::UnserializeWeapon(const res::CResLock& source, CEntity entity, const TOptionalParams* params) {
    CEntityState& state = entity.GetState();
    // Looks the name up in the weapon library and makes a weapon of it. Without a library the
    // result is an empty pointer, and storing that leaves the slot empty.
    auto make = [this](const TEntityName& name) {
        return mWeapons != nullptr ? mWeapons->CreateWeapon(mWeapons->GetWeaponTemplateIndex(name)) : dtl::CRefPtr<CWeapon>();
    };
    const res::CResLock weapon = source(kWeaponKey);
    if (weapon.IsOk()) {
        dtl::CRefPtr<CWeapon> primary = make(ReadStrId(weapon, TEntityName()));
        state.SetWeapon(eWeaponPrimary0, primary.Get());
        // A weapon can name a second mode, which goes into the underslung slot of the same number:
        // primary 0 with underslung 0, primary 1 with underslung 1.
        if (primary && !primary->mSecondary.IsEmpty()) {
            state.SetWeapon(eWeaponUnderslung0, make(primary->mSecondary).Get());
        }
        // Hand grenades come with the "weapon" key; a definition that has just "weapon_2" gets
        // none here.
        state.SetWeapon(eWeaponHandGrenade, make(kHandgrenadeKey).Get());
    }
    const res::CResLock weapon2 = source(kWeapon2Key);
    if (weapon2.IsOk()) {
        dtl::CRefPtr<CWeapon> primary = make(ReadStrId(weapon2, TEntityName()));
        state.SetWeapon(eWeaponPrimary1, primary.Get());
        if (primary && !primary->mSecondary.IsEmpty()) {
            state.SetWeapon(eWeaponUnderslung1, make(primary->mSecondary).Get());
        }
    }
    if (entity.GetType() == eEntityPlayer || entity.GetType() == eEntityNetworkPlayer) {
        const bool multiplayer = mLevel != nullptr && mLevel->IsMultiplayer();
        state.SetWeapon(eWeaponSecondary, make(TEntityName(multiplayer ? "knife_mp" : "knife")).Get());
    }
    // After the template's weapons on purpose, for the chosen ones have to win.
    if (params != nullptr && params->mPlayerWeapons != nullptr) {
        GivePlayerWeapons(state, *params->mPlayerWeapons);
    }
    // The loop selects each primary slot in turn because the weapon to reload is reached as the
    // current one. An empty slot is skipped.
    for (int32_t slot : {eWeaponPrimary0, eWeaponPrimary1}) {
        state.SelectWeapon(slot);
        if (CWeapon* current = SceneWeapon(state.GetCurrentWeapon())) {
            current->Reload();
        }
    }
    // The loop ends with the second primary selected, so the first has to be chosen again as the
    // weapon the entity starts with.
    state.SelectWeapon(eWeaponPrimary0);
}

// Puts a player's chosen weapons over the template's. A choice is an index into the library's
// templates, and one out of range keeps what the slot has: with 10 templates, {-1, 4} leaves the
// first primary and replaces the second.
void CEntityFactory::GivePlayerWeapons(CEntityState& state, const TPlayerWeapons& weapons) {
    if (mWeapons == nullptr) {
        return;
    }
    const int32_t chosen[2] = {weapons.mPrimary, weapons.mSecondary};
    const int32_t slots[2][2] = {{eWeaponPrimary0, eWeaponUnderslung0}, {eWeaponPrimary1, eWeaponUnderslung1}};
    for (int32_t at = 0; at < 2; ++at) {
        // The test for a negative index comes first; cast to unsigned it would turn into a very
        // large number.
        if (chosen[at] < 0 || uint32_t(chosen[at]) >= mWeapons->GetTemplateCount()) {
            continue;
        }
        dtl::CRefPtr<CWeapon> weapon = mWeapons->CreateWeapon(chosen[at]);
        if (!weapon) {
            continue;
        }
        weapon->RefillAmmo();
        weapon->Reload();
        state.SetWeapon(slots[at][0], weapon.Get());
        // The template's secondary mode goes with the template's weapon.
        const dtl::CRefPtr<CWeapon> mode =
            weapon->mSecondary.IsEmpty() ? dtl::CRefPtr<CWeapon>() : mWeapons->CreateWeapon(weapon->mSecondary);
        // Stored even when it is empty, which clears an underslung weapon left over from the
        // template's primary.
        state.SetWeapon(slots[at][1], mode.Get());
    }
    const dtl::CRefPtr<CWeapon> grenades = mWeapons->CreateWeapon(TEntityName("handgrenade_mp"));
    // A library without the multiplayer grenades leaves the template's in their slot.
    if (grenades) {
        state.SetWeapon(eWeaponHandGrenade, grenades.Get());
    }
}

// Works out the pose and the sizes of the shape and hands them to LoadPhysics. Bad geometry costs
// the entity its shape, not its existence.
void CEntityFactory::UnserializePhysics(const res::CResLock& source, CEntity entity, const TOptionalParams* params) {
    GPosQuat<float> pose;
    if (params != nullptr) {
        pose.mPos = params->mPosition;
        pose.mQuat = params->mRotation;
    } else {
        pose.mPos = ReadVec3(source(kPosition), GVec3<float>(0.0f, 0.0f, 0.0f));
        pose.mQuat = ReadQuat(source(kRotation), numeric::TQuaternion<float>(0.0f, 0.0f, 0.0f, 1.0f));
    }
    // One bad part resets position and rotation together.
    if (!IsFinite(pose.mPos) || !IsFinite(pose.mQuat)) {
        Report(entity, "non-finite pose, the origin used");
        pose = GPosQuat<float>();
    }
    // The heading is stored separately from the shape's pose, because LoadPhysics gives a capsule
    // a fixed rotation and the facing would be lost with it.
    entity.GetState().SetHeading(Quat2Yaw(pose.mQuat));
    const res::CResLock geometry = source(kGeometryKey);
    if (geometry.IsOk()) {
        if (geometry.Type() != res::eDict) {
            Report(entity, "\"geometry\" is not a dictionary, no physics");
        } else {
            const float radius = ReadReal(geometry(kRadiusKey), 0.75f);
            float height = ReadReal(geometry(kHeightKey), 1.75f);
            const bool sphere = ReadBool(geometry(kSphereKey), false);
            bool box = ReadBool(geometry(kBoxKey), false);
            // A collision box takes its size from the creator, not from the template. The size is
            // given in full and shapes want halves: (4, 2, 3) gives width 2, length 1 and height
            // 1.5. Without params the template's own numbers stand.
            if (ReadBool(geometry(kCollisionBoxKey), false) && params != nullptr) {
                box = true;
                height = params->mSize.z / 2.0f;
            }
            float width = ReadReal(geometry(kWidthKey), 1.25f);
            float length = ReadReal(geometry(kLongKey), 1.25f);
            if (ReadBool(geometry(kCollisionBoxKey), false) && params != nullptr) {
                width = params->mSize.x / 2.0f;
                length = params->mSize.y / 2.0f;
            }
            // Negative and non-finite sizes are refused here. Zero passes and is dealt with in
            // LoadPhysics, which makes no shape of it.
            if (!std::isfinite(radius) || !std::isfinite(height) || !std::isfinite(width) || !std::isfinite(length) ||
                radius < 0.0f || height < 0.0f || width < 0.0f || length < 0.0f) {
                Report(entity, "\"geometry\" has a bad size, no physics");
            } else {
                LoadPhysics(sphere, box, radius, height, GVec3<float>(width, length, height), pose, entity);
            }
        }
    }
    // Reached with or without a shape, so an entity that has no geometry still gets a pose.
    entity.GetState().SetPhyPosQuat(pose);
}

// Makes up to two shapes: one in the physics world for movement and collisions, and a target
// volume in the logic world. A sphere wins when sphere and box are both asked for, and a capsule
// is made when neither is. For a box `height` is half the full height, for a capsule it is the
// length between the round ends.
void CEntityFactory::LoadPhysics(bool sphere, bool box, float radius, float height, const GVec3<float>& halfSizes,
                                 const GPosQuat<float>& pose, CEntity entity) {
    CEntityState& state = entity.GetState();
    // Widens the radius of capsule targets beyond the body, so aiming near it counts. A box target
    // is not scaled. Without a level the factor is 2.
    const float k = mLevel != nullptr ? mLevel->GetGameParams().mAutotargetCapsuleScale : 2.0f;
    const phyUniverse world = mLevel != nullptr ? mLevel->GetEntityPhyWorld() : phyUniverse();
    const phyUniverse logic = mLevel != nullptr ? mLevel->GetEntityLogicWorld() : phyUniverse();
    const GPosQuat<float> identity;
    GPosQuat<float> placement = pose;
    phyGeom physics;
    phyGeom target;
    // Zero sizes make no shape.
    const bool usable = sphere ? radius > 0.0f : (box ? halfSizes.x > 0.0f && halfSizes.y > 0.0f && height > 0.0f
                                                      : radius > 0.0f);
    if (sphere) {
        // Phy2Floor is the distance from the shape's centre down to the floor. For a sphere this
        // is the radius.
        state.SetPhy2Floor(radius);
        state.SetShapeHeight(radius);
        if (usable && world.IsOk()) {
            physics = world.CreateGeomSphere(radius, identity, identity, 0);
        }
        // The target of a sphere is a capsule, so it needs a height as well, which the sphere
        // itself does without.
        if (usable && logic.IsOk() && height > 0.0f) {
            target = logic.CreateGeomCapsule(k * radius, height, identity, identity, 0);
        }
    } else if (box) {
        state.SetPhy2Floor(height);
        state.SetShapeHeight(height);
        if (usable && world.IsOk()) {
            physics = world.CreateGeomBox(halfSizes, identity, identity, 0);
        }
        if (usable && logic.IsOk()) {
            target = logic.CreateGeomBox(halfSizes, identity, identity, 0);
        }
    } else {
        // Half the straight part plus one round end: radius 0.4 and height 1.0 give 0.9.
        state.SetPhy2Floor(radius + height / 2.0f);
        state.SetShapeHeight(height);
        // A quarter turn about x, in place of the rotation that was given. The floor distance
        // above counts on the capsule standing upright however the entity faces.
        placement.mQuat = numeric::TQuaternion<float>(0.70710677f, 0.0f, 0.0f, 0.70710677f);
        if (usable && world.IsOk() && height > 0.0f) {
            physics = world.CreateGeomCapsule(radius, height, identity, identity, 0);
        }
        if (usable && logic.IsOk() && height > 0.0f) {
            target = logic.CreateGeomCapsule(k * radius, height, identity, identity, 0);
        }
    }
    if (!physics.IsOk()) {
        // A target without a body to follow is of no use, so it is destroyed before the state is
        // given empty shapes.
        if (target.IsOk()) {
            target.Destroy();
        }
        // TakeShapes receives all three shapes at once, so a logic sphere the state already holds
        // has to be passed back in.
        state.TakeShapes(phyGeom(), phyGeom(), phyGeom(state.GetLogicSphere() != nullptr
                                                            ? phyGeom(state.GetLogicSphere()->mWeak)
                                                            : phyGeom()));
        return;
    }
    // The pose names the spot on the floor, while a shape is placed by its centre. An entity put
    // at z = 2 with a floor distance of 0.9 has its shape at 2.9.
    placement.mPos.z += state.GetPhy2Floor();
    // The shape starts disabled and with class 0. The physics mode action turns it on later and
    // sets class and filter, so an entity still being built touches nothing.
    physics.SetEnabled(false);
    physics.GetCOP().SetIntersectionClass(0);
    physics.GetCOP().SetIntersectionClassFilter(0);
    physics.GetCOP().SetIntersectionClassReportType(0xFFFFFFFFu);
    physics.SetPQ(placement);
    // The flag has to be set before the target copies the flags further down, or the two shapes of
    // the player would differ.
    if (entity.GetType() == eEntityPlayer) {
        physics.SetFlags(physics.GetFlags() | 4);
    }
    if (target.IsOk()) {
        target.SetFlags(physics.GetFlags());
        target.SetEnabled(false);
        target.SetPQ(placement);
        target.GetCOP().SetIntersectionClass(64);
        target.GetCOP().SetIntersectionClassFilter(0);
        target.GetCOP().SetIntersectionClassReportType(0xFFFFFFFFu);
    }
    const phyGeom logicSphere =
        state.GetLogicSphere() != nullptr ? phyGeom(state.GetLogicSphere()->mWeak) : phyGeom();
    // From here on the state looks after the shapes, together with the logic sphere it may have
    // had before.
    state.TakeShapes(physics, target, logicSphere);
    state.SetPhyPosQuat(physics.GetPQ());
}

// Adds a small sphere in the logic world when the definition has a "logic" key; the key's value is
// not looked at. Without a level or a logic world the entity goes on without one.
void CEntityFactory::UnserializeLogicEntity(const res::CResLock& source, CEntity entity, const TOptionalParams*) {
    if (!source(kLogicKey).IsOk() || mLevel == nullptr) {
        return;
    }
    const phyUniverse logic = mLevel->GetEntityLogicWorld();
    if (!logic.IsOk()) {
        return;
    }
    GPosQuat<float> pose;
    pose.mPos = FiniteOr(ReadVec3(source(kPosition), pose.mPos), GVec3<float>(0.0f, 0.0f, 0.0f));
    const phyGeom sphere = logic.CreateGeomSphere(0.1f, pose, GPosQuat<float>(), 0);
    if (!sphere.IsOk()) {
        return;
    }
    // Starts disabled like the other shapes.
    sphere.SetEnabled(false);
    sphere.GetCOP().SetIntersectionClass(2);
    sphere.GetCOP().SetIntersectionClassFilter(0);
    sphere.GetCOP().SetIntersectionClassReportType(0);
    CEntityState& state = entity.GetState();
    // TakeShapes wants all three, so the shapes UnserializePhysics stored are wrapped in handles
    // again and passed on with the new sphere. This is why physics has to be read first.
    const phyGeom physics = state.GetPhyGeom() != nullptr ? phyGeom(state.GetPhyGeom()->mWeak) : phyGeom();
    const phyGeom target = state.GetTargetVolume() != nullptr ? phyGeom(state.GetTargetVolume()->mWeak) : phyGeom();
    state.TakeShapes(physics, target, sphere);
}

// Gathers the mesh names and their placement in a TMeshInfo and loads the meshes from it. Each
// number falls back to the default in TMeshInfo when it is absent or not finite.
void CEntityFactory::UnserializeVisuals(const res::CResLock& source, CEntity entity, const TOptionalParams* params) {
    TMeshInfo info;
    if (params != nullptr) {
        info.mName = params->mName;
        info.mPosition = params->mPosition;
        info.mRotation = params->mRotation;
    } else {
        const res::CResLock name = source(kName);
        info.mName = name.Type() == res::eId ? ReadStrId(name, TEntityName()) : kName;
        info.mPosition = FiniteOr(ReadVec3(source(kPosition), info.mPosition), GVec3<float>(0.0f, 0.0f, 0.0f));
        const numeric::TQuaternion<float> rotation = ReadQuat(source(kRotation), info.mRotation);
        if (IsFinite(rotation)) {
            info.mRotation = rotation;
        }
    }
    CEntityState& state = entity.GetState();
    const res::CResLock visuals = source(kVisualsKey);
    if (visuals.Type() == res::eDict) {
        info.mMesh = ReadMeshFile(visuals(kMeshKey), entity, "mesh");
        info.mMeshLow = ReadMeshFile(visuals(kMeshLowKey), entity, "mesh_low");
        info.mMeshDestroyed = ReadMeshFile(visuals(kMeshDestroyedKey), entity, "mesh_destroyed");
        info.mMeshDestroyedLow = ReadMeshFile(visuals(kMeshDestroyedLowKey), entity, "mesh_destroyed_low");
        info.mMeshShadow = ReadMeshFile(visuals(kMeshShadowKey), entity, "mesh_shadow");
        const float range = ReadReal(visuals(kMeshLowRangeKey), info.mLowRange);
        info.mLowRange = std::isfinite(range) && range >= 0.0f ? range : info.mLowRange;
        info.mMeshPosition = FiniteOr(ReadVec3(visuals(kMeshpositionKey), info.mMeshPosition), info.mMeshPosition);
        info.mMeshScale = FiniteOr(ReadVec3(visuals(kMeshscaleKey), info.mMeshScale), info.mMeshScale);
        info.mContributionScale =
            FiniteOr(ReadReal(visuals(kContributionscalefactorKey), info.mContributionScale), info.mContributionScale);
        // Runs before the loading, so that what it changes in `info` decides which meshes are
        // loaded.
        ApplySelectedCharacter(entity, info);
        LoadCharacterMeshes(entity, info);
    } else {
        if (visuals.IsOk()) {
            Report(entity, "\"visuals\" is not a dictionary, ignored");
        }
        const GPosQuat<float> pose(info.mPosition, info.mRotation);
        // Without meshes the poses still have to be right. Each is set twice because a frame is
        // drawn between the last two poses: set once, the first frames would slide from the old
        // pose to the new one.
        for (int32_t type : {eMeshCharacter, eMeshVehicle, eMeshVehicleLow, eMeshVehicleFirstPerson}) {
            state.SetVisualPosQuat(type, pose);
            state.SetVisualPosQuat(type, pose);
        }
    }
    // Runs whether or not there were "visuals", and relies on UnserializeWeapon having filled the
    // slots.
    LoadWeaponMeshes(entity);
    if (mLevel != nullptr) {
        state.SetAmbientColor(mLevel->GetEntityAmbientColor(), true);
    }
}

// Gives the entity the controller its type calls for. SetController passes ownership on, so a
// controller must not be deleted here once it has been set.
void CEntityFactory::UnserializeControllers(const res::CResLock& source, CEntity entity, const TOptionalParams* params) {
    switch (entity.GetType()) {
        case eEntityPlayer: {
            // "cameraoffset" places the body's centre relative to the eye,
            // so the eye stands at the body's centre minus it: the default
            // (0, 0, -1.6) is the controller's own eye 1.6 above the centre.
            const GVec3<float> fallback(0.0f, 0.0f, -1.6f);
            GVec3<float> offset = ReadVec3(source(kCameraoffsetKey), fallback);
            // One component out of bounds throws away the whole offset. NaN is caught by IsFinite,
            // since the comparisons would let it through.
            if (!IsFinite(offset) || std::fabs(offset.x) > kMaxCameraOffset || std::fabs(offset.y) > kMaxCameraOffset ||
                std::fabs(offset.z) > kMaxCameraOffset) {
                Report(entity, "\"cameraoffset\" out of range, (0, 0, -1.6) used");
                offset = fallback;
            }
            // The player draws into its level's HUD.
            if (mHud == nullptr) {
                Report(entity, "no HUD to play in: the player gets no controller");
                break;
            }
            TPlayerServices services;
            services.mHud = &mHud->PlayerFace();
            if (mLevel != nullptr) services.mGameParams = &mLevel->GetGameParams();
            CPlayerController* controller = new CPlayerController(services);
            controller->SetPosition(params != nullptr ? params->mPosition
                                                      : FiniteOr(ReadVec3(source(kPosition), GVec3<float>(0.0f, 0.0f, 0.0f)),
                                                                 GVec3<float>(0.0f, 0.0f, 0.0f)));
            // The sign turns from "body seen from the eye" to "eye seen from the body": (0, 0,
            // -1.6) becomes 1.6 upwards.
            controller->SetCameraOffset(-offset);
            entity.SetController(controller);
            if (mLevel != nullptr) {
                const CEntity old = mLevel->GetPlayer();
                // The former player is asked to go by an action in its own intention and not
                // deleted on the spot. The test against the entity itself keeps a player from
                // being told to destroy itself.
                if (old && old != entity) {
                    old.GetIntention().AddAction(eActionDestroy);
                }
                mLevel->SetPlayer(entity);
            }
            break;
        }
        case eEntityNetworkPlayer: {
            CNetPlayerController* controller = new CNetPlayerController();
            // Uses the pose that UnserializePhysics stored, which is one reason the controllers
            // come later.
            controller->InitPosition(entity.GetState().GetPhyPosQuat());
            entity.SetController(controller);
            break;
        }
        case eEntityAlly:
        case eEntityEnemy: {
            const res::CResLock behaviour = source(kBehaviourKey);
            if (behaviour.Type() == res::eId) {
                CAIController* controller = new CAIController(entity);
                // The controller is handed over after a successful Load. Until then nobody owns
                // it, so the failing path has to delete it.
                if (controller->Load(source)) {
                    entity.SetController(controller);
                } else {
                    delete controller;
                    Report(entity, "its \"behaviour\" cannot be made: no controller");
                }
            } else {
                Report(entity, "an ally or enemy without \"behaviour\" has no controller");
            }
            // Applies to an ally with or without a controller: it takes no damage, wakes as
            // alerted on its first intention step and is entered in the level's list of allies.
            if (entity.GetType() == eEntityAlly) {
                entity.GetState().SetDamageMultiplier(0.0f);
                TAction& action = entity.GetIntention().AddAction(eActionSetAlertness);
                action.mPayload = TAlertnessChange{eAlertnessAlerted, eAlertCauseAllyCreated, -1};
                if (mLevel != nullptr) {
                    mLevel->AddAlly(entity);
                }
            }
            break;
        }
        default:
            break;
    }
}

// Attaches what carries out the entity's moves. The order of adding matters, since each phase
// calls the puppeteers in that order: the character comes before the animator.
void CEntityFactory::UnserializePuppeteers(const res::CResLock& source, CEntity entity, const TOptionalParams*) {
    CEntityState& state = entity.GetState();
    switch (entity.GetType()) {
        case eEntityPlayer:
        case eEntityAlly:
        case eEntityEnemy:
        case eEntityNetworkPlayer: {
            float speed = ReadReal(source(kSpeedKey), 1.0f);
            // NaN has to be caught by isfinite, because both comparisons are false for it. Zero is
            // allowed and makes a character that does not move by its own speed.
            if (!std::isfinite(speed) || speed < 0.0f || speed > kMaxDistance) {
                Report(entity, "\"speed\" out of range, 1 used");
                speed = 1.0f;
            }
            state.SetSpeedFactor(speed);
            dtl::CRefPtr<CCharacterPuppeteer> character(new CCharacterPuppeteer(&state));
            character->mSpeedFactor = speed;
            // The player and the network player get values of their own; allies and enemies keep
            // the puppeteer's defaults.
            if (entity.GetType() == eEntityPlayer) {
                character->mMaxStep = 100.0f;
                character->mMoveBlend = 1.0f;
                character->mStopBlend = 0.2f;
                character->mRate = 0.7f;
            } else if (entity.GetType() == eEntityNetworkPlayer) {
                character->mMoveBlend = 0.8f;
                character->mMaxStep = 3.0f;
            }
            entity.AddPuppeteer(character.Get());
            CFrameRotator* rotator = mLevel != nullptr ? SceneLevelOf(mLevel)->GetFrameRotator() : nullptr;
            const resFileId table = ReadContentReference(source(kAnimationsKey));
            if (table.IsEmpty()) {
                // A template without an animation table keeps the mode-only animator.
                dtl::CRefPtr<CModeAnimator> animator(new CModeAnimator());
                animator->mFrameRotator = rotator;
                entity.AddPuppeteer(animator.Get());
                // Leaves the whole case: the entity has its mode-only animator now, and the full
                // one below must not be added as a second.
                break;
            }
            dtl::CRefPtr<CAnimator> animator(new CAnimator());
            animator->mFrameRotator = rotator;
            animator->SetLevel(mLevel);
            CAnimationTableLibrary* library = mLevel != nullptr ? SceneLevelOf(mLevel)->GetAnimationTables() : nullptr;
            // Without a level or its library the animator is given a null table and is still
            // attached.
            animator->SetAnimationsTable(library != nullptr ? library->GetAnimationsTable(table) : nullptr,
                                         eAnimationsTableEntity);
            // Network players alone get a torso layer over the base animation and moves by
            // direction.
            if (entity.GetType() == eEntityNetworkPlayer) {
                animator->UseBipedLayer(anmManager::GetDesc(resFileId("data/anmlayer_torso.bin")), nullptr);
                animator->mDirectionalMoves = true;
            }
            entity.AddPuppeteer(animator.Get());
            break;
        }
        case eEntityPickupItem: {
            const TEntityName collectible = ReadStrId(source(kCollectibleKey), TEntityName());
            // Points at the running index of the matching kind, so the numbering code below serves
            // both. Any other collectible, or none, gives null and the item is not numbered.
            int32_t* counter = collectible == kDocumentKey ? &mDocumentIndex
                               : collectible == kDogtagKey ? &mDogTagIndex
                                                                      : nullptr;
            if (counter != nullptr) {
                // The statistics keep one bit per collectible of a level: 32.
                if (*counter + 1 >= kMaxCollectibles) {
                    VDL_NOTIFY(krt::dbg::LIB_APPLICATION_FIRST,
                               "level: %s \"%s\" is past the %d collectibles of its kind; not a collectible",
                               collectible.GetText(), entity.GetName().GetText(), int(kMaxCollectibles));
                } else {
                    // Kind 2 is a document and kind 1 a dog tag. The increment comes first, so the
                    // counter holds the last index handed out.
                    state.SetCollectible(counter == &mDocumentIndex ? 2 : 1, ++*counter);
                }
            }
            entity.AddPuppeteer(new CItemPuppeteer());
            // An item cannot be shot to pieces: damage is multiplied by zero.
            state.SetDamageMultiplier(0.0f);
            entity.GetIntention().AddAction(eActionSetAlertness).mPayload =
                TAlertnessChange{eAlertnessAlerted, eAlertCausePickupCreated, -1};
            // Left as an action, so UpdatePhysics switches the disabled shape on in the entity's
            // first tick rather than while it is still being built.
            entity.GetIntention().AddAction(eActionSetPhysicsMode).mPayload = 3u;
            break;
        }
        // Unlike a pick-up, an explosive keeps its damage multiplier, since damage is what sets it
        // off.
        case eEntityExplosive:
            entity.AddPuppeteer(new CExplosivePuppeteer());
            entity.GetIntention().AddAction(eActionSetAlertness).mPayload =
                TAlertnessChange{eAlertnessAlerted, eAlertCauseExplosiveCreated, -1};
            entity.GetIntention().AddAction(eActionSetPhysicsMode).mPayload = 2u;
            break;
        default:
            break;
    }
}

// Moves the dropper's weapons into a new pick-up entity on the floor. On death one primary goes,
// with its underslung weapon, into the pick-up's first slots; otherwise the four gun slots keep
// their places. `id` is an entity id to use, or -1 to keep the new one. An empty handle comes back
// when there is nothing to drop.
CEntity CEntityFactory::DropWeapons(CEntity dropper, bool onDeath, int32_t id) {
    if (!dropper) {
        return CEntity();
    }
    CEntityState& state = dropper.GetState();
    // One weapon on its way from the dropper's slot `from` to the pick-up's slot `to`.
    struct TDrop {
        int32_t from;
        int32_t to;
    };
    std::vector<TDrop> drops;
    int32_t meshSlot = state.GetCurrentSlot();
    if (onDeath) {
        int32_t slot = state.GetLastPrimarySlot();
        const dtl::CRefPtr<CWeapon> last = SceneWeapon(state.GetWeapon(slot));
        // A knife is not left behind, so the slot used before it is tried. That may be negative
        // when there was none, hence the test before it is used as an index.
        if (last && last->mClass == eWeaponClassKnife) {
            slot = state.GetPreviousSlot();
        }
        if (slot >= 0 && state.GetWeapon(slot)) {
            drops.push_back({slot, eWeaponPrimary0});
            // The underslung weapon follows its primary to the front: a dropped primary 1 arrives
            // as primary 0, and its underslung 1 as underslung 0.
            const int32_t underslung = slot == eWeaponPrimary0 ? eWeaponUnderslung0 : eWeaponUnderslung1;
            if (state.GetWeapon(underslung)) {
                drops.push_back({underslung, eWeaponUnderslung0});
            }
        }
        meshSlot = slot;
    } else {
        for (int32_t slot : {eWeaponPrimary0, eWeaponPrimary1, eWeaponUnderslung0, eWeaponUnderslung1}) {
            if (state.GetWeapon(slot)) {
                drops.push_back({slot, slot});
            }
        }
    }
    // Returns before anything is changed, so the dropper keeps what it has, grenades and knife
    // among it.
    if (drops.empty()) {
        return CEntity();
    }
    // The body's pose is the fallback. The hand's "Prop1" frame gives a better position and the
    // weapon's mesh a better rotation; both are read now, while the mesh still hangs on the
    // character.
    GPosQuat<float> pose = state.GetPhyPosQuat();
    const gfxScnObj mesh = state.GetWeaponMesh(meshSlot);
    const gfxScnFrame prop = state.GetCharacterObject().GetFrame().FindChild("Prop1", true);
    if (!prop.IsEmpty()) {
        pose.mPos = prop.GetPos();
    }
    if (!mesh.IsEmpty()) {
        pose.mQuat = mesh.GetFrame().GetRot();
    }
    // Onto the floor: a ray 100 long straight down from 1 above the drop point.
    // It passes through entities: a pick-up stays where it is put, and one
    // put on a body over the drop point (a tank stopped over the soldier it
    // ran over) would hang in the air once that body moved off.
    if (mLevel != nullptr) {
        TTraceRayParameters down;
        down.origin = pose.mPos + GVec3<float>(0.0f, 0.0f, 1.0f);
        down.ray = GVec3<float>(0.0f, 0.0f, -100.0f);
        down.ignoredEntity = dropper.GetImpl();
        down.ignoreEntities = true;
        TTraceRayResults floor;
        if (mLevel->GetRays().TraceEntityRay(down, floor) && floor.hit && IsFinite(floor.point) && IsFinite(floor.normal)) {
            GVec3<float> normal = floor.normal;
            // A hit within a thousandth of the ray, 0.1 of its 100, means it began at a surface.
            // If that surface does not face up, its normal says nothing about the floor, so
            // straight up is used. The second test is written with a negation so that a normal of
            // no length is caught before Normalize.
            if ((floor.fraction < 0.001f && normal.z < 0.1f) || !(Dot(normal, normal) > 1e-8f)) {
                normal = GVec3<float>(0.0f, 0.0f, 1.0f);
            }
            normal = Normalize(normal);
            // Snaps to 0.1 above the floor when the height is off by more than that: 1.5 above
            // becomes 0.1, while 0.05 stays as it is.
            if (std::fabs(pose.mPos.z - floor.point.z) > 0.1f) {
                pose.mPos.z = floor.point.z + 0.1f;
            }
            const GVec3<float> x = pose.mQuat.Rotate(GVec3<float>(1.0f, 0.0f, 0.0f));
            // Below 0.9 the weapon's x axis is more than about 26 degrees from vertical and is
            // turned onto the floor's normal. Closer than that it is left alone, which spares it a
            // needless twist.
            if (std::fabs(x.z) < 0.9f) {
                pose.mQuat = AlongNormal(pose.mQuat, normal, x.z > 0.0f);
            }
        }
    }
    const char* name = dropper.GetType() == eEntityEnemy ? "enemy_pickup_weapon" : "pickup_weapon";
    ++mDepth;  // made on the factory's own account: the level adopts it
    CEntity pickup = CreateEntity(TEntityName(name), kPickupWeaponKey, pose, nullptr);
    --mDepth;
    if (pickup) {
        // The id is given before anything else refers to the pick-up.
        if (id != -1) {
            pickup.SetId(static_cast<uint32_t>(id));
        }
        CEntityState& dropped = pickup.GetState();
        // Clears whatever the pick-up's template brought along, so that it holds the dropped
        // weapons and nothing more.
        for (int32_t slot = 0; slot < eWeaponCount; ++slot) {
            dropped.SetWeapon(slot, nullptr);
        }
        // The weapon objects themselves change hands, with no copy made. For a moment both
        // entities refer to them, until the dropper's slots are emptied at the end.
        for (const TDrop& drop : drops) {
            const dtl::CRefPtr<CWeapon> weapon = SceneWeapon(state.GetWeapon(drop.from));
            weapon->Reload();
            dropped.SetWeapon(drop.to, weapon.Get());
        }
        gfxScnObj object;
        if (dropper.GetType() != eEntityPlayer) {
            object = mesh;
            // Takes the mesh off the character's frame, so it stops following the hand and the
            // pose set below is not relative to it.
            object.GetFrame().UnLink();
        } else if (mGfxManager != nullptr) {
            // The player holds a first-person mesh: the pick-up shows the
            // weapon's third-person one.
            const res::CResRef desc =
                SceneWeapon(state.GetWeapon(drops.front().from))->GetDesc(CWeapon::eVisualThirdPerson);
            if (res::CResLock(desc).IsOk()) {
                object = mObjects.CreateObject(kPickupWeaponKey, desc, false);
            }
        }
        // The dropper gives up its mesh in each case, or it would go on showing a weapon that now
        // lies on the floor. The muzzle effects go with it.
        state.SetWeaponMesh(meshSlot, gfxScnObj());
        state.SetMuzzleVisibility(false);
        state.RemoveAllMuzzles();
        if (!object.IsEmpty()) {
            object.GetFrame().SetPosRot(pose);
            mObjects.AddObject(object);
            dropped.SetGfxScnObj(eMeshCharacter, object);
            if (CFXManager* fx = mLevel != nullptr ? SceneLevelOf(mLevel)->GetFX() : nullptr) {
                fx->AddBlinkingToObject(object);
            }
        }
        // Set directly and not through an action, so the pick-up is there at once. That way leaves
        // visibility alone, which is why it is switched on by hand.
        dropped.SetAlertness(eAlertnessAlerted, eAlertCausePickupCreated, -1);
        dropped.SetVisible(true);
        dropped.SelectWeapon(eWeaponPrimary0);
        // In a level that clears dropped weapons the pick-up is still made and returned, but it
        // carries the order for its own removal.
        if (mLevel != nullptr && mLevel->GetRemoveDroppedWeapons()) {
            pickup.GetIntention().AddAction(eActionDestroy);
        }
        // Called once the new pick-up is complete, so that it is counted among the others.
        if (mLevel != nullptr && dropper.GetType() == eEntityEnemy) {
            mLevel->GetPickups().LimitEnemyPickups();
        }
    }
    // Empties all slots, including those that were not dropped, and does so even when the pick-up
    // could not be made. This must stay last, as the code above still reads the weapons from them.
    for (int32_t slot = 0; slot < eWeaponCount; ++slot) {
        state.SetWeapon(slot, nullptr);
    }
    return pickup;
}

// An empty name is answered with an empty pointer, without asking the library.
dtl::CRefPtr<CWeapon> CEntityFactory::CreateWeapon(const TEntityName& name) const {
    return mWeapons != nullptr && !name.IsEmpty() ? mWeapons->CreateWeapon(mWeapons->GetWeaponTemplateIndex(name)) : dtl::CRefPtr<CWeapon>();
}

gfxScnObj CEntityFactory::CreateWeaponObject(CWeapon& weapon, const TEntityName& name) {
    if (mGfxManager == nullptr) {
        return gfxScnObj();
    }
    const res::CResRef desc = weapon.GetDesc(CWeapon::eVisualThirdPerson);
    // The description is locked first to see whether it can be had; if not, the caller gets an
    // empty object instead of a failed creation.
    return res::CResLock(desc).IsOk() ? mObjects.CreateObject(name, desc, false) : gfxScnObj();
}

// Lists the templates a vehicle inherits from, the nearest parent first. It stops at a parent that
// is no identifier, is not found or is already listed, and at kMaxInheritance. If B inherits C and
// C inherits B, a vehicle based on B gives B, C and then ends.
std::vector<TEntityName> CEntityFactory::CollectInheritance(const res::CResLock& vehicle) const {
    std::vector<TEntityName> chain;
    res::CResLock definition = vehicle;
    while (chain.size() < kMaxInheritance && definition.Type() == res::eDict) {
        const res::CResLock parent = definition(kInheritsKey);
        if (parent.Type() != res::eId) {
            break;
        }
        const TEntityName name = ReadStrId(parent, TEntityName());
        res::CResLock found;
        if (!SearchTemplate(name, &found) || std::find(chain.begin(), chain.end(), name) != chain.end()) {
            break;
        }
        chain.push_back(name);
        // Inheritance runs between the "vehicle" sections of the templates, so the next "inherits"
        // is looked for there and not at the template's top.
        definition = found(kVehicleKey);
    }
    return chain;
}

// Gives the entity its vehicle. The section is either a dictionary describing it or the name of a
// template that has one. For an enemy or the player a name leads to a separate vehicle entity
// which they are then told to pick up.
void CEntityFactory::UnserializeVehicle(const res::CResLock& source, CEntity entity, const TOptionalParams* params) {
    // Cleared before any return, so the chain does not linger from an entity read earlier.
    mLastVehicleChain.clear();
    res::CResLock vehicle = source(kVehicleKey);
    if (!vehicle.IsOk()) {
        return;
    }
    GPosQuat<float> pose;
    if (params != nullptr) {
        pose.mPos = params->mPosition;
        pose.mQuat = params->mRotation;
    } else {
        pose.mPos = FiniteOr(ReadVec3(source(kPosition), pose.mPos), GVec3<float>(0.0f, 0.0f, 0.0f));
        pose.mQuat = ReadQuat(source(kRotation), entity.GetState().GetPhyPosQuat().mQuat);
        if (!IsFinite(pose.mQuat)) {
            pose.mQuat = numeric::TQuaternion<float>(0.0f, 0.0f, 0.0f, 1.0f);
        }
    }
    TEntityName name = entity.GetName();
    if (vehicle.Type() == res::eId) {
        const TEntityName templateName = ReadStrId(vehicle, TEntityName());
        res::CResLock found;
        if (SearchTemplate(templateName, &found)) {
            // A rider does not hold the vehicle in its own definition: a "pickup_" entity carries
            // it, so an enemy called "guard" gets one called "pickup_guard". ReadSections has
            // raised the depth, so the level adopts that entity in Finish.
            if (entity.GetType() == eEntityEnemy || entity.GetType() == eEntityPlayer) {
                std::string name = "pickup_";
                name += entity.GetName().GetText();
                CEntity carried = CreateEntity(TEntityName(name.c_str()), templateName, pose,
                                               params != nullptr ? &params->mSize : nullptr);
                if (carried) {
                    if (CVehicle* own = SceneVehicle(carried.GetState().GetVehicle())) {
                        own->mTemplateName = templateName;
                        own->mOwner = carried;
                    }
                    // Mode 3 with bit 31 set: the mode is stored, but the geometry stays disabled,
                    // so the vehicle does not collide with the rider standing in the same spot.
                    carried.GetIntention().AddAction(eActionSetPhysicsMode).mPayload = 0x80000003u;
                    TPickupVehicleInfo info;
                    info.mVehicle = templateName;
                    info.mVehicleId = carried.GetId();
                    // The rider mounts through its own intention in a later step. The id tells
                    // which entity carries the vehicle, as several may come from one template.
                    entity.GetIntention().AddAction(eActionPickupVehicle).mPayload = info;
                }
                // The rider gets no vehicle of its own here; that is left to the pick-up action.
                return;
            }
            // Other types take the template's vehicle section as their own, and the vehicle goes
            // by the template's name instead of the entity's.
            name = templateName;
            vehicle = found(kVehicleKey);
        }
    }
    if (!vehicle.IsOk()) {
        return;
    }
    // An identifier naming no template leaves a vehicle of defaults.
    dtl::CRefPtr<CVehicle> made(new CVehicle());
    if (vehicle.Type() == res::eDict) {
        std::vector<TEntityName> chain = CollectInheritance(vehicle);
        // Turned round so that the farthest ancestor is loaded first and nearer ones write over
        // it. A chain of B, C is loaded as C, then B, then the vehicle's own section, which has
        // the last word.
        mLastVehicleChain.assign(chain.rbegin(), chain.rend());
        for (const TEntityName& ancestor : mLastVehicleChain) {
            res::CResLock found;
            // The chain keeps names and not sections, so each ancestor is looked up again.
            if (SearchTemplate(ancestor, &found)) {
                made->Load(found(kVehicleKey));
            }
        }
        made->Load(vehicle);
    }
    // Comes after the loading, since the vehicle is set up from the values the sections have given
    // it.
    made->Init(name, pose, nullptr, SceneHud(mLevel != nullptr ? mLevel->GetHUD() : nullptr));
    // A vehicle entity carries its own vehicle.
    if (entity.GetType() == eEntityPickupItem) {
        made->mOwner = entity;
    }
    // The state is handed the vehicle before the local reference ends with this function.
    entity.GetState().SetVehicle(made.Get());
}

}  // namespace GR4
}  // namespace vdl
