// The mesh visual ("visStd", the default visual kind): one mesh file drawn
// with the materials named in the visual resource. The resource is a
// dictionary: "Mesh" (file reference) and "Materials" (name -> { "ShaderType"
// built-in identifier or shader file, "ShaderParams" }). A material draws the
// mesh subsets whose material name is its own; a lone material draws them
// all. Bounds come from the mesh resource's "Properties"/"BV" ("Min", "Max",
// "Sphere"), as stored. Made and deleted only through the manager's factory
// (registered by CManager::Init). Main thread only.
#pragma once

#include "dtl/CRefPtr.h"
#include "gfx/CVisual.h"

namespace vdl {
namespace dtl {
template <class T>
class objectPool;
}
namespace res {
class CResLock;
class CResRef;
}  // namespace res
namespace gfx {

// One factory per visual kind for the whole program; its pool exists only
// while a visual of the kind (or a creation in progress) does.
template <class T>
class CVisualFactory {
public:
    // Null on failure (the visual is destroyed again).
    CVisual* visual_create(const res::CResRef& desc, const CVisual::TName& type, CManager* manager);
    // Nothing without a pool; a null visual only ends an empty pool.
    void visual_delete(CVisual* visual);
    // Null while no visual of the kind exists.
    const dtl::objectPool<T>* GetPool() const { return mPool; }

private:
    dtl::objectPool<T>* mPool = nullptr;
    CVisual::TName mPoolName;  // keeps the pool's name text alive
};

class CVisualStd final : public CVisual {
public:
    CVisualStd();
    ~CVisualStd() override;

    // Back to the factory of this kind, which made every visual that has a
    // manager; nothing without one.
    void DeleteMe() override;

    // Registers the program's one "visStd" factory with the manager. True.
    static bool RegisterFactory(CManager* manager);
    static CVisualFactory<CVisualStd>& Factory() {
        static CVisualFactory<CVisualStd> sFactory;
        return sFactory;
    }

    // False when the lock holds nothing, "Mesh" is not a file reference, the
    // mesh resource lacks a bound, the mesh cannot be had, or no material
    // could be bound.
    bool Parse(const res::CResLock& desc, CManager* manager);

    TName GetType() const override;
    // Bone indices and bone weights both present.
    bool IsSkinned() const override;
    const gal::CGeometry* GetGeometry() const override;
    const GVec3<float>* GetBBox() const override { return mBox; }
    const TBoundingSphere<float>* GetBSphere() const override { return &mSphere; }

private:
    dtl::CRefPtr<gal::CGeometry> mGeometry;
    GVec3<float> mBox[2];
    TBoundingSphere<float> mSphere;
};

}  // namespace gfx
}  // namespace vdl
