#include "gfx/CScnObj.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gal/CGeometry.h"
#include "gal/CShader.h"
#include "gal/CShaderInstance.h"
#include "gal/CTextureBase.h"
#include "gal/CRenderTargetBase.h"
#include "gfx/api/NearUnitTransform.h"
#include "gfx/CAPI.h"
#include "gfx/CHierarchyNode.h"
#include "gfx/CManager.h"
#include "gfx/CPhysicsBindings.h"
#include "gfx/CScnGrp.h"
#include "gfx/CSpatialMgr.h"
#include "gfx/CWorld.h"
#include "gfx/bvutils.h"
#include "gfx/gfxGID.h"
#include "gfx/gfxMath.h"
#include "krt/dbg/Notify.h"
#include "phy/col/FixedDir.h"

namespace vdl {
namespace gfx {

namespace {

using TQuat = numeric::TQuaternion<float>;
using phy::col::FixedDir;

GMat3x4<float> ToMat3x4(const CHierarchyNode::TAffine& a) {
    GMat3x4<float> m;
    for (unsigned row = 0; row < 3; ++row) {
        for (unsigned col = 0; col < 3; ++col) m(row, col) = a.mat(row, col);
    }
    m.SetTranslation(a.pos);
    return m;
}

// Facing basis times the rotation; `n` is the facing direction.
void AlignBasis(const GVec3<float>& position, const GMat3x3<float>& rotation, const GMat3x4<float>& camera,
                GVec3<float> n, bool upright, GMat3x4<float>& out) {
    GVec3<float> b1, b2;
    if (upright) {
        n.z = 0.0f;
        b2 = GVec3<float>(0.0f, 0.0f, 1.0f);
    }
    const float length = Length(n);
    GMat3x3<float> basis = GMat3x3<float>::Identity();
    if (length > 1e-6f && std::isfinite(length)) {
        b1 = n / length;
        if (!upright) {
            const GVec3<float> c0(camera(0, 0), camera(1, 0), camera(2, 0));
            const GVec3<float> side = Cross(b1, c0);
            const float sideLength = Length(side);
            b2 = sideLength > 1e-6f ? side / sideLength : GVec3<float>(0.0f, 0.0f, 1.0f);
        }
        const GVec3<float> b0 = Cross(b2, b1);
        for (unsigned row = 0; row < 3; ++row) {
            basis(row, 0) = b0[row];
            basis(row, 1) = b1[row];
            basis(row, 2) = b2[row];
        }
    }
    // A zero facing direction (camera on the object, or above it when
    // upright) keeps the rotation as it is. basis * rotation a row at a
    // time, each element's three products summed in GMat3x3's order; the
    // fourth lane of each row gives way to the position.
    const float* const r = rotation.m;
    const __m128 r0 = _mm_loadu_ps(r), r1 = _mm_loadu_ps(r + 3), r2 = _mm_setr_ps(r[6], r[7], r[8], 0.0f);
    for (unsigned row = 0; row < 3; ++row) {
        const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(basis(row, 0)), r0),
                                                 _mm_mul_ps(_mm_set1_ps(basis(row, 1)), r1)),
                                      _mm_mul_ps(_mm_set1_ps(basis(row, 2)), r2));
        _mm_storeu_ps(&out.m[4 * row], sum);
    }
    out.SetTranslation(position);
}

float Quantise(float v, float scale) { return float(std::trunc(double(v) * scale) / scale); }

void EmptyRanges(CSpatialNode& item) {
    for (unsigned d = 0; d < FixedDir::kNumDirs; ++d) {
        item.mVol.mRanges[d].min = kBigFloat;
        item.mVol.mRanges[d].max = -kBigFloat;
    }
}

void AddPoint(CSpatialNode& item, const GVec3<float>& p) {
    for (unsigned d = 0; d < FixedDir::kNumDirs; ++d) {
        const float u = Dot(FixedDir::kDirs[d], p);
        item.mVol.mRanges[d].min = std::min(item.mVol.mRanges[d].min, u);
        item.mVol.mRanges[d].max = std::max(item.mVol.mRanges[d].max, u);
    }
}

// The directions' components, four directions a row; the padding lanes are
// zero and never read back.
constexpr unsigned kDirRows = (FixedDir::kNumDirs + 3) / 4;
struct TDirLanes {
    alignas(16) float x[4 * kDirRows];
    alignas(16) float y[4 * kDirRows];
    alignas(16) float z[4 * kDirRows];
};

TDirLanes MakeDirLanes() {
    TDirLanes lanes{};
    for (unsigned d = 0; d < FixedDir::kNumDirs; ++d) {
        lanes.x[d] = FixedDir::kDirs[d].x;
        lanes.y[d] = FixedDir::kDirs[d].y;
        lanes.z[d] = FixedDir::kDirs[d].z;
    }
    return lanes;
}

