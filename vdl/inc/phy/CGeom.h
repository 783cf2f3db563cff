// Geoms: a shape placed in a physics world (or on a rigid body) with its
// pivot, current and previous pose, collision parameters, material and a
// cached bounding volume; the entity interface every physics object shares;
// and the handle pattern: a counted weak record that outlives its object, and
// one-pointer public handles on it. Main thread only.
#pragma once

#include <cstdint>

#include "dtl/CRefCount.h"
#include "dtl/variant.h"
#include "krt/strings/HashString.h"
#include "numeric/GPosQuat.h"
#include "numeric/TFixedPoint.h"
#include "phy/col/SimpleBV.h"
#include "phy/shapes/Shapes.h"

namespace vdl {

class phyEntity;
class CPropTable;
struct phyQueryGroundReport;
class phyQueryRayCastResults;
class phyQueryIntersectionResults;
class phyGroup;
struct phyMultiPointContactReport;
namespace res {
class CResRef;
}  // namespace res

namespace phy {

class CUniverse;
using TPosQuatPhy = GPosQuat<float>;
using TPosQuatFixed = GPosQuat<numeric::TFixedPoint<15u, int>>;

// Fixed-point poses (15 fraction bits): into floats exactly; out of floats
// truncated toward zero and saturated.
TPosQuatPhy ToFloatPose(const TPosQuatFixed& pose);
TPosQuatFixed ToFixedPose(const TPosQuatPhy& pose);

// The object side of a handle: the object holds one count and clears mObject
// when it is destroyed; each handle holds one more count.
template <class T>
class GWeakObj : public dtl::CRefCount {
public:
    T* mObject = nullptr;
};

// Collision group, class, class filter; intersection group, class, class
// filter, report type.
struct TCollidableObjectParams {
    uintptr_t mCollisionGroup = 0;
    uint32_t mCollisionClass = 0xFFFFFFFFu;
    uint32_t mCollisionClassFilter = 0xFFFFFFFFu;
    uintptr_t mIntersectionGroup = 0;
    uint32_t mIntersectionClass = 0xFFFFFFFFu;
    uint32_t mIntersectionClassFilter = 0xFFFFFFFFu;
    uint32_t mIntersectionReportType = 0;

    // Pair filters of the broad phases (objects, then these records as user data).
    static bool DefaultCollisionPFCB(void* objectA, void* paramsA, void* objectB, void* paramsB);
    static bool DefaultIntersectionPFCB(void* objectA, void* paramsA, void* objectB, void* paramsB);
};

class IGeomWorld;

class IEntity {
public:
    enum EEntityType : int { eWorld = 0, eRigidSystem = 1, eParticleSystem = 2, eGeom = 3, eRigid = 4, eJoint = 5 };
    virtual ~IEntity() = default;
    virtual int GetEntityType() const = 0;
    virtual phyEntity GetEntityAPI();
    // Unique among live entities; pointer-wide.
    virtual uintptr_t GetUID() const = 0;
    virtual bool IsEnabled() const = 0;
    // The world interface of an entity of type eWorld; null for the others.
    virtual IGeomWorld* GetGeomWorld() { return nullptr; }
    // The object behind a generic handle; null for a world, an empty or a dead handle.
    static IEntity* GetImp(phyEntity& entity);

    // Position in the owner world's lists, and the list the entity is on
    // (null when on none).
    IEntity* mLinkPrev = nullptr;
    IEntity* mLinkNext = nullptr;
    const void* mLinkList = nullptr;
};

class CGeom;
class CJoint;

// What a geom asks of the world that owns it (entity type 0). The world
// implements it; a geom whose owner does not skips the calls.
class IGeomWorld {
public:
    virtual ~IGeomWorld() = default;
    virtual void AddEntity(IEntity* entity) = 0;
    virtual void RemoveEntity(IEntity* entity) = 0;
    virtual void NotifyEntityDirtyBV(const IEntity* entity) = 0;
    virtual CGeom* GetNextGeom(const CGeom* geom) = 0;
    // The geom leaves the world for good (destroyed, or taken over as a
    // body's geom): whatever holds it as a world geom lets go.
    virtual void NotifyGeomLeaving(CGeom*) {}
};

class CGeom : public IEntity {
public:
    enum EFlags : int32_t { eStatic = 1, eBoundary = 2, eSweptBounds = 4 };

    CGeom(IShape* shape, const TPosQuatPhy& pivot);
    ~CGeom() override;
    CGeom(const CGeom&) = delete;
    CGeom& operator=(const CGeom&) = delete;

