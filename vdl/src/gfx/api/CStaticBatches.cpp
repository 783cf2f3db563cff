/*
 * Copies the triangles of objects that draw with the same shader instance into one mesh per
 * instance, with the vertices already in world space. Build picks the objects, fills the batch
 * meshes and gives each batched object a pointer to its record, which spans that object's copies.
 * CommitCopy later draws an object's share through the batch's instance, first rewriting the
 * vertices if the object's matrix has changed. Objects point into the record array, records into
 * the copies and copies into the subset pool, so these arrays must not reallocate while in use.
 */
#include "gfx/CStaticBatches.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "dtl/any.h"
#include "gal/CGeometry.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTargetBase.h"
#include "gal/CShader.h"
#include "gal/CShaderInstance.h"
#include "gfx/CMaterial.h"
#include "gfx/CScnObj.h"
#include "gfx/CVisual.h"
#include "krt/ptable/CPropTable.h"

namespace vdl {
namespace gfx {

namespace {

using TMeshRef = dtl::CRefPtrConst<gal::CGeometry>;
namespace G = gal::Geometry;

// Held in a static so that RenderMatrixOf can hand out a reference that outlives the call.
const GMat3x4<float>& Identity() {
    static const GMat3x4<float> sIdentity = GMat3x4<float>::Identity();
    return sIdentity;
}

const GMat3x4<float>& RenderMatrixOf(const CScnObj& obj) {
    return obj.mRenderMatrix != nullptr ? *obj.mRenderMatrix : Identity();
}

// A mesh whose subsets can be copied: triangles of float data that the info
// owns, 16-bit indices, no bones or weights.
bool Copyable(const gal::CGeometry* mesh) {
    if (mesh == nullptr || mesh->mInfo.Get() == nullptr) return false;
    const gal::CGeometryInfo& info = *mesh->mInfo;
    // The last test ties component 1 to the info's own vertex array at its layout offset, because
    // WriteCopy reads there by offset and stride and does not go through the component table.
    return info.mPrimitive == G::PRIMITIVE_TRIANGLES && info.mFormat == G::FORMAT_FLOAT &&
           (info.mMask & (G::SEM_BONE | G::SEM_WEIGHT | G::SEM_SKINROT)) == 0 && (info.mMask & G::SEM_INDICES) != 0 &&
           !info.mVertexData.empty() && info.mPaddedStride != 0 &&
           info.mComponents[1].mBegin == info.mVertexData.data() + G::LayoutOffset(info.mMask, info.mFormat, 1);
}

// The subset's indices all lie in its own vertex range, which is small
// enough to copy.
bool SubsetCopyable(const gal::CGeometryInfo& info, uint32_t subset) {
    if (subset >= info.mSubsets.size()) return false;
    const gal::CGeometryInfo::CSubSet& s = info.mSubsets[subset];
    if (s.mIndexEnd <= s.mIndexBegin || s.mIndexEnd > info.mIndexData.size() || s.mVertexEnd <= s.mVertexBegin ||
        s.mVertexEnd > info.mVertexCount || s.mVertexEnd - s.mVertexBegin > CStaticBatches::kMaxCopyVertices ||
        !s.mPalette.empty()) {
        return false;
    }
    // Build subtracts mVertexBegin from these indices. With a range of 100 to 200, index 99 would
    // wrap to 65535 and index 200 would point past the copied vertices.
    for (uint32_t i = s.mIndexBegin; i < s.mIndexEnd; ++i) {
        const uint16_t index = info.mIndexData[i];
        if (index < s.mVertexBegin || index >= s.mVertexEnd) return false;
    }
    return true;
}

// Copying bytes lets the vector sit at any offset in the vertex data, with no alignment needed.
GVec3<float> ReadVec3(const uint8_t* at) {
    GVec3<float> v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

void WriteVec3(uint8_t* at, const GVec3<float>& v) { std::memcpy(at, &v, sizeof v); }

// Calls `use` with each material of the object that may be batched and its
// instance: a visual with no skins, palette or first commit, a material
// whose instance is shared (a private one may change in place; a shared one
// never does: a change makes the material's own first).
template <class TUse>
void ForEachMaterial(const CScnObj& obj, const TUse& use) {
    for (const CScnObj::TVisualInfo& entry : obj.mVisuals) {
        const CVisual* visual = entry.mVisual.Get();
        if (visual == nullptr || !entry.mSkins.empty() || !entry.mPalette.empty() ||
            (visual->mFlags & CVisual::kCommitFirst) != 0) {
            continue;
        }
        for (const CVisual::TMaterialEntry& material : visual->mMaterials) {
            const CMaterial* held = material.second.Get();
            const gal::CShaderInstance* instance = held != nullptr && held->IsShared() ? held->GetInstance() : nullptr;
            if (instance != nullptr) use(*held, instance);
        }
    }
}

}  // namespace

CStaticBatches::CStaticBatches(gal::CRenderManager* manager) : mManager(manager) {}

CStaticBatches::~CStaticBatches() { Clear(); }

// The objects are reset first because they point into mRecords. They must still exist at this
// point, so an object about to be destroyed needs Forget beforehand.
void CStaticBatches::Clear() {
    for (CScnObj* obj : mObjects) obj->mStaticCopies = nullptr;
    mObjects.clear();
    mRecords.clear();
    mCopies.clear();
    mSubsetPool.clear();
    mBatches.clear();
}

// The object must hold a record of this instance, as its pointer is followed without a check.
// Leaving mObjects keeps Clear from writing to the object later. Erasing the record instead of
// emptying it would shift the ones other objects point at.
void CStaticBatches::Forget(CScnObj* obj) {
    const auto at = std::find(mObjects.begin(), mObjects.end(), obj);
    if (at != mObjects.end()) mObjects.erase(at);
    // The record stays in its array, empty.
    obj->mStaticCopies->mEnd = obj->mStaticCopies->mBegin;
    obj->mStaticCopies = nullptr;
}

uint32_t CStaticBatches::Build(CScnObj* const* objects, size_t count) {
    // Also resets mStaticCopies of the objects batched by the previous Build, so that they can be
    // listed again below.
    Clear();
    if (mManager == nullptr) return 0;
    // The objects that may be batched, each once, in the order given (a
    // batched one belongs to other batches).
    std::vector<CScnObj*> listed;
    std::set<const CScnObj*> seen;
    for (size_t i = 0; i < count; ++i) {
        CScnObj* obj = objects[i];
        if (obj != nullptr && (obj->mFlags & CScnFrame::kCameraFacing) == 0 && !obj->mHasSkinning &&
            obj->mStaticCopies == nullptr && seen.insert(obj).second) {
            listed.push_back(obj);
        }
    }
    // The instances two or more objects draw with, in the order first met.
    std::map<const gal::CShaderInstance*, uint32_t> users;
    std::vector<const gal::CShaderInstance*> order;
    for (const CScnObj* obj : listed) {
        ForEachMaterial(*obj, [&](const CMaterial&, const gal::CShaderInstance* instance) {
            // Only instances with a copyable mesh reach the order list, which is why the next loop
            // can follow the mesh and its info unchecked.
            if (!Copyable(CVisual::BoundGeometry(*instance))) return;
            // Counts material entries: an instance met in three of them ends at 3 but is listed
            // once.
            if (users[instance]++ == 0) order.push_back(instance);
        });
    }
    std::map<const gal::CShaderInstance*, uint32_t> batchOf;
    for (const gal::CShaderInstance* instance : order) {
        if (users[instance] < 2) continue;
        const gal::CGeometryInfo& source = *CVisual::BoundGeometry(*instance)->mInfo;
        // Batches are held by pointer, so their addresses stay put while mBatches grows;
        // CreateGeometry is handed such an address further down.
        std::unique_ptr<TBatch> batch(new TBatch());
        batch->mSource = dtl::CRefPtrConst<gal::CShaderInstance>(instance);
        batch->mInfo = gal::CGeometryInfo::Create(source.mMask, source.mPrimitive, G::FORMAT_FLOAT);
        // With no entry in batchOf, the materials of this instance are passed over by the copying
        // pass.
        if (batch->mInfo.Get() == nullptr) continue;
        batchOf[instance] = uint32_t(mBatches.size());
        mBatches.push_back(std::move(batch));
    }
    if (mBatches.empty()) return 0;

    // Each object's copies, appended to their batches' infos.
    struct TPendingCopy {
        TCopy mCopy;
        std::vector<uint32_t> mSourceSubsets;  // subset numbers of the source info
        std::vector<uint32_t> mSubsets;        // the same copied: subsets of the batch's mesh
    };
    std::vector<std::pair<CScnObj*, std::vector<TPendingCopy>>> pending;
    for (CScnObj* obj : listed) {
        std::vector<TPendingCopy> list;
        ForEachMaterial(*obj, [&](const CMaterial& material, const gal::CShaderInstance* instance) {
            const auto found = batchOf.find(instance);
            if (found == batchOf.end()) return;
            TBatch& batch = *mBatches[found->second];
            const gal::CGeometry* mesh = CVisual::BoundGeometry(*instance);
            const gal::CGeometryInfo& source = *mesh->mInfo;
            TPendingCopy pendingCopy;
            TCopy& copy = pendingCopy.mCopy;
            // The copy keeps plain pointers. The references in the batch's mSource and
            // mSourceMeshes keep the instance and the mesh alive behind them.
            copy.mSource = instance;
            copy.mBatch = found->second;
            copy.mSourceMesh = mesh;
            copy.mWritten = RenderMatrixOf(*obj);
            bool whole = true;
            for (uint32_t id : material.mDrawList) {
                // Draw list ids count from the mesh's first subset: with mFirstSubset 4 and
                // mEndSubset 7, ids 0 to 2 give subsets 4 to 6 and id 3 is refused.
                const uint32_t subset = mesh->mFirstSubset + id;
                if (id >= mesh->mEndSubset - mesh->mFirstSubset || !SubsetCopyable(source, subset)) {
                    whole = false;
                    break;
                }
                pendingCopy.mSourceSubsets.push_back(subset);
            }
            // The full draw list is checked before anything is appended. One unfit subset leaves
            // the material out, because a copy stands for the complete draw list.
            if (!whole || pendingCopy.mSourceSubsets.empty()) return;
            gal::CGeometryInfo& to = *batch.mInfo;
            for (uint32_t subset : pendingCopy.mSourceSubsets) {
                const gal::CGeometryInfo::CSubSet& s = source.mSubsets[subset];
                G::TComponent table[G::kSlotCount];
                std::vector<uint16_t> indices;
                indices.reserve(s.mIndexEnd - s.mIndexBegin);
                for (uint32_t k = s.mIndexBegin; k < s.mIndexEnd; ++k) {
                    // Makes the indices relative to the copied vertices: with a range starting at
                    // 100, index 103 becomes 3.
                    indices.push_back(uint16_t(source.mIndexData[k] - s.mVertexBegin));
                }
                for (uint32_t bit = 0; bit < G::kSlotCount; ++bit) {
                    table[bit] = source.mComponents[bit];
                    if (bit == 0 || table[bit].mBegin == nullptr) continue;
                    // Narrows the component to the subset's own vertices: with mVertexBegin 100
                    // and a stride of 32, the slice starts 3200 bytes in.
                    const uint8_t* begin =
                        static_cast<const uint8_t*>(table[bit].mBegin) + size_t(s.mVertexBegin) * table[bit].mStride;
                    table[bit].mBegin = begin;
                    table[bit].mEnd = begin + size_t(s.mVertexEnd - s.mVertexBegin) * table[bit].mStride;
                }
                // Slot 0 carries the indices, so it is pointed at the rebased array, which has to
                // live until _Append returns.
                table[0].mBegin = indices.data();
                table[0].mEnd = indices.data() + indices.size();
                table[0].mStride = 2;
                // Read before the append, since the counts grow with it. With 300 indices and 120
                // vertices present, adding 36 and 24 makes the new subset 300 to 336 and 120 to
                // 144.
                const uint32_t indexBase = to.mIndexCount, vertexBase = to.mVertexCount;
                if (!to._Append(table, G::FORMAT_FLOAT, uint32_t(indices.size()), s.mVertexEnd - s.mVertexBegin)) {
                    whole = false;
                    break;
                }
                gal::CGeometryInfo::CSubSet copied;
                copied.mName = s.mName;
                copied.mIndexBegin = indexBase;
                copied.mIndexEnd = to.mIndexCount;
                copied.mVertexBegin = vertexBase;
                copied.mVertexEnd = to.mVertexCount;
                pendingCopy.mSubsets.push_back(uint32_t(to.mSubsets.size()));
                to.mSubsets.push_back(std::move(copied));
                // Puts components 1 to 4 into world space under the matrix kept in mWritten. The
                // subset has to be in the list by now, because WriteCopy looks up its vertex range
                // there.
                WriteCopy(to, pendingCopy.mSubsets.back(), source, subset, copy.mWritten);
            }
            // A batch past its 16-bit indices keeps what it took; this
            // object's material draws as before.
            if (!whole || pendingCopy.mSubsets.size() != pendingCopy.mSourceSubsets.size()) return;
            // Each source mesh is listed once per batch, to hold a reference to it: CommitCopy
            // reads its vertices again whenever a matrix changes.
            if (std::find(batch.mSourceMeshes.begin(), batch.mSourceMeshes.end(), TMeshRef(mesh)) ==
                batch.mSourceMeshes.end()) {
                batch.mSourceMeshes.emplace_back(mesh);
            }
            list.push_back(std::move(pendingCopy));
        });
        if (list.empty()) continue;
        pending.emplace_back(obj, std::move(list));
    }

    // Each batch's mesh and the source's instance with it.
    for (uint32_t b = 0; b < mBatches.size(); ++b) {
        TBatch& batch = *mBatches[b];
        // Comes after all the appends, so that MakeMesh sees the final number of subsets. The
        // argument must hold exactly a TBatch*, the type MakeMesh asks for.
        batch.mMesh = dtl::CRefPtr<gal::CGeometry>(mManager->CreateGeometry(
            gal::TResName("static batch"), gal::TReloadFn(this, &CStaticBatches::MakeMesh),
            dtl::any(static_cast<TBatch*>(&batch)), true));
        // CommitCopy writes new vertices into the batch's info, so a mesh that holds a different
        // one is no use here.
        if (batch.mMesh.Get() == nullptr || batch.mMesh->mInfo.Get() != batch.mInfo.Get()) continue;
        CPropTable values = batch.mSource->mParams.Clone();
        // Parameter 0 has to be a mesh reference, as the batch's mesh takes its place. The other
        // values stay those of the source instance.
        if (values.GetSize() == 0 || values.GetType(0) != CPropTypeBuilder<TMeshRef>::Type()) continue;
        values.SetValue<TMeshRef>(0, TMeshRef(batch.mMesh.Get()));
        batch.mInstance = batch.mSource->mShader->GetInstance(values);
    }
    // Copies of a batch left without its instance draw as before. The rest
    // go into the arrays, sized first so that nothing moves once pointed at.
    auto live = [&](const TPendingCopy& c) { return mBatches[c.mCopy.mBatch]->mInstance.Get() != nullptr; };
    // This count has to apply the same live test as the filling loop. If a reserve fell short, an
    // array would grow and leave the pointers into it dangling.
    size_t records = 0, copies = 0, subsets = 0;
    for (const auto& entry : pending) {
        bool any = false;
        for (const TPendingCopy& c : entry.second) {
            if (!live(c)) continue;
            any = true;
            ++copies;
            // Twice, because the pool stores both the source's and the batch's number of each
            // subset.
            subsets += 2 * c.mSubsets.size();
        }
        if (any) ++records;
    }
    mRecords.reserve(records);
    mCopies.reserve(copies);
    mSubsetPool.reserve(subsets);
    mObjects.reserve(records);
    for (auto& entry : pending) {
        const size_t first = mCopies.size();
        for (const TPendingCopy& c : entry.second) {
            if (!live(c)) continue;
            TCopy copy = c.mCopy;
            const TBatch& batch = *mBatches[copy.mBatch];
            copy.mInstance = batch.mInstance.Get();
            copy.mMesh = batch.mMesh.Get();
            copy.mInfo = batch.mInfo.Get();
            copy.mMeshSubsets = copy.mMesh->mEndSubset - copy.mMesh->mFirstSubset;
            copy.mCount = uint32_t(c.mSubsets.size());
            // Points at the pool's current end, where the next insert lands. For three subsets the
            // pool gets three source numbers and then three batch numbers, so CommitCopy finds the
            // second list at mSubsets + 3.
            copy.mSubsets = mSubsetPool.data() + mSubsetPool.size();
            mSubsetPool.insert(mSubsetPool.end(), c.mSourceSubsets.begin(), c.mSourceSubsets.end());
            mSubsetPool.insert(mSubsetPool.end(), c.mSubsets.begin(), c.mSubsets.end());
            mCopies.push_back(copy);
        }
        // An object with no live copy gets no record, keeps a null mStaticCopies and is not
        // counted in the result.
        if (mCopies.size() == first) continue;
        TObjectCopies record;
        record.mOwner = this;
        record.mBegin = mCopies.data() + first;
        record.mEnd = mCopies.data() + mCopies.size();
        mRecords.push_back(record);
        entry.first->mStaticCopies = &mRecords.back();
        mObjects.push_back(entry.first);
    }
    const uint32_t batched = uint32_t(mObjects.size());
    return batched;
}

// The mesh shares the batch's info and does not copy it, so vertices written through a TCopy's
// mInfo are the mesh's own. Its subset range starts at 0, which lets the numbers stored by Build
// serve for both the info and the mesh.
bool CStaticBatches::MakeMesh(gal::CResource* resource, const dtl::any& argument) {
    TBatch* const* batch = argument.get<TBatch*>();
    if (batch == nullptr || *batch == nullptr || (*batch)->mInfo.Get() == nullptr) return false;
    auto* mesh = static_cast<gal::CGeometry*>(resource);
    mesh->mInfo = (*batch)->mInfo;
    mesh->mFirstSubset = 0;
    mesh->mEndSubset = uint32_t((*batch)->mInfo->mSubsets.size());
    return true;
}

void CStaticBatches::WriteCopy(gal::CGeometryInfo& to, uint32_t subset, const gal::CGeometryInfo& from,
                               uint32_t sourceSubset, const GMat3x4<float>& world) {
    const gal::CGeometryInfo::CSubSet& s = from.mSubsets[sourceSubset];
    const gal::CGeometryInfo::CSubSet& d = to.mSubsets[subset];
    const uint32_t n = s.mVertexEnd - s.mVertexBegin;
    // Component 1 is transformed as a point and 2 to 4 as directions. The remaining components do
    // not depend on the matrix and keep their appended values.
    for (uint32_t bit = 1; bit <= 4; ++bit) {
        if ((to.mMask & (1u << bit)) == 0) continue;
        const uint32_t fromOffset = G::LayoutOffset(from.mMask, from.mFormat, bit);
        const uint32_t toOffset = G::LayoutOffset(to.mMask, to.mFormat, bit);
        for (uint32_t v = 0; v < n; ++v) {
            // Addresses are in bytes: with mVertexBegin 10, v 2, a stride of 32 and an offset of
            // 12, the read starts at byte 396.
            const GVec3<float> value =
                ReadVec3(from.mVertexData.data() + size_t(s.mVertexBegin + v) * from.mPaddedStride + fromOffset);
            GVec3<float> out;
            if (bit == 1) {
                out = world.TransformPoint(value);
            } else {
                out = world.TransformVector(value);
                const float length = std::sqrt(out.x * out.x + out.y * out.y + out.z * out.z);
                // Takes the matrix's scale out again: (0, 0, 1) under a uniform scale of 2 becomes
                // (0, 0, 2) and returns to length 1. A zero vector is left as it is, which avoids
                // a division by zero.
                if (length > 0.0f) out = out * (1.0f / length);
            }
            WriteVec3(to.mVertexData.data() + size_t(d.mVertexBegin + v) * to.mPaddedStride + toOffset, out);
        }
    }
}

// The object must hold a record, since its pointer is followed unchecked. True means a copy was
// committed in place of the instance; false means nothing was committed and the caller still has
// to draw.
bool CStaticBatches::CommitCopy(CScnObj& obj, const gal::CShaderInstance& instance,
                                const dtl::TBaseStrideIterator& bones, const char* name, unsigned sortKey,
                                gal::CRenderTargetBase* target) {
    const TObjectCopies* copies = obj.mStaticCopies;
    for (TCopy* copy = copies->mBegin; copy != copies->mEnd; ++copy) {
        // Instances are matched by address. The batch's reference to its source keeps that address
        // from being reused by another instance.
        if (copy->mSource != &instance) continue;
        const GMat3x4<float>& world = RenderMatrixOf(obj);
        const uint32_t* const sources = copy->mSubsets;
        const uint32_t* const copied = sources + copy->mCount;
        // mWritten is the matrix the batch's vertices were last written with, so an object that
        // stands still costs only this comparison. It works on bytes: a change from 0 to -0 counts
        // as a move and merely causes a rewrite.
        if (std::memcmp(&world, &copy->mWritten, sizeof world) != 0) {
            copy->mWritten = world;
            for (uint32_t k = 0; k < copy->mCount; ++k) {
                WriteCopy(*copy->mInfo, copied[k], *copy->mSourceMesh->mInfo, sources[k], world);
            }
        }
        target->CommitSubsets(*copy->mInstance, copied, copied + copy->mCount, copy->mMeshSubsets, nullptr, bones,
                              name, sortKey, copy->mMesh);
        return true;
    }
    return false;
}

}  // namespace gfx
}  // namespace vdl