// The eight corners' ranges for a map that moves each axis on its own:
// corner k (as Corner numbers them) is (x[k >> 2 & 1], y[k >> 1 & 1],
// z[k & 1]). The same bits as AddPoint over the mapped corners, which sums
// (x + y) + z per corner and folds the corners in turn. A rounded sum never
// falls as a term grows, so with finite products the least corner sum is the
// sum of the least products, and the greatest that of the greatest; a zero
// result (whose sign depends on which corner the fold kept) and non-finite
// coordinates take the corner-by-corner fold. No direction has a component
// above 1 in size, so finite coordinates give finite products.
void AddAxisCorners(CSpatialNode& item, const float x[2], const float y[2], const float z[2]) {
    static_assert(sizeof(phy::col::Range<float>) == 2 * sizeof(float), "a range is its min then its max");
    static_assert(sizeof(item.mVol.mRanges) == FixedDir::kNumDirs * sizeof(phy::col::Range<float>),
                  "one range per direction");
    // Zero for finite coordinates, NaN otherwise.
    const float spread = ((x[0] - x[0]) + (x[1] - x[1])) + ((y[0] - y[0]) + (y[1] - y[1])) + ((z[0] - z[0]) + (z[1] - z[1]));
    // Bit d: direction d takes the corner-by-corner fold.
    uint32_t folded = (1u << FixedDir::kNumDirs) - 1;
    if (spread == 0.0f) {
        // Four directions a step: std::min(a, b) is _mm_min_ps(b, a) and
        // std::max(a, b) is _mm_max_ps(b, a), signed zeros included; an empty
        // range is (kBigFloat, -kBigFloat).
        static const TDirLanes kLanes = MakeDirLanes();
        const __m128 x0 = _mm_set1_ps(x[0]), x1 = _mm_set1_ps(x[1]);
        const __m128 y0 = _mm_set1_ps(y[0]), y1 = _mm_set1_ps(y[1]);
        const __m128 z0 = _mm_set1_ps(z[0]), z1 = _mm_set1_ps(z[1]);
        const __m128 big = _mm_set1_ps(kBigFloat), negativeBig = _mm_set1_ps(-kBigFloat), zero = _mm_setzero_ps();
        alignas(16) float ranges[8 * kDirRows];
        folded = 0;
        for (unsigned row = 0; row < kDirRows; ++row) {
            const __m128 nx = _mm_load_ps(kLanes.x + 4 * row);
            const __m128 ny = _mm_load_ps(kLanes.y + 4 * row);
            const __m128 nz = _mm_load_ps(kLanes.z + 4 * row);
            const __m128 px0 = _mm_mul_ps(nx, x0), px1 = _mm_mul_ps(nx, x1);
            const __m128 py0 = _mm_mul_ps(ny, y0), py1 = _mm_mul_ps(ny, y1);
            const __m128 pz0 = _mm_mul_ps(nz, z0), pz1 = _mm_mul_ps(nz, z1);
            const __m128 least =
                _mm_add_ps(_mm_add_ps(_mm_min_ps(px1, px0), _mm_min_ps(py1, py0)), _mm_min_ps(pz1, pz0));
            const __m128 most =
                _mm_add_ps(_mm_add_ps(_mm_max_ps(px1, px0), _mm_max_ps(py1, py0)), _mm_max_ps(pz1, pz0));
            const __m128 mins = _mm_min_ps(least, big), maxs = _mm_max_ps(most, negativeBig);
            _mm_store_ps(ranges + 8 * row, _mm_unpacklo_ps(mins, maxs));
            _mm_store_ps(ranges + 8 * row + 4, _mm_unpackhi_ps(mins, maxs));
            const __m128 zeroSum = _mm_or_ps(_mm_cmpeq_ps(least, zero), _mm_cmpeq_ps(most, zero));
            folded |= uint32_t(_mm_movemask_ps(zeroSum)) << (4 * row);
        }
        std::memcpy(item.mVol.mRanges, ranges, sizeof(item.mVol.mRanges));
        folded &= (1u << FixedDir::kNumDirs) - 1;
    }
    for (; folded != 0; folded &= folded - 1) {
        const unsigned d = unsigned(__builtin_ctz(folded));
        const GVec3<float>& n = FixedDir::kDirs[d];
        const float x0 = n.x * x[0], x1 = n.x * x[1], z0 = n.z * z[0], z1 = n.z * z[1];
        const float y0 = n.y * y[0], y1 = n.y * y[1];
        const float xy[4] = {x0 + y0, x0 + y1, x1 + y0, x1 + y1};
        float lo = kBigFloat, hi = -kBigFloat;
        for (const float both : xy) {
            const float u0 = both + z0, u1 = both + z1;
            lo = std::min(std::min(lo, u0), u1);
            hi = std::max(std::max(hi, u0), u1);
        }
        item.mVol.mRanges[d].min = lo;
        item.mVol.mRanges[d].max = hi;
    }
}

GVec3<float> Corner(const TAABB& box, unsigned k) {
    return GVec3<float>((k & 4) ? box.mMax.x : box.mMin.x, (k & 2) ? box.mMax.y : box.mMin.y,
                        (k & 1) ? box.mMax.z : box.mMin.z);
}

CHierarchyRoot* RootOf(const CHierarchyNode* node) { return node != nullptr ? node->GetRoot() : nullptr; }

// A node's transform relative to its root (the node's cached global).
const CHierarchyNode::TAffine& RootSpace(const CHierarchyNode* node) {
    if (node->IsStale()) node->ClearGlobalDirty();
    return node->mGlobal;
}

}  // namespace

void Align2Camera(const GVec3<float>& position, const TQuat& rotation, const GMat3x4<float>& view,
                  GMat3x4<float>& out, bool upright, bool towardCamera) {
    GMat3x4<float> camera;
    gla::Inverse_Mat3x4(view, camera, false);
    const GVec3<float> n = towardCamera ? camera.GetTranslation() - position
                                        : GVec3<float>(camera(0, 2), camera(1, 2), camera(2, 2));
    AlignBasis(position, rotation.ToMat3x3(), camera, n, upright, out);
}

CScnObj::CScnObj()
    : CScnFrame(kVisible | kCullable, eObject),
      mUserData(nullptr),
      mContributionScale(1.0f),
      mHasSkinning(false),
      mRenderMatrix(&mRenderMatrixStorage),
      mRenderMatrixStorage(GMat3x4<float>::Identity()),
      mPaletteStamp(0),
      mBoneLinkStamp(0),
      mController(nullptr),
      mPropAnim(nullptr),
      mPhysics(nullptr),
      mStale(false),
      mHasLiveVisuals(false),
      mVolumeCurrent(false),
      mAwake(false),
      mPasses(0),
      mUpdateGroup(nullptr),
      mUpdateOrder(0) {}

// End without its resets of the bounds and flags, which go with the object.
CScnObj::~CScnObj() {
    if (mStaticCopies != nullptr) mStaticCopies->mOwner->Forget(this);
    if (mUpdateGroup != nullptr) mUpdateGroup->Forget(this);
    ReleaseParts();
    if (mUserData != nullptr) SetUserData(nullptr);
}

void CScnObj::EnlistAwake() { mUpdateGroup->Enlist(this); }