    void Init(IEntity* owner, const TPosQuatPhy& pose, int flags);

    int GetEntityType() const override { return eGeom; }
    phyEntity GetEntityAPI() override;
    uintptr_t GetUID() const override { return reinterpret_cast<uintptr_t>(mWeak); }
    bool IsEnabled() const override { return mEnabled; }

    IGeomWorld* GetWorld() const;
    // Marks the volume dirty and tells an owning world.
    void SetDirtyBV();
    bool IsFrozen() const;

    // Poses interpolated over the movement for t in [0, 1].
    TPosQuatPhy GetPQ(float t) const;
    GVec3<float> GetPos(float t) const { return GetPQ(t).mPos; }
    numeric::TQuaternion<float> GetQuat(float t) const { return GetPQ(t).mQuat; }
    col::TMat34 GetTransformP2W(float t) const;
    col::TMat34 GetTransformP2W() const;
    col::TMat34 GetTransformS2W(float t) const;
    col::TMat34 GetTransformS2W() const;
    GVec3<float> ComputeVel() const;
    GVec3<float> ComputeVelRot() const;
    void ComputeVelAndVelRot(GVec3<float>& vel, GVec3<float>& velRot) const;
    GVec3<float> ComputeVelAtGlobalPoint(const GVec3<float>& p) const;
    float ComputeVelUpperBound() const;
    GVec3<float> GetCenterCCD(float t) const;
    void ChangePivot(const TPosQuatPhy& pivot);
    void ComputeBV(col::TSimpleBV3& out) const;
    // The cached volume, recomputed first when dirty.
    const col::TSimpleBV3& GetBV();
    bool ProjectSphereSet(unsigned count, const col::TVec3* centres, unsigned numRadii, const float* radii,
                          col::TProjectionData* out) const;

    // Pose changes of the public handle.
    void SetPQ(const TPosQuatPhy& pose);
    void MovePQ(const TPosQuatPhy& pose, float interval);
    void SetMovementPQ(const TPosQuatPhy& start, const TPosQuatPhy& end, float interval);
    void SetFlags(int flags);
    void SetEnabled(bool enabled);
    // By mDebugDrawFlags: 0x20 the shape (with the flags as its colour
    // routing), 0x40 the pivot and shape frames, while moving 0x80 the
    // interpolated shapes and 0x100 the velocities, 0x200 the volume.
    void DrawDebug(krt::dbg::IGuiDebugObj* obj);

    IShape* mShape;
    TPosQuatPhy mPivot;
    col::TMat34 mPivotMatrix;
    void* mUserData = nullptr;
    int32_t mFlags = 0;
    IEntity* mOwner = nullptr;
    bool mEnabled = true;
    float mMovementInterval = 0.0f;
    TPosQuatPhy mPose;
    TPosQuatPhy mPrevPose;
    GWeakObj<CGeom>* mWeak;
    uintptr_t mProxy = 0;
    TCollidableObjectParams mCOP;
    int32_t mMaterial = -1;
    col::TSimpleBV3 mBV;
    bool mBVDirty = true;
    uint32_t mDebugDrawFlags = 0x21;
};

template <class TShape>
class GGeomWithShape : public CGeom {
public:
    explicit GGeomWithShape(const TPosQuatPhy& pivot) : CGeom(&mTypedShape, pivot) {}
    TShape mTypedShape;
};

class CGeomSphere : public GGeomWithShape<TShapeSphere> {
    using GGeomWithShape::GGeomWithShape;
};
class CGeomCapsule : public GGeomWithShape<TShapeCapsule> {
    using GGeomWithShape::GGeomWithShape;
};
class CGeomBox : public GGeomWithShape<TShapeBox> {
    using GGeomWithShape::GGeomWithShape;
};
class CGeomPlane : public GGeomWithShape<TShapePlane> {
    using GGeomWithShape::GGeomWithShape;
};

// A mesh geom: holds a use of its mesh in the shape manager under mKey and
// gives it back when destroyed.
template <class TShape>
class CGeomManagedShape : public GGeomWithShape<TShape> {
public:
    CGeomManagedShape(unsigned key, const TPosQuatPhy& pivot) : GGeomWithShape<TShape>(pivot), mKey(key) {}
    ~CGeomManagedShape() override;
    unsigned mKey;
};
class CGeomConvexTriMesh : public CGeomManagedShape<TShapeConvexTriMesh> {
    using CGeomManagedShape::CGeomManagedShape;
};
class CGeomGroundTriMesh : public CGeomManagedShape<TShapeGroundTriMesh> {
    using CGeomManagedShape::CGeomManagedShape;
};

}  // namespace phy

// Handle on a counted weak record of a physics object: copying shares the
// record; IsOk is false once the object is gone.
template <class T>
class GPhyHandle {
public:
    GPhyHandle() = default;
    explicit GPhyHandle(phy::GWeakObj<T>* record) : mRecord(record) {
        if (mRecord != nullptr) mRecord->AddRef();
    }
    GPhyHandle(const GPhyHandle& other) : GPhyHandle(other.mRecord) {}
    // Safe for self-assignment: the new record is counted before the old one is released.
    GPhyHandle& operator=(const GPhyHandle& other) {
        phy::GWeakObj<T>* record = other.mRecord;
        if (record != nullptr) record->AddRef();
        ReleaseRecord();
        mRecord = record;
        return *this;
    }
    ~GPhyHandle() { ReleaseRecord(); }

