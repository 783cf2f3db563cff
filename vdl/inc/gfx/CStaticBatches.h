// Objects that draw with one shader instance (one mesh, one parameter set)
// drawn together. Each object's drawn subsets are copied into world space
// (positions under its render matrix, normals, tangents and bitangents under
// its rotation and renormalised) into one mesh per instance, whose instance
// is the source's with that mesh; the object then commits its copies'
// subsets with no world matrix (the identity). The render target's geometry
// batcher groups equal records of a pass and joins touching index ranges
// (and concatenates those up to "gal_Hints"/"BatchMaxSize" indices), so that
// the objects of one mesh and material take one draw where they took one
// each.
// An object whose render matrix changed since its copy was written has the
// copy rewritten when it is next committed; one whose material no longer
// draws with the copied instance (a private copy made since) commits as
// before. Objects are not counted: one that ends takes itself out
// (CScnObj's destructor), and Clear or the batches' end unhook the rest.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "dtl/CRefPtr.h"
#include "dtl/TBaseStrideIterator.h"
#include "gfx/TDrawList.h"
#include "numeric/GMat3x4.h"

namespace vdl {
namespace dtl {
class any;
}
namespace gal {
class CGeometry;
class CGeometryInfo;
class CRenderManager;
class CRenderTargetBase;
class CResource;
class CShaderInstance;
}  // namespace gal
namespace gfx {

class CScnObj;

class CStaticBatches {
public:
    // An object's copy of more vertices than this is not made: a large mesh
    // that moves would be rewritten every frame.
    static constexpr uint32_t kMaxCopyVertices = 1024;

    explicit CStaticBatches(gal::CRenderManager* manager);
    ~CStaticBatches();
    CStaticBatches(const CStaticBatches&) = delete;
    CStaticBatches& operator=(const CStaticBatches&) = delete;

    // Replaces the batches by those of `objects`: a shared instance (one
    // that no material changes in place) that two or more of them draw with
    // (triangles of a mesh that owns float data, no bones, no camera-facing
    // object) becomes one batched mesh; an object listed twice counts once.
    // The number of objects batched.
    uint32_t Build(CScnObj* const* objects, size_t count);
    // Every object back to its own draws; the batched meshes go.
    void Clear();
    uint32_t GetBatchCount() const { return uint32_t(mBatches.size()); }

    // One object's copy of one material's subsets: all that its commit
    // reads, the batch's instance and mesh with it, so that a frame reads
    // no batch. The subset numbers lie in the owner's pool: from mSubsets,
    // mCount subsets of the source info, then as many copied ones, subsets
    // of the batch's mesh.
    struct TCopy {
        const gal::CShaderInstance* mSource = nullptr;    // what the material drew with
        const gal::CShaderInstance* mInstance = nullptr;  // the batch's, held by the batch
        const gal::CGeometry* mMesh = nullptr;            // the batch's, held by the batch
        gal::CGeometryInfo* mInfo = nullptr;              // the batch's mesh's, rewritten on a move
        const gal::CGeometry* mSourceMesh = nullptr;      // held by the batch
        const uint32_t* mSubsets = nullptr;               // in the owner's pool
        uint32_t mBatch = 0;
        uint32_t mCount = 0;
        uint32_t mMeshSubsets = 0;                        // the batch mesh's subset count
        GMat3x4<float> mWritten;                          // the render matrix they were written under
    };
    // What an object carries while batched (CScnObj::mStaticCopies): its
    // copies [mBegin, mEnd). Both the records and the copies lie in arrays
    // of the owner, in the order of the objects given to Build.
    struct TObjectCopies {
        CStaticBatches* mOwner = nullptr;
        TCopy* mBegin = nullptr;
        TCopy* mEnd = nullptr;
    };

    // For the object commit: when `obj` has a copy of `instance`'s draws,
    // rewrites it if the render matrix moved, commits its subsets of the
    // batched mesh with no world matrix and returns true; false otherwise.
    static bool CommitCopy(CScnObj& obj, const gal::CShaderInstance& instance, const dtl::TBaseStrideIterator& bones,
                           const char* name, unsigned sortKey, gal::CRenderTargetBase* target);
    // `obj` ends: its copies are dropped (their vertices stay, unused).
    void Forget(CScnObj* obj);

private:
    struct TBatch {
        dtl::CRefPtrConst<gal::CShaderInstance> mSource;
        dtl::CRefPtr<gal::CGeometryInfo> mInfo;
        dtl::CRefPtr<gal::CGeometry> mMesh;
        dtl::CRefPtrConst<gal::CShaderInstance> mInstance;
        std::vector<dtl::CRefPtrConst<gal::CGeometry>> mSourceMeshes;
    };
    bool MakeMesh(gal::CResource* resource, const dtl::any& batch);
    // Writes the copy of subset `subset` of the batch's info from the source
    // subset under `world` (null: the identity).
    static void WriteCopy(gal::CGeometryInfo& to, uint32_t subset, const gal::CGeometryInfo& from,
                          uint32_t sourceSubset, const GMat3x4<float>& world);

    gal::CRenderManager* mManager;
    std::vector<std::unique_ptr<TBatch>> mBatches;
    std::vector<CScnObj*> mObjects;  // those carrying copies
    // Sized once by Build, never grown after: the objects point into them.
    std::vector<TObjectCopies> mRecords;  // one per object batched by Build, in its order
    std::vector<TCopy> mCopies;
    std::vector<uint32_t> mSubsetPool;
};

}  // namespace gfx
}  // namespace vdl