bool CScnObj::Init(const TName& name, const TName& nodeName, const res::CResLock& lock, CHierarchyNode* parent,
                   CWorld* aWorld, bool skipVisuals) {
    VDL_ASSERT_MSG(krt::dbg::LIB_GFX, aWorld, "CScnObj::Init - CWorld can't be nulll here!!!");
    mVisuals = TVisualList();
    mBSphere = TBoundingSphere<float>();
    mAABB = TAABB();
    MarkStale();
    mRenderMatrix = &mRenderMatrixStorage;
    SetUserData(nullptr);
    if (aWorld == nullptr) return false;
    auto* root = new CHierarchyRoot(this, nodeName);
    if (parent != nullptr) parent->Link(root);
    const res::CResLock properties = lock(Id(gid_Properties));
    if (!CScnFrame::Init(name, lock, properties, root, aWorld, skipVisuals)) return false;
    if (!lock.IsOk()) return true;
    bool result = true;
    const res::CResLock visuals = lock(Id(gid_Visuals));
    if (visuals.IsOk() && !skipVisuals) result = AddVisuals(visuals);
    const res::CResLock flags = properties(Id(gid_Flags));
    if (result && (flags.Type() == res::eInt || flags.Type() == res::eUInt)) {
        mFlags = uint32_t(flags.AsInt(0)) | kCullable;
    }
    return result;
}

bool CScnObj::AddVisuals(const res::CResLock& dict) {
    CManager* manager = mWorld != nullptr && mWorld->GetAPI() != nullptr ? mWorld->GetAPI()->GetManager() : nullptr;
    if (manager == nullptr || dict.Type() != res::eDict) return false;
    const uint32_t count = dict.Size();
    for (uint32_t i = 0; i < count; ++i) {
        const res::CResLock value = dict.DictVal(i);
        gfxVisual visual;
        if (value.Type() == res::eFile) {
            visual = manager->CreateVisual(value.AsFile(resFileId()));
        } else {
            // An identifier past the context's table names the empty type.
            const res::CResLock type = value(Id(gid_Type));
            const TName* typeName = type.PeekStrId();
            if (typeName != nullptr) {
                visual = manager->CreateVisual(res::CResRef(value), *typeName);
            } else if (type.Type() == res::eId) {
                visual = manager->CreateVisual(res::CResRef(value), TName());
            } else {
                visual = manager->CreateVisual(res::CResRef(value), Id(gid_visStd));
            }
        }
        if (visual.IsEmpty()) continue;
        const res::CResLock key = dict.DictKey(i);
        if (const TName* keyName = key.PeekStrId()) {
            AppendVisual(*keyName, visual.Get());
        } else {
            AppendVisual(key.AsStrId(TName()), visual.Get());
        }
    }
    UpdateVolume();
    return true;
}

bool CScnObj::AddVisual(const TName& name, CVisual* visual) {
    if (!AppendVisual(name, visual)) return false;
    UpdateVolume();
    return true;
}

bool CScnObj::AppendVisual(const TName& name, CVisual* visual) {
    if (visual == nullptr) return false;
    mVisuals.emplace_back();
    TVisualInfo& entry = mVisuals.back();
    entry.mName = name;
    entry.mVisual = visual;
    visual->mOwner = this;
    ResetSkinTable(entry);
    MarkStale();
    return true;
}

bool CScnObj::SetVisual(int index, CVisual* visual) {
    if (visual == nullptr) return false;
    VDL_ASSERT_MSG(krt::dbg::LIB_GFX, index >= 0 && size_t(index) < mVisuals.size(),
                   "CScnObj::SetVisual: visual %d of %u", index, unsigned(mVisuals.size()));
    if (index < 0 || size_t(index) >= mVisuals.size()) return false;
    mVisuals[size_t(index)].mVisual = visual;
    if (mNode != nullptr) {
        mHasSkinning = false;
        for (TVisualInfo& entry : mVisuals) ResetSkinTable(entry);
    }
    UpdateVolume();
    visual->mOwner = this;
    MarkStale();
    return true;
}

bool CScnObj::SetVisual(const TName& name, CVisual* visual) {
    if (visual == nullptr) return false;
    const int index = FindVisual(name);
    return index >= 0 && SetVisual(index, visual);
}

bool CScnObj::RemoveVisual(int index) {
    if (index < 0) return false;
    VDL_ASSERT_MSG(krt::dbg::LIB_GFX, size_t(index) < mVisuals.size(), "CScnObj::RemoveVisual: visual %d of %u",
                   index, unsigned(mVisuals.size()));
    if (size_t(index) >= mVisuals.size()) return false;
    mVisuals.erase(mVisuals.begin() + index);
    if (mNode != nullptr) ResetSkinTable();
    UpdateVolume();
    MarkStale();
    return true;
}

bool CScnObj::RemoveVisual(const TName& name) {
    const int index = FindVisual(name);
    return index >= 0 && RemoveVisual(index);
}

int CScnObj::FindVisual(const TName& name) const {
    for (size_t i = 0; i < mVisuals.size(); ++i) {
        if (mVisuals[i].mName == name) return int(i);
    }
    return -1;
}

CScnFrame::TName CScnObj::GetVisualId(int index) const {
    VDL_ASSERT_MSG(krt::dbg::LIB_GFX, index >= 0 && size_t(index) < mVisuals.size(),
                   "CScnObj::GetVisualId: visual %d of %u", index, unsigned(mVisuals.size()));
    if (index < 0 || size_t(index) >= mVisuals.size()) return TName();
    return mVisuals[size_t(index)].mName;
}

CVisual* CScnObj::GetVisual(int index) const {
    VDL_ASSERT_MSG(krt::dbg::LIB_GFX, index >= 0 && size_t(index) < mVisuals.size(),
                   "CScnObj::GetVisual: visual %d of %u", index, unsigned(mVisuals.size()));
    if (index < 0 || size_t(index) >= mVisuals.size()) return nullptr;
    return mVisuals[size_t(index)].mVisual.Get();
}

void CScnObj::SendVisualToBack(int index) {
    VDL_ASSERT_MSG(krt::dbg::LIB_GFX, index >= 0 && size_t(index) < mVisuals.size(),
                   "CScnObj::SendVisualToBack: visual %d of %u", index, unsigned(mVisuals.size()));
    if (index < 0 || size_t(index) >= mVisuals.size()) return;
    TVisualInfo moved = std::move(mVisuals[size_t(index)]);
    mVisuals.erase(mVisuals.begin() + index);
    mVisuals.push_back(std::move(moved));
    // The spheres are joined in list order.
    mVolumeCurrent = false;
}

