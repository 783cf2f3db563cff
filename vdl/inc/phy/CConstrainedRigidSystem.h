// The rigid-body system: a stepped entity of a world that owns rigid bodies
// (each with one geom), the contacts it makes between them and with the
// outside geoms the world lends it, and a broad phase with a pair table of
// its own. It steps in fixed sub-steps: integrate velocities, detect
// collisions, order the constraints by their layer (distance from the ground
// in constraint hops), solve velocities, integrate positions, correct
// positions, freeze resting bodies. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "phy/CRigid.h"
#include "phy/constraints/CContact.h"
#include "phy/constraints/CJoint.h"
#include "phy/shapes/PairDispatch.h"

namespace vdl {
namespace phy {

class CTriMesh_Descriptor;

class CConstrainedRigidSystem : public ISystem {
public:
    using TParams = phyCRS::TParams;

    // Pool items: the object with the pool's 16-bit links. A body slot
    // counts its reuses so stale handles can tell.
    struct TRigidSlot : CRigid {
        uint16_t mId = 0, mPrev = 0, mNext = 0;
        uint32_t mGeneration = 0;
    };
    struct TContactSlot : CContact {
        uint16_t mId = 0, mPrev = 0, mNext = 0;
    };
    // The system's record of one pair of its pair table.
    struct TPairMP {
        const SPairwiseTestDispatcher::TEntry* mDispatch = nullptr;
        int32_t mPersistCount = 0;
        col::TContactManifold mManifold;
        col::TPairCache mCache;
        CContact* mContact = nullptr;
        col::TIntervalMinMax mTOI;
        CGeom* mGeomA = nullptr;
        CGeom* mGeomB = nullptr;
        col::TMat34 mPoseA, mPoseB;
        uint16_t mId = 0, mPrev = 0, mNext = 0;
    };
    struct TConstraintGraphLayer {
        uint32_t mCount = 0;
        IConstraint** mCursor = nullptr;
    };

    CConstrainedRigidSystem(CUniverse* world, const TParams& params);
    ~CConstrainedRigidSystem() override;
    CConstrainedRigidSystem(const CConstrainedRigidSystem&) = delete;
    CConstrainedRigidSystem& operator=(const CConstrainedRigidSystem&) = delete;

    static CConstrainedRigidSystem* GetImp(const phyCRS& handle);

    // IEntity / ISystem
    int GetEntityType() const override { return eRigidSystem; }
    phyEntity GetEntityAPI() override;
    uintptr_t GetUID() const override { return reinterpret_cast<uintptr_t>(mWeakObj); }
    bool IsEnabled() const override { return mEnabled; }
    unsigned GetPriority() const override { return mPriority; }
    // Outside geoms become kind-2 proxies of the system's broad phase; the
    // value handed back is the proxy id.
    void* Notify_NewExt(IEntity* geom) override;
    void Notify_PersistentExt(IEntity* geom, void* ext) override;
    void Notify_VanishedExt(IEntity* geom, void* ext) override;
    void SetGravity(const GVec3<float>& gravity) override;
    // Whole fixed steps for dt plus the remainder (see StepFor).
    void UpdateStep(float dt) override { StepFor(dt); }
    void SingleStep() override { UpdateStep(); }
    void SyncMoved() override;
    void ComputeBV(col::TSimpleBV3& out) const override;
    unsigned GetNumRigids() const override { return mRigids.GetCount(); }
    // The geom of the i-th body in pool order: what another system is told of.
    IEntity* GetRigid(unsigned index) const override;
    void DrawDebug() override;
    void ForgetGeom(CGeom* geom) override { RemoveJointsOf(geom); }

    // Content.
    CRigid* CreateRigid();
    CRigid* CreateRigidCTM(unsigned shapeKey, const CTriMesh_Descriptor& mesh, const TPosQuatPhy& pose,
                           const TPosQuatPhy& s2p);
    // Gives the body its geom, placed at `pose`, and a proxy.
    void AttachGeom(CRigid* body, CGeom* geom, const TPosQuatPhy& pose);
    void RemoveRigid(CRigid* body);
    void ClearContacts();
    void ClearRigids();
    void SetDirtyBV();
    void UpdateProxiesBP();
    void SetEnabled(bool enabled);
    void SetFixedDT(float dt);
    void FreezeAll();
    void UnfreezeAll();
    float ComputePotentialEnergy() const { return 0.0f; }
    unsigned ComputeNumCPR() const;
    // Joints. CreateJoint links a new joint of the pair at the tail of the
    // list (null for types out of range); the caller attaches and anchors it.
    CJoint* CreateJoint(int pos, int rot);
    // Disconnects, unlinks and destroys a listed joint.
    void RemoveJoint(CJoint* joint);
    void ClearJoints();
    // Removes every joint whose body 1 or second attachment is `object`.
    void RemoveJointsOf(const void* object);
    bool HasJoint(const CJoint* joint) const;
    // The body behind a slot id, or null when the slot is free.
    TRigidSlot* RigidAt(uint16_t id);

