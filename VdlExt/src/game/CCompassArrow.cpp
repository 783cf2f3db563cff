#include "VdlExt/game/CCompassArrow.h"

#include <algorithm>

#include "EffectCommon.h"
#include "gal/CTextureBase.h"
#include "gfx/CScnCam.h"
#include "gfx/gfxScnFrame.h"
#include "gui/GuiConvert.h"
#include "krt/strings/StaticHashString.h"

namespace vdl {
namespace GR4 {

namespace {

krt::StaticHashString<krt::CHStrMgrNS> sArrowObjectName("CompassArrow");

constexpr unsigned char kArrowLayer = 15;
constexpr uint16_t kArrowTriangleCapacity = 66;
constexpr int kArrowTriangles = 24;
constexpr int kArrowWalls = 14;  // the first 14 triangles are the side walls

// x along the arrow (tip at +x), y the thickness, z the width.
const GVec3<float> sArrow[14] = {
    {-1.0f, -0.1f, 0.5f}, {0.35f, -0.1f, 0.3f}, {0.02f, -0.1f, 1.0f}, {1.0f, -0.1f, 0.0f},
    {0.02f, -0.1f, -1.0f}, {0.35f, -0.1f, -0.3f}, {-1.0f, -0.1f, -0.5f},
    {-1.0f, 0.1f, 0.5f}, {0.35f, 0.1f, 0.3f}, {0.02f, 0.1f, 1.0f}, {1.0f, 0.1f, 0.0f},
    {0.02f, 0.1f, -1.0f}, {0.35f, 0.1f, -0.3f}, {-1.0f, 0.1f, -0.5f},
};

const uint8_t sIndices[kArrowTriangles][3] = {
    {0, 7, 6},  {6, 7, 13}, {0, 1, 7},  {7, 1, 8},   {1, 2, 9},  {1, 9, 8},   {2, 3, 10},  {2, 10, 9},
    {3, 4, 11}, {3, 11, 10}, {4, 5, 12}, {4, 12, 11}, {5, 6, 13}, {5, 13, 12}, {0, 6, 1},   {6, 5, 1},
    {1, 3, 2},  {1, 5, 3},  {5, 4, 3},  {7, 8, 13},  {13, 8, 12}, {8, 9, 10}, {8, 10, 12}, {12, 10, 11},
};

}  // namespace

bool CCompassArrow::Init(const gfxScnGrp& group, gfx::CManager* manager, const galTexture& texture) {
    End();
    gfxScnGrp parent = group;
    if (manager == nullptr || parent.IsEmpty()) return false;
    CGameVisual* dyn = CGameVisual::Create(manager);
    if (dyn == nullptr) return false;
    mVisual = gfxVisual(dyn);
    if (!dyn->_initGeometry(kArrowTriangleCapacity, false)) {
        mVisual = gfxVisual();
        return false;
    }
    const dtl::CRefPtr<gfx::CMaterial> material =
        dyn->_initMaterial(dtl::CRefPtrConst<gal::CTextureBase>(texture.GetConst()), false);
    if (material) dyn->_addMaterial(gfxScnGrp::TName(), material);
    mObject = parent.CreateObject(sArrowObjectName, res::CResRef(), false);
    if (mObject.IsEmpty()) {
        mVisual = gfxVisual();
        return false;
    }
    mObject.SetTransparentLayer(kArrowLayer, false);
    mObject.AddVisual(gfxScnGrp::TName(), mVisual);
    mObject.GetFrame().SetPos(GVec3<float>(0.0f, 0.0f, 0.0f));
    mObject.SetVisible(true, false);
    mObject.SetCullable(false, false);
    gfx::CVisualDyn::TVertex* vertices = dyn->Vertices();
    const float uv[3][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}};
    for (int v = 0; v < 3 * kArrowTriangles; ++v) {
        vertices[v].mUV[0] = uv[v % 3][0];
        vertices[v].mUV[1] = uv[v % 3][1];
    }
    mTurning = false;
    mSnap = true;
    mFade = 1.0f;
    mFadeTarget = 1.0f;
    mDirection = GVec3<float>(0.0f, 1.0f, 0.0f);
    mEnabled = true;
    return true;
}

void CCompassArrow::SetDestinationPoint(const GVec3<float>& point) {
    if (point == mDestination) return;
    mTurning = true;
    mTurnProgress = 0.0f;
    mPreviousDestination = mDestination;
    mDestination = point;
}

void CCompassArrow::SetEnabled(bool enabled) {
    if (enabled != mEnabled) {
        mTurning = false;
        mTurnProgress = 0.0f;
        mPreviousDestination = mDestination;
        mSnap = true;
    }
    mEnabled = enabled;
    mObject.SetVisible(enabled, false);
}

void CCompassArrow::Update(float dt, const GVec3<float>&, bool aim) {
    if (!mEnabled || mVisual.IsEmpty() || mCamera.IsEmpty()) return;
    const gfxScnFrame cameraFrame(mCamera.Get());
    const GVec3<float> cameraPosition = cameraFrame.GetPos();
    GVec3<float> target = mDestination;
    if (!mSnap && mTurning) {
        const float t = mTurnProgress;
        target = mPreviousDestination * (1.0f - t) + mDestination * t;
        mTurnProgress += dt;
        if (mTurnProgress > 1.0f) mTurning = false;
    }
    mSnap = false;
    if (mFade != mFadeTarget) mFade += std::min(dt, 1.0f) * (mFadeTarget - mFade);
    if (aim) mDirection = Normalize(target - (cameraPosition + GVec3<float>(0.0f, 0.0f, 2.0f)));
    const GVec3<float> n = Normalize(mDirection);
    const GVec3<float> r = Normalize(Cross(n, GVec3<float>(0.0f, 0.0f, 1.0f)));
    const GVec3<float> v = Normalize(Cross(r, n));
    const float scale = mCamera.Get()->GetFOV(true) / 0.6f * 0.01f;
    const GVec3<float> anchor = mCamera.Get()->UnProject(GVec3<float>(0.0f, 0.8f, 0.5f));
    const uint32_t alpha = gui::SaturateToUnsigned(double(mFade * 220.0f));
    const uint8_t alphaByte = uint8_t(alpha > 255u ? 255u : alpha);
    gfx::CVisualDyn::TVertex* vertices = effect::Dyn(mVisual)->Vertices();
    GVec3<float> min(-1000.0f, -1000.0f, -1000.0f), max(1000.0f, 1000.0f, 1000.0f);
    for (int k = 0; k < kArrowTriangles; ++k) {
        const uint8_t shade = k < kArrowWalls ? 0 : 255;
        for (int corner = 0; corner < 3; ++corner) {
            const GVec3<float>& p = sArrow[sIndices[k][corner]];
            const GVec3<float> position = anchor + (n * p.x + v * p.y + r * p.z) * scale;
            gfx::CVisualDyn::TVertex& vertex = vertices[3 * k + corner];
            vertex.mPosition[0] = position.x;
            vertex.mPosition[1] = position.y;
            vertex.mPosition[2] = position.z;
            vertex.mColor[0] = vertex.mColor[1] = vertex.mColor[2] = shade;
            vertex.mColor[3] = alphaByte;
            for (unsigned i = 0; i < 3; ++i) {
                min[i] = std::min(min[i], position[i]);
                max[i] = std::max(max[i], position[i]);
            }
        }
    }
    effect::Dyn(mVisual)->_update(min, max, uint16_t(kArrowTriangles));
    mObject.SetVisible(mEnabled, false);
    mPlaced = true;
}

bool CCompassArrow::GetViewBox(GVec4<float>& box) const {
    // The alpha the update writes: nothing shows below one step of it.
    if (!mEnabled || !mPlaced || mVisual.IsEmpty() || mCamera.IsEmpty() || !(mFade * 220.0f >= 1.0f)) return false;
    GMat4x4<float> worldToView;
    mCamera.Get()->GetWorld2View(worldToView);
    const gfx::CVisualDyn::TVertex* vertices = effect::Dyn(mVisual)->Vertices();
    for (int i = 0; i < 3 * kArrowTriangles; ++i) {
        const GVec3<float> p = worldToView.TransformPoint(
            GVec3<float>(vertices[i].mPosition[0], vertices[i].mPosition[1], vertices[i].mPosition[2]));
        if (i == 0) {
            box = GVec4<float>(p.x, p.y, p.x, p.y);
            continue;
        }
        box.x = std::min(box.x, p.x);
        box.y = std::min(box.y, p.y);
        box.z = std::max(box.z, p.x);
        box.w = std::max(box.w, p.y);
    }
    return true;
}

void CCompassArrow::End() {
    effect::ReleaseEffectObject(mObject, mVisual);
    mPlaced = false;
}

}  // namespace GR4
}  // namespace vdl