    bool IsOk() const { return mRecord != nullptr && mRecord->mObject != nullptr; }
    phy::GWeakObj<T>* GetRecord() const { return mRecord; }

protected:
    // True when this was the record's last count.
    bool ReleaseRecord() {
        if (mRecord == nullptr) return false;
        const bool last = mRecord->GetRefCount() == 1;
        mRecord->Release();
        mRecord = nullptr;
        return last;
    }
    phy::GWeakObj<T>* mRecord = nullptr;
};

// View on a collision-parameters record.
class phyCOP {
public:
    explicit phyCOP(void* params) : mParams(static_cast<phy::TCollidableObjectParams*>(params)) {}
    void SetCollisionGroup(uintptr_t v) { mParams->mCollisionGroup = v; }
    uintptr_t GetCollisionGroup() const { return mParams->mCollisionGroup; }
    void SetCollisionClass(uint32_t v) { mParams->mCollisionClass = v; }
    uint32_t GetCollisionClass() const { return mParams->mCollisionClass; }
    void SetCollisionClassFilter(uint32_t v) { mParams->mCollisionClassFilter = v; }
    uint32_t GetCollisionClassFilter() const { return mParams->mCollisionClassFilter; }
    void SetIntersectionGroup(uintptr_t v) { mParams->mIntersectionGroup = v; }
    uintptr_t GetIntersectionGroup() const { return mParams->mIntersectionGroup; }
    void SetIntersectionClass(uint32_t v) { mParams->mIntersectionClass = v; }
    uint32_t GetIntersectionClass() const { return mParams->mIntersectionClass; }
    void SetIntersectionClassFilter(uint32_t v) { mParams->mIntersectionClassFilter = v; }
    uint32_t GetIntersectionClassFilter() const { return mParams->mIntersectionClassFilter; }
    void SetIntersectionClassReportType(uint32_t v) { mParams->mIntersectionReportType = v; }
    uint32_t GetIntersectionClassReportType() const { return mParams->mIntersectionReportType; }

private:
    phy::TCollidableObjectParams* mParams;
};

struct phyRayOnTriMeshHitReport;
class phyQueryRayCastOnTriMeshResults;
namespace res {
class CResRef;
}  // namespace res

class phyGeomSphere;
class phyGeomCapsule;
class phyGeomBox;
class phyGeomPlane;
class phyGeomConvexTriMesh;
class phyGeomGroundTriMesh;

class phyGeom : public GPhyHandle<phy::CGeom> {
public:
    using GPhyHandle::GPhyHandle;

    static phy::CGeom* GetImp(const phyGeom& handle) {
        return handle.mRecord != nullptr ? handle.mRecord->mObject : nullptr;
    }