    // Stepping.
    float StepFor(float dt);
    void UpdateStep();
    void UpdateStepCCD();
    void BeginStep() {}
    void CollisionDetection();
    // rigidB: g2's body, or null when g2 is a geom of the world.
    bool TestPairR2X(CRigid* rigidA, CRigid* rigidB, CGeom* g2, TPairMP* record);
    bool TestPairR2X_DCD(CRigid* rigidA, CRigid* rigidB, CGeom* g2, TPairMP* record);
    bool TestPairR2X_CCD(CGeom* g1, CGeom* g2, TPairMP* record);
    void Internal_VanishPair(bp::TPair* pair);

    // Solving.
    void PropagateAll();
    void SortConstraintsByCGL();
    void PreSolveVelConstraints();
    void SolveVelConstraints_CGL_SI(unsigned iterations, unsigned subIterations, unsigned shockPasses);
    // The iterations over contacts only, on the default path (mode 2,
    // pyramid friction): the same arithmetic in the same order as
    // CContact::SolveVelRepeated, on dense copies of the body velocities and
    // of the points' working sets, written back at the end.
    void SolveVelDense(unsigned iterations);
    // The iterations of SolveVelDense over the dense records (on SSE
    // targets over the lanes of ScheduleVelDense's batches).
    void IterateVelDense(unsigned iterations);
    // SSE targets: levels and batches of the dense contacts, their blocks of
    // lanes and a spare body row for the absent lanes (SolveVelDense drops
    // it). FillSolverLanes clears the blocks' impulses and masses and copies
    // the contacts' points into the lanes, and ReadSolverLanes their
    // impulses and speeds back, straight from and to the contacts (no point
    // records between).
    void ScheduleVelDense();
    void FillSolverLanes();
    void ReadSolverLanes();
    // False: the iterations call each contact (same results, slower).
    bool mDenseVelocitySolve = true;
    // False: the dense iterations keep the SSE2 encodings where the
    // processor has AVX (same results).
    bool mDenseAvx = true;
    void SolvePosConstraints_CGL(unsigned iterations);
    void PreventTunnelingVel();
    void IntegrateVel();
    void IntegratePos();
    void EndStep();

