// A walk over the surface of a ground mesh: from a start point (or where a
// previous walk stopped) in a direction for a length, face by face across
// edges and vertices, optionally bouncing off open edges and off faces whose
// material lacks the walk flag (material flag bit 0). Each successful First,
// Next or Reflect reports one straight piece: where it starts and ends.
#pragma once

#include <cstdint>

#include "dtl/CRefCount.h"
#include "numeric/GVec3.h"

namespace vdl {

struct TPointOnTriangleFeature {
    enum EFeatureType : int32_t { eNone = 0, eFace = 1, eEdge = 2, eVertex = 3 };
    EFeatureType mType = eNone;
    uint32_t mFace = 0;
    // Edge: k, the edge from corner k to corner (k + 1) mod 3; vertex: the corner.
    uint32_t mIndex = 0;
    GVec3<float> mPoint;
    GVec3<float> mDirection;
    float mDistance = 0.0f;
};

struct phyRayOnTriMeshHitReport {
    TPointOnTriangleFeature mCurrent;
    TPointOnTriangleFeature mNext;
};

namespace phy {

class CTriMesh_Descriptor;

class CQueryRayCastOnTriMeshResults : public dtl::CRefCount {
public:
    enum EFlags : int { eBounceOpenEdges = 2, eBounceBlockedFaces = 4 };
    // Step results: the next feature was produced, an open edge, a face
    // without the walk flag, stuck at a vertex.
    enum EStep : int { eStepOk = 0, eStepOpen = 1, eStepBlocked = 2, eStepStuck = 3 };

    struct TInternalPOTF {
        TPointOnTriangleFeature::EFeatureType mType = TPointOnTriangleFeature::eNone;
        uint32_t mFace = 0;
        uint32_t mIndex = 0;
        GVec3<float> mPoint;
        GVec3<float> mDirection;
        float mDistance = 0.0f;
        void To(TPointOnTriangleFeature& out) const;
        void From(const TPointOnTriangleFeature& in);
    };
    struct TStats {
        uint32_t mSteps = 0;
        uint32_t mBounces = 0;
    };

    // `dir` is a unit vector. Without `previous` the walk starts at the point
    // of the mesh straight below `start`; `previous` (may be null) continues
    // a walk from where it stopped.
    void Init(const CTriMesh_Descriptor* mesh, int flags, const GVec3<float>& start, const GVec3<float>& dir,
              float length, const phyRayOnTriMeshHitReport* previous);
    bool First(phyRayOnTriMeshHitReport& report);
    bool Next(phyRayOnTriMeshHitReport& report);
    bool Reflect(phyRayOnTriMeshHitReport& report);
    void SetReflectionCoeff(float coeff) { mReflectionCoeff = coeff; }
    int GetFlags() const { return mFlags; }
    void QueryStats(TStats& out) const { out = mStats; }

    int ComputeNextPOTF();
    int ComputeNextPOTF_Face();
    int ComputeNextPOTF_Edge();
    int ComputeNextPOTF_Vertex();
    bool ComputeReflectedPOTF(TInternalPOTF& feature);

    const CTriMesh_Descriptor* mMesh = nullptr;
    int mFlags = 0;
    GVec3<float> mStart;
    GVec3<float> mDirection;
    float mLength = 0.0f;
    float mReflectionCoeff = 0.0f;
    TInternalPOTF mCurrent;
    TInternalPOTF mNext;
    TStats mStats;

private:
    bool Walkable(unsigned face) const;
    GVec3<float> Corner(unsigned face, unsigned k) const;
    GVec3<float> InwardNormal(unsigned face, unsigned k) const;
    GVec3<float> KeepInside(unsigned face, GVec3<float> p) const;
    // The piece from p toward q inside `face`; true when it ends inside.
    bool TestRayOnFace(const GVec3<float>& p, const GVec3<float>& q, unsigned face, float& travel);
    void Report(phyRayOnTriMeshHitReport& report) const;
    bool Advance(phyRayOnTriMeshHitReport& report);
};

}  // namespace phy

// Counted handle on a walk's result object; a default-constructed handle
// creates one.
class phyQueryRayCastOnTriMeshResults {
public:
    using TStats = phy::CQueryRayCastOnTriMeshResults::TStats;
    phyQueryRayCastOnTriMeshResults();
    phyQueryRayCastOnTriMeshResults(const phyQueryRayCastOnTriMeshResults& other);
    phyQueryRayCastOnTriMeshResults& operator=(const phyQueryRayCastOnTriMeshResults& other);
    ~phyQueryRayCastOnTriMeshResults();

    phy::CQueryRayCastOnTriMeshResults* Get() const { return mObject; }
    bool First(phyRayOnTriMeshHitReport& report) const { return mObject->First(report); }
    bool Next(phyRayOnTriMeshHitReport& report) const { return mObject->Next(report); }
    bool Reflect(phyRayOnTriMeshHitReport& report) const { return mObject->Reflect(report); }
    void SetReflectionCoeff(float coeff) const { mObject->SetReflectionCoeff(coeff); }
    int GetFlags() const { return mObject->GetFlags(); }
    bool QueryStats(TStats& out) const;

private:
    phy::CQueryRayCastOnTriMeshResults* mObject;
};

}  // namespace vdl