    // False for an empty or stale handle or a body's geom; otherwise removes
    // the geom from its world and destroys it. True only when this handle held
    // the record's last count.
    bool Destroy();
    GPosQuat<float> GetPQ() const;
    void SetPQ(const GPosQuat<float>& pose) const;
    void SetPQ(const phy::TPosQuatFixed& pose) const;
    void MovePQ(const GPosQuat<float>& pose, float interval) const;
    void MovePQ(const phy::TPosQuatFixed& pose, float interval) const;
    void SetMovementPQ(const GPosQuat<float>& start, const GPosQuat<float>& end, float interval) const;
    void SetMovementPQ(const phy::TPosQuatFixed& start, const phy::TPosQuatFixed& end, float interval) const;
    void SyncMoved() const;
    GPosQuat<float> GetS2P() const;
    int GetFlags() const;
    bool IsStatic() const;
    bool IsBoundary() const;
    void SetFlags(int flags) const;
    bool IsEnabled() const;
    void SetEnabled(bool enabled) const;
    int GetMaterial() const;
    void SetMaterial(int material) const;
    void* GetUserData() const;
    void SetUserData(void* data) const;
    phyCOP GetCOP() const;
    phyEntity GetOwner() const;
    phyGeom Next() const;
    GVec3<float> GetVel() const;
    GVec3<float> GetVelRot() const;
    phyGeomSphere AsSphere() const;
    phyGeomCapsule AsCapsule() const;
    phyGeomBox AsBox() const;
    phyGeomPlane AsPlane() const;
    phyGeomConvexTriMesh AsConvexTriMesh() const;
    phyGeomGroundTriMesh AsGroundTriMesh() const;
    // Through the first registered debug drawing object; nothing without one.
    void SetDrawDebugFlags(unsigned flags) const;
    void DrawDebug() const;
    void DrawDebug(unsigned flags) const;

private:
    phy::CGeom* Imp() const { return mRecord->mObject; }
};

// Typed handles: the same record, obtained through the checked casts.
// Setters store without checks, mark the shape and the geom's volume dirty
// and tell an owning world.
class phyGeomSphere : public phyGeom {
public:
    using phyGeom::phyGeom;
    float GetRadius() const;
    void SetRadius(float radius) const;
};
class phyGeomCapsule : public phyGeom {
public:
    using phyGeom::phyGeom;
    float GetRadius() const;
    void SetRadius(float radius) const;
    float GetHeight() const;
    void SetHeight(float height) const;
};
class phyGeomBox : public phyGeom {
public:
    using phyGeom::phyGeom;
    GVec3<float> GetHalfSizes() const;
    void SetHalfSizes(const GVec3<float>& halfSizes) const;
};
// The equation is fixed when the world creates the plane: SetEquation leaves
// it unchanged and GetEquation answers (0, 0, 0) and 0.
class phyGeomPlane : public phyGeom {
public:
    using phyGeom::phyGeom;
    bool IsHalfSpace() const;
    void GetEquation(GVec3<float>& normal, float& offset) const;
    void SetEquation(const GVec3<float>& normal, float offset) const;
};
class phyGeomConvexTriMesh : public phyGeom {
    using phyGeom::phyGeom;
};
// Mesh access in world coordinates (a ground mesh has the identity pose);
// indices are not checked.
class phyGeomGroundTriMesh : public phyGeom {
public:
    using phyGeom::phyGeom;
    unsigned GetNumVertices() const;
    unsigned GetNumFaces() const;
    GVec3<float> GetVertexPoint(unsigned index) const;
    bool HasVertexColors() const;
    GVec3<float> GetVertexColor(unsigned index) const;
    void GetFaceVertices(unsigned face, unsigned& v0, unsigned& v1, unsigned& v2) const;
    void GetFaceNeighbours(unsigned face, unsigned& n0, unsigned& n1, unsigned& n2) const;
    GVec3<float> GetFaceNormal(unsigned face) const;
    void GetFacePoints(unsigned face, GVec3<float>& p0, GVec3<float>& p1, GVec3<float>& p2) const;
    int GetFaceMaterial(unsigned face) const;
    // Starts a walk of the ray over the mesh in `results` (which must hold an object).
    void QueryRayCastOnTriMesh(phyQueryRayCastOnTriMeshResults& results, int flags, const GVec3<float>& start,
                               const GVec3<float>& dir, float length,
                               const phyRayOnTriMeshHitReport* previous) const;
};

// Handles of the other entity kinds, as far as geoms name them: the world's
// record is an IEntity's, bodies and joints pair their system's record with
// the object.
class phyJoint;
class phyRigid;
class phyRigidBox;
class phyRigidCapsule;
class phyRigidSphere;
class phyUniverse;

// A rigid-body system (phy/CConstrainedRigidSystem.h holds the implementation).
class phyCRS : public GPhyHandle<phy::IEntity> {
public:
    struct TParams {
        uint32_t mMaxRigids = 10;
        uint32_t mMaxConstraints = 10;
        uint32_t mMaxPairs = 100;
        uint32_t mBroadPhase = 0;  // 0 all pairs, 1 spatial hash
        GVec3<float> mExtents{10.0f, 10.0f, 10.0f};
        GVec3<float> mCellSize{1.0f, 1.0f, 1.0f};
        GVec3<float> mCellScale{1.0f, 1.0f, 1.0f};
        float mFixedDT = 0.015625f;
        bool mRequiresCCD = false;
        uint32_t mVelIterations = 10;
        uint32_t mVelSubIterations = 3;
        uint32_t mPosIterations = 1;
        uint32_t mShockIterations = 0;  // shock-propagation passes after the velocity iterations
    };

