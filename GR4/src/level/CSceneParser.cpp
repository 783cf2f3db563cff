/*
 * Builds a level from its description in numbered steps, one step or part of a step per Parse
 * call, so that the caller can do other work in between. The scene's children and the entities are
 * created in batches of kPerCall, with mVisualIndex and mEntityIndex keeping the place between
 * calls. The order matters: the scene group and its children must exist before the detail sets,
 * occlusion groups and sky dome are looked up in it, and the entities must be made before the
 * collectibles are counted. Absent or unusable values mostly fall back to defaults, while a broken
 * scene or effects file is reported to the level.
 */
#include "level/CSceneParser.h"

#include <cmath>
#include <cstring>
#include <string>
#include <strings.h>

#include "core/CSingleton.h"
#include "factory/CEntityFactory.h"
#include "level/CLevelImpl.h"
#include "progress/CStatsProvider.h"
#include "VdlExt/game/GameGlobals.h"
#include "VdlExt/util/ResReaders.h"
#include "gfx/CManager.h"
#include "gfx/CScnGrp.h"
#include "gfx/CWorld.h"
#include "krt/dbg/Notify.h"
#include "krt/stats/Stats.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"

namespace vdl {
namespace GR4 {

namespace {

using TName = TLevelStr;

// The file of a value that is a reference or a dictionary with "file".
res::CResLock FileNode(const res::CResLock& value) {
    return value.Type() == res::eDict ? value(TName("file")) : value;
}

// The single reference or each element of an array, in order.
template <class F>
void ForEachFile(const res::CResLock& value, const char* what, F f) {
    if (value.Type() == res::eArray) {
        for (uint32_t i = 0; i < value.Size(); ++i) {
            const resFileId file = ReadContentFile(value[i], what);
            if (!file.IsEmpty()) {
                f(file);
            }
        }
        return;
    }
    const resFileId file = ReadContentFile(value, what);
    if (!file.IsEmpty()) {
        f(file);
    }
}

// The render-service hints, looked up once.
struct TRenderHints {
    uint32_t enable = krt::Stats_FindOrCreate<bool>("RenderService_Hints", "EnableContribution");
    uint32_t minDistance = krt::Stats_FindOrCreate<float>("RenderService_Hints", "ContributionMinDistance");
    uint32_t factor = krt::Stats_FindOrCreate<float>("RenderService_Hints", "ContributionFactor");
    uint32_t blendSortScale = krt::Stats_FindOrCreate<float>("RenderService_Hints", "BlendSortScale");
};

const TRenderHints& RenderHints() {
    // Built on the first call and reused by later ones, so a second level does not repeat the
    // lookups.
    static const TRenderHints hints;
    return hints;
}

// Each identifier of a value that is one or an array of them, in order.
template <class F>
void ForEachId(const res::CResLock& value, F f) {
    if (value.Type() == res::eId) {
        f(value.AsStrId(TName()));
    } else if (value.Type() == res::eArray) {
        for (uint32_t i = 0; i < value.Size(); ++i) {
            if (value[i].Type() == res::eId) {
                f(value[i].AsStrId(TName()));
            }
        }
    }
}

bool EndsWith(const TName& name, const char* suffix) {
    const char* text = name.GetText();
    const size_t length = std::strlen(text);
    const size_t n = std::strlen(suffix);
    // The strict comparison keeps the pointer from going before the start of the text, and also
    // means a name that is nothing but the suffix does not match: "Wall_lw" ends with "_LW", "_LW"
    // alone does not.
    return length > n && strcasecmp(text + length - n, suffix) == 0;
}

}  // namespace

// Distances are stored squared, so the defaults 10 and 40 become 100 and 1600. The default start
// colour is the one that changes nothing: black when the colour is added, white when it is
// multiplied.
void ParseColorByDistance(bool additive, const res::CResLock& dict, TColorByDistanceSettings& out) {
    const float minDistance = ReadFiniteReal(dict(TName("MinDistance")), 10.0f);
    const float maxDistance = ReadFiniteReal(dict(TName("MaxDistance")), 40.0f);
    out.minDistanceSq = minDistance * minDistance;
    out.maxDistanceSq = maxDistance * maxDistance;
    const float start = additive ? 0.0f : 1.0f;
    out.startColor = ReadFiniteVec3(dict(TName("StartColor")), GVec3<float>(start, start, start));
    out.endColor = ReadFiniteVec3(dict(TName("EndColor")), GVec3<float>(1.0f, 1.0f, 1.0f));
}

CSceneParser::CSceneParser(CLevelImpl* level, res::CResManager* resManager, const res::CResLock& levelLock)
    : mLevelLock(levelLock), mLevel(level), mResManager(resManager), mHighDefinition(gIpadVersion) {}

CSceneParser::~CSceneParser() = default;

// Hands the group over and leaves the parser with an empty one, so a second call returns an empty
// group. Steps 2, 3 and 5 still use the group; it should be taken only after they have run.
gfxScnGrp CSceneParser::TakeSceneGroup() {
    gfxScnGrp group = mSceneGroup;
    mSceneGroup = gfxScnGrp();
    return group;
}

void CSceneParser::CollectGarbage() const {
    if (mResManager == nullptr) {
        return;
    }
    // Repeats as long as a pass reports a positive count. The limit of 64 passes keeps the loop
    // finite even if the count never drops to zero.
    for (int pass = 0; pass < 64 && mResManager->Garbage(-1) > 0; ++pass) {
    }
}

// Returns 1 once mStep has passed kLastStep, and 0 before that. Steps that end with break are
// advanced at the bottom; those that return early look after mStep themselves.
int CSceneParser::Parse() {
    if (mStep > kLastStep) {
        return 1;
    }
    if (mStep != 4) {
        CollectGarbage();
    }
    switch (mStep) {
        case 0:
            break;
        case 1: {
            if (CEntityFactory* factory = mLevel->GetEntityFactory()) factory->ResetCollectibleIndexes();
            const res::CResLock hd = mLevelLock(TName("scene_hd"));
            // The high-definition scene is used only when the flag is set and the level has one;
            // otherwise the ordinary scene serves.
            const res::CResLock value = mHighDefinition && hd.IsOk() ? hd : mLevelLock(TName("scene"));
            // Without a scene entry the group stays empty, so step 2 ends at once and step 3
            // settles only the ratio.
            mSceneGroup = gfxScnGrp();
            if (value.IsOk()) {
                mSceneGroup = ParseScene(TName("scene"), value);
            }
            break;
        }
        case 2:
            // Returning without touching mStep makes the next call continue with the next batch of
            // children.
            if (!ParsingVisualsStep()) {
                return 0;
            }
            break;
        case 3:
            StepLOD();
            break;
        case 4:
            StepAmbient();
            break;
        case 5:
            StepSettings();
            StepGeometry();
            break;
        case 6:
            StepCollision();
            break;
        case 7:
            StepEffects();
            // Step 8 counts on from this index over several calls, so it has to be zero before the
            // first of them.
            mEntityIndex = 0;
            break;
        case 8:
            // StepEntities raises mStep itself once the last entity is done. Breaking out here
            // instead would end the step after the first batch.
            StepEntities();
            return 0;
        case 9: {
            const resFileId objectives = ReadContentFile(mLevelLock(TName("objectives")), "objectives");
            if (!objectives.IsEmpty()) {
                mLevel->InitObjectivesManager(objectives);
            }
            break;
        }
        case 10:
            StepLevelSettings();
            break;
        case 11:
            StepPathAnimations();
            // The parser lets go of the level description before collecting, so that its own lock
            // no longer holds it. Nothing may read mLevelLock after this point.
            mLevelLock = res::CResLock();
            ++mStep;
            CollectGarbage();
            return 0;
        default:
            break;
    }
    ++mStep;
    return 0;
}

// Creates only the empty group and remembers the dictionary of children; ParsingVisualsStep fills
// the group in later calls. A missing file or manager gives an empty group without a report.
gfxScnGrp CSceneParser::ParseScene(const TLevelStr& name, const res::CResLock& value) {
    const resFileId file = ReadContentFile(FileNode(value), "scene");
    gfx::CManager* manager = mLevel->GetGfxManager();
    if (file.IsEmpty() || manager == nullptr) {
        return gfxScnGrp();
    }
    const res::CResRef desc = manager->GetDesc(file);
    // A description that could not be had leaves an empty lock, so it ends in the same reported
    // failure as one without a dictionary of children.
    const res::CResLock children =
        desc.IsNull() ? res::CResLock() : res::CResLock(desc)(TName("Scene"))(TName("Childs"));
    if (children.Type() != res::eDict) {
        // No scenery to stand in and none to see: the level cannot be played.
        mLevel->ReportFileProblem("scene", file, true);
        return gfxScnGrp();
    }
    gfxScnGrp group = mLevel->GetGfxScene().CreateGroup(name, res::CResRef(), true);
    // Held across calls: ParsingVisualsStep reads it batch by batch and releases it at the end.
    mVisualsLock = children;
    mVisualIndex = 0;
    return group;
}

// Returns true when no children are left. The end is noticed only on reaching an index past the
// last child, so with exactly 2 * kPerCall children the third call creates nothing and returns
// true.
bool CSceneParser::ParsingVisualsStep() {
    // Nothing to create (no scene, no description or no children): done at once.
    gfx::CWorld* world = mLevel->GetGfxWorld();
    if (mVisualsLock.Type() != res::eDict || world == nullptr || mSceneGroup.IsEmpty()) {
        mVisualsLock = res::CResLock();
        return true;
    }
    const uint32_t count = mVisualsLock.Size();
    for (uint32_t i = mVisualIndex; i < mVisualIndex + kPerCall; ++i) {
        if (i >= count) {
            mVisualsLock = res::CResLock();
            return true;
        }
        const TName childName = mVisualsLock.DictKey(i).AsStrId(TName());
        const res::CResLock desc = mVisualsLock.DictVal(i);
        gfx::CScnFrame* made = world->CreateEntity(childName, desc, nullptr, false);
        // A child that cannot be made as an entity is tried as a dummy, and if that fails too it
        // is left out while the others go on.
        if (made == nullptr) {
            made = world->CreateDummy(childName, desc, nullptr, false);
        }
        if (made != nullptr) {
            // Linking puts the child where StepLOD and the sky dome lookup search for it.
            gfxScnFrame(mSceneGroup.Get()).Link(gfxScnFrame(made));
        }
    }
    mVisualIndex += kPerCall;
    return false;
}

// Settles the detail ratio, then walks the scene's frames and turns specially named ones into
// occlusion groups or two-level detail sets. The ratio is set before the check for a scene, so the
// settings hold a usable value without one.
void CSceneParser::StepLOD() {
    TLevelSettings& settings = mLevel->Settings();
    const res::CResLock lod = mLevelLock(TName("LOD"));
    if (lod.IsOk()) {
        const float size = ReadFiniteReal(lod(TName("reference_size")), 10.0f);
        const float distance = ReadFiniteReal(lod(TName("reference_distance")), 80.0f);
        const float ratio = size / distance;
        // The defaults give 10 / 80 = 0.125, the same as the fallback. A reference distance of 0
        // gives an infinite or undefined ratio and a negative one a negative ratio; both are
        // refused, because the switch distance below divides by this value.
        settings.lodRatio = std::isfinite(ratio) && ratio > 0.0f ? ratio : 0.125f;
    } else {
        settings.lodRatio = 0.125f;
    }
    if (mSceneGroup.IsEmpty()) {
        return;
    }
    for (gfxScnFrame frame = mSceneGroup.FirstFrame(); frame.Get() != nullptr; frame = mSceneGroup.NextFrame(frame)) {
        const auto type = frame.GetType();
        if (type != gfx::CScnFrame::eFrame && type != gfx::CScnFrame::eDummy) {
            continue;
        }
        const TName name = frame.GetName();
        const char* text = name.GetText();
        // Both spellings are accepted in any letter case. The prefix is cut off, so "Oclusor_Hall"
        // and "Occlusor_Hall" both name the group "Hall", which is the name a trigger has to use.
        const bool oclusor = strncasecmp(text, "Oclusor_", 8) == 0;
        if (oclusor || strncasecmp(text, "Occlusor_", 9) == 0) {
            // A frame without children makes no group, so a trigger that names it finds nothing to
            // hide.
            if (frame.GetFirstChild().Get() == nullptr) {
                continue;
            }
            const int32_t index = mLevel->GetVisibility().AddOcclusionGroup(TName(text + (oclusor ? 8 : 9)));
            for (gfxScnFrame child = frame.GetFirstChild(); child.Get() != nullptr; child = child.GetNextSibling()) {
                // Only direct children that are objects join the group; deeper ones are not
                // visited.
                if (child.GetType() == gfx::CScnFrame::eObject) {
                    mLevel->GetVisibility().AddOcclusionGroupObject(index, gfxScnObj(static_cast<gfx::CScnObj*>(child.Get())));
                }
            }
            continue;
        }
        if (strncasecmp(text, "LOD_", 4) != 0) {
            continue;
        }
        std::vector<gfxScnObj> objects;
        // The outer loop over the suffixes fixes the order whatever the order of the siblings: low
        // detail first, high detail last, as AddLODObject expects.
        for (const char* suffix : {"_LW", "_HG"}) {
            for (gfxScnFrame child = frame.GetFirstChild(); child.Get() != nullptr; child = child.GetNextSibling()) {
                if (child.GetType() == gfx::CScnFrame::eObject && EndsWith(child.GetName(), suffix)) {
                    objects.emplace_back(static_cast<gfx::CScnObj*>(child.Get()));
                }
            }
        }
        // With one of the pair missing, or a third match, no set is made and the objects keep
        // their visibility.
        if (objects.size() != 2) {
            continue;
        }
        GVec3<float> centre(0.0f, 0.0f, 0.0f);
        float radius = 0.0f;
        objects[1].GetBSphere(centre, radius);
        // The distance at which the high-detail object's radius divided by its distance equals the
        // ratio. A radius of 2 with a ratio of 0.125 gives 16, passed on as 256 because UpdateLODs
        // compares squares.
        const float distance = radius / settings.lodRatio;
        // The set keeps the frame's whole name, prefix included, so OverrideLODDistance has to be
        // given "LOD_" as well.
        mLevel->GetVisibility().AddLODObject(name, frame.GetPos(), objects, {distance * distance});
        // Must follow AddLODObject, which takes the set as hidden when its last object is
        // invisible. Both objects then stay off until UpdateLODs or ResetLOD shows one.
        for (gfxScnObj& object : objects) {
            object.SetVisible(false, false);
        }
    }
}

void CSceneParser::StepAmbient() {
    TLevelSettings& settings = mLevel->Settings();
    const res::CResLock ambient = mLevelLock(TName("Entities_AmbientColor"));
    // Only three components are read; the fourth is fixed at 1.
    const GVec3<float> colour = ReadFiniteVec3(ambient(TName("Default")), GVec3<float>(0.5f, 0.5f, 0.5f));
    settings.ambientColor = GVec4<float>(colour.x, colour.y, colour.z, 1.0f);
    ParseColorByDistance(true, ambient(TName("Additive")), settings.additive);
    ParseColorByDistance(false, ambient(TName("Modulate")), settings.modulate);
}

void CSceneParser::StepSettings() {
    TLevelSettings& settings = mLevel->Settings();
    const res::CResLock contribution = mLevelLock(TName("contribution"));
    const TRenderHints& hints = RenderHints();
    // Without this dictionary only the enable hint is written, as false; the other hints and the
    // contribution settings keep their former values.
    if (contribution.Type() == res::eDict) {
        settings.contributionEnabled = ReadBool(contribution(TName("enable")), true);
        settings.contributionMinDistance = ReadFiniteReal(contribution(TName("mindistance")), 25.0f);
        settings.contributionFactor = ReadFiniteReal(contribution(TName("factor")), 0.035f);
        krt::stat_set<bool>(hints.enable, settings.contributionEnabled);
        krt::stat_set<float>(hints.minDistance, settings.contributionMinDistance);
        krt::stat_set<float>(hints.factor, settings.contributionFactor);
        krt::stat_set<float>(hints.blendSortScale, 0.0f);
    } else {
        krt::stat_set<bool>(hints.enable, false);
    }
    const res::CResLock view = mLevelLock(TName("viewdistance"));
    // The level's view distance is left alone when the key is absent; 150 stands in only for a
    // value that is present but unusable.
    if (view.IsOk()) {
        mLevel->SetMaximumViewDistance(ReadFiniteReal(view, 150.0f));
    }
    const res::CResLock skydome = mLevelLock(TName("skydome"));
    if (skydome.IsOk()) {
        const TName name = ReadStrId(skydome, TName());
        // The dome is looked up by name among the objects created in step 2, so this cannot run
        // before that step has finished.
        mLevel->SetSkyDome(mSceneGroup.FindObject(name),
                           ReadFiniteReal(mLevelLock(TName("skydome_rotation_speed")), 0.0f));
    }
}

void CSceneParser::StepGeometry() {
    const res::CResLock geometry = mLevelLock(TName("geometry"));
    if (geometry.Type() != res::eDict) {
        return;
    }
    const phyUniverse world = mLevel->GetPhyWorld();
    // Each key becomes the name of its geom and of its visible object; the result of ParseGeom is
    // not used, so one bad entry does not stop the rest.
    for (uint32_t i = 0; i < geometry.Size(); ++i) {
        ParseGeom(world, geometry.DictVal(i), geometry.DictKey(i).AsStrId(TName()));
    }
    CollectGarbage();
}

// Creates a visible object in the level's group of objects, not in the scene group. An empty
// handle comes back when the file, the manager or the description is missing.
gfxScnObj CSceneParser::ParseObject(const TLevelStr& name, const res::CResLock& value) {
    const resFileId file = ReadContentFile(FileNode(value), "object");
    gfx::CManager* manager = mLevel->GetGfxManager();
    if (file.IsEmpty() || manager == nullptr) {
        return gfxScnObj();
    }
    const res::CResRef desc = manager->GetDesc(file);
    if (desc.IsNull()) {
        return gfxScnObj();
    }
    gfxScnGrp objects = mLevel->GetGfxObjsGrp();
    gfxScnObj object = objects.CreateObject(name, desc, false);
    // Only a dictionary can carry a placement. An object given as a bare file reference keeps the
    // transform it was created with.
    if (object.Get() != nullptr && value.Type() == res::eDict) {
        gfxScnFrame frame(object.Get());
        frame.SetScale(ReadFiniteVec3(value(TName("scale")), GVec3<float>(1.0f, 1.0f, 1.0f)));
        frame.SetRot(ReadQuat(value(TName("rot")), numeric::TQuaternion<float>(0.0f, 0.0f, 0.0f, 1.0f)));
        frame.SetPos(ReadFiniteVec3(value(TName("pos")), GVec3<float>(0.0f, 0.0f, 0.0f)));
    }
    return object;
}

// An entry may hold a visible object, a collision shape or both. False means the entry is empty,
// not a dictionary or without a shape, even if its object was made; true does not promise that a
// geom was created.
bool CSceneParser::ParseGeom(const phyUniverse& world, const res::CResLock& entry, const TLevelStr& name) {
    if (entry.Type() != res::eDict || entry.Size() == 0) {
        return false;
    }
    const GVec3<float> pos = ReadFiniteVec3(entry(TName("pos")), GVec3<float>(0.0f, 0.0f, 0.0f));
    numeric::TQuaternion<float> rot = ReadQuat(entry(TName("rot")), numeric::TQuaternion<float>(0.0f, 0.0f, 0.0f, 1.0f));
    // One component that is not finite would spoil the whole pose, so the rotation is replaced as
    // a whole by the identity.
    if (!std::isfinite(rot.x) || !std::isfinite(rot.y) || !std::isfinite(rot.z) || !std::isfinite(rot.w)) {
        rot = numeric::TQuaternion<float>(0.0f, 0.0f, 0.0f, 1.0f);
    }
    // Bit 1 stands for static and bit 2 for boundary. Both default to true, so an entry with
    // neither key gets 3, and one with only "is_static" set to false gets 2.
    const int flags = (ReadBool(entry(TName("is_static")), true) ? 1 : 0) |
                      (ReadBool(entry(TName("is_boundary")), true) ? 2 : 0);
    const res::CResLock object = entry(TName("object"));
    if (object.IsOk()) {
        ParseObject(name, object);
    }
    const res::CResLock shape = entry(TName("shape"));
    if (!shape.IsOk()) {
        return false;
    }
    // Without a physics world the visible object above has still been made; only the geom is left
    // out.
    if (!world.IsOk()) {
        return true;
    }
    // The broad phase never moves a static geom's proxy, so a geom is made in
    // its place: one placed after it was added would keep its proxy at the
    // origin and be missed by rays and bodies.
    const GPosQuat<float> pose(pos, rot);
    const GPosQuat<float> identity;
    const res::CResLock plane = shape(TName("plane"));
    const res::CResLock sphere = shape(TName("sphere"));
    const res::CResLock capsule = shape(TName("capsule"));
    const res::CResLock box = shape(TName("box"));
    phyGeom geom;
    if (plane.IsOk()) {
        GVec3<float> normal = ReadFiniteVec3(plane(TName("normal")), GVec3<float>(0.0f, 0.0f, 1.0f));
        // A normal of zero length gives no direction, so the plane then faces along z.
        if (Dot(normal, normal) <= 0.0f) {
            normal = GVec3<float>(0.0f, 0.0f, 1.0f);
        }
        // A plane is placed by its own point and normal; the entry's "pos", "rot" and the flags
        // above are not passed on.
        geom = world.CreateGeomPlane(ReadFiniteVec3(plane(TName("point")), GVec3<float>(0.0f, 0.0f, 0.0f)), normal,
                                     ReadBool(plane(TName("is_halfspace")), true));
    } else if (sphere.IsOk() || capsule.IsOk() || box.IsOk()) {
        // Sizes must be positive and finite; others fall back to the defaults.
        auto positive = [](float value, float def) { return value > 0.0f && std::isfinite(value) ? value : def; };
        // An entry yields one geom at most. When several shapes are given, the order is plane,
        // sphere, capsule, box.
        if (sphere.IsOk()) {
            geom = world.CreateGeomSphere(positive(ReadReal(sphere(TName("radius")), 1.0f), 1.0f), pose, identity,
                                          flags);
        } else if (capsule.IsOk()) {
            geom = world.CreateGeomCapsule(positive(ReadReal(capsule(TName("radius")), 1.0f), 1.0f),
                                           positive(ReadReal(capsule(TName("height")), 1.0f), 1.0f), pose, identity,
                                           flags);
        } else {
            GVec3<float> sizes = ReadFiniteVec3(box(TName("sizes")), GVec3<float>(1.0f, 1.0f, 1.0f));
            // Each side is checked on its own: (2, -1, 3) becomes (2, 1, 3).
            sizes = GVec3<float>(positive(sizes.x, 1.0f), positive(sizes.y, 1.0f), positive(sizes.z, 1.0f));
            geom = world.CreateGeomBox(sizes, pose, identity, flags);
        }
    }
    // The geom is still empty when the shape holds none of the four known kinds or the world made
    // none; nothing is registered then.
    if (geom.IsOk()) {
        SetGeomProperties(geom, entry, name, 1);
        mLevel->AddStaticGeom(geom);
    }
    return true;
}

void CSceneParser::StepCollision() {
    const res::CResLock collision = mLevelLock(TName("collision"));
    if (collision.IsOk()) {
        ForEachFile(collision, "collision",
                    [&](const resFileId& file) { ParseCollision(mLevel->GetPhyWorld(), mLevel->GetLogicWorld(), file); });
        CollectGarbage();
    }
    const res::CResLock ground = mLevelLock(TName("ground"));
    if (ground.IsOk()) {
        ForEachFile(ground, "ground", [&](const resFileId& file) { AddGround(mLevel->GetPhyWorld(), file); });
        CollectGarbage();
    }
    // Sent even when the level has neither entry, and only after all collision and ground files
    // have been read.
    mLevel->GetLogicMap().NotifyParsingFinished();
}

void CSceneParser::StepEffects() {
    const res::CResLock effects = mLevelLock(TName("level_effects"));
    if (effects.IsOk() && mResManager != nullptr) {
        ForEachFile(effects, "level_effects", [&](const resFileId& file) {
            // The table is locked only while its file is handled, so several effects files are not
            // all held at once.
            const res::CResLock table(res::CResIdQNT<res::CBinRes>(file, mResManager).Load());
            if (table.Type() == res::eDict) {
                mLevel->GetEffectsLibrary().ParseEffectsTable(table, mLevel->GetGfxManager(), mLevel->GetWeaponTable());
            } else {
                // The weapons' and blasts' effects would be missing.
                mLevel->ReportFileProblem("effects", file, true);
            }
        });
    }
    // Runs with or without an effects table, but after the tables have been parsed into the
    // library.
    mLevel->GetFX()->PrepareEffects();
}

// Appends animations to paths that the logic map already knows. An entry may be one dictionary,
// one name, or an array mixing both.
void CSceneParser::StepPathAnimations() {
    const res::CResLock animations = mLevelLock(TName("path_animations"));
    if (animations.Type() != res::eDict) {
        return;
    }
    for (uint32_t i = 0; i < animations.Size(); ++i) {
        TPath* path = mLevel->GetLogicMap().FindPath(animations.DictKey(i).AsStrId(TName()), EPathType(0));
        if (path == nullptr) {
            continue;  // no such path: the entry is left out
        }
        const res::CResLock value = animations.DictVal(i);
        auto entry = [&](const res::CResLock& dict, bool byDistance) {
            TPathAnimation animation;
            animation.animation = ReadStrId(dict(TName("animation")), TName());
            const float position = ReadFiniteReal(dict(TName("position")), 0.0f);
            // "position" has two meanings: in a lone dictionary it is already the delta, while in
            // an array it is a distance that the path converts. So 0.5 is stored as 0.5 in the
            // first case and as Distance2Delta(0.5) in the second.
            const float delta = byDistance ? path->Distance2Delta(position) : position;
            // A position that does not convert to a finite number puts the animation at delta 0
            // instead of dropping it.
            animation.delta = std::isfinite(delta) ? delta : 0.0f;
            animation.chance = ReadFiniteReal(dict(TName("chance")), 1.0f);
            path->animations.push_back(animation);
        };
        // A bare name gets delta 0 and chance 1, the same as a lone dictionary that gives only
        // "animation".
        auto named = [&](const TName& name) {
            TPathAnimation animation;
            animation.animation = name;
            animation.delta = 0.0f;
            animation.chance = 1.0f;
            path->animations.push_back(animation);
        };
        if (value.Type() == res::eDict) {
            entry(value, false);
        } else if (value.Type() == res::eId) {
            named(value.AsStrId(TName()));
        } else if (value.Type() == res::eArray) {
            for (uint32_t j = 0; j < value.Size(); ++j) {
                if (value[j].Type() == res::eDict) {
                    entry(value[j], true);
                } else if (value[j].Type() == res::eId) {
                    named(value[j].AsStrId(TName()));
                }
            }
        }
    }
}

// Adds up to kPerCall entities and keeps its place in mEntityIndex. It raises mStep only on
// meeting an index past the end, so a level without an entity array moves on at the first call.
void CSceneParser::StepEntities() {
    const res::CResLock entities = mLevelLock(TName("entities"));
    const uint32_t count = entities.Type() == res::eArray ? entities.Size() : 0u;
    for (uint32_t i = mEntityIndex; i < mEntityIndex + kPerCall; ++i) {
        if (i >= count) {
            ++mStep;
            return;
        }
        mLevel->AddEntityFromNode(entities[i]);
    }
    mEntityIndex += kPerCall;
}

void CSceneParser::StepLevelSettings() {
    // Without a factory the level holds no collectibles.
    const CEntityFactory* factory = mLevel->GetEntityFactory();
    CStatsProvider& stats = CSingleton<CStatsProvider>::Get();
    // Counts come from the last index handed out, plus one: a last index of 4 means 5 documents.
    // Step 1 resets the indexes and step 8 adds the entities, so this must come after both.
    stats.SetPickupCount(CStatsProvider::eCollectibleDocument,
                         uint32_t(factory != nullptr ? factory->GetLastDocumentIndex() + 1 : 0));
    stats.SetPickupCount(CStatsProvider::eCollectibleDogTag,
                         uint32_t(factory != nullptr ? factory->GetLastDogTagIndex() + 1 : 0));
    TLevelSettings& settings = mLevel->Settings();
    const res::CResLock maxEnemies = mLevelLock(TName("max_enemies_alive"));
    // Only an unsigned value is accepted; any other type, or no entry, gives 0.
    settings.maxEnemiesAlive = maxEnemies.Type() == res::eUInt ? maxEnemies.AsUnsigned(0) : 0u;
    const res::CResLock kill = mLevelLock(TName("kill_distance"));
    // Only a value stored as a float is taken. A number of another type counts as absent and gives
    // 30.
    const float killDistance = kill.Type() == res::eFloat ? kill.AsFloat(30.0f) : 30.0f;
    settings.killDistance = std::isfinite(killDistance) ? killDistance : 30.0f;
    settings.removeDroppedWeapons = ReadBool(mLevelLock(TName("remove_dropped_weapons")), false);
    const res::CResLock covers = mLevelLock(TName("special_covers"));
    if (covers.Type() == res::eDict) {
        for (uint32_t i = 0; i < covers.Size(); ++i) {
            TArea* area = mLevel->GetLogicMap().FindArea(covers.DictKey(i).AsStrId(TName()));
            // Names of unknown areas are skipped. Covers are appended, so those an area already
            // holds stay.
            if (area != nullptr) {
                ForEachId(covers.DictVal(i), [&](const TName& name) { area->specialCovers.push_back(name); });
            }
        }
    }
}

}  // namespace GR4
}  // namespace vdl