void CScnObj::SendVisualToBack(const TName& name) {
    const int index = FindVisual(name);
    if (index >= 0) SendVisualToBack(index);
}

void CScnObj::ResetSkinTable(TVisualInfo& entry) {
    entry.mSkins.clear();
    entry.mPalette.clear();
    if (mNode == nullptr || !entry.mVisual || !entry.mVisual->IsSkinned()) return;
    if (const gal::CGeometry* geometry = entry.mVisual->GetGeometry()) {
        entry.mSkins.reserve(geometry->mSkinPoses.size());
        for (const gal::CGeometry::TSkinPose& pose : geometry->mSkinPoses) {
            TSkinInfo skin;
            skin.mBoneName = pose.mName;
            for (unsigned row = 0; row < 3; ++row) {
                for (unsigned col = 0; col < 3; ++col) {
                    skin.mBindMatrix(row, col) = Quantise(pose.mTransform[4 * row + col], 16384.0f);
                }
                skin.mBindMatrix(row, 3) = Quantise(pose.mTransform[4 * row + 3], 4096.0f);
            }
            skin.mBone = nullptr;
            entry.mSkins.push_back(skin);
        }
    }
    mHasSkinning = true;
    LookUpBones();
}

void CScnObj::ResetSkinTable() {
    mHasSkinning = false;
    if (mNode != nullptr) {
        for (TVisualInfo& entry : mVisuals) ResetSkinTable(entry);
    }
    UpdateVolume();
}

void CScnObj::LookUpBones() {
    if (mNode == nullptr) return;
    for (TVisualInfo& entry : mVisuals) {
        for (TSkinInfo& skin : entry.mSkins) skin.mBone = mNode->FindChild(skin.mBoneName);
    }
    if (CHierarchyRoot* root = RootOf(mNode)) mBoneLinkStamp = root->mChangeCount;
}

void CScnObj::OnHierarchyChanged() { LookUpBones(); }

void CScnObj::ResetFromRes(const res::CResRef& ref) {
    MarkStale();
    ResetSkinTable();
    CScnFrame::ResetFromRes(res::CResLock(ref));
    UpdateVolume();
}

void CScnObj::UpdateVolume() {
    if (!mVisuals.empty()) {
        bool first = true;
        for (const TVisualInfo& entry : mVisuals) {
            const GVec3<float>* box = entry.mVisual->GetBBox();
            const TBoundingSphere<float>* sphere = entry.mVisual->GetBSphere();
            if (first) {
                mAABB.Init(box);
                mBSphere = *sphere;
                first = false;
            } else {
                mAABB.Add(box);
                mBSphere.Add(*sphere);
            }
        }
    } else {
        mAABB.Init(GVec3<float>(-1.0f, -1.0f, -1.0f), GVec3<float>(1.0f, 1.0f, 1.0f));
        mBSphere = TBoundingSphere<float>(GVec3<float>(), 1.0f);
    }
    mVolumeCurrent = true;
    MarkSpatialMoved(mSpatialItem);
}

void CScnObj::Update(float seconds) {
    const int ms = int(seconds * 1000.0f);
    if (mController != nullptr) mController->Update(ms);
    if (mPropAnim != nullptr) UpdatePropAnim(ms);
    if (mPhysics != nullptr) {
        // Animated frames push their bodies before the step; results reach
        // the frames in the same update.
        mPhysics->UpdateG2P();
        if (mPhysics->mAutoUpdatePhysics) mPhysics->UpdatePhysics(seconds);
        mPhysics->UpdateP2G();
    }
    if (!mHasLiveVisuals && !mStale) return;
    mPasses = 0;
    mHasLiveVisuals = false;
    bool owned = true;
    for (TVisualInfo& entry : mVisuals) {
        CVisual* visual = entry.mVisual.Get();
        visual->Update(seconds);
        mPasses |= visual->mPasses;
        if ((visual->mFlags & CVisual::kUpdateEveryFrame) != 0) mHasLiveVisuals = true;
        owned = owned && visual->mOwner == this;
    }
    if (mStale) {
        // A volume made from these visuals is made again alike; the index
        // still hears of the object, in the same order.
        if (mVolumeCurrent && owned) {
            MarkSpatialMoved(mSpatialItem);
        } else {
            UpdateVolume();
        }
        mStale = false;
    }
}

GMat3x4<float> CScnObj::WorldMatrix() const {
    return mNode != nullptr ? ToMat3x4(mNode->GetGlobal()) : GMat3x4<float>::Identity();
}

void CScnObj::UpdateSpatial(bool exact) {
    if (mVisuals.empty() || mSpatialItem == nullptr || mNode == nullptr) return;
    const CHierarchyNode::TAffine w = mNode->GetGlobal();
    const GVec3<float> s = mNode->mScale;
    const TNearUnit unit = NearUnit(w, s);
    const bool scaleIsOne = unit.mScale, translationIsZero = unit.mTranslation, rotationIsIdentity = unit.mRotation;
    mRenderMatrix = &mRenderMatrixStorage;
    CSpatialNode& item = *mSpatialItem;
    auto sphere = [&](const CHierarchyNode::TAffine& t, GVec3<float> centre) {
        const float radius = scaleIsOne ? mBSphere.mRadius : mBSphere.mRadius * std::max(s.x, std::max(s.y, s.z));
        SetSphere(item, t.TransformPoint(centre), radius);
    };
    auto corners = [&](auto map) {
        EmptyRanges(item);
        for (unsigned k = 0; k < 8; ++k) AddPoint(item, map(Corner(mAABB, k)));
    };
    auto scaled = [&](const GVec3<float>& p) { return GVec3<float>(s.x * p.x, s.y * p.y, s.z * p.z); };
    if ((mFlags & kCameraFacing) != 0) {
        sphere(w, mBSphere.mCenter);
    } else if (rotationIsIdentity) {
        const GVec3<float>& lo = mAABB.mMin;
        const GVec3<float>& hi = mAABB.mMax;
        if (translationIsZero && scaleIsOne) {
            mRenderMatrix = nullptr;
            const float x[2] = {lo.x, hi.x}, y[2] = {lo.y, hi.y}, z[2] = {lo.z, hi.z};
            AddAxisCorners(item, x, y, z);
        } else {
            // scaled(p) + w.pos, an axis at a time.
            const float x[2] = {s.x * lo.x + w.pos.x, s.x * hi.x + w.pos.x};
            const float y[2] = {s.y * lo.y + w.pos.y, s.y * hi.y + w.pos.y};
            const float z[2] = {s.z * lo.z + w.pos.z, s.z * hi.z + w.pos.z};
            AddAxisCorners(item, x, y, z);
        }
    } else if (mNode->IsSkeletal()) {
        GVec3<float> centre = mBSphere.mCenter;
        centre.z = 0.0f;
        sphere(mNode->mFirstChild->GetGlobal(), centre);
    } else if (!exact) {
        sphere(w, mBSphere.mCenter);
    } else {
        corners([&](const GVec3<float>& p) { return w.TransformPoint(scaled(p)); });
    }
}