    using GPhyHandle::GPhyHandle;

    // Removes the system from its world, releases this handle and destroys
    // the system; true only when this handle held the record's last count.
    bool Destroy();
    void Clear() const;
    void SingleStep() const;
    // Whole fixed steps for dt plus the carried remainder; the time stepped.
    float UpdateStep(float dt) const;
    phyRigidBox CreateRigidBox(const GVec3<float>& halfSizes, const GPosQuat<float>& pose,
                               const GPosQuat<float>& s2p) const;
    phyRigidCapsule CreateRigidCapsule(float radius, float length, const GPosQuat<float>& pose,
                                       const GPosQuat<float>& s2p) const;
    phyRigidSphere CreateRigidSphere(float radius, const GPosQuat<float>& pose, const GPosQuat<float>& s2p) const;
    phyRigid CreateRigidConvex(unsigned shapeId, const GPosQuat<float>& pose, const GPosQuat<float>& s2p) const;
    // Registers the resource as a shared shape first.
    phyRigid CreateRigidConvex(const res::CResRef& mesh, const GPosQuat<float>& pose,
                               const GPosQuat<float>& s2p) const;
    // Takes a free geom of the world over as the new body's geom.
    phyRigid CreateRigidGeom(phyGeom& geom) const;
    // Joints anchored at the world pose `frame`; the last body is body 1, the
    // geom or the first body the second attachment. Empty for types out of
    // range, bodies not of this system, a dead geom or the same body twice.
    phyJoint CreateJoint(int pos, int rot, const GPosQuat<float>& frame, const phyRigid& body) const;
    phyJoint CreateJoint(int pos, int rot, const GPosQuat<float>& frame, const phyGeom& geom,
                         const phyRigid& body) const;
    phyJoint CreateJoint(int pos, int rot, const GPosQuat<float>& frame, const phyRigid& attach2,
                         const phyRigid& body) const;
    unsigned GetNumJoints() const;
    phyRigid GetFirstRigid() const;
    phyCRS Next() const;
    unsigned GetNumRigids() const;
    void SetSolverIterations(unsigned vel, unsigned subVel, unsigned pos) const;
    void SetFreezingParams(float threshold, float delay) const;
    void SetDefaultMaterialParams(float restitution, float dynamicFriction, float staticFriction) const;
    void SetAirDragCoeff(float linear, float angular) const;
    void SetGravity(const GVec3<float>& gravity) const;
    void SetFixedDT(float dt) const;
    void SetEnabled(bool enabled) const;
    bool IsEnabled() const;
    void SetPriority(unsigned priority) const;
    unsigned GetPriority() const;
    void SetUserData(void* data) const;
    void* GetUserData() const;
    phyCOP GetCOP() const;
    void Optimize(float fraction, int unused) const;
    void SyncMoved() const;
    void GetContactStats(unsigned& pairs, unsigned& contacts, unsigned& points) const;
    float ComputeMechanicalEnergy() const;
    float ComputeFrozenFraction() const;
    void SetDrawDebugFlags(unsigned flags) const;
    void DrawDebug() const;
    void DrawDebug(unsigned flags) const;
};
// A particle system (phy/CConstrainedParticleSystem.h). Every operation but
// the handle pattern's needs IsOk.
class phyCPS : public GPhyHandle<phy::IEntity> {
public:
    using GPhyHandle::GPhyHandle;

