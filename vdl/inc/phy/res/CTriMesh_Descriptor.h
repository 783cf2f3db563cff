// Reader of a physics mesh dictionary. The descriptor keeps a lock on the
// resource for its life and points into it; `Init` validates every count,
// size and index before anything is used, so a resource from a user-writable
// folder cannot make later reads leave its arrays. Main thread only.
#pragma once

#include <cstdint>

#include "numeric/GVec3.h"
#include "phy/col/TriTree.h"
#include "phy/res/TriMeshData.h"
#include "res/CResLock.h"

namespace vdl {
namespace phy {

class CTriMesh_Descriptor;

// The triangle tree over a descriptor's faces.
class CTriMesh_TreeWraper : public col::TriTree {
public:
    unsigned NumFaces() const override;
    TVec GetNormal(unsigned face) const override;
    void GetFace(unsigned face, TVec& a, TVec& b, TVec& c) const override;
    // False for a null descriptor; otherwise the result of _rebuild.
    bool Init(CTriMesh_Descriptor* desc, unsigned a, float b, bool c);

    CTriMesh_Descriptor* mDesc = nullptr;
};

class CTriMesh_Descriptor {
public:
    using TVec = GVec3<float>;
    static constexpr uint32_t kMaxElements = 0xFFFFu;

    CTriMesh_Descriptor();
    ~CTriMesh_Descriptor();
    CTriMesh_Descriptor(const CTriMesh_Descriptor&) = delete;
    CTriMesh_Descriptor& operator=(const CTriMesh_Descriptor&) = delete;

    // Reads the dictionary at `lock`. A resource that fails validation leaves
    // the empty descriptor, reports the file through the notify callback and
    // gives false; so does an empty lock (without a report).
    bool Init(const res::CResLock& lock);

    unsigned GetSupportVID(const TVec& dir) const;
    void GetExtremeVID(const TVec& dir, unsigned& vmin, unsigned& vmax) const;
    // On or behind every face plane (no tolerance).
    bool IsPointInside_Convex(const TVec& p) const;
    bool IsPointInsideFacePrism(const TVec& p, unsigned face) const;
    // Distance along `dir` from an inner point to the first face (in index
    // order) the ray leaves through, within twice the outer radius; else 0.
    float ComputeInternalPointDepth_Convex(const TVec& p, const TVec& dir) const;

    uint32_t GetNumMaterials() const { return mMaterials != nullptr ? mMaterials[-1] : 0u; }
    const TVec& VertexPos(unsigned v) const { return mVertices[v].mPos; }

    res::CResLock mLock;
    bool mValid;
    uint32_t mNumVertices;
    uint32_t mNumFaces;
    const TVertexData* mVertices;
    const TFaceData* mFaces;
    const uint8_t* mFaceMaterials;  // local index per face
    uint32_t* mMaterials;           // world index per palette entry; count word ahead
    const TVec* mVertexColors;
    TVec mAabbMin;
    TVec mAabbMax;
    CTriMesh_TreeWraper mTree;
    bool mIsClosed;
    bool mIsConnected;
    bool mIsConvex;
    float mVolume;
    TVec mCenterOfMass;
    float mNormalizedInertia[9];
    float mOuterRadius;
    float mInnerRadius;
    const float* mFaceDepths;

private:
    void Reset();
    bool Read(const res::CResLock& lock, const char*& why);
};

}  // namespace phy
}  // namespace vdl