namespace {

// `w`'s rotation with its columns scaled by `s`, and its position: each row
// is the rotation's row times (s.x, s.y, s.z) lane by lane, the same single
// products as one by one. A transform is twelve floats, the rotation's rows
// then the position, so the load of a row's four reads within it; the fourth
// lane, the next row's first element, gives way to the position.
void WriteScaled(const CHierarchyNode::TAffine& w, const GVec3<float>& s, GMat3x4<float>& out) {
    static_assert(sizeof(CHierarchyNode::TAffine) == 12 * sizeof(float), "rotation rows, then the position");
    const float* const rows = &w.mat.m[0];
    const __m128 scale = _mm_setr_ps(s.x, s.y, s.z, 1.0f);
    for (unsigned row = 0; row < 3; ++row) {
        _mm_storeu_ps(&out.m[4 * row], _mm_mul_ps(_mm_loadu_ps(rows + 3 * row), scale));
    }
    out.SetTranslation(w.pos);
}

// _BuildTmpRenderMatrix's path for a node that is its own current root and
// does not face the camera, inlined where objects are committed; false
// (nothing written) for every other object.
__attribute__((always_inline)) inline bool BuildOwnRenderMatrix(CScnObj& obj) {
    const CHierarchyNode* node = obj.mNode;
    if ((obj.mFlags & CScnFrame::kCameraFacing) != 0 || obj.mRenderMatrix == nullptr || node == nullptr ||
        !node->GlobalIsOwn()) {
        return false;
    }
    WriteScaled(node->mGlobal, node->mScale, obj.mRenderMatrixStorage);
    obj.mRenderMatrix = &obj.mRenderMatrixStorage;
    return true;
}

}  // namespace

void CScnObj::_BuildTmpRenderMatrix(const gal::CRenderTargetBase* target) {
    const bool facing = (mFlags & kCameraFacing) != 0;
    if (mRenderMatrix == nullptr && !facing) return;
    if (!facing && mNode != nullptr) {
        // The global transform's columns scaled as they are written: the same
        // products as the copy scaled in place below. A node that is its own
        // current root is read in place, without GetGlobal's copy.
        if (mNode->GlobalIsOwn()) {
            WriteScaled(mNode->mGlobal, mNode->mScale, mRenderMatrixStorage);
        } else {
            WriteScaled(mNode->GetGlobal(), mNode->mScale, mRenderMatrixStorage);
        }
        mRenderMatrix = &mRenderMatrixStorage;
        return;
    }
    if (facing && mNode != nullptr && target != nullptr) {
        // The alignment writes the whole matrix: of the world matrix only
        // its position is read.
        Align2Camera(mNode->GetGlobalPos(), mNode->GetGlobalRot(), target->GetWorld2Cam(), mRenderMatrixStorage,
                     (mFlags & kUprightFacing) != 0, true);
    } else {
        mRenderMatrixStorage = WorldMatrix();
    }
    const GVec3<float> s = mNode != nullptr ? mNode->mScale : GVec3<float>(1.0f, 1.0f, 1.0f);
    for (unsigned row = 0; row < 3; ++row) {
        mRenderMatrixStorage(row, 0) *= s.x;
        mRenderMatrixStorage(row, 1) *= s.y;
        mRenderMatrixStorage(row, 2) *= s.z;
    }
    mRenderMatrix = &mRenderMatrixStorage;
}

void CScnObj::_BuildMatrixPalette(const gal::CRenderTargetBase* target, TVisualInfo& entry) {
    if (entry.mSkins.empty() && entry.mPalette.empty()) return;  // nothing skinned, nothing to build
    CHierarchyRoot* root = RootOf(mNode);
    if (root == nullptr) return;
    const bool align = (mFlags & kAlignBones) != 0;
    if (!align && mPaletteStamp == root->mUpdateCount && entry.mPalette.size() == entry.mSkins.size()) return;
    if (root->mChangeCount != mBoneLinkStamp) LookUpBones();
    entry.mPalette.resize(entry.mSkins.size());
    if (!align) {
        for (size_t i = 0; i < entry.mSkins.size(); ++i) {
            const TSkinInfo& skin = entry.mSkins[i];
            if (skin.mBone == nullptr) {
                entry.mPalette[i] = GMat3x4<float>::Identity();
            } else if (skin.mBone == mNode) {
                entry.mPalette[i] = skin.mBindMatrix;
            } else {
                entry.mPalette[i] = ToMat3x4(RootSpace(skin.mBone)) * skin.mBindMatrix;
            }
        }
        return;
    }
    const CHierarchyNode::TAffine w = mNode->GetGlobal();
    GMat3x4<float> inverse;
    gla::Inverse_Mat3x4(ToMat3x4(w), inverse, false);
    const GMat3x4<float> view = target != nullptr ? target->GetWorld2Cam() : GMat3x4<float>::Identity();
    for (size_t i = 0; i < entry.mSkins.size(); ++i) {
        const TSkinInfo& skin = entry.mSkins[i];
        if (skin.mBone == nullptr) {
            entry.mPalette[i] = GMat3x4<float>::Identity();
            continue;
        }
        const CHierarchyNode::TAffine bone = skin.mBone->GetGlobal();
        GMat3x4<float> aligned;
        Align2Camera(bone.pos, TQuat::FromRotation(bone.mat), view, aligned, false, true);
        entry.mPalette[i] = inverse * aligned * skin.mBindMatrix;
    }
}