    void* mUserData = nullptr;
    CUniverse* mUniverse;
    bool mEnabled = true;
    uint32_t mPriority = 0;
    uint32_t mMaxRigids, mMaxConstraints;
    GVec3<float> mGravity{0.0f, 0.0f, -9.8f};
    float mLinearDrag = 0.0f, mAngularDrag = 0.0f;
    TContactMaterialParams mMaterialParams;
    TContactSolverParams mContactParams;
    float mJointParams[4] = {0.1f, 0.1f, 0.1f, 0.1f * 64.0f};
    float mFixedDT;
    bool mPredictGeoms = false;
    bool mFreezing = true;
    TFreezingParams mFreezingParams;
    bool mCCD;
    float mCCDTolerance = 0.1f;
    float mMaxVelSq = 1000000.0f;
    float mMaxAngVelSq;
    GDynamicIterablePool<TRigidSlot, 5u> mRigids;
    GDynamicIterablePool<TPairMP, 5u> mPairs;
    GDynamicIterablePool<TContactSlot, 5u> mContacts;
    // Joints in creation order; they take part in ordering and solving.
    std::vector<CJoint*> mJoints;
    uint32_t mNumJointsCreated = 0, mNumJointsRemoved = 0;
    bool mConstraintsDirty = true;
    uint32_t mNumAdded = 0, mNumRemoved = 0;
    std::vector<IConstraint*> mConstraints;
    // The velocity iterations' visits, rebuilt each sub-step from the sorted
    // constraints: the awake ones with their SolveVel count, a contact by its
    // own type so that the iterations call it directly.
    struct TSolveVisit {
        IConstraint* mConstraint;
        CContact* mContact;
        uint32_t mTimes;
    };
    std::vector<TSolveVisit> mSolveVisits;
    // Each body's layer and frozen flag before and after a propagation round.
    std::vector<uint32_t> mPropagateBefore, mPropagateAfter;
    struct TSolverBody {
        GVec3<float> mVel;
        float mInvMass;
        GVec3<float> mVelRot;
        float mPad;
    };
    // A point's working set in a geom contact keeps the geom's velocity at
    // the point where a body B's lever arm would be. Only targets without
    // SSE fill these records; the SSE lanes take the points directly.
    struct TSolverPoint {
        GVec3<float> mArmA, mArmB, mNormal, mTangent1, mTangent2, mKn;
        GVec3<float> mTurnA[3], mTurnB[3];
        float mImpulseN, mImpulseT1, mImpulseT2;
        float mMassN, mMassT1, mMassT2;
        float mVelTargetN;
        float mVelN, mVelT1, mVelT2;
    };
    struct TSolverContact {
        uint32_t mFirst, mCount, mTimes;
        uint32_t mA, mB;  // rows of mSolverBodies; mB is kNoBody for a geom B
        float mDynamicFriction, mStaticFriction;
        CContact* mContact;
    };
    static constexpr uint32_t kNoBody = 0xFFFFFFFFu;
    // The dense iterations' schedule on SSE targets. A contact waits for the
    // contacts before it in the list that share a body with it; a batch
    // holds up to four contacts whose waits are over in earlier batches, of
    // one kind (rigid or geom B), lane by lane. Such contacts share no body,
    // and every body meets its contacts in list order, in the batches
    // forwards and backwards alike, so solving a batch's contacts side by side
    // gives every body the list's arithmetic in the list's order. Batches of
    // four contacts of the same point and visit counts are preferred; lanes
    // whose contact has fewer points or visits than the batch's largest sit
    // out those steps, and absent lanes compute zeros on the spare row.
    struct TSolverBatch {
        uint32_t mFirst;          // first block of mSolverLanes
        uint32_t mCount, mTimes;  // the lanes' largest point and visit counts
        bool mRigidB;
        bool mUniform;  // the contacts' lanes of the same point and visit counts
        uint32_t mContact[4];  // rows of mSolverContacts; kNoBody for an absent lane
        uint32_t mA[4], mB[4];  // body rows; an absent lane and a geom B name the spare row
        // The lanes' point and visit counts; the batch's for an absent lane.
        alignas(16) int32_t mLaneCount[4];
        alignas(16) int32_t mLaneTimes[4];
        alignas(16) float mDynamicFriction[4];
        alignas(16) float mStaticFriction[4];
    };
    // One point index of a batch: TSolverPoint's fields, lane by lane.
    struct alignas(16) TSolverLanes {
        float mArmA[3][4], mArmB[3][4], mNormal[3][4], mTangent1[3][4], mTangent2[3][4], mKn[3][4];
        float mTurnA[3][3][4], mTurnB[3][3][4];
        float mImpulseN[4], mImpulseT1[4], mImpulseT2[4];
        float mMassN[4], mMassT1[4], mMassT2[4];
        float mVelTargetN[4];
        float mVelN[4], mVelT1[4], mVelT2[4];
    };
    std::vector<TSolverBatch> mSolverBatches;
    std::vector<TSolverLanes> mSolverLanes;
    // ScheduleVelDense's working sets: per body its last contact so far; per
    // contact its successors on bodies A and B, the predecessors it waits
    // for, its height (the most point steps on a chain of successors from it)
    // and its kind; the ready contacts.
    std::vector<uint32_t> mSolverLast;
    std::vector<uint64_t> mSolverReady;
    std::vector<uint32_t> mSolverNext, mSolverWaits, mSolverHeight;
    std::vector<uint8_t> mSolverKind;
    std::vector<TSolverBody> mSolverBodies;
    std::vector<CRigid*> mSolverRigids;
    std::vector<TSolverContact> mSolverContacts;
    std::vector<TSolverPoint> mSolverPoints;
    std::vector<CContact*> mConstraintContacts;
    uint32_t mNumLayers;
    uint32_t mMaxLayer = 0;
    std::vector<TConstraintGraphLayer> mLayers;
    float mTime = 0.0f;
    float mRemainder = 0.0f;
    bp::IBroadPhase* mBP = nullptr;
    bp::TPairTable* mPairTable = nullptr;
    GWeakObj<IEntity>* mWeakObj;
    uint32_t mDrawDebugFlags = 0x102;

private:
    // Releases the system's data of every pair naming the proxy and takes the
    // pairs out of the table at once.
    void DropPairsOf(bp::TProxyId proxy);
    void ReleaseContact(TPairMP* record);
    void ApplyCorrections();
    // Candidate triangles of the mesh time-of-impact search.
    std::vector<uint16_t> mCandidates;
    std::vector<uint16_t> mWalk;
    // The shape-to-world matrix of a body's geom within one collision pass,
    // by rigid slot id: the poses hold still from the proxies' update to the
    // last pair test, so each body's matrix is made once per pass.
    col::TMat34 ShapeToWorldOf(CRigid* rigid);
    struct TShapeFrame {
        uint32_t mPass = 0;  // the collision pass that made mShapeToWorld
        col::TMat34 mShapeToWorld;
    };
    std::vector<TShapeFrame> mShapeFrames;
    uint32_t mCollisionPass = 0;

public:
    // False: every pair test makes its geoms' matrices afresh.
    bool mShapeFramesEnabled = true;
};

}  // namespace phy
}  // namespace vdl
