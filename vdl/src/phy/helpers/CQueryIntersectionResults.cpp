/*
 * Gathers candidate pairs from the broad phase of a world and those of its rigid systems, then
 * runs the exact shape tests lazily, while the caller walks the reports. A gather goes through
 * Begin, which drops the old pairs and refreshes the proxies, and its return value counts
 * candidates rather than confirmed hits. First and Next walk the pair pool and hand each pair to
 * ProcessPair, which picks a discrete or a swept test. All result sets hang in one ring starting
 * at sContainerQIR, so that a leaving entity or world can be struck from pairs gathered earlier.
 * Box, capsule and sphere queries borrow a temporary geom owned by the result set and then follow
 * the same path as a query with a real geom.
 */
#include "phy/helpers/CQueryIntersectionResults.h"

#include <algorithm>
#include <utility>

#include "phy/CCD.h"
#include "phy/CConstrainedRigidSystem.h"
#include "phy/CUniverse.h"
#include "phy/shapes/PairDispatch.h"

namespace vdl {
namespace phy {

namespace {

constexpr bp::TPairFilter kIntersectionFilter = &TCollidableObjectParams::DefaultIntersectionPFCB;

// Relies on mObject having been stored as an IEntity pointer, which is why GatherGeom converts the
// geom before storing it.
IEntity* ObjectOf(const bp::TProxy* proxy) { return static_cast<IEntity*>(proxy->mObject); }

// Candidate triangles of continuous mesh pairs, shared by every result set.
std::vector<uint16_t>& SharedCandidates() {
    // Allocated once and kept for the life of the process, so its capacity is reused and no static
    // destructor runs. The contents belong to one ProcessPairCCD call; the next mesh pair reuses
    // the list.
    static std::vector<uint16_t>* list = new std::vector<uint16_t>();
    return *list;
}

// The geom a pair side stands for: a geom itself or a rigid body's own geom.
CGeom* GeomOf(IEntity* entity) {
    // Whatever is not a geom is taken for a rigid body, so callers must have ruled out other
    // types. The result is null for a body without a geom.
    if (entity->GetEntityType() == IEntity::eGeom) return static_cast<CGeom*>(entity);
    return static_cast<CRigid*>(entity)->mGeom;
}

// A report names a body's geom by its body.
phyEntity NamedBy(CGeom* geom) {
    // A geom with no owner, or with an owner that is not a rigid body, is reported as itself.
    if (geom->mOwner != nullptr && geom->mOwner->GetEntityType() == IEntity::eRigid) {
        return geom->mOwner->GetEntityAPI();
    }
    return geom->GetEntityAPI();
}

bool WantsContact(const CGeom* a, const CGeom* b) {
    const TCollidableObjectParams& pa = a->mCOP;
    const TCollidableObjectParams& pb = b->mCOP;
    // One side asking is enough: the other's class must be in both its class filter and its report
    // type. Class 4 against filter 6 and report type 4 gives 4, so contacts are computed; with
    // report type 2 it gives 0, and unless the other half matches, a plain overlap test is used.
    return ((pb.mIntersectionClassFilter & pb.mIntersectionReportType & pa.mIntersectionClass) |
            (pa.mIntersectionClassFilter & pa.mIntersectionReportType & pb.mIntersectionClass)) != 0;
}

bool IsGroundMesh(const CGeom* geom) { return geom->mShape->GetType() == IShape::eGroundTriMesh; }

// Ranks for ordering a pair: rigid body, then particle system, then geom.
int RankOf(int type) {
    switch (type) {
        case IEntity::eRigid:
            return 0;
        case IEntity::eParticleSystem:
            return 1;
        case IEntity::eGeom:
            return 2;
        default:
            // Types without a rank, such as a rigid system, are left where they stand in the pair.
            return -1;
    }
}

const col::TSimpleBV3& FreshBV(CGeom* geom) { return geom->GetBV(); }

}  // namespace

// Head of a circular, doubly linked ring of the existing result sets, or null when there are none.
CQueryIntersectionResults* CQueryIntersectionResults::sContainerQIR = nullptr;

CQueryIntersectionResults::CQueryIntersectionResults(unsigned capacity)
    : mPairs(capacity),
      mSphere(TPosQuatPhy::Identity()),
      mCapsule(TPosQuatPhy::Identity()),
      mBox(TPosQuatPhy::Identity()) {
    // The unit sizes are placeholders until a query sets its own. mRadiusSq is stored separately
    // from mRadius, so whoever writes one must write the other.
    mSphere.mTypedShape.mRadius = 1.0f;
    mSphere.mTypedShape.mRadiusSq = 1.0f;
    mSphere.mTypedShape.SetDirty();
    mCapsule.mTypedShape.mRadius = 1.0f;
    mCapsule.mTypedShape.mRadiusSq = 1.0f;
    mCapsule.mTypedShape.mHeight = 1.0f;
    mCapsule.mTypedShape.SetDirty();
    mBox.mTypedShape.mHalfSizes = col::TVec3(1.0f, 1.0f, 1.0f);
    mBox.mTypedShape.SetDirty();
    mQueryProxy.mFlags = bp::eKind2;
    Link();
}

CQueryIntersectionResults::~CQueryIntersectionResults() {
    Unlink();
    // The temporary geoms may name a world that is gone.
    mSphere.mOwner = mCapsule.mOwner = mBox.mOwner = nullptr;
}

void CQueryIntersectionResults::Link() {
    if (sContainerQIR == nullptr) {
        sContainerQIR = this;
        mPrevQIR = mNextQIR = this;
        return;
    }
    // Inserts at the tail, which is the head's predecessor. Adding C to a ring of A and B sets B's
    // next and A's previous to C, and the head stays A.
    CQueryIntersectionResults* head = sContainerQIR;
    CQueryIntersectionResults* tail = head->mPrevQIR;
    mPrevQIR = tail;
    mNextQIR = head;
    tail->mNextQIR = this;
    head->mPrevQIR = this;
}

void CQueryIntersectionResults::Unlink() {
    // A set that is its own neighbour is the last one, so the ring becomes empty. Otherwise the
    // head moves on if it is the one leaving.
    if (mNextQIR == this) {
        sContainerQIR = nullptr;
    } else {
        mPrevQIR->mNextQIR = mNextQIR;
        mNextQIR->mPrevQIR = mPrevQIR;
        if (sContainerQIR == this) sContainerQIR = mNextQIR;
    }
    mPrevQIR = mNextQIR = nullptr;
}

void CQueryIntersectionResults::Init(int flags) {
    mFlags = flags;
    // Counts the query even if Begin then finds no broad phase to ask.
    ++mQueryCount;
    Clear();
}

void CQueryIntersectionResults::Clear() {
    mPairs.FreeRecords();
    // 0xFFFF is the end of the walk, so after a gather Next returns false until First has placed
    // the cursor.
    mCursor = 0xFFFFu;
}

bool CQueryIntersectionResults::First(phyIntersectionReport& report) {
    // Pairs are not consumed by the walk, so calling First again restarts it and repeats the exact
    // tests.
    mCursor = mPairs.mPool.GetUsedHead();
    return Next(report);
}

bool CQueryIntersectionResults::Next(phyIntersectionReport& report) {
    const uint16_t head = mPairs.mPool.GetUsedHead();
    while (mCursor != 0xFFFFu) {
        const bp::TPair* pair = mPairs.mPool.Get(mCursor);
        // The used list is circular, and coming back to its head means the end: for 4, 7, 2 the
        // cursor goes 4, 7, 2, 0xFFFF. It moves on before the pair is tested, so a rejected pair
        // simply leads to the next one.
        mCursor = pair->mNext == head ? uint16_t(0xFFFFu) : pair->mNext;
        // A pair cut by an entity leaving its world.
        if (pair->mProxyA == nullptr || pair->mProxyB == nullptr) continue;
        if (ProcessPair(*pair, report)) return true;
    }
    return false;
}

bool CQueryIntersectionResults::ProcessPair(const bp::TPair& pair, phyIntersectionReport& report) {
    IEntity* a = ObjectOf(pair.mProxyA);
    IEntity* b = ObjectOf(pair.mProxyB);
    // Puts the lower rank first, so a geom (2) paired with a body (0) is swapped. The first test
    // keeps an unranked b (-1) from being moved.
    if (RankOf(b->GetEntityType()) >= 0 && RankOf(a->GetEntityType()) > RankOf(b->GetEntityType())) std::swap(a, b);
    const int ta = a->GetEntityType(), tb = b->GetEntityType();
    const bool solidA = ta == IEntity::eGeom || ta == IEntity::eRigid;
    const bool solidB = tb == IEntity::eGeom || tb == IEntity::eRigid;
    if (solidA && solidB) {
        CGeom* ga = GeomOf(a);
        CGeom* gb = GeomOf(b);
        // A body without a geom has no shape to test, so its pair yields no report.
        if (ga == nullptr || gb == nullptr) return false;
        // The swept test needs both the caller's flag and swept bounds on at least one side.
        if ((mFlags & eAllowCCD) != 0 &&
            ((ga->mFlags & CGeom::eSweptBounds) != 0 || (gb->mFlags & CGeom::eSweptBounds) != 0)) {
            return ProcessPairCCD(ga, gb, report);
        }
        return ProcessPairDCD(ga, gb, report);
    }
    // With something other than a geom or body on either side there is no shape test: the broad
    // phase overlap is itself the result. A mTimeMin of -1 marks a report without sweep times;
    // mTimeMax and the poses are left unwritten.
    report.mEntityA = a->GetEntityAPI();
    report.mEntityB = b->GetEntityAPI();
    report.mDetail = phyOverlapReport();
    report.mTimeMin = -1.0f;
    return true;
}

bool CQueryIntersectionResults::ProcessPairDCD(CGeom* a, CGeom* b, phyIntersectionReport& report) {
    const col::TMat34 ta = a->GetTransformS2W();
    const col::TMat34 tb = b->GetTransformS2W();
    // The contact test also decides whether the shapes touch, so no separate overlap test precedes
    // it.
    if (WantsContact(a, b)) {
        col::TContactManifold manifold;
        manifold.mNumPoints = 0;
        if (!SPairwiseTestDispatcher::Contact(a->mShape, ta, b->mShape, tb, manifold, nullptr)) return false;
        Make_phyMultiPointContactReport_G2G(report, a, b, manifold);
        return true;
    }
    if (!SPairwiseTestDispatcher::Overlap(a->mShape, ta, b->mShape, tb, nullptr)) return false;
    Make_phyOverlapReport_G2G(report, a, b);
    return true;
}

bool CQueryIntersectionResults::ProcessPairCCD(CGeom* a, CGeom* b, phyIntersectionReport& report) {
    // Moves a ground mesh to the second place, where the mesh routines expect it. This can reverse
    // the order chosen in ProcessPair, and the report then follows the new order.
    if (IsGroundMesh(a) && !IsGroundMesh(b)) std::swap(a, b);
    const bool meshPair = IsGroundMesh(b);
    col::TIntervalMinMax interval;
    interval.mMin = 0.0f;
    // A maximum below the minimum makes the interval empty until the bounding volume test fills
    // it.
    interval.mMax = -1.0f;
    unsigned status = 0;
    bool found;
    std::vector<uint16_t>& triangles = SharedCandidates();
    if (meshPair) {
        // The bounding volume interval comes first: it rejects pairs that do not meet during the
        // motion and gives the time of impact search its range and candidate triangles.
        if (!CCD_ComputeOverlapTimeIntervalBV_GeomVsTriMesh(a, b, interval, triangles)) return false;
        found = CCD_ComputeOverlapTOI_GeomVsTriMesh(a, b, interval, triangles, mTimeThresholdCCD, status);
    } else {
        if (!CCD_ComputeOverlapTimeIntervalBV_GeomVsGeom(a, b, interval)) return false;
        found = CCD_ComputeOverlapTOI_GeomVsGeom(a, b, interval, mTimeThresholdCCD, status, nullptr);
    }
    if (!found) return false;
    // Contacts are computed at interval.mMax, the same time as the poses stored below, so points
    // and poses in the report belong together.
    const col::TMat34 ta = a->GetTransformS2W(interval.mMax);
    const col::TMat34 tb = b->GetTransformS2W(interval.mMax);
    if (WantsContact(a, b)) {
        col::TContactManifold manifold;
        manifold.mNumPoints = 0;
        bool hit;
        if (meshPair) {
            hit = a->mShape->TestVsTriMesh(ta, static_cast<const TShapeGroundTriMesh*>(b->mShape), tb,
                                           triangles.data(), unsigned(triangles.size()), nullptr, &manifold,
                                           nullptr);
        } else {
            hit = SPairwiseTestDispatcher::Contact(a->mShape, ta, b->mShape, tb, manifold, nullptr);
        }
        // An impact time alone is not enough when contacts are wanted: without contact at that
        // pose the pair is dropped.
        if (!hit) return false;
        Make_phyMultiPointContactReport_G2G(report, a, b, manifold);
    } else {
        Make_phyOverlapReport_G2G(report, a, b);
    }
    // Must come after the Make_ helpers, which set mTimeMin to -1.
    report.mTimeMin = interval.mMin;
    report.mTimeMax = interval.mMax;
    report.mPoseA = a->GetPQ(interval.mMax);
    report.mPoseB = b->GetPQ(interval.mMax);
    return found;
}

bool CQueryIntersectionResults::Begin(CUniverse* world, int flags) {
    Init(flags);
    // Remembered so that ForgetWorld can find the sets that hold pairs of this world.
    mWorld = world;
    for (ISystem* s = world->GetFirstSystem(IEntity::eRigidSystem); s != nullptr; s = world->GetNextSystem(s)) {
        auto* system = static_cast<CConstrainedRigidSystem*>(s);
        system->UpdateProxiesBP();
        system->mBP->Update();
    }
    // The rigid systems are already refreshed at this point, but without a world broad phase
    // neither gather collects anything.
    if (world->mBroadPhase == nullptr) return false;
    world->UpdateProxiesBP();
    world->mBroadPhase->Update();
    return true;
}

int CQueryIntersectionResults::GatherAll(CUniverse* world, int flags) {
    if (!Begin(world, flags)) return 0;
    world->mBroadPhase->TestAll(&mPairs, kIntersectionFilter, 5);
    // Runs before the systems test themselves, which keeps their internal body pairs out of the
    // snapshot it walks.
    ExpandGeomSystemPairs();
    for (ISystem* s = world->GetFirstSystem(IEntity::eRigidSystem); s != nullptr; s = world->GetNextSystem(s)) {
        static_cast<CConstrainedRigidSystem*>(s)->mBP->TestAll(&mPairs, kIntersectionFilter, 1);
    }
    return int(mPairs.GetCount());
}

int CQueryIntersectionResults::GatherGeom(CUniverse* world, int flags, CGeom* geom) {
    // The pairs keep a pointer to this proxy, and Next reads it long after the gather has
    // returned, so it is a member and not a local.
    mQueryProxy.mObject = static_cast<IEntity*>(geom);
    mQueryProxy.mFlags = bp::eKind2;
    mQueryProxy.mStamp = 0;
    mQueryProxy.mUserData = &geom->mCOP;
    if (!Begin(world, flags)) return 0;
    world->mBroadPhase->TestSingle(&mQueryProxy, FreshBV(geom), &mPairs, kIntersectionFilter, 3);
    ExpandGeomSystemPairs();
    return int(mPairs.GetCount());
}

void CQueryIntersectionResults::ExpandGeomSystemPairs() {
    // Pairs added by the expansion come after the walk's snapshot.
    std::vector<uint16_t> ids;
    mPairs.mPool.Snapshot(ids);
    for (uint16_t id : ids) {
        // Both proxies are copied out before the refinement adds to the same table. They need no
        // null test, because nothing has been cut since the gather.
        bp::TPair* pair = mPairs.mPool.Get(id);
        bp::TProxy* pa = pair->mProxyA;
        bp::TProxy* pb = pair->mProxyB;
        const int ta = ObjectOf(pa)->GetEntityType(), tb = ObjectOf(pb)->GetEntityType();
        if (ta == IEntity::eRigidSystem && tb == IEntity::eGeom) {
            // Swaps the local pointers only, so the geom comes first for the call below; the
            // stored pair keeps its order.
            std::swap(pa, pb);
        } else if (!(ta == IEntity::eGeom && tb == IEntity::eRigidSystem)) {
            continue;
        }
        RefineOverlap_Geom_CRS(static_cast<CGeom*>(ObjectOf(pa)), static_cast<CConstrainedRigidSystem*>(ObjectOf(pb)),
                               pa, pb, &mPairs);
    }
}

void CQueryIntersectionResults::CutPairsIf(bool (*match)(const IEntity*, const IEntity*), const IEntity* leaving) {
    // Cut pairs stay in the pool with null proxies instead of being freed. The links that a walk
    // in progress follows therefore stay intact, and Next skips the pair.
    mPairs.ForEach([&](bp::TPair* pair) {
        if (pair->mProxyA == nullptr || pair->mProxyB == nullptr) return;
        if (match(ObjectOf(pair->mProxyA), leaving) || match(ObjectOf(pair->mProxyB), leaving)) {
            pair->mProxyA = pair->mProxyB = nullptr;
        }
    });
}

// Has to run while the entity and the objects in the pairs still exist, since the match reads
// their types and owners.
void CQueryIntersectionResults::InvalidateEntity(const IEntity* entity) {
    if (sContainerQIR == nullptr || entity == nullptr) return;
    // A rigid system takes its bodies' proxies with it.
    auto match = [](const IEntity* object, const IEntity* leaving) {
        if (object == leaving) return true;
        return leaving->GetEntityType() == IEntity::eRigidSystem && object->GetEntityType() == IEntity::eRigid &&
               static_cast<const CRigid*>(object)->mOwner == leaving;
    };
    CQueryIntersectionResults* set = sContainerQIR;
    do {
        set->CutPairsIf(match, entity);
        set = set->mNextQIR;
    } while (set != sContainerQIR);
}

void CQueryIntersectionResults::ForgetWorld(const CUniverse* world) {
    if (sContainerQIR == nullptr) return;
    CQueryIntersectionResults* set = sContainerQIR;
    do {
        // Sets last used with another world keep their pairs. For a match, Clear also ends a walk
        // in progress, and the temporary geoms lose their pointer to the world.
        if (set->mWorld == world) {
            set->Clear();
            set->mWorld = nullptr;
            set->mSphere.mOwner = set->mCapsule.mOwner = set->mBox.mOwner = nullptr;
        }
        set = set->mNextQIR;
    } while (set != sContainerQIR);
}

void Make_phyOverlapReport_G2G(phyIntersectionReport& report, CGeom* a, CGeom* b) {
    report.mEntityA = NamedBy(a);
    report.mEntityB = NamedBy(b);
    report.mDetail = phyOverlapReport();
    report.mTimeMin = -1.0f;
}

void Make_phyMultiPointContactReport_G2G(phyIntersectionReport& report, CGeom* a, CGeom* b,
                                         const col::TContactManifold& manifold) {
    report.mEntityA = NamedBy(a);
    report.mEntityB = NamedBy(b);
    phyMultiPointContactReport detail;
    // Points beyond kMaxContacts are dropped, while the overall normal and depth below are still
    // those of the whole manifold.
    detail.count = int(std::min<uint32_t>(manifold.mNumPoints, phyMultiPointContactReport::kMaxContacts));
    for (int i = 0; i < detail.count; ++i) {
        const col::TContactPoint& p = manifold.mPoints[i];
        detail.points[i][0] = p.mPosA;
        detail.points[i][1] = p.mPosB;
        detail.normals[i] = p.mNormal;
        detail.depths[i] = p.mDepth;
    }
    detail.normal = manifold.mNormal;
    detail.depth = manifold.mDepth;
    report.mDetail = detail;
    report.mTimeMin = -1.0f;
}

}  // namespace phy

void RefineOverlap_Geom_CRS(phy::CGeom* geom, phy::CConstrainedRigidSystem* system, phy::bp::TProxy* geomProxy,
                            phy::bp::TProxy*, phy::bp::TPairTable* table) {
    // Tests the geom against the system's own broad phase, so the added pairs name single bodies.
    // That broad phase supplies the second proxy, hence the unnamed parameter.
    system->mBP->TestSingle(geomProxy, geom->GetBV(), table, phy::kIntersectionFilter, 1);
}

phyQueryIntersectionResults::phyQueryIntersectionResults(unsigned capacity)
    : mObject(new phy::CQueryIntersectionResults(capacity)) {
    mObject->AddRef();
}
phyQueryIntersectionResults::phyQueryIntersectionResults(phy::CQueryIntersectionResults* object) : mObject(object) {
    if (mObject != nullptr) mObject->AddRef();
}
phyQueryIntersectionResults::phyQueryIntersectionResults(const phyQueryIntersectionResults& other)
    : phyQueryIntersectionResults(other.mObject) {}
phyQueryIntersectionResults& phyQueryIntersectionResults::operator=(const phyQueryIntersectionResults& other) {
    // The new object is referenced before the old one is released, so self-assignment cannot drop
    // the last reference.
    if (other.mObject != nullptr) other.mObject->AddRef();
    if (mObject != nullptr) mObject->Release();
    mObject = other.mObject;
    return *this;
}
phyQueryIntersectionResults::~phyQueryIntersectionResults() {
    if (mObject != nullptr) mObject->Release();
    mObject = nullptr;
}
double phyQueryIntersectionResults::ExportStats(CPropTable&, int) const { return double(mObject->mQueryCount); }
double phyQueryIntersectionResults::SyncStats(CPropTable&) const { return double(mObject->mQueryCount); }

// World entries.
int phyUniverse::QueryIntersection(phyQueryIntersectionResults& results, int flags) const {
    // Returns before Init, so pairs from an earlier query stay in the set.
    if (!IsOk()) return 0;
    return results.Get()->GatherAll(Imp(), flags);
}

int phyUniverse::QueryGeomIntersection(phyQueryIntersectionResults& results, int flags, const phyGeom& geom) const {
    if (!IsOk() || !geom.IsOk()) return 0;
    return results.Get()->GatherGeom(Imp(), flags, geom.GetRecord()->mObject);
}

namespace {

int QueryTemporaryGeom(const phyUniverse& world, phyQueryIntersectionResults& results, int flags, phy::CGeom& geom,
                       const GPosQuat<float>& pose, uint32_t group, uint32_t cls, uint32_t filter,
                       uint32_t reportType) {
    // The callers write the sizes straight into the shape, so its derived data must be marked
    // stale, as must the geom's bounds below.
    geom.mShape->SetDirty();
    geom.Init(phyUniverse::GetImp(world), pose, 0);
    geom.mBVDirty = true;
    // Written after Init, so that the values of this query are the ones that stand during the
    // gather.
    geom.mCOP.mIntersectionGroup = group;
    geom.mCOP.mIntersectionClass = cls;
    geom.mCOP.mIntersectionClassFilter = filter;
    geom.mCOP.mIntersectionReportType = reportType;
    return world.QueryGeomIntersection(results, flags, phyGeom(geom.mWeak));
}

}  // namespace

int phyUniverse::QueryBoxIntersection(phyQueryIntersectionResults& results, int flags, const GPosQuat<float>& pose,
                                      const GVec3<float>& halfSizes, uint32_t group, uint32_t cls, uint32_t filter,
                                      uint32_t reportType) const {
    // The geom lives in the result set because the gathered pairs refer to it during the walk. The
    // next box query overwrites it, but also clears those pairs.
    phy::CGeomBox& geom = results.Get()->mBox;
    geom.mTypedShape.mHalfSizes = halfSizes;
    return QueryTemporaryGeom(*this, results, flags, geom, pose, group, cls, filter, reportType);
}

int phyUniverse::QueryCapsuleIntersection(phyQueryIntersectionResults& results, int flags,
                                          const GPosQuat<float>& pose, float radius, float height, uint32_t group,
                                          uint32_t cls, uint32_t filter, uint32_t reportType) const {
    phy::CGeomCapsule& geom = results.Get()->mCapsule;
    geom.mTypedShape.mRadius = radius;
    // The squared radius has to follow each change of the radius: 3 needs 9.
    geom.mTypedShape.mRadiusSq = radius * radius;
    geom.mTypedShape.mHeight = height;
    return QueryTemporaryGeom(*this, results, flags, geom, pose, group, cls, filter, reportType);
}

int phyUniverse::QuerySphereIntersection(phyQueryIntersectionResults& results, int flags, const GVec3<float>& centre,
                                         float radius, uint32_t group, uint32_t cls, uint32_t filter,
                                         uint32_t reportType) const {
    phy::CGeomSphere& geom = results.Get()->mSphere;
    geom.mTypedShape.mRadius = radius;
    geom.mTypedShape.mRadiusSq = radius * radius;
    // A sphere has no orientation to pass on, so the pose uses the identity quaternion, with w
    // last.
    const GPosQuat<float> pose(centre, numeric::TQuaternion<float>(0.0f, 0.0f, 0.0f, 1.0f));
    return QueryTemporaryGeom(*this, results, flags, geom, pose, group, cls, filter, reportType);
}

}  // namespace vdl
