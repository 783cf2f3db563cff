// The collision and logic file and ground file readers of the level file
// parser. These files may come from the user's folder: file references stay
// inside the mounted content, and numbers, counts and shape kinds are
// checked before any geom is made.
#include <cmath>
#include <string>
#include <vector>

#include "core/CSingleton.h"
#include "collision/CollisionNodeRules.h"
#include "entity/CEntityImpl.h"
#include "factory/CEntityFactory.h"
#include "level/CLevelImpl.h"
#include "logic/CLogicMap.h"
#include "level/CSceneParser.h"
#include "VdlExt/util/ResReaders.h"
#include "krt/dbg/Notify.h"
#include "phy/CShapeManager.h"
#include "phy/phyAPI.h"
#include "phy/phyResources.h"
#include "res/CQNTFactory.h"
#include "res/CResManager.h"
#include "scene/CMaterialLibrary.h"

namespace vdl {
namespace GR4 {
namespace {

using TName = TLevelStr;

// Polyline vertices an occluder takes at most.
constexpr uint32_t kMaxOccluderVertices = 4096;

// One NaN or infinite component fails the whole vector, so a half-bad position never reaches the
// geom calls.
bool FiniteVec3(const GVec3<float>& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The comparison alone would already turn away NaN, zero and negatives; the finite test is there
// for positive infinity, which would pass it.
bool FinitePositive(float value) { return std::isfinite(value) && value > 0.0f; }

// Reports and nothing more: the caller must still leave the node itself, by break, continue or an
// early return.
void RefuseNode(const char* name, const char* why) {
    VDL_NOTIFY(krt::dbg::LIB_APPLICATION_FIRST, "collision file: node \"%s\" %s; ignored", name, why);
}

// The reference is checked before the load, so a refused path is never opened. A refused file, a
// null manager and a failed load all end the same way for the callers: their dictionary checks
// fail and the file is reported.
res::CResLock OpenBinary(res::CResManager* resources, const resFileId& file) {
    if (resources == nullptr || !CEntityFactory::IsSafeReference(file)) {
        return res::CResLock();
    }
    return res::CResLock(res::CResIdQNT<res::CBinRes>(file, resources).Load());
}

// The box size of a node (full sizes), refused when not finite and positive.
bool ReadNodeBox(const char* name, const res::CResLock& properties, GVec3<float>& size) {
    // The fallback handed to the reader is a 1 by 1 by 1 box. The result stays in full sizes, so
    // callers that need half extents halve it themselves.
    size = ReadBoxSize(properties, GVec3<float>(1.0f, 1.0f, 1.0f));
    if (!FinitePositive(size.x) || !FinitePositive(size.y) || !FinitePositive(size.z)) {
        RefuseNode(name, "has a box size that is not finite and positive");
        return false;
    }
    return true;
}

// Level boxes are placed by the centre of their bottom face, while the geoms and areas take the
// box centre. The lift goes along the box's own z axis: an unrotated box 3 high at z = 0 gets its
// centre at z = 1.5, and a tilted one moves along its tilt.
GVec3<float> BoxCentre(const GPosQuat<float>& pose, const GVec3<float>& halfExtents) {
    return pose.mPos + pose.mQuat.Rotate(GVec3<float>(0.0f, 0.0f, halfExtents.z));
}

}  // namespace

// Opens the file and leaves the reading to the overload that takes a root. The temporary lock
// lasts through that whole inner call, so the nodes read there stay valid.
bool CSceneParser::ParseCollision(const phyUniverse& physics, const phyUniverse& logic, const resFileId& file) {
    if (ParseCollision(physics, logic, OpenBinary(mResManager, file))) return true;
    mLevel->ReportFileProblem("collision", file, true);
    return false;
}

// A node that is refused or skipped does not change the result: once the two needed dictionaries
// are there, this returns true even if no node made anything.
bool CSceneParser::ParseCollision(const phyUniverse& physics, const phyUniverse& logic, const res::CResLock& root) {
    const res::CResLock primitives = root(TName("primitives"));
    const res::CResLock shapes = root(TName("shapes"));
    const res::CResLock frames = root(TName("staticframe"));
    if (primitives.Type() != res::eDict || frames.Type() != res::eDict) {
        return false;
    }
    CLogicMap& map = mLevel->GetLogicMap();
    // Shapes are optional, unlike the other two dictionaries. A file without them simply adds no
    // paths.
    if (shapes.Type() == res::eDict) {
        for (uint32_t i = 0; i < shapes.Size(); ++i) {
            const res::CResLock vertices = shapes.DictVal(i)(TName("vertices"));
            if (vertices.Type() != res::eArray) {
                continue;
            }
            dtl::vector<GVec3<float>> read;
            ReadVec3Array(vertices, read);
            // The reader fills a dtl::vector and the map takes a std::vector, hence the copy. The
            // path goes in under its key in the shapes dictionary.
            map.AddPath(shapes.DictKey(i).AsStrId(TName()), std::vector<GVec3<float>>(read.begin(), read.end()));
        }
    }
    for (uint32_t i = 0; i < primitives.Size(); ++i) {
        const TName name = primitives.DictKey(i).AsStrId(TName());
        const res::CResLock primitive = primitives.DictVal(i);
        const res::CResLock properties = primitive(TName("properties"));
        const res::CResLock typeNode = primitive(TName("type"));
        // A node is split over two dictionaries under the same name: its shape and properties in
        // the primitives, its placement in the static frames. A node lacking either half is passed
        // over without a report.
        const res::CResLock world = frames(name)(TName("world"));
        if (!properties.IsOk() || !typeNode.IsOk() || !world.IsOk()) {
            continue;
        }
        const char* text = name.GetText();
        // When the type is present but is not an identifier, the node's own name stands in for it,
        // so a node named "box" would then still count as a box.
        const TName type = typeNode.Type() == res::eId ? typeNode.AsStrId(TName()) : name;
        GPosQuat<float> pose(ReadVec3(world(TName("position")), GVec3<float>(0.0f, 0.0f, 0.0f)),
                             ReadQuat(world(TName("rotation")), numeric::TQuaternion<float>(0.0f, 0.0f, 0.0f, 1.0f)));
        const numeric::TQuaternion<float>& q = pose.mQuat;
        // Checked once here, ahead of the switch, because the cases below build their poses from
        // these values without testing them again.
        if (!FiniteVec3(pose.mPos) || !std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) ||
            !std::isfinite(q.w)) {
            RefuseNode(text, "has a position or rotation that is not finite");
            continue;
        }
        const bool isBox = type == TName("box");
        const TCollisionNodeRule rule = ClassifyCollisionNode(text);
        // The name decides the kind and the type decides the shape. A name whose rule calls for a
        // box is dropped silently when the node has another shape.
        if (rule.needsBox && !isBox) {
            continue;
        }
        // Inside the cases a break leaves the switch and moves on to the next node, also from
        // within the nested shape tests of the geometry case.
        switch (rule.kind) {
            case ECollisionNode::Entity:
            case ECollisionNode::Vehicle: {
                GVec3<float> size;
                if (!ReadNodeBox(text, properties, size)) {
                    break;
                }
                CEntityFactory* factory = mLevel->GetEntityFactory();
                // The entity gets the node's pose as it stands, without the lift to the box
                // centre, along with the full box size. With no factory the handle stays empty and
                // nothing is added.
                const CEntity entity =
                    factory != nullptr
                        ? factory->CreateEntity(name, TEntityName(EntityTemplateName(text).c_str()), pose, &size)
                        : CEntity();
                if (entity) {
                    // Marked before it is handed over, so the level already sees the flag when it
                    // takes the entity.
                    entity.GetState().SetLevelEntity(true);
                    mLevel->AddEntity(entity.GetImpl());
                }
                break;
            }
            case ECollisionNode::Area:
                // The call moves this node's pose to the box centre. That is harmless here, as the
                // pose is local to the loop pass and is not read afterwards.
                ParseLogicBox(name, rule.areaType, properties, pose, logic, rule.makesGeom);
                break;
            case ECollisionNode::Stage: {
                uint32_t number = 0;
                if (!ParseStageNumber(text, number)) {
                    RefuseNode(text, "has a stage number above 255");
                    break;
                }
                GVec3<float> size;
                if (!ReadNodeBox(text, properties, size)) {
                    break;
                }
                const GVec3<float> half = size * 0.5f;
                // Unlike BoxCentre, this lifts along the world's z axis whatever the rotation: a
                // stage 4 high at z = 1 has its centre at z = 3 even when tilted.
                const GPosQuat<float> raised(pose.mPos + GVec3<float>(0.0f, 0.0f, half.z), pose.mQuat);
                mLevel->GetStages().Map().AddStage(number, raised, half);
                break;
            }
            case ECollisionNode::LODDistance: {
                const float width = ReadReal(properties(TName("Width")), 1.0f);
                if (!std::isfinite(width)) {
                    RefuseNode(text, "has a width that is not finite");
                    break;
                }
                // Swaps the prefix to get the name of the set it overrides: "LODDistance_Tree"
                // becomes "LOD_Tree". The pointer offset holds only if the classifier gives this
                // kind to names that start with that prefix. A width of 40 then sets a distance of
                // 20.
                const std::string lod = std::string("LOD_") + (text + std::strlen("LODDistance_"));
                mLevel->GetVisibility().OverrideLODDistance(TName(lod.c_str()), width * 0.5f);
                break;
            }
            case ECollisionNode::OcclusionTrigger: {
                std::vector<std::string> groups;
                GVec3<float> size;
                // The names are parsed first, so a node whose name yields no groups is skipped
                // silently and its box size is never read or reported.
                if (!OcclusionTriggerGroups(text, groups) || !ReadNodeBox(text, properties, size)) {
                    break;
                }
                std::vector<TName> names;
                for (const std::string& group : groups) {
                    names.emplace_back(group.c_str());
                }
                const GVec3<float> half = size * 0.5f;
                mLevel->GetVisibility().AddOcclusionTrigger(GPosQuat<float>(BoxCentre(pose, half), pose.mQuat), half, names);
                break;
            }
            case ECollisionNode::Geometry: {
                const uint32_t intersectionClass = CollisionGeomClass(text);
                const GPosQuat<float> identity;
                // Stays empty until a shape below fills it. Plane, sphere and capsule share the
                // registration after the chain; the polyline and the box leave before it.
                phyGeom geom;
                if (type == TName("plane")) {
                    const GVec3<float> point = ReadVec3(properties(TName("point")), GVec3<float>(0.0f, 0.0f, 0.0f));
                    const GVec3<float> normal = ReadVec3(properties(TName("normal")), GVec3<float>(0.0f, 0.0f, 1.0f));
                    // A zero normal has no direction to face, so its squared length is tested too.
                    // The plane takes its point and normal directly from the properties; the
                    // node's pose is not applied to it.
                    if (!FiniteVec3(point) || !FiniteVec3(normal) || Dot(normal, normal) <= 0.0f) {
                        RefuseNode(text, "has a plane that is not finite");
                        break;
                    }
                    geom = physics.CreateGeomPlane(point, normal, true);
                } else if (type == TName("sphere")) {
                    const float radius = ReadReal(properties(TName("radius")), 1.0f);
                    if (!FinitePositive(radius)) {
                        RefuseNode(text, "has a radius that is not finite and positive");
                        break;
                    }
                    geom = physics.CreateGeomSphere(radius, pose, identity, 3);
                } else if (type == TName("capsule")) {
                    const float radius = ReadReal(properties(TName("radius")), 1.0f);
                    const float height = ReadReal(properties(TName("height")), 1.0f);
                    if (!FinitePositive(radius) || !FinitePositive(height)) {
                        RefuseNode(text, "has a capsule size that is not finite and positive");
                        break;
                    }
                    geom = physics.CreateGeomCapsule(radius, height, pose, identity, 3);
                } else if (type == TName("extpolyline")) {
                    const float extrusion = ReadReal(properties(TName("extrusion")), 1.0f);
                    const res::CResLock vertexNode = properties(TName("vertices"));
                    // The count is checked before the array is read, so an oversized list is never
                    // copied: 4096 vertices pass, 4097 are refused. A node without a vertex array
                    // is dropped without a report.
                    if (vertexNode.Type() != res::eArray || vertexNode.Size() > kMaxOccluderVertices) {
                        if (vertexNode.Type() == res::eArray) {
                            RefuseNode(text, "has too many vertices");
                        }
                        break;
                    }
                    dtl::vector<GVec3<float>> vertices;
                    ReadVec3Array(vertexNode, vertices);
                    bool finite = std::isfinite(extrusion);
                    for (const GVec3<float>& vertex : vertices) {
                        finite = finite && FiniteVec3(vertex);
                    }
                    if (!finite) {
                        RefuseNode(text, "has a polyline that is not finite");
                        break;
                    }
                    gfxScnGrp objects = mLevel->GetGfxObjsGrp();
                    // An extruded polyline makes a scene occluder and no physics geom. It takes at
                    // least two points to form a segment and a positive extrusion to give it
                    // height; anything less makes nothing and is not reported.
                    if (vertices.size() >= 2 && extrusion > 0.0f && !objects.IsEmpty()) {
                        gfxScnOccluder occluder = objects.CreateOccluder(name, res::CResRef(), false);
                        occluder.SetUp(vertices.data(), uint32_t(vertices.size()), extrusion);
                    }
                    break;
                } else if (isBox) {
                    GVec3<float> size;
                    if (!ReadNodeBox(text, properties, size)) {
                        break;
                    }
                    const GVec3<float> half = size * 0.5f;
                    const GPosQuat<float> centre(BoxCentre(pose, half), pose.mQuat);
                    // The box is registered here, not in the shared tail, because it also needs an
                    // area. The break below keeps it from being added to the level a second time.
                    geom = physics.CreateGeomBox(half, centre, identity, 3);
                    if (geom.IsOk()) {
                        geom.SetDrawDebugFlags(0x61);
                        SetGeomProperties(geom, properties, name, intersectionClass);
                        mLevel->AddStaticGeom(geom);
                        // The area repeats the geom's centre and half extents and keeps the geom,
                        // so the logic map can find the collision box by area.
                        mLevel->GetLogicMap().AddArea(AREA_COLLISION_BOX, name, centre, half)->geom = geom;
                    }
                    break;
                } else {
                    break;
                }
                if (geom.IsOk()) {
                    SetGeomProperties(geom, properties, name, intersectionClass);
                    mLevel->AddStaticGeom(geom);
                }
                break;
            }
        }
    }
    return true;
}

// Makes the area first and then, if asked, a geom in the logic universe that points back to it. A
// refused size returns null before the pose is touched; past that point the pose has moved even
// when the map adds no area.
TArea* CSceneParser::ParseLogicBox(const TLevelStr& name, EAreaType type, const res::CResLock& properties,
                                   GPosQuat<float>& pose, const phyUniverse& logic, bool makeGeom) {
    GVec3<float> size;
    if (!ReadNodeBox(name.GetText(), properties, size)) {
        return nullptr;
    }
    const GVec3<float> half = size * 0.5f;
    // The half extents must be known before this line, and the area and geom below both rely on
    // the moved pose so that they cover the same space.
    pose = GPosQuat<float>(BoxCentre(pose, half), pose.mQuat);
    TArea* area = mLevel->GetLogicMap().AddArea(type, name, pose, half);
    if (area == nullptr || !makeGeom) {
        return area;
    }
    const phyGeom geom = logic.CreateGeomBox(half, pose, GPosQuat<float>(), 3);
    if (geom.IsOk()) {
        SetAreaProperties(geom, area);
        mLevel->AddStaticGeom(geom);
        // A death zone is the one type whose area keeps its geom here. For other types the link
        // runs one way, from the geom's user data to the area.
        if (type == AREA_DEATH_ZONE) {
            area->geom = geom;
        }
    }
    return area;
}

// The geom must be valid; the caller checks that. The intersection class follows from the area's
// type, so the type has to be set before this call.
void CSceneParser::SetAreaProperties(const phyGeom& geom, TArea* area) {
    geom.SetDrawDebugFlags(0xE0);
    phyCOP cop = geom.GetCOP();
    cop.SetIntersectionClass(AreaIntersectionClass(area->type));
    cop.SetIntersectionClassFilter(2);
    cop.SetIntersectionClassReportType(0);
    TPhyUserData* data = mLevel->GetPhysicsRecords().CreateUserData();
    // Without a record the geom keeps the classes set above but carries no link back to its area.
    if (data == nullptr) {
        return;
    }
    data->mKind = TPhyUserData::eArea;
    // A raw pointer: the area has to stay at this address for as long as the geom can be asked for
    // its user data.
    data->mObject = area;
    geom.SetUserData(data);
}

// Gives a collision geom its classes and an obstacle record holding material, sound and name.
// Callers pass a geom they have already found valid.
void CSceneParser::SetGeomProperties(const phyGeom& geom, const res::CResLock& properties, const TLevelStr& name,
                                     uint32_t intersectionClass) {
    phyCOP cop = geom.GetCOP();
    cop.SetIntersectionClass(intersectionClass);
    cop.SetIntersectionClassFilter(2);
    cop.SetIntersectionGroup(1);
    TPhyUserData* data = mLevel->GetPhysicsRecords().CreateUserData();
    TObstacleInfo* obstacle = mLevel->GetPhysicsRecords().CreateObstacleInfo();
    const CMaterialLibrary* materials = CSingleton<CMaterialLibrary>::GetPointer();
    // The material comes from the node's name, not from its properties; -1 stands for no material
    // library.
    obstacle->material = materials != nullptr ? materials->GetBoxMaterialID(name.GetText()) : -1;
    const res::CResLock sound = properties(TName("sound"));
    obstacle->sound = sound.Type() == res::eId ? sound.AsStrId(TName()) : TName();
    obstacle->name = name;
    // The kind tells readers what type the untyped object pointer has, so the two must be set as a
    // pair: obstacle info here, an area in SetAreaProperties.
    data->mKind = TPhyUserData::eObstacle;
    data->mObject = obstacle;
    geom.SetUserData(data);
}

bool CSceneParser::AddGround(const phyUniverse& physics, const resFileId& file) {
    if (AddGround(physics, OpenBinary(mResManager, file))) return true;
    mLevel->ReportFileProblem("ground", file, true);
    return false;
}

// Walks Scene, Childs, each child's visuals and their meshes. A missing child dictionary fails the
// file, but a mesh that fails to load is reported on its own and the rest still go in, with true
// as the result.
bool CSceneParser::AddGround(const phyUniverse& physics, const res::CResLock& root) {
    const res::CResLock children = root(TName("Scene"))(TName("Childs"));
    if (children.Type() != res::eDict) {
        return false;
    }
    phy::CShapeManager* shapes = phyShapeManager::GetImp(phyAPI::GetShapeManager());
    for (uint32_t i = 0; i < children.Size(); ++i) {
        const res::CResLock visuals = children.DictVal(i)(TName("visuals"));
        if (visuals.Type() != res::eDict) {
            continue;
        }
        for (uint32_t v = 0; v < visuals.Size(); ++v) {
            // The path comes from the level data, so it passes through the content file reader; an
            // empty result means there is nothing to load for this visual.
            const resFileId mesh = ReadContentFile(visuals.DictVal(v)(TName("mesh")), "ground mesh");
            if (mesh.IsEmpty() || shapes == nullptr) {
                continue;
            }
            const res::CResRef resource = phyResLoad_TriMesh(mesh);
            unsigned id = 0;
            bool loaded = !resource.IsNull();
            if (loaded) {
                // Loading is not enough: the resource must also register as a triangle mesh. The
                // id is used further down only when both steps succeeded.
                id = shapes->RegisterShape(res::CResLock(resource), false, nullptr);
                loaded = shapes->AsTriMesh(id) != nullptr;
            }
            if (!loaded) {
                // Without its mesh the ground is missing: soldiers would float.
                mLevel->ReportFileProblem("ground mesh", mesh, true);
                continue;
            }
            // No pose is passed, and none is read from the child, so the mesh goes in with the
            // coordinates it was stored with.
            const phyGeom geom = physics.CreateGeomGroundTriMesh(id);
            if (!geom.IsOk()) {
                continue;
            }
            phyCOP cop = geom.GetCOP();
            // Ground uses class and filter 8, where the collision geoms filter on 2. It gets no
            // user data, so code that reads a geom's record must cope with ground having none from
            // here.
            cop.SetIntersectionClass(8);
            cop.SetIntersectionClassFilter(8);
            geom.SetDrawDebugFlags(0x24);
            mLevel->AddStaticGeom(geom);
        }
    }
    return true;
}

}  // namespace GR4
}  // namespace vdl
