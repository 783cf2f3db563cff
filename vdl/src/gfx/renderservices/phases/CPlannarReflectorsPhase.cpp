/*
 * Works out, for each reflector in a frame list, the mirrored eye, a mirrored and clipped
 * view-projection, the matrix that looks up the reflected image, and the objects below the
 * reflector. The binder then carries image and matrix into the shaders of those objects: Update
 * takes one reflector with its texture, and ClearTargets gives the textures back to the render
 * manager. Result slots are reused, so an unchanged camera and mirror cost no new matrices.
 */
#include "gfx/CPlannarReflectorsPhase.h"

#include <cstring>

#include "gal/CRenderManager.h"
#include "gal/CShader.h"
#include "gal/CShaderInstance.h"
#include "gal/CTextureBase.h"
#include "gfx/CHierarchyNode.h"
#include "gfx/CScnCam.h"
#include "gfx/CScnReflector.h"
#include "gfx/gfxMath.h"
#include "krt/ptable/CPropTypeBuilder.h"

namespace vdl {
namespace gfx {

namespace {

using TName = krt::HashString<krt::CHStrMgrNS>;
using TTextureRef = dtl::CRefPtrConst<gal::CTextureBase>;

// Pre-order walk of the subtree below `frame` (itself first), objects only.
void CollectObjects(const CScnFrame* frame, std::vector<const CScnFrame*>& out) {
    if (frame->GetType() == CScnFrame::eObject) out.push_back(frame);
    for (const CScnFrame* child = frame->GetChild(); child != nullptr; child = child->GetNextSibling())
        CollectObjects(child, out);
}

template <class T>
bool SameBits(const T& a, const T& b) {
    // Compares exact bytes, not values: 0.0 and -0.0 differ, which at worst costs one needless
    // recomputation.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

}  // namespace

CPlannarReflectorsPhase::CReflector& CPlannarReflectorsPhase::CResult::Push() {
    // A slot used before keeps its list capacity and the stored inputs that KeptMirror checks;
    // only the reflector and the objects are reset.
    if (mCount == mEntries.size()) mEntries.emplace_back();
    CReflector& entry = mEntries[mCount++];
    entry.mReflector = nullptr;
    entry.mObjects.clear();
    return entry;
}

void CPlannarReflectorsPhase::Mirror(const GVec3<float>& eye, const GMat4x4<float>& view, const GMat4x4<float>& proj,
                                     const GVec3<float>& centre, const GVec3<float>& normal, CReflector& out) {
    // The plane holds the points p with normal · p = h. With normal (0, 1, 0) and centre (0, 2,
    // 0), h is 2 and an eye at height 5 is mirrored to height -1.
    const float h = Dot(normal, centre);
    GMat4x4<float> reflection;
    math::SetToReflection(GVec4<float>(normal.x, normal.y, normal.z, h), COORD_SYSTEM_DEFAULT, reflection);
    out.mEye = reflection.TransformPoint(eye);
    // Matrices act on column vectors, so the world is mirrored first and viewed second. A single
    // reflection also reverses the winding of triangles.
    GMat4x4<float> mirroredView = view * reflection;
    GMat4x4<float> clipped = proj;
    // If the plane cannot be added, the plain projection is used; it is copied again in case the
    // attempt changed it.
    if (!math::AddClipPlane(centre, normal, mirroredView, clipped)) clipped = proj;
    out.mViewProj = clipped * mirroredView;
    // Takes x and y from -1..1 to 0..1 once divided by w: -1 gives 0 and 1 gives 1.
    GMat4x4<float> bias;
    bias(0, 0) = 0.5f;
    bias(0, 3) = 0.5f;
    bias(1, 1) = 0.5f;
    bias(1, 3) = 0.5f;
    bias(3, 3) = 1.0f;
    out.mTexProj = bias * out.mViewProj;
}

void CPlannarReflectorsPhase::KeptMirror(const GVec3<float>& eye, const GMat4x4<float>& view,
                                         const GMat4x4<float>& proj, const GVec3<float>& centre,
                                         const GVec3<float>& normal, CReflector& out) {
    CReflector::TMirrored& kept = out.mMirrored;
    if (out.mMirroredValid && SameBits(kept.mEye, eye) && SameBits(kept.mCentre, centre) &&
        SameBits(kept.mNormal, normal) && SameBits(kept.mView, view) && SameBits(kept.mProj, proj))
        return;
    Mirror(eye, view, proj, centre, normal, out);
    kept = CReflector::TMirrored{eye, centre, normal, view, proj};
    out.mMirroredValid = true;
}

bool CPlannarReflectorsPhase::Execute(const CScnCam* camera, const std::vector<const CScnFrame*>& frames,
                                      CResult& result) {
    // Done before the camera check, so that without a camera the result is empty and not that of
    // the last run.
    result.Clear();
    if (camera == nullptr) return true;
    GVec3<float> eye;
    camera->GetEye(eye);
    GMat4x4<float> view;
    camera->GetView(view);
    for (const CScnFrame* frame : frames) {
        if (frame == nullptr || frame->GetType() != CScnFrame::eReflector) continue;
        const auto* reflector = static_cast<const CScnReflector*>(frame);
        CReflector& entry = result.Push();
        entry.mReflector = reflector;
        // The centre is carried by the node's whole world transform, the
        // normal by its world rotation.
        const CHierarchyNode* node = reflector->GetNode();
        const GVec3<float> centre = reflector->GetWorldCenter();
        const GVec3<float> normal = node != nullptr ? node->GetGlobalRot().Rotate(reflector->mNormal) : reflector->mNormal;
        KeptMirror(eye, view, camera->GetProj(), centre, normal, entry);
        CollectObjects(reflector, entry.mObjects);
    }
    return true;
}

// --- Binder -------------------------------------------------------------------

CPlannarReflectorsPhaseParamsBinder::~CPlannarReflectorsPhaseParamsBinder() { ClearTargets(); }

void CPlannarReflectorsPhaseParamsBinder::Update(const CPlannarReflectorsPhase::CReflector& entry,
                                                 const gal::CTextureBase* texture) {
    // Pushed before _Update, since _GetBinder takes the texture from the back of the list.
    mTargets.push_back(TTextureRef(texture));
    // Lives on the stack: _GetBinder copies the matrix out of the entry, so nothing may keep this
    // pointer past the call.
    TData data{&entry};
    _Update(entry.mObjects, dtl::any_ptr(&data));
}

void CPlannarReflectorsPhaseParamsBinder::ClearTargets() {
    if (mRenderManager != nullptr)
        for (const TTextureRef& image : mTargets) mRenderManager->ReleaseTarget(image.Get());
    mTargets.clear();
}

const CShaderBinder* CPlannarReflectorsPhaseParamsBinder::_GetBinder(const gal::CShaderInstance& instance,
                                                                      const dtl::any_ptr& context) {
    CBinder* found = _RecordFor(mBinders, instance);
    if (found == nullptr) return nullptr;
    CBinder& record = *found;
    if (!record.mReady) {
        // Runs once per record; an index of -1 is kept for a parameter that the shader lacks.
        record.mProj = GMat4x4<float>::Identity();
        record.mTexture.Reset();
        record.mReflectionProjIndex = _ParamIndex(instance, PropDefOf<GMat4x4<float>>(TName("ReflectionProj")));
        record.mReflectionIndex = _ParamIndex(instance, PropDefOf<TTextureRef>(TName("Reflection")));
        record.mReady = true;
    }
    // Made anew for every use: a later shader growing the list moves the
    // record and the values its entries point at.
    record.mCount = 0;
    // The entries point at the record's fields, so the values may be filled in after them.
    if (record.mReflectionIndex != -1) record.Add(record.mReflectionIndex, &record.mTexture);
    if (record.mReflectionProjIndex != -1) record.Add(record.mReflectionProjIndex, &record.mProj);
    if (const TData* data = context.get<TData>()) {
        if (data->mReflector != nullptr) record.mProj = data->mReflector->mTexProj;
        record.mTexture = mTargets.empty() ? TTextureRef() : mTargets.back();
    }
    return &record;
}

}  // namespace gfx
}  // namespace vdl