namespace {

// The chain a commit walks (object, its first visual entry, the visual, its
// materials, the first material, its shader instance and draw list, the
// instance's parameter table and the object's hierarchy node) lies in
// separate allocations: each object's links are fetched ahead, one link per
// step, so a step only reads pointers that an earlier step brought in. The
// object, its visual and its material lie in memory the whole scene shares,
// seldom in the cache: each is read three steps after its fetch. Positions
// ahead of the object being committed:
constexpr ptrdiff_t kObjectAhead = 12;    // the object's fields
constexpr ptrdiff_t kVisualAhead = 9;     // its first visual found and fetched
constexpr ptrdiff_t kMaterialAhead = 6;   // its first material found and fetched; its node and spatial item
constexpr ptrdiff_t kInstanceAhead = 4;   // the material's instance and draw list
constexpr ptrdiff_t kParamsAhead = 2;     // the instance's parameter table
constexpr ptrdiff_t kBlockAhead = 1;      // the table's block

const CVisual* FirstVisual(const CScnObj* obj) {
    return obj != nullptr && !obj->mVisuals.empty() ? obj->mVisuals.front().mVisual.Get() : nullptr;
}

const CMaterial* FirstMaterialOf(const CVisual* visual) {
    return visual != nullptr && !visual->mMaterials.empty() ? visual->mMaterials.front().second.Get() : nullptr;
}

const CMaterial* FirstMaterial(const CScnObj* obj) { return FirstMaterialOf(FirstVisual(obj)); }

// The first visual and first material of the objects ahead, each found once
// as its object comes nearer: slot (position & 15) holds them for the object
// at that position. Committing an object changes no other object's visuals
// or materials, so a link found a few steps back still holds.
struct TChainLinks {
    static constexpr ptrdiff_t kSlots = 16;
    static_assert(kSlots > kVisualAhead, "a visual's slot is not reused before its material is found");
    const CVisual* mVisuals[kSlots] = {};
    const CMaterial* mMaterials[kSlots] = {};
    const CVisual*& Visual(ptrdiff_t position) { return mVisuals[position & (kSlots - 1)]; }
    const CMaterial*& Material(ptrdiff_t position) { return mMaterials[position & (kSlots - 1)]; }
};

// The links the first steps read before any step found them: the visuals of
// positions kMaterialAhead to kVisualAhead - 1 and the materials of
// positions 1 to kMaterialAhead - 1.
void FindFirstLinks(CScnObj* const* first, CScnObj* const* end, TChainLinks& links) {
    const ptrdiff_t count = end - first;
    for (ptrdiff_t at = 1; at < count && at < kVisualAhead; ++at) {
        if (at >= kMaterialAhead) {
            links.Visual(at) = FirstVisual(first[at]);
        } else {
            links.Material(at) = FirstMaterial(first[at]);
        }
    }
}

// Every 64-byte line of the bytes [begin, end): one prefetch per 64 bytes
// and one of the last byte.
// Every span the chain fetches has a fixed size: counted in bytes, the loop
// unrolls into its prefetches.
inline void PrefetchSpan(const void* begin, const void* end) {
    const char* const first = static_cast<const char*>(begin);
    const size_t last = size_t(static_cast<const char*>(end) - first) - 1;
#pragma GCC unroll 8
    for (size_t at = 0; at < last; at += 64) __builtin_prefetch(first + at);
    __builtin_prefetch(first + last);
}

// The step for the object at `position` (`it`) of a list ending at `end`,
// the nearer steps reading the links the farther ones found from `links`.
// An object's fields span several lines, as do its visual, its material,
// the fields of its node a render matrix reads and the ranges of its
// spatial item a batch id source may read (`readsSpatial`): each is fetched
// whole.
// Inlined into each commit loop: a call per object would cost more than the
// chain itself.
__attribute__((always_inline)) inline void PrefetchChain(CScnObj* const* it, CScnObj* const* end, ptrdiff_t position,
                                                         TChainLinks& links, bool readsSpatial) {
    const ptrdiff_t left = end - it;
    if (left > kObjectAhead && it[kObjectAhead] != nullptr) {
        const CScnObj* obj = it[kObjectAhead];
        PrefetchSpan(obj, &obj->mRenderMatrixStorage + 1);
    }
    if (left > kVisualAhead) {
        const CScnObj* obj = it[kVisualAhead];
        const CVisual* visual = FirstVisual(obj);
        links.Visual(position + kVisualAhead) = visual;
        if (visual != nullptr) PrefetchSpan(visual, visual + 1);
        // A visual list past its inline entry lies in a block of its own.
        if (obj != nullptr && !obj->mVisuals.empty()) __builtin_prefetch(obj->mVisuals.data());
    }
    if (left > kMaterialAhead) {
        const CVisual* visual = links.Visual(position + kMaterialAhead);
        const CMaterial* material = FirstMaterialOf(visual);
        links.Material(position + kMaterialAhead) = material;
        if (material != nullptr) PrefetchSpan(material, material + 1);
        if (const CScnObj* obj = it[kMaterialAhead]) {
            if (const CHierarchyNode* node = obj->mNode) PrefetchSpan(&node->mFlags, &node->mScale + 1);
            if (const CSpatialNode* item = readsSpatial ? obj->GetSpatialItem() : nullptr) {
                PrefetchSpan(&item->mVol.mRanges[0], &item->mVol.mRanges[3]);
            }
            if (obj->mStaticCopies != nullptr) __builtin_prefetch(obj->mStaticCopies);
        }
    }
    if (left > kInstanceAhead) {
        // A batched object's copies (their record was fetched two steps before).
        if (const CScnObj* obj = it[kInstanceAhead]) {
            if (const CStaticBatches::TObjectCopies* copies = obj->mStaticCopies) {
                if (copies->mBegin != copies->mEnd) PrefetchSpan(copies->mBegin, copies->mEnd);
            }
        }
        if (const CMaterial* material = links.Material(position + kInstanceAhead)) {
            if (const gal::CShaderInstance* instance = material->GetInstance()) {
                __builtin_prefetch(instance);
                __builtin_prefetch(&instance->mPassMask);
            }
            if (!material->mDrawList.empty()) __builtin_prefetch(material->mDrawList.data());
        }
    }
    if (left > kParamsAhead) {
        if (const CMaterial* material = links.Material(position + kParamsAhead)) {
            if (const gal::CShaderInstance* instance = material->GetInstance()) {
                __builtin_prefetch(instance->mParams.GetPointerRef());
            }
        }
    }
    if (left > kBlockAhead) {
        if (const CMaterial* material = links.Material(position + kBlockAhead)) {
            if (const gal::CShaderInstance* instance = material->GetInstance()) {
                if (const void* block = instance->GetTable().get_block()) __builtin_prefetch(block);
            }
        }
    }
}

}  // namespace

