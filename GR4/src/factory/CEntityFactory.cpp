#include "GR4/factory/CEntityFactory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "GR4/data/TGameParams.h"
#include "GR4/entity/CEntityImpl.h"
#include "GR4/standin/CStandInControllers.h"
#include "VdlExt/util/ResReaders.h"

namespace vdl {
namespace GR4 {

// Keys are made where they are used: names need the string manager, which
// starts after static initialisation.
namespace {

struct TTypeName {
    const char* mText;
    EEntityType mType;
};
const TTypeName kTypes[] = {{"player", eEntityPlayer},
                            {"ally", eEntityAlly},
                            {"enemy", eEntityEnemy},
                            {"network_player", eEntityNetworkPlayer},
                            {"pickup_item", eEntityPickupItem},
                            {"explosive", eEntityExplosive}};

// Counts and sizes in templates stay within these; anything else is refused.
constexpr float kMaxLife = 1.0e6f;
constexpr float kMaxDistance = 1.0e5f;

bool IsFinite(const GVec3<float>& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool IsFinite(const numeric::TQuaternion<float>& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

}  // namespace

void CEntityFactory::SetTemplateTable(EEntityClass entityClass, const res::CResLock& table) {
    auto at = std::lower_bound(mTables.begin(), mTables.end(), static_cast<int32_t>(entityClass),
                               [](const std::pair<int32_t, res::CResLock>& pair, int32_t c) { return pair.first < c; });
    if (at == mTables.end() || at->first != entityClass) {
        at = mTables.insert(at, std::make_pair(static_cast<int32_t>(entityClass), res::CResLock()));
    }
    at->second = table;
}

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
    if (out != nullptr) {
        *out = found;
    }
    return ok;
}

bool CEntityFactory::IsSafeReference(const char* path) {
    if (path == nullptr || path[0] == '\0' || path[0] == '/' || path[0] == '\\') {
        return false;
    }
    if (std::strchr(path, ':') != nullptr) {
        return false;
    }
    const char* part = path;
    while (true) {
        const char* end = part;
        while (*end != '\0' && *end != '/' && *end != '\\') {
            ++end;
        }
        if (end - part == 2 && part[0] == '.' && part[1] == '.') {
            return false;
        }
        if (*end == '\0') {
            return true;
        }
        part = end + 1;
    }
}

void CEntityFactory::Report(const CEntity& entity, const char* what) {
    char line[256];
    std::snprintf(line, sizeof(line), "entity %s: %s", entity ? entity.GetName().GetText() : "?", what);
    mReports.emplace_back(line);
    std::fprintf(stderr, "%s\n", line);
}

CEntity CEntityFactory::NewEntity() {
    CEntity entity = CEntity::New();
    if (entity) {
        entity.GetIntention().AllDone();
        entity.SetLevel(mLevel);
    }
    return entity;
}

void CEntityFactory::ReadSections(const res::CResLock& source, CEntity entity, const TOptionalParams* params) {
    UnserializeProperties(source, entity, params);
    UnserializeWeapon(source, entity, params);
    UnserializePhysics(source, entity, params);
    UnserializeLogicEntity(source, entity, params);
    UnserializeVisuals(source, entity, params);
    UnserializeControllers(source, entity, params);
    UnserializePuppeteers(source, entity, params);
    UnserializeVehicle(source, entity, params);
}

CEntity CEntityFactory::CreateEntity(const TEntityName& name, const TEntityName& templateName,
                                     const GPosQuat<float>& pose, const GVec3<float>* size) {
    res::CResLock source;
    if (!SearchTemplate(templateName, &source) || source.Type() != res::eDict) {
        return CEntity();
    }
    CEntity entity = NewEntity();
    if (!entity) {
        return entity;
    }
    entity.SetName(name);
    entity.SetTemplateName(templateName);
    entity.GetImpl()->mInitialPosQuat = pose;
    TOptionalParams params;
    params.mName = name;
    params.mPosition = pose.mPos;
    params.mRotation = pose.mQuat;
    if (size != nullptr && IsFinite(*size)) {
        params.mSize = *size;
    }
    ReadSections(source, entity, &params);
    return entity;
}

CEntity CEntityFactory::CreateEntity(const res::CResLock& node) {
    if (node.Type() != res::eDict) {
        return CEntity();
    }
    GPosQuat<float> pose;
    pose.mPos = ReadVec3(node(TEntityName("position")), GVec3<float>(0.0f, 0.0f, 0.0f));
    pose.mQuat = ReadQuat(node(TEntityName("rotation")), numeric::TQuaternion<float>(0.0f, 0.0f, 0.0f, 1.0f));
    if (!IsFinite(pose.mPos)) {
        pose.mPos = GVec3<float>(0.0f, 0.0f, 0.0f);
    }
    if (!IsFinite(pose.mQuat)) {
        pose.mQuat = numeric::TQuaternion<float>(0.0f, 0.0f, 0.0f, 1.0f);
    }
    const res::CResLock templateCell = node(TEntityName("template"));
    if (templateCell.IsOk()) {
        if (templateCell.Type() != res::eId) {
            return CEntity();
        }
        const TEntityName name = ReadStrId(node(TEntityName("name")), TEntityName());
        return CreateEntity(name, ReadStrId(templateCell, TEntityName()), pose, nullptr);
    }
    CEntity entity = NewEntity();
    if (!entity) {
        return entity;
    }
    entity.GetImpl()->mInitialPosQuat = pose;
    ReadSections(node, entity, nullptr);
    return entity;
}

void CEntityFactory::UnserializeProperties(const res::CResLock& source, CEntity entity, const TOptionalParams*) {
    CEntityState& state = entity.GetState();
    const res::CResLock name = source(TEntityName("name"));
    if (name.IsOk()) {
        entity.SetName(ReadStrId(name, TEntityName()));
    }
    const TEntityName type = ReadStrId(source(TEntityName("type")), TEntityName());
    EEntityType entityType = eEntityNone;
    for (const TTypeName& known : kTypes) {
        if (type == TEntityName(known.mText)) {
            entityType = known.mType;
        }
    }
    entity.SetType(entityType);
    float life = ReadReal(source(TEntityName("life")), 100.0f);
    if (!std::isfinite(life) || life < 0.0f || life > kMaxLife) {
        Report(entity, "\"life\" out of range, 100 used");
        life = 100.0f;
    }
    state.SetLife(life);
    state.SetMaxLife(life);
    const float hearing = ReadReal(source(TEntityName("hearing_range")), state.GetHearingRange());
    if (std::isfinite(hearing) && hearing >= 0.0f && hearing <= kMaxDistance) {
        state.SetHearingRange(hearing);
    } else {
        Report(entity, "\"hearing_range\" out of range, ignored");
    }
    const float focus = ReadReal(source(TEntityName("focus_on_shot_dist")), -1.0f);
    if (focus >= 0.0f && focus <= kMaxDistance) {
        state.SetFocusOnShotDistance(focus);
    } else if (source(TEntityName("focus_on_shot_dist")).IsOk()) {
        Report(entity, "\"focus_on_shot_dist\" out of range, ignored");
    }
    state.SetScenery(ReadBool(source(TEntityName("scenery")), false));
    state.SetCountsAsKill(ReadBool(source(TEntityName("counts_as_kill")), true));
}

void CEntityFactory::UnserializeWeapon(const res::CResLock& source, CEntity entity, const TOptionalParams*) {
    CEntityState& state = entity.GetState();
    auto make = [this](const TEntityName& name) {
        return mWeapons != nullptr ? mWeapons->Create(mWeapons->Find(name)) : dtl::CRefPtr<CWeapon>();
    };
    const res::CResLock weapon = source(TEntityName("weapon"));
    if (weapon.IsOk()) {
        dtl::CRefPtr<CWeapon> primary = make(ReadStrId(weapon, TEntityName()));
        state.SetWeapon(eWeaponPrimary0, primary.Get());
        if (primary && !primary->mSecondary.IsEmpty()) {
            state.SetWeapon(eWeaponUnderslung0, make(primary->mSecondary).Get());
        }
        state.SetWeapon(eWeaponHandGrenade, make(TEntityName("handgrenade")).Get());
    }
    const res::CResLock weapon2 = source(TEntityName("weapon_2"));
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
    for (int32_t slot : {eWeaponPrimary0, eWeaponPrimary1}) {
        state.SelectWeapon(slot);
        if (CWeapon* current = state.GetCurrentWeapon()) {
            current->Reload();
        }
    }
    state.SelectWeapon(eWeaponPrimary0);
}

void CEntityFactory::UnserializePhysics(const res::CResLock& source, CEntity entity, const TOptionalParams* params) {
    GPosQuat<float> pose;
    if (params != nullptr) {
        pose.mPos = params->mPosition;
        pose.mQuat = params->mRotation;
    } else {
        pose.mPos = ReadVec3(source(TEntityName("position")), GVec3<float>(0.0f, 0.0f, 0.0f));
        pose.mQuat = ReadQuat(source(TEntityName("rotation")), numeric::TQuaternion<float>(0.0f, 0.0f, 0.0f, 1.0f));
    }
    if (!IsFinite(pose.mPos) || !IsFinite(pose.mQuat)) {
        Report(entity, "non-finite pose, the origin used");
        pose = GPosQuat<float>();
    }
    const numeric::TQuaternion<float>& q = pose.mQuat;
    // Yaw about the up (z) axis.
    entity.GetState().SetHeading(std::atan2(2.0f * (q.w * q.z + q.x * q.y), 1.0f - 2.0f * (q.y * q.y + q.z * q.z)));
    const res::CResLock geometry = source(TEntityName("geometry"));
    if (geometry.IsOk()) {
        if (geometry.Type() != res::eDict) {
            Report(entity, "\"geometry\" is not a dictionary, no physics");
        } else {
            const float radius = ReadReal(geometry(TEntityName("radius")), 0.75f);
            float height = ReadReal(geometry(TEntityName("height")), 1.75f);
            const bool sphere = ReadBool(geometry(TEntityName("sphere")), false);
            bool box = ReadBool(geometry(TEntityName("box")), false);
            if (ReadBool(geometry(TEntityName("collision_box")), false) && params != nullptr) {
                box = true;
                height = params->mSize.z / 2.0f;
            }
            if (!std::isfinite(radius) || !std::isfinite(height) || radius < 0.0f || height < 0.0f) {
                Report(entity, "\"geometry\" has a bad size, no physics");
            } else if (sphere) {
                entity.GetState().SetPhy2Floor(radius);
                entity.GetState().SetShapeHeight(radius);
            } else if (box) {
                entity.GetState().SetPhy2Floor(height);
                entity.GetState().SetShapeHeight(height);
            } else {
                entity.GetState().SetPhy2Floor(radius + height / 2.0f);
                entity.GetState().SetShapeHeight(height);
            }
        }
    }
    entity.GetState().SetPhyPosQuat(pose);
}

void CEntityFactory::UnserializeLogicEntity(const res::CResLock&, CEntity, const TOptionalParams*) {}

void CEntityFactory::UnserializeVisuals(const res::CResLock& source, CEntity entity, const TOptionalParams*) {
    for (const char* key : {"mesh", "mesh_low", "shadow"}) {
        const res::CResLock cell = source(TEntityName(key));
        if (!cell.IsOk()) {
            continue;
        }
        if (cell.Type() != res::eFile) {
            Report(entity, "a mesh is not a file reference, ignored");
            continue;
        }
        const resFileId file = ReadResFileId(cell, resFileId());
        char path[512];
        std::snprintf(path, sizeof(path), "%s%s", file.mPath.GetText(), file.mName.GetText());
        if (!IsSafeReference(path)) {
            Report(entity, "a mesh leaves the content folder, refused");
        }
    }
    const float lod = ReadReal(source(TEntityName("lod_distance")), entity.GetState().GetLODDistance());
    if (std::isfinite(lod) && lod >= 0.0f) {
        entity.GetState().SetLODDistance(lod);
    }
}

void CEntityFactory::UnserializeControllers(const res::CResLock& source, CEntity entity, const TOptionalParams*) {
    switch (entity.GetType()) {
        case eEntityPlayer:
            entity.SetController(new CStandInController(eControllerPlayer));
            break;
        case eEntityAlly:
        case eEntityEnemy: {
            const res::CResLock behaviour = source(TEntityName("behaviour"));
            if (behaviour.Type() == res::eId) {
                entity.SetController(new CStandInController(eControllerAI));
            } else {
                Report(entity, "an ally or enemy without \"behaviour\" has no controller");
            }
            if (entity.GetType() == eEntityAlly) {
                entity.GetState().SetDamageMultiplier(0.0f);
                TAction& action = entity.GetIntention().AddAction(eActionSetAlertness);
                action.mPayload = TAlertnessChange{eAlertnessAlerted, eAlertCauseAllyCreated, -1};
            }
            break;
        }
        default:
            break;
    }
}

void CEntityFactory::UnserializePuppeteers(const res::CResLock&, CEntity, const TOptionalParams*) {}

void CEntityFactory::UnserializeVehicle(const res::CResLock&, CEntity, const TOptionalParams*) {}

}  // namespace GR4
}  // namespace vdl
