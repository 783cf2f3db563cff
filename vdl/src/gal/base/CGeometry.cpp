/*
 * Manages a mesh resource: its geometry info, its skin poses and the range of subsets that belongs
 * to it. Both Init forms start with End, so an object can be initialised again. The one that loads
 * a resource checks the skeleton before it creates the info, then offers the info to the render
 * manager for sharing and works out its subset range afterwards. FindSubSet searches just that
 * range.
 */
#include "gal/CGeometry.h"

#include <cstring>

#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/galGID.h"
#include "krt/dbg/Notify.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "krt/stats/Stats.h"
#include "numeric/GVec3.h"
#include "numeric/TQuaternion.h"
#include "res/CRes.h"
#include "res/CResLock.h"

namespace vdl {
namespace gal {
namespace {

uint32_t GeometryCountStat() {
    static const uint32_t lId = krt::Stats_FindOrCreate<int>("gal", "GeometryCount");
    return lId;
}

// A typed array's bytes, or an empty run.
res::BinArray SkeletonArray(const res::CResLock& lock) {
    const res::CResData* cell = lock.GetCell();
    if (cell == nullptr || !cell->IsTypedArray()) return res::BinArray();
    return lock.AsBinArray(res::BinArray());
}

bool Covers(const res::BinArray& array, uint32_t entries, uint32_t entryBytes) {
    // Multiplied in 64 bits: 357913942 entries of 12 bytes would wrap to 8 in 32 bits and let a
    // tiny array pass.
    return uint64_t(array.mElemSize) * array.mCount >= uint64_t(entries) * entryBytes;
}

uint16_t PropertyId(const TResName& name, const CPropType* type) {
    // Looked up before registering, so bones of the same name and type share one property; an id
    // of 0 means none was found.
    const uint16_t id = CPropDef::mHolder->FindByName(name, type);
    return id != 0 ? id : CPropDef::mHolder->Register(name, type);
}

}  // namespace

CGeometry::CGeometry(const TResName& name, CRenderAPI* api) : CResource(name, api) {
    krt::stat_add<int>(GeometryCountStat(), 1);
}

CGeometry::~CGeometry() {
    End();
    krt::stat_add<int>(GeometryCountStat(), -1);
}

void CGeometry::DeleteMe() {
    CRenderManager* manager = mRenderAPI != nullptr ? mRenderAPI->GetRenderManager() : nullptr;
    if (manager == nullptr) {
        CResource::DeleteMe();
        return;
    }
    // With a manager the memory goes back to its mesh pool, so the destructor is run by hand
    // instead of through delete. The manager is fetched beforehand because members cannot be read
    // after this call.
    this->~CGeometry();
    manager->MeshPool().Free(this);
}

void CGeometry::End() {
    mInfo.Reset();
    mSkinPoses.clear();
    mFirstSubset = 0;
    mEndSubset = 0;
    CResource::End();
}

bool CGeometry::Init(Geometry::EPrimitiveType primitive, const Geometry::TComponent* components,
                     Geometry::EFormat format) {
    End();
    CResource::Init();
    mInfo = CGeometryInfo::Create(0, Geometry::PRIMITIVE_TRIANGLES, Geometry::FORMAT_FLOAT);
    if (!mInfo) return false;
    mInfo->Init(primitive, components, format, false);
    mFirstSubset = 0;
    mEndSubset = uint32_t(mInfo->mSubsets.size());
    return true;
}

bool CGeometry::Init(const res::CResLock& mesh) {
    End();
    CResource::Init();
    const res::CResLock skeleton = mesh(Key(gid_Properties))(Key(gid_Skl));
    const uint32_t mask = mesh(Key(gid_VertexFormat)).AsUnsigned(0);
    // Both bits are needed: a mask of 0x100 alone gives 0x100, not 0x300, and the mesh loads
    // unskinned.
    const bool skinned = (mask & 0x300u) == 0x300u && skeleton.IsOk();
    const res::CResLock names = skinned ? skeleton(Key(gid_Names)) : res::CResLock();
    // With no usable name list the count is 0, and the skeleton is skipped without failing the
    // load.
    const uint32_t boneCount = names.IsOk() && names.GetCell()->IsPlainArray() ? names.Size() : 0u;
    const res::BinArray positions = SkeletonArray(skeleton(Key(gid_Positions)));
    const res::BinArray rotations = SkeletonArray(skeleton(Key(gid_Rotations)));
    const res::BinArray transforms = SkeletonArray(skeleton(Key(gid_Transforms)));
    // Every skeleton array must be as long as the names.
    if (boneCount != 0 && (!Covers(positions, boneCount, 12) || !Covers(rotations, boneCount, 16) ||
                           !Covers(transforms, boneCount, 48))) {
        // End has already emptied the other members and mInfo is not created yet, so only
        // CResource::Init has to be undone.
        CResource::End();
        return false;
    }
    mInfo = CGeometryInfo::Create(0, Geometry::PRIMITIVE_TRIANGLES, Geometry::FORMAT_FLOAT);
    if (!mInfo || !mInfo->Init(mesh)) {
        mInfo.Reset();
        CResource::End();
        return false;
    }
    if (boneCount != 0) {
        VDL_ASSERT_MSG(krt::dbg::LIB_GAL, CPropDef::mHolder != 0, "Error krt must be initialized");
        const CPropType* vecType = CPropTypeBuilder<GVec3<float>>::Type();
        const CPropType* quatType = CPropTypeBuilder<numeric::TQuaternion<float>>::Type();
        mSkinPoses.resize(boneCount);
        for (uint32_t i = 0; i < boneCount; ++i) {
            TSkinPose& pose = mSkinPoses[i];
            pose.mName = names[i].AsStrId(TResName());
            if (CPropDef::mHolder != nullptr) {
                pose.mPositionProperty = PropertyId(pose.mName, vecType);
                pose.mRotationProperty = PropertyId(pose.mName, quatType);
            }
            // These copies rely on the Covers checks above: for two bones the arrays must hold at
            // least 96, 24 and 32 bytes. memcpy also spares the source any alignment demand.
            std::memcpy(pose.mTransform, static_cast<const uint8_t*>(transforms.mData) + 48 * size_t(i), 48);
            std::memcpy(pose.mPosition, static_cast<const uint8_t*>(positions.mData) + 12 * size_t(i), 12);
            std::memcpy(pose.mRotation, static_cast<const uint8_t*>(rotations.mData) + 16 * size_t(i), 16);
        }
    }
    // Counted before sharing, which may change mInfo. The range is then the last `count` subsets:
    // a mesh with 2 subsets whose info ends up with 5 gets 3 to 5, end excluded. This needs the
    // mesh's own subsets to lie at the end.
    const uint32_t count = uint32_t(mInfo->mSubsets.size());
    CRenderManager* manager = mRenderAPI != nullptr ? mRenderAPI->GetRenderManager() : nullptr;
    if (manager != nullptr) manager->ShareGeometryInfo(mInfo);
    mEndSubset = uint32_t(mInfo->mSubsets.size());
    mFirstSubset = mEndSubset - count;
    return true;
}

int CGeometry::FindSubSet(const TResName& name) const {
    if (!mInfo) return -1;
    // The result counts from the start of the info, not from mFirstSubset: with a range of 3 to 5,
    // a match on the mesh's first subset returns 3. Of duplicate names the first wins.
    for (uint32_t i = mFirstSubset; i < mEndSubset && i < mInfo->mSubsets.size(); ++i) {
        if (mInfo->mSubsets[i].mName == name) return int(i);
    }
    return -1;
}

}  // namespace gal
}  // namespace vdl