namespace {

// The batch id of each object: from a delegate, 0 without one, or from an
// array, one per object in list order.
struct TDelegateIds {
    static constexpr bool kReadsSpatial = true;
    const CScnObj::TBatchIdSource& mSource;
    unsigned operator()(ptrdiff_t, const CScnObj* obj) const { return mSource(obj); }
};

// No delegate: every id is 0, and no spatial item is read.
struct TZeroIds {
    static constexpr bool kReadsSpatial = false;
    unsigned operator()(ptrdiff_t, const CScnObj*) const { return 0u; }
};

struct TListedIds {
    static constexpr bool kReadsSpatial = false;
    const unsigned* mIds;
    unsigned operator()(ptrdiff_t position, const CScnObj*) const { return mIds[position]; }
};

// One object's records: its render matrix, its palettes, the visuals that
// commit first and a record per drawn subset of each material the pass draws.
__attribute__((always_inline)) inline void CommitObject(CScnObj* obj, unsigned batch, uint32_t passBit,
                                                        gal::CRenderTargetBase* target) {
    if (!obj->mVisuals.empty()) {
        if (!BuildOwnRenderMatrix(*obj)) obj->_BuildTmpRenderMatrix(target);
        for (CScnObj::TVisualInfo& entry : obj->mVisuals) {
            // Nothing skinned, no palette to build: _BuildMatrixPalette's
            // first test, made here without the call.
            if (!entry.mSkins.empty() || !entry.mPalette.empty()) obj->_BuildMatrixPalette(target, entry);
            CVisual* visual = entry.mVisual.Get();
            if ((visual->mFlags & CVisual::kCommitFirst) != 0) visual->Commit(target);
            if (passBit == 0 || target == nullptr) continue;
            const dtl::TBaseStrideIterator palette =
                entry.mPalette.empty()
                    ? dtl::TBaseStrideIterator()
                    : dtl::TBaseStrideIterator::Of(entry.mPalette.data(), uint32_t(entry.mPalette.size()));
            // A name's text never changes: read once for the entry's records.
            const char* const name = entry.mName.GetText();
            for (const CVisual::TMaterialEntry& material : visual->mMaterials) {
                const gal::CShaderInstance* instance = material.second ? material.second->GetInstance() : nullptr;
                if (instance == nullptr || (instance->mPassMask & passBit) == 0) continue;
                if (obj->mStaticCopies != nullptr &&
                    CStaticBatches::CommitCopy(*obj, *instance, palette, name, batch, target)) {
                    continue;
                }
                const gal::CGeometry* geometry = CVisual::BoundGeometry(*instance);
                const uint32_t subsets = geometry != nullptr && geometry->mEndSubset > geometry->mFirstSubset
                                             ? geometry->mEndSubset - geometry->mFirstSubset
                                             : 0u;
                // The mesh goes with each draw: nothing the block runs
                // before its end writes a parameter table.
                const TDrawList& ids = material.second->mDrawList;
                target->CommitSubsets(*instance, ids.begin(), ids.end(), subsets, obj->mRenderMatrix, palette, name,
                                      batch, geometry);
            }
        }
    }
    if (CHierarchyRoot* root = RootOf(obj->mNode)) obj->mPaletteStamp = root->mUpdateCount;
}

// Lists no longer than this are committed without the chain: its farthest
// fetches lie past their end and its nearest come too late to pay for the
// steps that find them.
constexpr ptrdiff_t kShortList = kObjectAhead;

template <class TIds>
void CommitObjects(CScnObj* const* first, CScnObj* const* end, const galPass& pass, gal::CRenderTargetBase* target,
                   const TIds& batchIds) {
    const bool passInMask = pass.mIndex >= 0 && pass.mIndex < 32;
    const uint32_t passBit = passInMask ? (1u << uint32_t(pass.mIndex)) : 0u;
    if (end - first <= kShortList) {
        for (CScnObj* const* it = first; it != end; ++it) {
            if (CScnObj* obj = *it) CommitObject(obj, batchIds(it - first, obj), passBit, target);
        }
        return;
    }
    TChainLinks links;
    FindFirstLinks(first, end, links);
    for (CScnObj* const* it = first; it != end; ++it) {
        PrefetchChain(it, end, it - first, links, TIds::kReadsSpatial);
        if (CScnObj* obj = *it) CommitObject(obj, batchIds(it - first, obj), passBit, target);
    }
}

}  // namespace

bool CScnObj::Commit(CScnObj* const* first, CScnObj* const* end, const galPass& pass,
                     gal::CRenderTargetBase* target, const TBatchIdSource& batchId) {
    if (batchId.empty()) {
        CommitObjects(first, end, pass, target, TZeroIds{});
    } else {
        CommitObjects(first, end, pass, target, TDelegateIds{batchId});
    }
    return true;
}

bool CScnObj::Commit(CScnObj* const* first, CScnObj* const* end, const galPass& pass,
                     gal::CRenderTargetBase* target, const unsigned* batchIds) {
    CommitObjects(first, end, pass, target, TListedIds{batchIds});
    return true;
}

