/*
 * Fills a group with physics entities described by a resource's scene tree and serves them by
 * name. Load walks the tree, TryToAddEntity passes each node's descriptors to the matching Add
 * method, and Set records the resulting handle in one sorted table. The geom, body and system
 * loaders read and check their values before they create anything, so a refused descriptor leaves
 * only a notice. Bodies go into the system held in mCurrentCRS, which AddCRS swaps for the
 * duration of its own body list. The phyGroup methods at the end work on the same table through
 * the group's weak record, and Destroy takes the entities down before the group itself.
 */
#include "phy/CGroup.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "krt/dbg/Notify.h"
#include "phy/CConstrainedParticleSystem.h"
#include "phy/CConstrainedRigidSystem.h"
#include "phy/CShapeManager.h"
#include "phy/CUniverse.h"
#include "phy/phyAPI.h"
#include "phy/res/CTriMesh_Descriptor.h"
#include "res/CRes.h"
#include "res/CResLock.h"
#include "res/CResRef.h"

namespace vdl {
namespace phy {

namespace {

using TGroupStr = CGroup::TName;
using TGroupVec = GVec3<float>;
using TGroupQuat = numeric::TQuaternion<float>;

// Required values of one descriptor, read with their cell kinds checked. The
// first failure is kept; nothing read after it is used.
class TDescriptorReader {
public:
    // The dictionary is held by reference, so the lock passed in must outlive the reader.
    explicit TDescriptorReader(const res::CResLock& dict) : mDict(dict) {}

    bool Ok() const { return mWhy == nullptr; }
    const char* Why() const { return mWhy; }
    const char* Key() const { return mKey; }
    // Failing calls record the reason here and still return a neutral value, so a loader can read
    // a whole run of keys and test Ok() once before it creates anything.
    void Fail(const char* key, const char* why) {
        if (mWhy != nullptr) return;
        mKey = key;
        mWhy = why;
    }

