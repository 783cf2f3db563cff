// Collects the frames of a scene whose spatial volumes meet a view frustum:
// visible objects and reflectors (frustum-tested when cullable), visible
// lights and occluders; never cameras, groups, plain frames or dummies.
#pragma once

#include <vector>

#include "gfx/CSpatialMgr.h"
#include "numeric/GMat4x4.h"

namespace vdl {
namespace gfx {

class CScnFrame;

class CCullPhase {
public:
    // Per frame type: selection, exclusion-test and frustum-test masks.
    static const CSpatialMgr::TQueryInfo kQuery[CSpatialMgr::kNumTypes];

    CCullPhase() { mResult.reserve(128); }
    // Refills the result; a null index gives an empty one.
    void Execute(const CSpatialMgr* index, const GMat4x4<float>& world2View);
    // The same selection with no frustum test: every frame the table takes.
    void ExecuteAll(const CSpatialMgr* index);
    const std::vector<const CScnFrame*>& GetResult() const { return mResult; }
    std::vector<const CScnFrame*>& GetResult() { return mResult; }

private:
    std::vector<const CScnFrame*> mResult;
};

}  // namespace gfx
}  // namespace vdl