void CScnObj::AddAnimProps(CPropRange& range) {
    if (mStale) Update(0.0f);
    for (const TVisualInfo& entry : mVisuals) {
        CVisual* visual = entry.mVisual.Get();
        if (visual == nullptr) continue;
        AddPropsGroup(range, entry.mName, [&] { visual->AddAnimProps(range); });
    }
}

void CScnObj::OnAnimUpdate(CPropRange&) {
    for (const TVisualInfo& entry : mVisuals) {
        for (const CVisual::TMaterialEntry& material : entry.mVisual->mMaterials) {
            const gal::CShaderInstance* instance = material.second ? material.second->GetInstance() : nullptr;
            if (instance != nullptr) const_cast<gal::CShaderInstance*>(instance)->_Update(true);
        }
    }
}

res::CResLock CScnObj::FindNodeAnim(const res::CResLock& animation) const {
    const res::CResLock scene = animation(Id(gid_Scene));
    if (!scene.IsOk()) return animation;
    const res::CResLock childs = scene(Id(gid_Childs));
    if (!childs.IsOk()) return res::CResLock();
    const res::CResLock own = mNode != nullptr ? childs(mNode->GetName()) : res::CResLock();
    return own.IsOk() ? own : scene;
}

void CScnObj::SetController(IObjController* controller) {
    if (controller != nullptr) {
        controller->AddRef();
        CScnObj* other = controller->GetObj();
        if (other != this) {
            controller->RegisterObj(this);
            if (other != nullptr && other->mController == controller) {
                other->mController = nullptr;
                controller->Release();
            }
        }
    }
    if (mController != nullptr) {
        IObjController* old = mController;
        if (old != controller && old->GetObj() == this) old->RegisterObj(nullptr);
        old->Release();
    }
    mController = controller;
    if (controller != nullptr) Wake();
}

void CScnObj::SetUserData(gfxUserData* data) {
    if (data == mUserData) return;
    if (data != nullptr) data->AddRef();
    if (mUserData != nullptr) mUserData->Release();
    mUserData = data;
}

bool CScnObj::TestNearestRayCollision(const GVec3<float>& origin, const GVec3<float>& dir, float& distance) const {
    const GMat3x4<float> world = WorldMatrix();
    TBoundingSphere<float> bound;
    if (mSpatialItem != nullptr) {
        bound = GetSphere(*mSpatialItem);
    } else {
        const GVec3<float> s = mNode != nullptr ? mNode->mScale : GVec3<float>(1.0f, 1.0f, 1.0f);
        bound = TBoundingSphere<float>(world.TransformPoint(mBSphere.mCenter),
                                       mBSphere.mRadius * std::max(std::fabs(s.x), std::max(std::fabs(s.y), std::fabs(s.z))));
    }
    float t = 0.0f;
    if (!math::TestIntersection(origin, dir, bound, t) || !(t < distance)) return false;
    if (mVisuals.empty()) return false;
    GMat3x4<float> inverse;
    gla::Inverse_Mat3x4(world, inverse, false);
    const GVec3<float> localOrigin = inverse.TransformPoint(origin);
    const GVec3<float> localDir = inverse.TransformVector(dir);
    bool hit = false;
    for (const TVisualInfo& entry : mVisuals) {
        if (entry.mVisual->TestNearestRayCollision(localOrigin, localDir, distance)) hit = true;
    }
    return hit;
}

CPhysicsBindings* CScnObj::CreatePhysicsBindings() {
    if (mPhysics == nullptr) {
        mPhysics = new CPhysicsBindings(this);
        if (mPhysics != nullptr) mPhysics->AddRef();
        Wake();
    }
    return mPhysics;
}

void CScnObj::DestroyPhysicsBindings() {
    CPhysicsBindings* bindings = mPhysics;
    if (bindings == nullptr) return;
    mPhysics = nullptr;
    bindings->DetachOwner();
    bindings->Release();
}

void CScnObj::ReleaseParts() {
    for (TVisualInfo& entry : mVisuals) {
        if (entry.mVisual && entry.mVisual->mOwner == this) entry.mVisual->mOwner = nullptr;
    }
    // Most objects end with no controller, animation, physics or user data:
    // no call for those.
    if (mController != nullptr) SetController(nullptr);
    if (mPropAnim != nullptr) DropPropAnim();
    if (mPhysics != nullptr) DestroyPhysicsBindings();
    // Entries destroyed in order; a heap block goes with the object.
    mVisuals.clear();
}

void CScnObj::End() {
    ReleaseParts();
    mBSphere = TBoundingSphere<float>();
    mAABB = TAABB();
    MarkStale();
    if (mUserData != nullptr) SetUserData(nullptr);
}

}  // namespace gfx

gfxPhysics gfxScnObj::GetPhysics() const { return gfxPhysics(mObj ? mObj->CreatePhysicsBindings() : nullptr); }

void gfxScnObj::SetBit(uint32_t bit, bool value, bool recursive) {
    if (!mObj) return;
    if (recursive) {
        mObj->SetFlagsRec(bit, value ? bit : 0u, 1u);
    } else {
        mObj->mFlags = (mObj->mFlags & ~bit) | (value ? bit : 0u);
    }
}

void gfxScnObj::SetTransparentLayer(unsigned char layer, bool recursive) {
    if (!mObj) return;
    const uint32_t value = uint32_t(layer & 0xF) << 28;
    if (recursive) {
        mObj->SetFlagsRec(gfx::CScnFrame::kLayerMask, value, 1u);
    } else {
        mObj->mFlags = (mObj->mFlags & ~gfx::CScnFrame::kLayerMask) | value;
    }
}

bool gfxScnObj::GetBSphere(GVec3<float>& centre, float& radius) const {
    if (!mObj) return false;
    centre = mObj->mBSphere.mCenter;
    radius = mObj->mBSphere.mRadius;
    return true;
}

bool gfxScnObj::TestNearestRayCollision(const GVec3<float>& origin, const GVec3<float>& dir, float& distance,
                                        GVec3<float>&) const {
    distance = gfx::kBigFloat;
    return mObj && mObj->TestNearestRayCollision(origin, dir, distance);
}

}  // namespace vdl
