/*
 * Draws shadow maps: for a light with something to shadow, it fits a projection around casters and
 * receivers, takes a square colour texture from the render manager and draws receivers, then
 * casters, into it. GenerateShadowMap drives this: the light phase groups lights with objects, the
 * shadow phase gives lists, volumes and a matrix, the crop narrows that matrix to the volumes, and
 * the binder hands map and matrix to the shaders. Init must come first, since without a manager
 * nothing is drawn. Maps stay in mTargets until Clear returns them.
 */
#include "gfx/CShadowMapPhase.h"

#include <cmath>
#include <cstring>

#include "gal/CRenderManager.h"
#include "gal/CRenderTargetBase.h"
#include "gal/CShader.h"
#include "gal/CShaderInstance.h"
#include "gal/CTextureBase.h"
#include "gal/galGID.h"
#include "gfx/CMaterial.h"
#include "gfx/CScnLight.h"
#include "gfx/CScnObj.h"
#include "gfx/CVisual.h"
#include "gfx/bvutils.h"
#include "gfx/gfxMath.h"
#include "krt/ptable/CPropTypeBuilder.h"

namespace vdl {
namespace gfx {

namespace {

using TName = CShadowMapPhase::TName;
using TTextureRef = dtl::CRefPtrConst<gal::CTextureBase>;

constexpr float kBig = 3.4028235e38f;

// Extremes of x / w, y / w or z / w (axes first to last) over the volume's
// corners projected by m; the corners are found once for all the axes.
bool ProjectedRange(const GVec3<float>* vertexs, unsigned count, const GMat4x4<float>& m, unsigned firstAxis,
                    unsigned lastAxis, float* lo, float* hi) {
    for (unsigned i = 0; i < count; ++i) {
        const GVec3<float> projected = m.TransformPoint(vertexs[i]);
        for (unsigned axis = firstAxis; axis <= lastAxis; ++axis) {
            // The running extreme is the first argument, so a NaN coordinate compares false and
            // leaves the range as it was.
            lo[axis] = std::min(lo[axis], projected[axis]);
            hi[axis] = std::max(hi[axis], projected[axis]);
        }
    }
    return count != 0;
}

// Borrows the corners from a local array or a kept corner list, and is valid only as long as that
// is.
struct TCorners {
    const GVec3<float>* mAt;
    unsigned mCount;
};

// CropMatrix on the corners of the fit, caster and receiver volumes.
bool CropFromCorners(const TCorners& fit, const TCorners& casterCorners, const TCorners& receiverCorners,
                     const GMat4x4<float>& m, GMat4x4<float>& out) {
    // Width and height come from the fit volume alone, depth from casters and receivers together:
    // the two depth calls extend the same range, so casters at -10..-2 and receivers at -12..-1
    // give -12..-1.
    float lo[3] = {kBig, kBig, kBig};
    float hi[3] = {-kBig, -kBig, -kBig};
    if (!ProjectedRange(fit.mAt, fit.mCount, m, 0, 1, lo, hi)) return false;
    const bool casters = ProjectedRange(casterCorners.mAt, casterCorners.mCount, m, 2, 2, lo, hi);
    const bool receivers = ProjectedRange(receiverCorners.mAt, receiverCorners.mCount, m, 2, 2, lo, hi);
    const float minX = lo[0], maxX = hi[0], minY = lo[1], maxY = hi[1], minZ = lo[2], maxZ = hi[2];
    if (!casters && !receivers) return false;
    // A flat or non-finite box has no orthographic crop.
    if (!(maxX - minX > 0.0f) || !(maxY - minY > 0.0f) || !(maxZ - minZ > 0.0f)) return false;
    // The difference of two finite limits can still overflow to infinity, which passes the test
    // above.
    if (!std::isfinite(maxX - minX) || !std::isfinite(maxY - minY) || !std::isfinite(maxZ - minZ)) return false;
    GMat4x4<float> crop;
    math::SetToProjectionOrthoOffCenter(minX, maxX, minY, maxY, minZ, maxZ, COORD_SYSTEM_DEFAULT, crop);
    out = crop * m;
    return true;
}

}  // namespace

// --- Binder -------------------------------------------------------------------

void CShadowMapPhaseParamsBinder::Update(const gal::CTextureBase* texture, const CShadowPhase::CResult& result,
                                         const GMat4x4<float>& receiverMtx, const GMat4x4<float>& casterMtx) {
    // Each group gets its own matrix, through a local that is read only during _Update. These
    // calls come before the loop below because they ready the shader records it looks up.
    TData receivers{texture, &receiverMtx};
    _Update(result.mReceivers, dtl::any_ptr(&receivers));
    TData casters{texture, &casterMtx};
    _Update(result.mCasters, dtl::any_ptr(&casters));

    const CPropType* floatType = CPropTypeBuilder<float>::Type();
    uint32_t k = 0;
    for (const CScnObj* caster : result.mCasters) {
        // Counted before the null test, so the number is the caster's place in the list: the first
        // gets 1/255, about 0.0039, the second 2/255, and 0 is given to none.
        ++k;
        if (caster == nullptr) continue;
        const float id = float(k) / 255.0f;
        for (const CScnObj::TVisualInfo& info : caster->mVisuals) {
            const CVisual* visual = info.mVisual.Get();
            if (visual == nullptr) continue;
            for (const CVisual::TMaterialEntry& slot : visual->mMaterials) {
                const dtl::CRefPtr<CMaterial> material = slot.second;  // held while it changes
                if (!material || material->GetInstance() == nullptr) continue;
                const gal::CShader* shader = material->GetInstance()->mShader.Get();
                // Shader ids index the records, so an id past the end has no record yet.
                if (shader == nullptr || shader->GetId() >= mBinders.size()) continue;
                const CBinder& record = mBinders[shader->GetId()];
                if (!record.mReady || record.mShadowIdIndex == -1) continue;
                // The number the caster had last frame needs no change: no
                // clone, callback or modified mark, so nothing is refreshed.
                const CPropTableConst& params = material->GetInstance()->mParams;
                const uint32_t index = uint32_t(record.mShadowIdIndex);
                // Size and type are checked before the stored value is compared as a float.
                if (index < params.GetSize() && params.GetType(index) == floatType &&
                    CShaderBinder::Holds(params, index, floatType, &id))
                    continue;
                // Clones a shared instance once, runs the change callback and
                // marks the parameter and the instance changed.
                void* value = material->BeginChange(record.mShadowIdIndex, floatType);
                if (value != nullptr) floatType->Copy(value, &id);
            }
        }
    }
}

const CShaderBinder* CShadowMapPhaseParamsBinder::_GetBinder(const gal::CShaderInstance& instance,
                                                              const dtl::any_ptr& context) {
    CBinder* found = _RecordFor(mBinders, instance);
    if (found == nullptr) return nullptr;
    CBinder& record = *found;
    if (!record.mReady) {
        // Runs once per record. The names are looked up among the shader's parameters, and -1 is
        // kept for those it lacks, which the steps below and Update then skip.
        record.mProj = GMat4x4<float>::Identity();
        record.mTexture.Reset();
        record.mShadowIdIndex = _ParamIndex(instance, PropDefOf<float>(TName("ShadowId")));
        record.mShadowMapIndex = _ParamIndex(instance, PropDefOf<TTextureRef>(TName("ShadowMap0")));
        record.mShadowMapPrjIndex = _ParamIndex(instance, PropDefOf<GMat4x4<float>>(TName("ShadowMapPrj0")));
        record.mReady = true;
    }
    // The entries point at the record's own values, which move when a later
    // shader grows the record list: they are made anew for every use.
    record.mCount = 0;
    if (record.mShadowMapIndex != -1) record.Add(record.mShadowMapIndex, &record.mTexture);
    if (record.mShadowMapPrjIndex != -1) record.Add(record.mShadowMapPrjIndex, &record.mProj);
    // Without a context the record goes on with the matrix and texture of its last use, or with
    // the first-time defaults.
    if (const TData* data = context.get<TData>()) {
        if (data->mMatrix != nullptr) record.mProj = *data->mMatrix;
        record.mTexture = TTextureRef(data->mTexture);
    }
    return &record;
}

// --- Phase --------------------------------------------------------------------

CShadowMapPhase::CShadowMapPhase() {
    // The table must exist before the defaults go in. GenerateShadowMap looks them up by name and
    // type on each call, so a value changed later applies from the next call on. The default bias
    // is -1/256.
    mParams.EnsureTable();
    mParams.Add(PropDefOf<uint32_t>(mSizeName), uint32_t(256));
    mParams.Add(PropDefOf<float>(mBiasName), -0.00390625f);
    mParams.Add(PropDefOf<TName>(mProjTypeName), mOrthoName);
    mTargets.reserve(8);
}

CShadowMapPhase::~CShadowMapPhase() { Clear(); }

void CShadowMapPhase::Init(gal::CRenderManager* manager) {
    mRenderManager = manager;
    if (manager == nullptr) return;
    mCasterPass = manager->FindPass(TName("ShadowZ"));
    mReceiverPass = manager->FindPass(TName("ZFill"));
    mShadowProjGlobal = manager->FindGlobal(PropDefOf<GMat4x4<float>>(TName("ShadowProj")));
}

uint32_t CShadowMapPhase::ClampSize(uint32_t size) {
    // Both limits are themselves allowed; a missing size setting arrives here as 0 and becomes
    // kMinSize.
    return size < kMinSize ? kMinSize : (size > kMaxSize ? kMaxSize : size);
}

bool CShadowMapPhase::CropMatrix(const CShadowPhase::CResult& result, const GMat4x4<float>& m, GMat4x4<float>& out) {
    static constexpr unsigned kCapacity = math::CSlabVolCorners::kCapacity;
    GVec3<float> fit[kCapacity], casters[kCapacity], receivers[kCapacity];
    return CropFromCorners({fit, math::GetVertexs(result.mFitVolume, fit, kCapacity)},
                           {casters, math::GetVertexs(result.mCasterVolume, casters, kCapacity)},
                           {receivers, math::GetVertexs(result.mReceiverVolume, receivers, kCapacity)}, m, out);
}

bool CKeptShadowCrop::Get(const CShadowPhase::CResult& result, const GMat4x4<float>& m, GMat4x4<float>& out) {
    TCorners fit, casters, receivers;
    fit.mCount = mFitCorners.Get(result.mFitVolume, fit.mAt);
    casters.mCount = mCasterCorners.Get(result.mCasterVolume, casters.mAt);
    receivers.mCount = mReceiverCorners.Get(result.mReceiverVolume, receivers.mAt);
    // Read after the three Get calls, so that they reflect any new search. The counts stand in for
    // the corners: equal counts are taken to mean equal corners, which avoids comparing the
    // points.
    const uint32_t searches[3] = {mFitCorners.GetSearches(), mCasterCorners.GetSearches(),
                                  mReceiverCorners.GetSearches()};
    if (!mValid || std::memcmp(searches, mSearches, sizeof searches) != 0 ||
        std::memcmp(&m, &mMatrix, sizeof m) != 0) {
        // A failed crop is remembered too, so an unchanged flat volume is not worked through
        // again. Only one result is held, so lights with different matrices taking turns replace
        // it each time.
        mCropped = CropFromCorners(fit, casters, receivers, m, mCrop);
        std::memcpy(mSearches, searches, sizeof searches);
        mMatrix = m;
        mValid = true;
    }
    // On failure the caller's matrix stays as it was.
    if (mCropped) out = mCrop;
    return mCropped;
}

void CShadowMapPhase::GenerateShadowMap(const CScnCam* camera, const dtl::TBaseStrideIterator& lights,
                                        const dtl::TBaseStrideIterator& objects, gal::CRenderTargetBase* target) {
    if (camera == nullptr || target == nullptr || mRenderManager == nullptr) return;
    mLightPhase.Execute(1, lights, objects, mLightGroups);

    const uint32_t sizeIndex = mParams.Find(mSizeName, CPropTypeBuilder<uint32_t>::Type());
    const uint32_t biasIndex = mParams.Find(mBiasName, CPropTypeBuilder<float>::Type());
    const uint32_t typeIndex = mParams.Find(mProjTypeName, CPropTypeBuilder<TName>::Type());
    const uint32_t size = ClampSize(sizeIndex != 0xFFFFFFFFu ? mParams.GetValue<uint32_t>(sizeIndex) : 0u);
    const float bias = biasIndex != 0xFFFFFFFFu ? mParams.GetValue<float>(biasIndex) : 0.0f;
    const TName projType = typeIndex != 0xFFFFFFFFu ? mParams.GetValue<TName>(typeIndex) : TName();
    // Any name other than mOrthoName selects eLiSPSM.
    const CShadowPhase::EProjectionType type =
        projType == mOrthoName ? CShadowPhase::eOrtho : CShadowPhase::eLiSPSM;

    for (auto group = mLightGroups.Begin(); group != mLightGroups.End(); ++group) {
        for (const CScnFrame* frame : group->mLights) {
            if (frame == nullptr || frame->GetType() != CScnFrame::eLight) continue;
            // The same mShadowResult serves one light after another, so everything that reads it
            // must be done before the next round.
            mShadowPhase.Execute(camera, static_cast<const CScnLight*>(frame), group->mObjects, type, mShadowResult);
            // No receiver, no caster or no extent: no map, and nothing is
            // computed from another light's volumes.
            if (mShadowResult.mReceivers.empty() || !mShadowResult.mValid) continue;
            GMat4x4<float> crop;
            if (!mCrop.Get(mShadowResult, mShadowResult.mShadowMtx, crop)) continue;

            gal::CTextureBase* map = mRenderManager->GetTarget(size, size, gal::gid_R8G8B8A8, gal::FILTER_LINEAR,
                                                               gal::FILTER_LINEAR, gal::WRAP_CLAMP, gal::WRAP_CLAMP);
            if (map == nullptr) continue;
            // Holds a reference of its own until the map is stored in mTargets, on either path
            // below.
            const TTextureRef held(map);

            GMat4x4<float> texProj;
            // The crop already contains the light's matrix, so this one goes from world space
            // straight to map coordinates and biased depth. Receivers and casters are given the
            // same matrix here.
            mShadowResult.GetShadowProj(texProj, bias, crop);
            mBinder.Update(map, mShadowResult, texProj, texProj);

            // A full stack refuses the push: the map is not drawn over the
            // caller's level, and is released with the others.
            if (!target->PushViewport()) {
                mTargets.push_back(held);
                continue;
            }
            // From here on both the colour target and the viewport must be put back, also when
            // Validate fails.
            target->SetColorTarget(map);
            if (target->Validate()) {
                target->Clear(gal::TColor(1.0f, 1.0f, 0.0f, 0.0f), 1.0f, 0u, 0xFFFFFFFFu);
                // Leaves a border of one texel undrawn: at size 256 the draws cover texels 1 to
                // 254. The map clamps, so lookups beyond its edge read that border and not a
                // stretched caster.
                target->SetViewport(1, 1, size - 2, size - 2, 0.0f, 1.0f);
                const GVec3<float> origin;
                const GMat3x4<float> identity = GMat3x4<float>::Identity();
                const GVec4<float> whole(0.0f, 0.0f, -1.0f, -1.0f);
                const std::vector<const CScnFrame*>& receivers = mShadowResult.mReceivers;
                // The view is the identity and the eye the origin, as crop alone takes points from
                // the world to the clip range.
                mRenderPhase.Execute(origin, identity, crop,
                                     dtl::TBaseStrideIterator::Of(const_cast<CScnFrame* const*>(receivers.data()),
                                                                  uint32_t(receivers.size())),
                                     mReceiverPass, galPass(), galPass(), target, nullptr, nullptr,
                                     gal::TColor(0.0f, 0.0f, 0.0f, 0.0f), whole);
                const std::vector<const CScnObj*>& casters = mShadowResult.mCasters;
                mRenderPhase.Execute(origin, identity, crop,
                                     dtl::TBaseStrideIterator::Of(const_cast<CScnObj* const*>(casters.data()),
                                                                  uint32_t(casters.size())),
                                     mCasterPass, galPass(), galPass(), target, nullptr, nullptr,
                                     gal::TColor(0.0f, 0.0f, 0.0f, 0.0f), whole);
            }
            target->SetColorTarget(nullptr);
            target->PopViewport();
            // Stored even if nothing could be drawn, so that Clear hands it back.
            mTargets.push_back(held);
        }
    }
}

void CShadowMapPhase::Clear() {
    // Maps pile up over calls until this runs. The list still holds its references while they are
    // released, and the manager must still exist, also when the destructor calls this.
    if (mRenderManager != nullptr)
        for (const TTextureRef& map : mTargets) mRenderManager->ReleaseTarget(map.Get());
    mTargets.clear();
}

}  // namespace gfx
}  // namespace vdl