    // Accumulates dt and takes fixed steps; the time stepped.
    float UpdateStep(float dt) const;
    void SingleStep() const;
    void Reset(const GPosQuat<float>& root) const;
    void Reset(const phy::TPosQuatFixed& root) const;
    void SetRootPQ(const GPosQuat<float>& root) const;
    void SetRootPQ(const phy::TPosQuatFixed& root) const;
    // One pose per bone, the root pose in element 0 on entry.
    void UpdateGD(GPosQuat<float>* poses) const;
    void UpdateGD(phy::TPosQuatFixed* poses) const;
    int GetNumParticles() const;
    int GetNumKP() const;
    int GetNumBones() const;
    krt::HashString<krt::CHStrMgrNS> GetBoneName(int bone) const;
    GVec3<float> GetPos(int index) const;
    GVec3<float> GetPos_HP(int index) const;
    GVec3<float> GetPosKP(int index) const;
    void SetPosKP(int index, const GVec3<float>& target) const;
    float GetAirDragCoeff() const;
    void SetAirDragCoeff(float drag) const;
    float GetParticleRadius() const;
    void SetParticleRadius(float radius) const;
    float GetTotalMass() const;
    void SetTotalMass(float mass) const;
    bool IsEnabled() const;
    void SetEnabled(bool enabled) const;
    unsigned GetPriority() const;
    void SetPriority(unsigned priority) const;
    void* GetUserData() const;
    void SetUserData(void* data) const;
    phyCOP GetCOP() const;
    phyCPS Next() const;
    float GetTotalConstraintError() const;
    void BeginCollisionTreatment() const;
    bool CollideWith(const phyGeom& geom) const;
    void EndCollisionTreatment() const;
    void SetDrawDebugFlags(unsigned flags) const;
    void DrawDebug() const;
    void DrawDebug(unsigned flags) const;
    bool ExportTweaks(CPropTable&) const { return true; }
    bool SyncTweaks(CPropTable&) const { return true; }
    // False for an empty or stale handle; otherwise removes the system from
    // its world and destroys it. True only when this handle held the record's
    // last count.
    bool Destroy();
};

// A physics world (phy/CUniverse.h holds the implementation).
class phyUniverse : public GPhyHandle<phy::IEntity> {
public:
    struct TParams {
        uint32_t proxyCapacity = 2048;
        uint32_t extraProxyCapacity = 10;
        uint32_t pairCapacity = 100;
        uint32_t broadPhaseType = 1;  // 0 all pairs, 1 spatial hash
        GVec3<float> extents{256.0f, 256.0f, 48.0f};
        GVec3<float> cellSize{15.0f, 15.0f, 48.0f};
        GVec3<float> cellScale{1.0f, 1.0f, 0.0f};
    };

    using GPhyHandle::GPhyHandle;
    static phy::CUniverse* GetImp(const phyUniverse& handle);

    // Unlinks the world from the world list, releases this handle and
    // destroys the world with everything in it; false for an empty or dead handle.
    bool Destroy();
    phyUniverse Next() const;
    // dt in seconds, scaled by the third scale.
    void UpdateStep(float dt) const;
    void SingleStep() const;
    void SetGravity(const GVec3<float>& gravity) const;
    GVec3<float> GetGravity() const;
    void SetScales(float a, float b, float timeScale) const;
    void SyncMoved() const;
    void SetUserData(void* data) const;
    void* GetUserData() const;
    int GetNumGeomGround() const;
    phyGeomGroundTriMesh GetGeomGround(int index) const;
    phyGeom GetFirstGeom() const;
    phyCRS GetFirstCRS() const;
    phyCPS GetFirstCPS() const;
    void SetDrawDebugFlags(int flags) const;
    void DrawDebug() const;
    void DrawDebug(int flags) const;
    void Optimize(float fraction, int unused) const;

    // Geom factories: the geom is placed at `pose` with its shape at `s2p`
    // in the geom's frame, added to the world, and handed back.
    phyGeomBox CreateGeomBox(const GVec3<float>& halfSizes, const GPosQuat<float>& pose,
                             const GPosQuat<float>& s2p, int flags) const;
    phyGeomCapsule CreateGeomCapsule(float radius, float height, const GPosQuat<float>& pose,
                                     const GPosQuat<float>& s2p, int flags) const;
    phyGeomSphere CreateGeomSphere(float radius, const GPosQuat<float>& pose, const GPosQuat<float>& s2p,
                                   int flags) const;
    // Static boundary plane through `point`, turned so that its third axis is the normal.
    phyGeomPlane CreateGeomPlane(const GVec3<float>& point, const GVec3<float>& normal, bool isHalfSpace) const;
    // Over a mesh the shape manager holds; the geom holds a use of it.
    phyGeomConvexTriMesh CreateGeomConvexTriMesh(unsigned shapeId, const GPosQuat<float>& pose,
                                                 const GPosQuat<float>& s2p, int flags) const;
    phyGeomGroundTriMesh CreateGeomGroundTriMesh(unsigned shapeId) const;
    // A rigid-body system of this world, enabled and added.
    phyCRS CreateCRS(const phyCRS::TParams& params) const;
    // A particle system from the "phyCPS_Descriptor" item of a resource; empty
    // when the item is missing or refused.
    phyCPS CreateCPS(const res::CResRef& resource) const;
    // A group loaded from a group resource (flags: bit 0 geoms, 1 rigid
    // bodies, 2 particle systems, 3 rigid systems); empty when the resource
    // has no "Scene". The name is not kept.
    phyGroup CreateGroup(const krt::HashString<krt::CHStrMgrNS>& name, const res::CResRef& resource,
                         int flags) const;