    res::CResLock Cell(const char* key) { return mDict(TGroupStr(key)); }
    uint32_t UInt(const char* key) { return UIntOf(Cell(key), key); }
    uint32_t UIntOf(const res::CResLock& cell, const char* key) {
        if (!cell.IsOk()) return Fail(key, "missing"), 0u;
        if ((cell.Type() != res::eInt && cell.Type() != res::eUInt) || cell.GetCell()->IsNumericVector()) {
            return Fail(key, "not an integer"), 0u;
        }
        // The stored value is handed out unsigned: a stored -1 arrives as 4294967295, which is why
        // counts such as vel_iter need an upper bound in their caller.
        return cell.GetCell()->mValue;
    }
    bool Bool(const char* key) { return UInt(key) != 0; }
    float Float(const char* key) { return FloatOf(Cell(key), key); }
    float FloatOf(const res::CResLock& cell, const char* key) {
        if (!cell.IsOk()) return Fail(key, "missing"), 0.0f;
        if (cell.GetCell()->IsNumericVector() ||
            (cell.Type() != res::eFloat && cell.Type() != res::eInt && cell.Type() != res::eUInt)) {
            return Fail(key, "not a number"), 0.0f;
        }
        const float value = cell.AsFloat(0.0f);
        if (!std::isfinite(value)) Fail(key, "not finite");
        return value;
    }
    float Positive(const char* key) { return PositiveOf(Cell(key), key); }
    float PositiveOf(const res::CResLock& cell, const char* key) {
        const float value = FloatOf(cell, key);
        // Zero is refused as well as negatives. The value is still returned after a failure, so it
        // means nothing until Ok() has been tested.
        if (Ok() && !(value > 0.0f)) Fail(key, "not above 0");
        return value;
    }
    // n floats from an array; every component must be a finite number.
    bool Floats(const res::CResLock& cell, const char* key, float* out, uint32_t n) {
        if (!cell.IsOk()) return Fail(key, "missing"), false;
        if (cell.Type() != res::eArray && !cell.GetCell()->IsNumericVector() && !cell.GetCell()->IsTypedArray()) {
            return Fail(key, "not an array"), false;
        }
        if (cell.Type() == res::eArray) {
            // A longer array is accepted and its extra elements are ignored.
            if (cell.Size() < n) return Fail(key, "too few numbers"), false;
            for (uint32_t i = 0; i < n; ++i) {
                out[i] = FloatOf(cell[i], key);
                if (!Ok()) return false;
            }
            return true;
        }
        const res::BinArray raw = cell.AsBinArray(res::BinArray());
        // The size test is in bytes and the product is taken in 64 bits so that a large count
        // cannot wrap: a pose of 7 floats needs at least 28 bytes.
        if (!cell.GetCell()->IsTypedArray() || raw.mData == nullptr || uint64_t(raw.mElemSize) * raw.mCount < 4u * n) {
            return Fail(key, "too few numbers"), false;
        }
        // The copy does not depend on how the raw resource bytes are aligned.
        std::memcpy(out, raw.mData, 4u * n);
        for (uint32_t i = 0; i < n; ++i) {
            if (!std::isfinite(out[i])) return Fail(key, "not finite numbers"), false;
        }
        return true;
    }
    TGroupVec Vec3(const char* key) { return Vec3Of(Cell(key), key); }
    TGroupVec Vec3Of(const res::CResLock& cell, const char* key) {
        float v[3] = {0.0f, 0.0f, 0.0f};
        Floats(cell, key, v, 3);
        return TGroupVec(v[0], v[1], v[2]);
    }
    TGroupVec PositiveVec3Of(const res::CResLock& cell, const char* key) {
        const TGroupVec v = Vec3Of(cell, key);
        if (Ok() && !(v.x > 0.0f && v.y > 0.0f && v.z > 0.0f)) Fail(key, "not above 0");
        return v;
    }
    // A unit quaternion; a zero one is refused, others are normalised.
    TGroupQuat QuatOf(const float* q, const char* key) {
        const TGroupQuat r(q[0], q[1], q[2], q[3]);
        const float len2 = r.LengthSquared();
        // Squares can overflow although every component is finite: a component of 1e20 squares to
        // 1e40, beyond the float range, so the length is infinite and the quaternion is refused
        // here too. The lower bound stands for a length of about 1e-6.
        if (!(len2 > 1e-12f) || !std::isfinite(len2)) return Fail(key, "zero quaternion"), TGroupQuat::Identity();
        return r.Normalized();
    }
    TGroupQuat Quat(const char* key) {
        float q[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        if (!Floats(Cell(key), key, q, 4)) return TGroupQuat::Identity();
        return QuatOf(q, key);
    }
    // Seven floats in a fixed order: position x, y, z, then quaternion x, y, z, w. The position is
    // taken as stored, while the quaternion part passes through QuatOf and is normalised.
    TPosQuatPhy PosQuatOf(const res::CResLock& cell, const char* key) {
        float v[7] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
        if (!Floats(cell, key, v, 7)) return TPosQuatPhy();
        return TPosQuatPhy(TGroupVec(v[0], v[1], v[2]), QuatOf(v + 3, key));
    }
    res::CResLock Dict(const char* key) {
        const res::CResLock cell = Cell(key);
        if (!cell.IsOk()) return Fail(key, "missing"), res::CResLock();
        if (cell.Type() != res::eDict) return Fail(key, "not a dictionary"), res::CResLock();
        return cell;
    }

    // The five collision keys, applied when the descriptor was sound.
    void ReadCollision() {
        mCollision[0] = UInt("collision_class");
        mCollision[1] = UInt("collision_filter");
        mCollision[2] = UInt("intersection_class");
        mCollision[3] = UInt("intersection_filter");
        mCollision[4] = UInt("intersection_response");
    }
    void ApplyCollision(phyCOP cop) const {
        cop.SetCollisionClass(mCollision[0]);
        cop.SetCollisionClassFilter(mCollision[1]);
        cop.SetIntersectionClass(mCollision[2]);
        cop.SetIntersectionClassFilter(mCollision[3]);
        cop.SetIntersectionClassReportType(mCollision[4]);
    }

private:
    const res::CResLock& mDict;
    const char* mKey = nullptr;
    const char* mWhy = nullptr;
    uint32_t mCollision[5] = {};
};

// One shape of a geom or body descriptor: the first known kind present.
struct TGroupShape {
    enum EKind { eNone, eSphere, eCapsule, eBox, eMesh, ePlane };
    EKind mKind = eNone;
    float mRadius = 0.0f, mHeight = 0.0f;
    TGroupVec mHalfSizes, mPoint, mNormal;
    bool mHalfSpace = false;
    TPosQuatPhy mS2P;
    // The lock is only carried along here; RegisterMesh uses it after the rest of the descriptor
    // has passed its checks.
    res::CResLock mMesh;
};

// The kinds are tried in the order plane, sphere, capsule, box, mesh, and the first one present
// decides. A sphere with a bad radius therefore fails the whole descriptor even when a box stands
// beside it. Bodies pass planes as false, so a plane alone counts as no known shape for them.
void ReadShape(TDescriptorReader& in, bool planes, TGroupShape& out) {
    const res::CResLock shape = in.Dict("shape");
    if (!in.Ok()) return;
    TDescriptorReader s(shape);
    res::CResLock cell;
    if (planes && (cell = shape(TGroupStr("plane"))).IsOk()) {
        TDescriptorReader p(cell);
        out.mKind = TGroupShape::ePlane;
        out.mPoint = p.Vec3("point");
        out.mNormal = p.Vec3("normal");
        out.mHalfSpace = p.Bool("is_halfspace");
        // The test is on the squared length, so normals of about 1e-6 or shorter are refused.
        // Longer ones are kept at their stored length.
        if (p.Ok() && !(Dot(out.mNormal, out.mNormal) > 1e-12f)) p.Fail("normal", "zero normal");
        // The nested reader has its own failure state, which must be copied to the outer one or
        // the caller would see a sound descriptor. The copied pointers refer to string literals
        // and so outlive the nested reader.
        if (!p.Ok()) in.Fail(p.Key(), p.Why());
        return;
    }
    if ((cell = shape(TGroupStr("sphere"))).IsOk()) {
        TDescriptorReader p(cell);
        out.mKind = TGroupShape::eSphere;
        out.mRadius = p.Positive("radius");
        out.mS2P = p.PosQuatOf(p.Cell("posquat_s2p"), "posquat_s2p");
        if (!p.Ok()) in.Fail(p.Key(), p.Why());
        return;
    }
    if ((cell = shape(TGroupStr("capsule"))).IsOk()) {
        TDescriptorReader p(cell);
        out.mKind = TGroupShape::eCapsule;
        out.mRadius = p.Positive("radius");
        out.mHeight = p.Positive("height");
        out.mS2P = p.PosQuatOf(p.Cell("posquat_s2p"), "posquat_s2p");
        if (!p.Ok()) in.Fail(p.Key(), p.Why());
        return;
    }
    if ((cell = shape(TGroupStr("box"))).IsOk()) {
        TDescriptorReader p(cell);
        out.mKind = TGroupShape::eBox;
        out.mHalfSizes = p.PositiveVec3Of(p.Cell("half_sizes"), "half_sizes");
        out.mS2P = p.PosQuatOf(p.Cell("posquat_s2p"), "posquat_s2p");
        if (!p.Ok()) in.Fail(p.Key(), p.Why());
        return;
    }
    if ((cell = shape(TGroupStr("mesh"))).IsOk()) {
        if (cell.Type() != res::eDict) return in.Fail("mesh", "not a dictionary");
        out.mKind = TGroupShape::eMesh;
        out.mMesh = cell;
        return;
    }
    in.Fail("shape", "holds no known shape");
}

// A registered mesh shape and its descriptor, or kInvalid.
unsigned RegisterMesh(const res::CResLock& mesh, const CTriMesh_Descriptor*& desc) {
    CShapeManager* shapes = phyShapeManager::GetImp(phyAPI::GetShapeManager());
    desc = nullptr;
    if (shapes == nullptr) return ~0u;
    const unsigned id = shapes->RegisterShape(mesh, false, nullptr);
    desc = shapes->AsTriMesh(id);
    return id;
}

}  // namespace

// The weak record is what handles point to. The group takes its own reference so that the record
// is still there when the destructor clears mObject.
CGroup::CGroup(CUniverse* world) : mUniverse(world) {
    mWeak = new GWeakObj<CGroup>();
    mWeak->mObject = this;
    mWeak->AddRef();
}

CGroup::~CGroup() {
    // This drops the handles without calling Destroy on the entities; DestroyEntities has to run
    // first if they are to go with the group.
    mEntities.clear();
    // Cleared before the release, because handles may keep the record longer than the group lives.
    mWeak->mObject = nullptr;
    mWeak->Release();
}

// A name already in the table gets the new handle in place of the old one, and the earlier entity
// is not destroyed here. Among equal names in a resource the last one loaded is therefore the one
// that is found.
void CGroup::Set(const TName& name, const phyEntity& entity) {
    // GetText() yields a character pointer, as its use with %s shows, so the table is ordered by
    // text address and not alphabetically. Lookup relies on equal names sharing one text, and
    // FindEntity must keep exactly this comparison or its binary search will miss entries.
    auto less = [](const std::pair<TName, phyEntity>& e, const TName& n) { return e.first.GetText() < n.GetText(); };
    auto it = std::lower_bound(mEntities.begin(), mEntities.end(), name, less);
    if (it != mEntities.end() && it->first == name) {
        it->second = entity;
    } else {
        mEntities.insert(it, std::make_pair(name, entity));
    }
}

IEntity* CGroup::FindEntity(const TName& name) const {
    auto less = [](const std::pair<TName, phyEntity>& e, const TName& n) { return e.first.GetText() < n.GetText(); };
    auto it = std::lower_bound(mEntities.begin(), mEntities.end(), name, less);
    if (it == mEntities.end() || !(it->first == name)) return nullptr;
    return IEntity::GetImp(const_cast<phyEntity&>(it->second));
}

// Unlike Set, this refuses a name that is already present, even when the entity behind it has
// died. The entity must also belong to the group's own universe, which each kind stores in a
// different place.
bool CGroup::AddEntity(const TName& name, IEntity* entity) {
    if (entity == nullptr || FindEntity(name) != nullptr) return false;
    CUniverse* owner = nullptr;
    switch (entity->GetEntityType()) {
        case IEntity::eGeom:
            owner = static_cast<CUniverse*>(static_cast<CGeom*>(entity)->GetWorld());
            break;
        case IEntity::eRigidSystem:
            owner = static_cast<CConstrainedRigidSystem*>(entity)->mUniverse;
            break;
        case IEntity::eParticleSystem:
            owner = static_cast<CConstrainedParticleSystem*>(entity)->mUniverse;
            break;
        case IEntity::eRigid: {
            const CRigid* body = static_cast<CRigid*>(entity);
            // A body reaches its universe through its system. One without an owner yields null and
            // so does not match the group's universe.
            owner = body->mOwner != nullptr ? static_cast<CConstrainedRigidSystem*>(body->mOwner)->mUniverse : nullptr;
            break;
        }
        default:
            return false;
    }
    if (owner != mUniverse) return false;
    Set(name, entity->GetEntityAPI());
    return true;
}

bool CGroup::Load(const res::CResLock& lock, int flags) {
    mLoadFlags = flags;
    if (!lock.IsOk()) return false;
    const res::CResLock scene = lock(TName("Scene"));
    if (!scene.IsOk()) return false;
    // Kept only for the notices written during the walk and reset at the end, so that no pointer
    // into the resource remains in the group.
    mSource = lock.GetRes() != nullptr ? lock.GetRes()->GetSourceInfo() : nullptr;
    std::vector<std::pair<TName, res::CResLock>> stack;
    stack.emplace_back(TName("Scene"), scene);
    // Each node is visited once: the walk follows the tree the resource stores.
    while (!stack.empty()) {
        // The item is copied out because the pushes further down may reallocate the stack.
        const std::pair<TName, res::CResLock> item = stack.back();
        stack.pop_back();
        // A node that is not a dictionary is skipped together with whatever lies below it.
        if (item.second.Type() != res::eDict) continue;
        TryToAddEntity(item.first, item.second);
        const res::CResLock childs = item.second(TName("Childs"));
        if (childs.Type() != res::eDict) continue;
        for (uint32_t i = 0; i < childs.Size(); ++i) {
            // The stack returns the last child first: with children A and B, B and its whole
            // subtree are loaded before A. This order matters for bodies, whose system depends on
            // what has been loaded so far.
            stack.emplace_back(childs.DictKey(i).AsStrId(TName()), childs.DictVal(i));
        }
    }
    mSource = nullptr;
    return true;
}

bool CGroup::TryToAddEntity(const TName& name, const res::CResLock& node) {
    const res::CResLock phy = node(TName("phy"));
    if (phy.Type() != res::eDict) return false;
    bool any = false;
    res::CResLock d;
    // One node may carry several descriptors. The Add call stands to the left of the || because
    // the other way round an earlier success would short-circuit it and the later descriptors
    // would not be loaded.
    if ((d = phy(TName("phyGeom_Descriptor"))).IsOk()) any = AddGeom(name, d) || any;
    if ((d = phy(TName("phyCPS_Descriptor"))).IsOk()) any = AddCPS(name, d) || any;
    if ((d = phy(TName("phyCRS_Descriptor"))).IsOk()) any = AddCRS(name, d) || any;
    if ((d = phy(TName("phyRigid_Descriptor"))).IsOk()) any = AddRigid(name, d) || any;
    if ((d = phy(TName("phyJoint_Descriptor"))).IsOk()) any = AddJoint(name, d) || any;
    return any;
}

namespace {

// Returns false in every case, so a loader can report and leave in a single statement.
bool Refuse(const char* source, const CGroup::TName& node, const char* what, const char* key, const char* why) {
    VDL_NOTIFY(krt::dbg::LIB_PHY, "group %s, node \"%s\": %s skipped, \"%s\" %s", source != nullptr ? source : "?",
               node.GetText(), what, key != nullptr ? key : "?", why);
    return false;
}

}  // namespace

bool CGroup::AddGeom(const TName& name, const res::CResLock& descriptor) {
    // A kind left out of the load flags is passed over without a notice, since this is a choice of
    // the caller and not an error in the data.
    if ((mLoadFlags & eGeoms) == 0) return false;
    if (descriptor.Type() != res::eDict) return Refuse(mSource, name, "geom", "phyGeom_Descriptor", "not a dictionary");
    TDescriptorReader in(descriptor);
    const TGroupVec pos = in.Vec3("pos");
    const TGroupQuat rot = in.Quat("rot");
    const int flags = (in.Bool("is_static") ? CGeom::eStatic : 0) | (in.Bool("is_boundary") ? CGeom::eBoundary : 0);
    const bool disabled = in.Bool("is_disabled");
    in.ReadCollision();
    TGroupShape shape;
    ReadShape(in, true, shape);
    // Nothing has been created up to here, so a refusal needs no clean-up.
    if (!in.Ok()) return Refuse(mSource, name, "geom", in.Key(), in.Why());
    phyUniverse world(mUniverse->mWeak);
    const TPosQuatPhy pose(pos, rot);
    phyGeom geom;
    switch (shape.mKind) {
        case TGroupShape::ePlane:
            geom = world.CreateGeomPlane(shape.mPoint, rot.Rotate(shape.mNormal), shape.mHalfSpace);
            break;
        case TGroupShape::eSphere:
            geom = world.CreateGeomSphere(shape.mRadius, pose, shape.mS2P, flags);
            break;
        case TGroupShape::eCapsule:
            geom = world.CreateGeomCapsule(shape.mRadius, shape.mHeight, pose, shape.mS2P, flags);
            break;
        case TGroupShape::eBox:
            geom = world.CreateGeomBox(shape.mHalfSizes, pose, shape.mS2P, flags);
            break;
        case TGroupShape::eMesh: {
            const CTriMesh_Descriptor* mesh = nullptr;
            const unsigned id = RegisterMesh(shape.mMesh, mesh);
            if (mesh == nullptr) return Refuse(mSource, name, "geom", "mesh", "is not a readable mesh");
            // Only the convex form receives the pose and the flags; the ground mesh is created
            // from its id alone. Both results are wrapped in phyGeom to give the conditional one
            // common type.
            geom = mesh->mIsConvex ? phyGeom(world.CreateGeomConvexTriMesh(id, pose, TPosQuatPhy(), flags))
                                   : phyGeom(world.CreateGeomGroundTriMesh(id));
            break;
        }
        default:
            break;
    }
    CGeom* g = phyGeom::GetImp(geom);
    if (g == nullptr) return false;
    if (disabled) geom.SetEnabled(false);
    in.ApplyCollision(geom.GetCOP());
    Set(name, g->GetEntityAPI());
    return true;
}

bool CGroup::AddCPS(const TName& name, const res::CResLock& descriptor) {
    if ((mLoadFlags & eParticleSystems) == 0) return false;
    TDescriptorReader in(descriptor);
    // The collision keys are checked before the system exists, so a bad one creates nothing. The
    // remaining keys are left to CreateCPS, which gets the whole descriptor.
    in.ReadCollision();
    if (!in.Ok()) return Refuse(mSource, name, "particle system", in.Key(), in.Why());
    CConstrainedParticleSystem* system = mUniverse->CreateCPS(descriptor);
    if (system == nullptr) return false;
    in.ApplyCollision(phyCOP(&system->mCOP));
    Set(name, system->GetEntityAPI());
    return true;
}

bool CGroup::AddCRS(const TName& name, const res::CResLock& descriptor) {
    if ((mLoadFlags & eRigidSystems) == 0) return false;
    if (descriptor.Type() != res::eDict) return Refuse(mSource, name, "rigid system", "phyCRS_Descriptor", "not a dictionary");
    TDescriptorReader in(descriptor);
    const res::CResLock rigids = in.Cell("array_rigids");
    if (rigids.IsOk() && rigids.Type() != res::eArray) in.Fail("array_rigids", "not an array");
    // A system without array_rigids is valid and simply starts with no bodies.
    const uint32_t count = rigids.IsOk() && rigids.Type() == res::eArray ? rigids.Size() : 0u;
    // The body pool's 16-bit ids.
    constexpr uint32_t kPoolCapacity = decltype(CConstrainedRigidSystem::mRigids)::kMaxBuckets * 32u;
    if (count > kPoolCapacity) in.Fail("array_rigids", "holds more bodies than a system's pool");
    phyCRS::TParams params;
    params.mMaxRigids = count;
    params.mMaxConstraints = 10;
    // The pools are sized from the body list: 20 bodies give room for 20 rigids and 200 pairs,
    // while the constraint limit stays at 10 whatever the count.
    params.mMaxPairs = 10 * count;
    params.mBroadPhase = 0;
    params.mExtents = params.mCellSize = TGroupVec(10.0f, 10.0f, 10.0f);
    params.mCellSize = TGroupVec(1.0f, 1.0f, 1.0f);
    params.mCellScale = TGroupVec(1.0f, 1.0f, 1.0f);
    params.mFixedDT = in.Float("fixed_dt");
    // Under 0.1 ms a frame would take thousands of steps (0 would never end); above 1 s is no sub-step.
    if (in.Ok() && !(params.mFixedDT >= 0.0001f && params.mFixedDT <= 1.0f)) {
        in.Fail("fixed_dt", "outside [0.0001, 1]");
    }
    params.mRequiresCCD = in.Bool("requires_ccd");
    params.mVelIterations = in.UInt("vel_iter");
    params.mVelSubIterations = in.UInt("vel_subiter");
    params.mPosIterations = in.UInt("pos_iter");
    // Optional: shock-propagation passes (without it the system's default, none).
    const res::CResLock shock = in.Cell("shock_iter");
    if (shock.IsOk()) params.mShockIterations = in.UIntOf(shock, "shock_iter");
    // One message serves all four counts, so the notice names vel_iter even when another of them
    // is too high.
    if (in.Ok() && (params.mVelIterations > kMaxIterations || params.mVelSubIterations > kMaxIterations ||
                    params.mPosIterations > kMaxIterations || params.mShockIterations > kMaxIterations)) {
        in.Fail("vel_iter", "or another iteration count is above 1000");
    }
    const float linearDrag = in.Float("linear_drag"), angularDrag = in.Float("angular_drag");
    const float restitution = in.Float("restitution");
    const float dynamicFriction = in.Float("dynamic_friction"), staticFriction = in.Float("static_friction");
    const uint32_t priority = in.UInt("priority");
    in.ReadCollision();
    if (!in.Ok()) return Refuse(mSource, name, "rigid system", in.Key(), in.Why());
    phyUniverse world(mUniverse->mWeak);
    phyCRS system = world.CreateCRS(params);
    if (!system.IsOk()) return false;
    system.SetAirDragCoeff(linearDrag, angularDrag);
    // Static friction is raised to the dynamic value when it is lower: 0.4 static with 0.6 dynamic
    // becomes 0.6 for both.
    system.SetDefaultMaterialParams(restitution, dynamicFriction, std::max(staticFriction, dynamicFriction));
    system.SetPriority(priority);
    in.ApplyCollision(system.GetCOP());
    // AddRigid places bodies in mCurrentCRS, so the new system is made current for its own list
    // and the earlier one is put back afterwards. Without the restore, later free-standing bodies
    // would land in this system's pool, which is sized for its own list only.
    CConstrainedRigidSystem* previous = mCurrentCRS;
    mCurrentCRS = CConstrainedRigidSystem::GetImp(system);
    for (uint32_t i = 0; i < count; ++i) {
        const res::CResLock element = rigids[i];
        const res::CResLock body = element(TName("phyRigid_Descriptor"));
        // An element without a body descriptor is passed over silently, while one whose name is
        // not a string is reported under the system's name. Neither stops the loop, nor does a
        // body that AddRigid refuses, so the system may end up with fewer bodies than count.
        if (!body.IsOk()) continue;
        const res::CResLock bodyName = element(TName("name"));
        if (bodyName.Type() != res::eString && bodyName.Type() != res::eId) {
            Refuse(mSource, name, "rigid body", "name", "is not a string");
            continue;
        }
        AddRigid(TName(bodyName.AsChar("")), body);
    }
    mCurrentCRS = previous;
    Set(name, system);
    return true;
}

bool CGroup::AddRigid(const TName& name, const res::CResLock& descriptor) {
    if ((mLoadFlags & eRigids) == 0) return false;
    if (descriptor.Type() != res::eDict) return Refuse(mSource, name, "rigid body", "phyRigid_Descriptor", "not a dictionary");
    TDescriptorReader in(descriptor);
    const TPosQuatPhy pose(in.Vec3("pos"), in.Quat("rot"));
    // Bit 0 is can_freeze and bit 1 is requires_ccd, so a body with both set gets 3.
    const int flags = (in.Bool("can_freeze") ? 1 : 0) + 2 * (in.Bool("requires_ccd") ? 1 : 0);
    const res::CResLock massCell = in.Cell("mass");
    const bool hasMass = massCell.IsOk();
    // A mass takes precedence and the density is then not even read. Without a mass, density
    // becomes mandatory and this variable holds it, which is why hasMass has to decide between
    // SetMass and SetDensity below.
    const float mass = hasMass ? in.PositiveOf(massCell, "mass") : in.Positive("density");
    const res::CResLock inertiaCell = in.Cell("local_inertia");
    const TGroupVec inertia = inertiaCell.IsOk() ? in.PositiveVec3Of(inertiaCell, "local_inertia") : TGroupVec();
    in.ReadCollision();
    TGroupShape shape;
    ReadShape(in, false, shape);
    if (!in.Ok()) return Refuse(mSource, name, "rigid body", in.Key(), in.Why());
    // The system is chosen in three steps: the current one, else the first rigid system of the
    // universe, else a small internal one made here. The choice stays in mCurrentCRS, so later
    // free-standing bodies share it.
    if (mCurrentCRS == nullptr) {
        mCurrentCRS = static_cast<CConstrainedRigidSystem*>(mUniverse->GetFirstSystem(IEntity::eRigidSystem));
    }
    if (mCurrentCRS == nullptr) {
        phyUniverse world(mUniverse->mWeak);
        phyCRS::TParams params;
        params.mMaxRigids = 10;
        params.mMaxConstraints = 10;
        params.mMaxPairs = 100;
        params.mBroadPhase = 0;
        params.mExtents = params.mCellSize = params.mCellScale = TGroupVec(10.0f, 10.0f, 10.0f);
        params.mCellSize = params.mCellScale = TGroupVec(1.0f, 1.0f, 1.0f);
        phyCRS internal = world.CreateCRS(params);
        if (!internal.IsOk()) return false;
        internal.SetDrawDebugFlags(3);
        mCurrentCRS = CConstrainedRigidSystem::GetImp(internal);
        // Entering the internal system in the table lets DestroyEntities find it. An entity
        // already stored under that name is left in place.
        if (FindEntity(TName(kInternalCRSName)) == nullptr) Set(TName(kInternalCRSName), internal);
    }
    phyCRS system = mCurrentCRS->GetEntityAPI().get<phyCRS>();
    phyRigid body;
    switch (shape.mKind) {
        case TGroupShape::eSphere:
            body = system.CreateRigidSphere(shape.mRadius, pose, shape.mS2P);
            break;
        case TGroupShape::eCapsule:
            body = system.CreateRigidCapsule(shape.mRadius, shape.mHeight, pose, shape.mS2P);
            break;
        case TGroupShape::eBox:
            body = system.CreateRigidBox(shape.mHalfSizes, pose, shape.mS2P);
            break;
        case TGroupShape::eMesh: {
            const CTriMesh_Descriptor* mesh = nullptr;
            const unsigned id = RegisterMesh(shape.mMesh, mesh);
            // Bodies accept convex meshes only, whereas AddGeom also takes other meshes as ground.
            if (mesh == nullptr || !mesh->mIsConvex) {
                return Refuse(mSource, name, "rigid body", "mesh", "is not a readable convex mesh");
            }
            body = system.CreateRigidConvex(id, pose, TPosQuatPhy());
            break;
        }
        default:
            break;
    }
    if (!body.IsOk()) return false;
    body.SetFlags(flags);
    if (hasMass) {
        body.SetMass(mass, true);
    } else {
        body.SetDensity(mass, true);
    }
    // This must follow the mass: CRigid::SetMass with recomputation on derives the inertia from
    // the shape and would overwrite the values given here.
    if (inertiaCell.IsOk()) body.SetLocalInertia(TMat33::Diagonal(inertia.x, inertia.y, inertia.z));
    in.ApplyCollision(body.GetCOP());
    Set(name, phyEntity(body));
    return true;
}

// Works on copies of the handles, sorted into geoms and bodies first and systems second. The table
// is emptied before the first Destroy, so it holds no handles to entities that are going away.
void CGroup::DestroyEntities() {
    std::vector<phyEntity> leaves, systems;
    for (auto& e : mEntities) {
        if (IEntity::GetImp(e.second) == nullptr) continue;
        const uint32_t kind = e.second.index();
        if (kind == IEntity::eGeom || kind == IEntity::eRigid) leaves.push_back(e.second);
        // Inserting at the front means that systems are destroyed in the reverse of their table
        // order.
        if (kind == IEntity::eRigidSystem || kind == IEntity::eParticleSystem) systems.insert(systems.begin(), e.second);
    }
    mEntities.clear();
    // Destroying one entity may take others with it (a system its bodies):
    // each handle is checked again before its Destroy.
    for (phyEntity& e : leaves) {
        if (IEntity::GetImp(e) == nullptr) continue;
        if (e.index() == IEntity::eGeom) e.get<phyGeom>().Destroy();
        if (e.index() == IEntity::eRigid) e.get<phyRigid>().Destroy();
    }
    for (phyEntity& e : systems) {
        if (IEntity::GetImp(e) == nullptr) continue;
        if (e.index() == IEntity::eRigidSystem) e.get<phyCRS>().Destroy();
        if (e.index() == IEntity::eParticleSystem) e.get<phyCPS>().Destroy();
    }
}

}  // namespace phy

// Counts table entries, including those whose entity has died elsewhere, so it can exceed the
// number that First and Next deliver. The handle must refer to a live group, here and in the
// methods below that go straight to mObject.
int phyGroup::GetNumEntities() const { return int(mRecord->mObject->mEntities.size()); }

phyEntity phyGroup::FindEntity(const TName& name) const {
    phy::IEntity* e = mRecord->mObject->FindEntity(name);
    return e != nullptr ? e->GetEntityAPI() : phyEntity();
}

bool phyGroup::First(TName& name, phyEntity& entity) const {
    // The cursor lives in the group and not in the handle, so two iterations over one group
    // disturb each other, even through different handles. Adding an entity during a walk may shift
    // entries past the cursor.
    mRecord->mObject->mCursor = 0;
    return Next(name, entity);
}

bool phyGroup::Next(TName& name, phyEntity& entity) const {
    phy::CGroup* g = mRecord->mObject;
    // Entries whose entity died elsewhere are passed over.
    while (g->mCursor < g->mEntities.size()) {
        // The cursor moves on before the entry is tested, so a dead one cannot hold up the loop.
        auto& e = g->mEntities[g->mCursor++];
        if (phy::IEntity::GetImp(e.second) == nullptr) continue;
        name = e.first;
        entity = e.second;
        return true;
    }
    return false;
}

bool phyGroup::AddEntity(const TName& name, phyEntity& entity) const {
    return mRecord->mObject->AddEntity(name, phy::IEntity::GetImp(entity));
}

phyUniverse phyGroup::GetUniverse() const { return mRecord->mObject->mUniverse->GetEntityAPI().get<phyUniverse>(); }
void phyGroup::SetUserData(void* data) const { mRecord->mObject->mUserData = data; }
void* phyGroup::GetUserData() const { return mRecord->mObject->mUserData; }
void phyGroup::SetDrawDebugFlags(int flags) const { mRecord->mObject->mDrawDebugFlags = flags; }

bool phyGroup::Destroy() {
    if (!IsOk()) return false;
    // The group pointer is taken first because the steps after ReleaseRecord no longer go through
    // the handle.
    phy::CGroup* group = mRecord->mObject;
    auto& list = group->mUniverse->mGroups;
    // The universe lists its groups by plain pointer, so the entry has to go before the group is
    // deleted.
    list.erase(std::remove(list.begin(), list.end(), group), list.end());
    const bool last = ReleaseRecord();
    group->DestroyEntities();
    delete group;
    return last;
}

phyGroup phyUniverse::CreateGroup(const krt::HashString<krt::CHStrMgrNS>&, const res::CResRef& resource,
                                  int flags) const {
    if (!IsOk()) return phyGroup();
    phy::CUniverse* world = Imp();
    auto* group = new phy::CGroup(world);
    // Load returns false only before its walk begins, so a failed group has no entities and can be
    // deleted directly. A refused node does not make it fail: the group is then created without
    // that entity.
    if (!group->Load(res::CResLock(resource), flags)) {
        delete group;
        return phyGroup();
    }
    world->mGroups.push_back(group);
    return phyGroup(group->mWeak);
}

}  // namespace vdl
