// The drawing phase: splits visible objects by pass into opaque,
// alpha-tested and blended lists and commits each in a block of its pass,
// the blended list by transparency layer, then farthest first.
#pragma once

#include <cstdint>
#include <vector>

#include "dtl/TBaseStrideIterator.h"
#include "gal/TColor.h"
#include "gal/galPass.h"
#include "numeric/GMat3x4.h"
#include "numeric/GMat4x4.h"
#include "numeric/GVec3.h"
#include "numeric/GVec4.h"

namespace vdl {
namespace gal {
class CRenderTargetBase;
class CTextureBase;
}  // namespace gal
namespace gfx {

class CScnObj;

// Batch ids of blended objects: ascending id is ascending transparency layer
// (flag bits 28 to 31), then descending key, the key being
// (distance from the eye to the spatial sphere's centre + scale x radius) x 4096.
class TTranspBatcher {
public:
    // Reads "RenderService_Hints"/"BlendSortScale".
    explicit TTranspBatcher(const GVec3<float>& eye);
    TTranspBatcher(const GVec3<float>& eye, float scale) : mEye(eye), mScale(scale) {}
    unsigned int BuildID(const CScnObj* object) const;
    // The key in [0, 2^28 - 1]: negative or NaN give 0, larger values
    // 2^28 - 1, so the key never reaches the layer bits.
    static uint32_t Key(double distance, double scale, double radius);
    static unsigned int Compose(uint32_t flags, uint32_t key);

    GVec3<float> mEye;
    float mScale;
};

class CSimpleRenderPhase {
public:
    // Reserves the lists and sets the hint "BlendSortScale" to 1.
    CSimpleRenderPhase();

    // `objects` holds CScnObj* or CScnFrame* (frames of other types are
    // skipped). With a colour or depth target the targets are set, the
    // viewport (x, y, width, height) applied when both sizes are positive, and
    // the target cleared; without either, the target's viewport stays and
    // nothing is cleared. Nothing happens without a target.
    void Execute(const GVec3<float>& eye, const GMat3x4<float>& world2Cam, const GMat4x4<float>& proj,
                 const dtl::TBaseStrideIterator& objects, const galPass& opaque, const galPass& test,
                 const galPass& blend, gal::CRenderTargetBase* target, const gal::CTextureBase* colour,
                 const gal::CTextureBase* depth, const gal::TColor& clearColor, const GVec4<float>& viewport);

    // Fills the lists; returns the number of objects in the opaque list and
    // in another one.
    uint32_t _split(const galPass& opaque, const galPass& test, const galPass& blend,
                    const dtl::TBaseStrideIterator& objects);
    void _draw(const GVec3<float>& eye, const GMat3x4<float>& world2Cam, const GMat4x4<float>& proj,
               const galPass& opaque, const galPass& test, const galPass& blend, gal::CRenderTargetBase* target);

    const std::vector<CScnObj*>& GetOpaques() const { return mOpaques; }
    const std::vector<CScnObj*>& GetTests() const { return mTests; }
    const std::vector<CScnObj*>& GetBlends() const { return mBlends; }

private:
    std::vector<CScnObj*> mOpaques;
    std::vector<CScnObj*> mTests;
    std::vector<CScnObj*> mBlends;
    std::vector<unsigned int> mBlendIds;  // _draw's batch id of each of mBlends
    galGlobal mEye;
    uint32_t mStatBlendScale;
    uint32_t mStatOpaques;
    uint32_t mStatTransp;
    uint32_t mStatBoth;
    uint32_t mStatOpaquePolys;
    uint32_t mStatTranspPolys;
};

}  // namespace gfx
}  // namespace vdl