    // The ground under `point`: a ray straight down against every ground mesh
    // (the mesh added last wins), hits strictly closer than maxDistance.
    // False for a dead world, one without ground meshes, or no hit (which
    // clears the report's cache).
    bool QueryGround(phyQueryGroundReport& report, const GVec3<float>& point, float maxDistance, int flags) const;
    // The edges around `ground`'s face that a circle of `radius` at `point`
    // crosses into ground that is not walkable, up to 10. False for a dead
    // world, a report whose shape is not one of this world's ground meshes or
    // whose face is past the mesh, or no contact.
    bool QueryBoundary(phyMultiPointContactReport& report, const GVec3<float>& point, float radius,
                       const phyQueryGroundReport& ground) const;
    // Prepares `results` for a walk along origin + t direction, t in [0,
    // length] (radius: the ray's thickness for particles); objects whose
    // intersection class shares no bit with classMask, whose intersection
    // group is `group` or whose UID is `uid` are skipped (uid 0 and group all
    // ones: none). False for a dead or empty world or a ray that misses it.
    bool QueryRayCast(phyQueryRayCastResults& results, int flags, const GVec3<float>& origin,
                      const GVec3<float>& direction, float length, float radius, uintptr_t uid, uintptr_t group,
                      uint32_t classMask) const;


    // Intersection queries: each clears `results` and gathers candidate
    // pairs (every touching pair of the world; what touches one geom; what
    // touches a temporary box, capsule or sphere with the given intersection
    // group, class, class filter and report type); First and Next test them
    // exactly. Flag bit 0 allows continuous treatment. The number of pairs
    // gathered; 0 for a dead world.
    int QueryIntersection(phyQueryIntersectionResults& results, int flags) const;
    int QueryGeomIntersection(phyQueryIntersectionResults& results, int flags, const phyGeom& geom) const;
    int QueryBoxIntersection(phyQueryIntersectionResults& results, int flags, const GPosQuat<float>& pose,
                             const GVec3<float>& halfSizes, uint32_t group, uint32_t cls, uint32_t filter,
                             uint32_t reportType) const;
    int QueryCapsuleIntersection(phyQueryIntersectionResults& results, int flags, const GPosQuat<float>& pose,
                                 float radius, float height, uint32_t group, uint32_t cls, uint32_t filter,
                                 uint32_t reportType) const;
    int QuerySphereIntersection(phyQueryIntersectionResults& results, int flags, const GVec3<float>& centre,
                                float radius, uint32_t group, uint32_t cls, uint32_t filter,
                                uint32_t reportType) const;

private:
    phy::CUniverse* Imp() const;
};
// A rigid body: its system's record and the body. The body's slot
// generation is kept, so copies of a destroyed body's handle are not IsOk.
class phyRigid : public GPhyHandle<phy::IEntity> {
public:
    phyRigid() = default;
    phyRigid(phy::GWeakObj<phy::IEntity>* record, void* body);
    phyRigid(const phyRigid& other) = default;
    phyRigid& operator=(const phyRigid& other) = default;

    bool IsOk() const;
    bool Destroy();
    phyRigid Next() const;
    uintptr_t GetUID() const;
    phyCRS GetCRS() const;
    phyGeom GetGeom() const;
    phyCOP GetCOP() const;

    GVec3<float> GetPos() const;
    numeric::TQuaternion<float> GetQuat() const;
    GPosQuat<float> GetPQ() const;
    void SetPos(const GVec3<float>& p) const;
    void SetQuat(const numeric::TQuaternion<float>& q) const;
    void SetPQ(const GPosQuat<float>& pose) const;
    void MovePQ(const GPosQuat<float>& pose, float dt) const;

    GVec3<float> GetVel() const;
    GVec3<float> GetVelRot() const;
    void SetVel(const GVec3<float>& v) const;
    void SetVelRot(const GVec3<float>& w) const;
    void ApplyForce(const GVec3<float>& f) const;
    void ApplyTorque(const GVec3<float>& t) const;
    void ApplyImpulse(const GVec3<float>& j) const;
    void ApplyTwist(const GVec3<float>& l) const;
    // `local`: p is a body-frame point relative to the centre of mass; else a world point.
    void ApplyForce(const GVec3<float>& f, const GVec3<float>& p, bool local) const;
    void ApplyImpulse(const GVec3<float>& j, const GVec3<float>& p, bool local) const;

