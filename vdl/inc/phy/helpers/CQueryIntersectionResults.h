// Result sets of the world's intersection queries (phyUniverse::Query*
// Intersection): gathering fills a pair table from the broad phases; First
// and Next test the pairs exactly one at a time, in pair-list order. Every
// live set is on the list sContainerQIR, so an entity leaving its world
// invalidates its pairs in every set and Next skips them. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "dtl/CRefCount.h"
#include "dtl/variant.h"
#include "phy/BP/BroadPhase.h"
#include "phy/CGeom.h"
#include "phy/phyQueries.h"

namespace vdl {

class CPropTable;

struct phyIntersectionReport {
    using TDetail = dtl::variant<phyOverlapReport, phyContactReport, phyMultiPointContactReport,
                                 phyOverlapSolid2CPSReport, phyContactSolid2CPSReport>;
    phyEntity mEntityA;
    phyEntity mEntityB;
    // -1 for a discrete report; for a continuous one the bracket of the first
    // touch as fractions of the last step, poses and contact taken at mTimeMax.
    float mTimeMin = -1.0f;
    float mTimeMax = 0.0f;
    phy::TPosQuatPhy mPoseA;
    phy::TPosQuatPhy mPoseB;
    TDetail mDetail;
};

namespace phy {

class CConstrainedRigidSystem;
namespace col {
struct TContactManifold;
}

class CQueryIntersectionResults : public dtl::CRefCount {
public:
    enum EFlags : int32_t { eAllowCCD = 1 };

    explicit CQueryIntersectionResults(unsigned capacity);
    ~CQueryIntersectionResults() override;
    CQueryIntersectionResults(const CQueryIntersectionResults&) = delete;
    CQueryIntersectionResults& operator=(const CQueryIntersectionResults&) = delete;

    void Init(int flags);
    void Clear();
    bool First(phyIntersectionReport& report);
    bool Next(phyIntersectionReport& report);
    bool ProcessPair(const bp::TPair& pair, phyIntersectionReport& report);
    bool ProcessPairDCD(CGeom* a, CGeom* b, phyIntersectionReport& report);
    bool ProcessPairCCD(CGeom* a, CGeom* b, phyIntersectionReport& report);

    // Gathering (the world entries). `world` is live.
    int GatherAll(CUniverse* world, int flags);
    int GatherGeom(CUniverse* world, int flags, CGeom* geom);
    // Expands every (geom, rigid system) pair of the table into (geom, body) pairs.
    void ExpandGeomSystemPairs();

    // An entity leaving its world: pairs naming it (or, for a rigid system,
    // any of its bodies) are cut in every live set. Call while its proxies live.
    static void InvalidateEntity(const IEntity* entity);
    // A world being destroyed: sets last gathered on it are emptied.
    static void ForgetWorld(const CUniverse* world);

    // The list of live sets (circular, through mPrevQIR/mNextQIR).
    static CQueryIntersectionResults* sContainerQIR;
    CQueryIntersectionResults* mPrevQIR = nullptr;
    CQueryIntersectionResults* mNextQIR = nullptr;

    int32_t mFlags = 0;
    bp::TPairTable mPairs;
    uint16_t mCursor = 0xFFFFu;
    float mTimeThresholdCCD = 0.1f;
    // Stored; no step reads it.
    float mDepthThresholdCCD = 0.0f;
    bp::TProxy mQueryProxy;
    CGeomSphere mSphere;
    CGeomCapsule mCapsule;
    CGeomBox mBox;
    uint32_t mQueryCount = 0;
    // The world the table was gathered on (null: none).
    const CUniverse* mWorld = nullptr;

private:
    // Init, then every broad phase brought up to date; false without a world broad phase.
    bool Begin(CUniverse* world, int flags);
    void CutPairsIf(bool (*match)(const IEntity* object, const IEntity* leaving), const IEntity* leaving);
    void Link();
    void Unlink();
};

void Make_phyOverlapReport_G2G(phyIntersectionReport& report, CGeom* a, CGeom* b);
void Make_phyMultiPointContactReport_G2G(phyIntersectionReport& report, CGeom* a, CGeom* b,
                                         const col::TContactManifold& manifold);

}  // namespace phy

// The expansion step of the queries: the system's bodies against the geom.
void RefineOverlap_Geom_CRS(phy::CGeom* geom, phy::CConstrainedRigidSystem* system, phy::bp::TProxy* geomProxy,
                            phy::bp::TProxy* systemProxy, phy::bp::TPairTable* table);

// Counted handle on a result set.
class phyQueryIntersectionResults {
public:
    explicit phyQueryIntersectionResults(unsigned capacity = 0);
    explicit phyQueryIntersectionResults(phy::CQueryIntersectionResults* object);
    phyQueryIntersectionResults(const phyQueryIntersectionResults& other);
    phyQueryIntersectionResults& operator=(const phyQueryIntersectionResults& other);
    ~phyQueryIntersectionResults();

    phy::CQueryIntersectionResults* Get() const { return mObject; }
    bool First(phyIntersectionReport& report) const { return mObject->First(report); }
    bool Next(phyIntersectionReport& report) const { return mObject->Next(report); }
    void Clear() const { mObject->Clear(); }
    void SetTimeThresholdCCD(float t) const { mObject->mTimeThresholdCCD = t; }
    void SetDepthThresholdCCD(float d) const { mObject->mDepthThresholdCCD = d; }
    int GetFlags() const { return mObject->mFlags; }
    // Both give the query count; the table is not written.
    double ExportStats(CPropTable& table, int flags) const;
    double SyncStats(CPropTable& table) const;

private:
    phy::CQueryIntersectionResults* mObject;
};

}  // namespace vdl
