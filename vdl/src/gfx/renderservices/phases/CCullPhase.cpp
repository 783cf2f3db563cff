/*
 * Collects what the spatial index returns for a fixed per-type query, either within a frustum
 * built from the given matrix or without one; a null index leaves the result empty.
 */
#include "gfx/CCullPhase.h"

#include "gfx/BoundingVolumes.h"

namespace vdl {
namespace gfx {

const CSpatialMgr::TQueryInfo CCullPhase::kQuery[CSpatialMgr::kNumTypes] = {
    {1, 0, 8}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 8},
};

void CCullPhase::Execute(const CSpatialMgr* index, const GMat4x4<float>& world2View) {
    mResult.clear();
    if (index == nullptr) return;
    index->Query(kQuery, mResult, TFrustum(world2View));
}

void CCullPhase::ExecuteAll(const CSpatialMgr* index) {
    mResult.clear();
    if (index == nullptr) return;
    index->Query(kQuery, mResult);
}

}  // namespace gfx
}  // namespace vdl