    float GetMass() const;
    void SetMass(float mass, bool recomputeInertia) const;
    float GetDensity() const;
    void SetDensity(float density, bool recomputeInertia) const;
    void SetLocalInertia(const phy::TMat33& inertia) const;
    void SetCenterOfMassRelativeToPivot(const GPosQuat<float>& pose) const;

    int GetFlags() const;
    void SetFlags(int flags) const;
    bool CanFreeze() const;
    bool IsFrozen() const;
    void SetKinematic(bool kinematic) const;
    bool IsKinematic() const;
    int GetMaterial() const;
    void SetMaterial(int material) const;
    void* GetUserData() const;
    void SetUserData(void* data) const;

    void* mBody = nullptr;
    uint32_t mGeneration = 0;
};
class phyRigidBox : public phyRigid {
    using phyRigid::phyRigid;
};
class phyRigidCapsule : public phyRigid {
    using phyRigid::phyRigid;
};
class phyRigidSphere : public phyRigid {
    using phyRigid::phyRigid;
};
// A joint: its system's record and the joint. Every operation but the
// handle's own life first checks that the joint is still in its system's
// joint list and otherwise does nothing (or answers a neutral value).
class phyJoint : public GPhyHandle<phy::IEntity> {
public:
    enum EPosJointType : int { ePosFree = 0, ePosLock = 1, ePosFull = 2 };
    // 3 + 3 swing + twist for the swing/twist pairs (0 free, 1 lock, 2 cone or limit).
    enum ERotJointType : int {
        eRotFree = 0,
        eRotLock = 1,
        eRotFull = 2,
        eRotFreeSwingFreeTwist = 3,
        eRotFreeSwingLockTwist = 4,
        eRotFreeSwingLimitTwist = 5,
        eRotLockSwingFreeTwist = 6,
        eRotLockSwingLockTwist = 7,
        eRotLockSwingLimitTwist = 8,
        eRotConeSwingFreeTwist = 9,
        eRotConeSwingLockTwist = 10,
        eRotConeSwingLimitTwist = 11,
    };

    phyJoint() = default;
    phyJoint(phy::GWeakObj<phy::IEntity>* record, void* joint) : GPhyHandle(record), mJoint(joint) {}

    bool IsOk() const;
    // Removes and destroys the joint; false (handle unchanged) when not valid.
    bool Destroy();
    phyCRS GetCRS() const;
    uintptr_t GetUID() const;
    void* GetUserData() const;
    void SetUserData(void* data) const;
    int GetFlags() const;
    bool HasFlags(int mask) const;
    void SetFlags(int flags) const;
    // mask: a DOF mask (0x7 position axes, 0x70000 rotation axes).
    bool IsBroken(unsigned mask) const;
    GPosQuat<float> GetFramePQ() const;
    void SetFramePQ(const GPosQuat<float>& pose) const;
    void SetFramePQ(const phy::TPosQuatFixed& pose) const;
    void SetTargetFramePQ(const GPosQuat<float>& pose) const;
    void SetTargetFrameVel(const GVec3<float>& linear, const GVec3<float>& angular) const;
    void SetElasticity(const GVec3<float>& linear, const GVec3<float>& angular) const;
    void SetDamping(const GVec3<float>& linear, const GVec3<float>& angular) const;
    void SetImpulseLimits(const GVec3<float>& linear, const GVec3<float>& angular) const;
    void SetForceLimits(const GVec3<float>& force, const GVec3<float>& torque) const;
    void SetMotorForceLimits(const GVec3<float>& force, const GVec3<float>& torque) const;
    void SetBreakForce(float force, float torque) const;
    void SetBreakImpulse(float impulse, float twist) const;
    void SetPosLimits(unsigned axes, float min, float max) const;
    void SetRotLimits(unsigned axes, float min, float max) const;
    bool ExportTweaks(CPropTable& table) const;
    // Applies the edited entries, refreshes the others, then clears every
    // modified mark of the table.
    bool SyncTweaks(CPropTable& table) const;

    void* mJoint = nullptr;

private:
    phy::CJoint* Imp() const;
};

// One public handle of any entity kind; the index is the entity type, 6 empty.
class phyEntity : public dtl::variant<phyUniverse, phyCRS, phyCPS, phyGeom, phyRigid, phyJoint> {
public:
    using Base = dtl::variant<phyUniverse, phyCRS, phyCPS, phyGeom, phyRigid, phyJoint>;
    phyEntity() = default;
    template <class T>
    phyEntity(const T& handle) : Base(handle) {}
};

}  // namespace vdl
