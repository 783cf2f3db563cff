/*
 * Draws a range of scene objects into a render target in three passes: opaque, then test, then
 * blend. Execute prepares the target and publishes the eye position, _split files the objects into
 * member lists by pass, and _draw commits those lists, so _split must run first with the same
 * passes. Blended objects also get an id from TTranspBatcher that encodes their distance from the
 * eye. The lists are members refilled on each run, so one phase must not execute on two threads at
 * once.
 */
#include "gfx/CSimpleRenderPhase.h"

#include <cmath>

#include "gal/CRenderManager.h"
#include "gal/CRenderTargetBase.h"
#include "gal/galGID.h"
#include "gfx/CScnObj.h"
#include "gfx/CSpatialMgr.h"
#include "krt/ptable/CPropDef.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "krt/stats/Stats.h"

namespace vdl {
namespace gfx {

namespace {

// The top four bits of a blend id come from the object's flags, the lower 28 from its distance
// key.
constexpr uint32_t kLayerBits = 0xF0000000u;
constexpr uint32_t kMaxBlendKey = (1u << 28) - 1u;

// Gives 0 for an index outside 0 to 31, so that no object's mask matches the pass; shifting a
// 32-bit value by such an index would be undefined. Index 3 gives 8.
uint32_t PassBit(const galPass& pass) {
    return pass.mIndex >= 0 && pass.mIndex < 32 ? 1u << pass.mIndex : 0u;
}

uint32_t BlendScaleStat() { return krt::Stats_FindOrCreate<float>("RenderService_Hints", "BlendSortScale"); }

}  // namespace

// Reads the scale once, so a later change of the stat does not reach a batcher that already
// exists.
TTranspBatcher::TTranspBatcher(const GVec3<float>& eye)
    : mEye(eye), mScale(krt::stat_get<float>(BlendScaleStat())) {}

// Turns a distance into fixed point with 1/4096 steps: distance 10, scale 1 and radius 2 give 12 *
// 4096 = 49152. Both limits are tested before the cast, because converting an out-of-range double
// to an integer is undefined. From about 65536 units on, all keys are equal.
uint32_t TTranspBatcher::Key(double distance, double scale, double radius) {
    const double key = (distance + scale * radius) * 4096.0;
    if (!(key > 0.0)) return 0u;  // negative, zero or NaN
    if (key >= double(kMaxBlendKey)) return kMaxBlendKey;
    return static_cast<uint32_t>(key);
}

// Keeps the top four bits of the flags and stores the complement of the key below them, so within
// one layer a farther object has a smaller id. Flags 0x20000000 with key 0x1000 give ~0xD0001000 =
// 0x2FFFEFFF. The key must fit in 28 bits or it would clear layer bits.
unsigned int TTranspBatcher::Compose(uint32_t flags, uint32_t key) {
    return ~((~flags & kLayerBits) | key);
}

unsigned int TTranspBatcher::BuildID(const CScnObj* object) const {
    TBoundingSphere<float> sphere;
    // GetSphere takes the sum of the three box extents as radius, so a 2 x 2 x 2 box counts as 6.
    // An object without a spatial item is keyed from the default sphere.
    if (object->GetSpatialItem() != nullptr) sphere = GetSphere(*object->GetSpatialItem());
    const double dx = double(sphere.mCenter.x) - mEye.x;
    const double dy = double(sphere.mCenter.y) - mEye.y;
    const double dz = double(sphere.mCenter.z) - mEye.z;
    const float distance = float(std::sqrt(dx * dx + dy * dy + dz * dz));
    return Compose(object->GetFlags(), Key(distance, mScale, sphere.mRadius));
}

CSimpleRenderPhase::CSimpleRenderPhase() {
    mOpaques.reserve(64);
    mTests.reserve(32);
    mBlends.reserve(32);
    mStatBlendScale = BlendScaleStat();
    // Sets the scale back to 1 whenever a phase is constructed; _draw reads the stat again for
    // each run.
    krt::stat_set<float>(mStatBlendScale, 1.0f);
    mStatOpaques = krt::Stats_FindOrCreate<int>("RenderService", "Obj_Opaques");
    mStatTransp = krt::Stats_FindOrCreate<int>("RenderService", "Obj_Transp");
    mStatBoth = krt::Stats_FindOrCreate<int>("RenderService", "Obj_TyO");
    mStatOpaquePolys = krt::Stats_FindOrCreate<int>("RenderService", "OpaquePolyCount");
    mStatTranspPolys = krt::Stats_FindOrCreate<int>("RenderService", "TranspPolyCount");
}

void CSimpleRenderPhase::Execute(const GVec3<float>& eye, const GMat3x4<float>& world2Cam,
                                 const GMat4x4<float>& proj, const dtl::TBaseStrideIterator& objects,
                                 const galPass& opaque, const galPass& test, const galPass& blend,
                                 gal::CRenderTargetBase* target, const gal::CTextureBase* colour,
                                 const gal::CTextureBase* depth, const gal::TColor& clearColor,
                                 const GVec4<float>& viewport) {
    if (target == nullptr) return;
    // With neither texture given, the target keeps its present bindings, viewport and contents:
    // nothing is set or cleared.
    const bool targets = colour != nullptr || depth != nullptr;
    bool pushed = false;
    if (targets) {
        pushed = target->PushViewport();
        target->SetColorTarget(colour);
        target->SetDepthTarget(depth);
        target->Validate();
        if (viewport.z > 0.0f && viewport.w > 0.0f) {
            int x = 0, y = 0;
            unsigned int width = 0, height = 0;
            float depthMin = 0.0f, depthMax = 1.0f;
            // Read only for the depth range, which SetViewport needs and the caller's rectangle
            // does not carry.
            target->GetViewport(x, y, width, height, depthMin, depthMax);
            target->SetViewport(int(viewport.x), int(viewport.y), unsigned(viewport.z), unsigned(viewport.w),
                                depthMin, depthMax);
        }
        target->Clear(clearColor, 1.0f, 0,
                      gal::CRenderTargetBase::CLEAR_COLOR | gal::CRenderTargetBase::CLEAR_DEPTH |
                          gal::CRenderTargetBase::CLEAR_STENCIL);
    }
    gal::CRenderManager* manager = target->GetRenderManager();
    // An id of 0 marks the handle as not yet resolved, so the lookup by name is done once and the
    // handle is kept for later runs.
    if (mEye.mId == 0 && manager != nullptr) {
        const CPropDef def(gal::gid_Eye, CPropTypeBuilder<GVec3<float>>::Type());
        mEye = manager->FindGlobal(def);
        if (mEye.mIndex == -1) mEye = manager->AddGlobal(def);
    }
    target->SetGlobalParam(mEye, &eye);
    _split(opaque, test, blend, objects);
    _draw(eye, world2Cam, proj, opaque, test, blend, target);
    if (pushed) target->PopViewport();
}

// Files each object under every pass in its mask, keeping the range's order. An object in all
// three passes adds 1 to each list, 2 to the transparent stat and 1 to the returned count. A range
// of any other element type leaves the lists empty.
uint32_t CSimpleRenderPhase::_split(const galPass& opaque, const galPass& test, const galPass& blend,
                                    const dtl::TBaseStrideIterator& objects) {
    const uint32_t opaqueBit = PassBit(opaque), testBit = PassBit(test), blendBit = PassBit(blend);
    mOpaques.clear();
    mTests.clear();
    mBlends.clear();
    uint32_t both = 0;
    // The element type is the range's: told once, the elements walked by
    // their stride.
    const bool asObjects = objects.type() == dtl::TypeId<CScnObj*>();
    const bool asFrames = objects.type() == dtl::TypeId<CScnFrame*>();
    const uint32_t count = asObjects || asFrames ? objects.size() : 0u;
    const char* element = static_cast<const char*>(objects.begin());
    for (uint32_t i = 0; i < count; ++i, element += objects.stride()) {
        CScnObj* object = nullptr;
        if (asObjects) {
            object = *reinterpret_cast<CScnObj* const*>(element);
        } else {
            CScnFrame* frame = *reinterpret_cast<CScnFrame* const*>(element);
            // The type must be checked before the downcast, since a frame range may hold frames
            // that are not objects.
            if (frame != nullptr && frame->GetType() == CScnFrame::eObject) object = static_cast<CScnObj*>(frame);
        }
        if (object == nullptr) continue;
        const uint32_t mask = object->GetPasses();
        const bool inOpaque = (mask & opaqueBit) != 0;
        const bool inTest = (mask & testBit) != 0;
        const bool inBlend = (mask & blendBit) != 0;
        if (inOpaque) mOpaques.push_back(object);
        if (inTest) mTests.push_back(object);
        if (inBlend) mBlends.push_back(object);
        if (inOpaque && (inTest || inBlend)) ++both;
    }
    krt::stat_add<int>(mStatOpaques, int(mOpaques.size()));
    krt::stat_add<int>(mStatTransp, int(mTests.size() + mBlends.size()));
    krt::stat_add<int>(mStatBoth, int(both));
    return both;
}

void CSimpleRenderPhase::_draw(const GVec3<float>& eye, const GMat3x4<float>& world2Cam,
                               const GMat4x4<float>& proj, const galPass& opaque, const galPass& test,
                               const galPass& blend, gal::CRenderTargetBase* target) {
    // The blended objects' ids, found while the split's reads of them are
    // near: no block's commit moves an object or changes its flags.
    mBlendIds.clear();
    if (!mBlends.empty()) {
        const TTranspBatcher batcher(eye, krt::stat_get<float>(mStatBlendScale));
        mBlendIds.reserve(mBlends.size());
        // Entry i belongs to mBlends[i]; the commit below receives the ids as a bare pointer, so
        // both lists must keep the same order and length.
        for (const CScnObj* object : mBlends) mBlendIds.push_back(batcher.BuildID(object));
    }
    target->SetWorld2Cam(world2Cam);
    target->SetCam2View(proj);
    if (!mOpaques.empty()) {
        // EndBlock is called only for a block that BeginBlock accepted; a refused pass is skipped
        // and the next one still runs.
        if (target->BeginBlock(opaque)) {
            CScnObj::Commit(mOpaques.data(), mOpaques.data() + mOpaques.size(), opaque, target,
                            CScnObj::TBatchIdSource());
            target->EndBlock();
        }
        krt::stat_add<int>(mStatOpaquePolys, 0);
    }
    if (!mTests.empty()) {
        if (target->BeginBlock(test)) {
            CScnObj::Commit(mTests.data(), mTests.data() + mTests.size(), test, target, CScnObj::TBatchIdSource());
            target->EndBlock();
        }
        krt::stat_add<int>(mStatTranspPolys, 0);
    }
    if (!mBlends.empty()) {
        if (target->BeginBlock(blend)) {
            CScnObj::Commit(mBlends.data(), mBlends.data() + mBlends.size(), blend, target, mBlendIds.data());
            target->EndBlock();
        }
        krt::stat_add<int>(mStatTranspPolys, 0);
    }
}

}  // namespace gfx
}  // namespace vdl
