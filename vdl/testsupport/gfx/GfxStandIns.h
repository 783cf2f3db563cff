// Stand-ins of the render services for the scene graph's tests, fuzz targets
// and benchmarks, until the default render service lands:
// - CFixedVisual: a visual with fixed bounds;
// - DrawVisible: a frustum query of a spatial index with the cull phase's
//   flag table, then per pass BeginBlock, CScnObj::Commit of the visible
//   objects, EndBlock.
#pragma once

#include <vector>

#include "gal/galPass.h"
#include "gfx/CSpatialMgr.h"
#include "gfx/CVisual.h"

namespace vdl {
namespace gal {
class CRenderTargetBase;
}
namespace gfx {
class CManager;
class CScnObj;
}  // namespace gfx
}  // namespace vdl

namespace gfxtest {

// A visual with fixed bounds over an optional mesh (materials added by the
// caller); freed when its last reference goes.
class CFixedVisual : public vdl::gfx::CVisual {
public:
    CFixedVisual(const vdl::GVec3<float>& lo, const vdl::GVec3<float>& hi);
    void DeleteMe() override { delete this; }
    TName GetType() const override;
    bool IsSkinned() const override { return mSkinned; }
    const vdl::gal::CGeometry* GetGeometry() const override { return mGeometry; }
    const vdl::GVec3<float>* GetBBox() const override { return mBox; }
    const vdl::gfx::TBoundingSphere<float>* GetBSphere() const override { return &mSphere; }

    vdl::GVec3<float> mBox[2];
    vdl::gfx::TBoundingSphere<float> mSphere;
    const vdl::gal::CGeometry* mGeometry = nullptr;
    bool mSkinned = false;
};

// Mesh visuals alive (made by the "visStd" factory and not yet deleted).
int LiveMeshVisuals();

// The cull phase's query table, indexed by frame type.
extern const vdl::gfx::CSpatialMgr::TQueryInfo (&kCullTable)[vdl::gfx::CSpatialMgr::kNumTypes];

// Culls with the target's World2View, then commits the visible objects pass
// by pass. `scratch` keeps its storage between frames.
void DrawVisible(const vdl::gfx::CSpatialMgr& index, vdl::gal::CRenderTargetBase& target,
                 const std::vector<vdl::galPass>& passes, std::vector<const vdl::gfx::CScnFrame*>& frames,
                 std::vector<vdl::gfx::CScnObj*>& objects);

}  // namespace gfxtest
