/*
 * Supplies a visual with fixed bounds, a count of live pooled visuals, and a small draw loop that
 * culls once and then commits the same objects for each pass.
 */
#include "GfxStandIns.h"

#include <new>

#include "gal/CGeometry.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTargetBase.h"
#include "gal/CShader.h"
#include "gal/CShaderInstance.h"
#include "gfx/CCullPhase.h"
#include "gal/CTextureBase.h"
#include "gfx/CAPI.h"
#include "gfx/CManager.h"
#include "gfx/CScnObj.h"
#include "gfx/CVisualStd.h"
#include "dtl/objectPool.h"
#include "gfx/gfxGID.h"

namespace gfxtest {

using namespace vdl;

CFixedVisual::CFixedVisual(const GVec3<float>& lo, const GVec3<float>& hi) : CVisual(nullptr) {
    mBox[0] = lo;
    mBox[1] = hi;
    // The sphere encloses the box: corners (0,0,0) and (2,4,4) give centre (1,2,2) and, from a
    // diagonal of 6, radius 3.
    mSphere = gfx::TBoundingSphere<float>((lo + hi) * 0.5f, Length(hi - lo) * 0.5f);
}

CFixedVisual::TName CFixedVisual::GetType() const { return TName("visFixed"); }

int LiveMeshVisuals() {
    const dtl::objectPool<gfx::CVisualStd>* pool = gfx::CVisualStd::Factory().GetPool();
    return pool != nullptr ? int(pool->GetLiveCount()) : 0;
}

// A reference to the cull phase's own table, not a copy, so both cull by the same entries.
const gfx::CSpatialMgr::TQueryInfo (&kCullTable)[gfx::CSpatialMgr::kNumTypes] = gfx::CCullPhase::kQuery;

void DrawVisible(const gfx::CSpatialMgr& index, gal::CRenderTargetBase& target, const std::vector<galPass>& passes,
                 std::vector<const gfx::CScnFrame*>& frames, std::vector<gfx::CScnObj*>& objects) {
    frames.clear();
    objects.clear();
    index.Query(kCullTable, frames, gfx::TFrustum(target.GetWorld2View()));
    for (const gfx::CScnFrame* frame : frames) {
        // The downcast below is valid only for frames of this type; others stay in frames but are
        // not drawn.
        if (frame->mType == gfx::CScnFrame::eObject) {
            objects.push_back(static_cast<gfx::CScnObj*>(const_cast<gfx::CScnFrame*>(frame)));
        }
    }
    for (const galPass& pass : passes) {
        // A refused block is skipped whole, so EndBlock runs only after a BeginBlock that
        // succeeded.
        if (!target.BeginBlock(pass)) continue;
        gfx::CScnObj::Commit(objects.data(), objects.data() + objects.size(), pass, &target,
                             gfx::CScnObj::TBatchIdSource());
        target.EndBlock();
    }
}

}  // namespace gfxtest
