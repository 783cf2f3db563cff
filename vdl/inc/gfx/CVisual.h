// One drawable piece of a scene object: a geometry with an ordered list of
// named materials. The base keeps the material list, the pass mask (OR of the
// materials' shader-instance masks, recomputed only after a change), a flag
// word for the owning object and a plain back pointer to that object. Kinds
// supply the type name, geometry and bounds. Visuals come from the resource
// manager's factories and go back to them when their last reference goes.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "dtl/CRefCount.h"
#include "dtl/CRefPtr.h"
#include "dtl/TInlineVector.h"
#include "gfx/BoundingVolumes.h"
#include "gfx/CMaterial.h"
#include "krt/strings/HashString.h"
#include "numeric/GVec3.h"

namespace vdl {
class CPropRange;
class CPropTable;
namespace gal {
class CGeometry;
class CRenderTargetBase;
class CShaderInstance;
}  // namespace gal
namespace gfx {

class CManager;
class CScnObj;

class CVisual : public dtl::CRefCount {
public:
    using TName = krt::HashString<krt::CHStrMgrNS>;
    using TMaterialEntry = std::pair<TName, dtl::CRefPtr<CMaterial> >;
    // Two entries inline: most visuals name one or two materials.
    using TMaterialList = dtl::TInlineVector<TMaterialEntry, 2>;

    // Flag word bits read by the owning object.
    static constexpr uint32_t kUpdateEveryFrame = 0x1u;
    static constexpr uint32_t kCommitFirst = 0x2u;

    explicit CVisual(CManager* manager);
    ~CVisual() override = default;

    // Back to the manager's factory of this kind; nothing without a manager.
    void DeleteMe() override;

    virtual TName GetType() const = 0;
    // Recomputes the pass mask when dirty; refreshes dirty shader instances
    // first. Always true.
    virtual bool Update(float seconds);
    // Appends every shader parameter of every material, in order, to the
    // table (values copied, marks clear).
    virtual void ExportDbgInfo(CPropTable& table);
    // The same order: a table entry marked modified goes into its material
    // (which becomes private first) and loses its mark; the others take the
    // material's current value.
    virtual void SyncDbgInfo(CPropTable& table);
    // Runs before the materials are committed when kCommitFirst is set.
    virtual void Commit(gal::CRenderTargetBase* target);
    virtual bool IsSkinned() const { return false; }
    // The mesh (bones, streams, subsets); null in the base.
    virtual const gal::CGeometry* GetGeometry() const { return nullptr; }
    // Two corners, minimum first.
    virtual const GVec3<float>* GetBBox() const = 0;
    virtual const TBoundingSphere<float>* GetBSphere() const = 0;

    // The geometry bound as the instance's first parameter ("Geometry"), or null.
    static const gal::CGeometry* BoundGeometry(const gal::CShaderInstance& instance);

    // Per material: a group header named after the entry, the material's
    // animatable parameters, and in the header the number they took.
    void AddAnimProps(CPropRange& range);

    // First entry of that name (shared-string identity), or -1.
    int FindMaterial(const TName& name) const;
    // Marks the visual and its owner for recomputation and the owner's
    // spatial entry as moved.
    void _SetDirty();

    // Object-space ray test over the materials' drawn triangles; lowers
    // `distance` to the nearest hit below it. Only whole triangles of a
    // subset are tested and draw ids outside the geometry's subsets are
    // skipped; indices past the vertex stream end the material's test.
    bool TestNearestRayCollision(const GVec3<float>& origin, const GVec3<float>& dir, float& distance) const;

protected:
    // Drops the materials in order; one that is held elsewhere stops calling
    // this visual on a change.
    void ReleaseMaterials() {
        for (TMaterialEntry& entry : mMaterials) {
            CMaterial* material = entry.second.Get();
            if (material == nullptr) continue;
            if (material->GetRefCount() > 1) Disown(*material);
            entry.second.Reset();
        }
        mMaterials.clear();
    }
    // Clears the material's change callback when it is this visual's.
    void Disown(CMaterial& material);

public:
    CManager* mManager;
    TMaterialList mMaterials;
    uint32_t mFlags;
    uint32_t mPasses;
    bool mDirty;
    CScnObj* mOwner;  // not counted
};

// Inserts a group header (anmPropsGroup) named `name`, runs `add` and stores
// in the header the number of properties `add` appended; the header's index.
uint32_t AddPropsGroup(CPropRange& range, const CVisual::TName& name, const std::function<void()>& add);

}  // namespace gfx

// Counted handle of a visual; 0, -1 or empty results on an empty handle.
class gfxVisual {
public:
    gfxVisual() = default;
    explicit gfxVisual(gfx::CVisual* visual) : mVisual(visual) {}
    gfx::CVisual* Get() const { return mVisual.Get(); }
    bool IsEmpty() const { return mVisual.Get() == nullptr; }

    int GetNumMaterials() const { return mVisual ? int(mVisual->mMaterials.size()) : 0; }
    // Empty for an index outside the list.
    gfxMaterial GetMaterial(int index) const;
    int FindMaterial(const gfx::CVisual::TName& name) const { return mVisual ? mVisual->FindMaterial(name) : -1; }

private:
    dtl::CRefPtr<gfx::CVisual> mVisual;
};

}  // namespace vdl
