#include "gfx/CSpatialMgr.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>

#include "gfx/CScnFrame.h"
#include "phy/col/FixedDir.h"

namespace vdl {
namespace gfx {

using phy::col::FixedDir;
using phy::col::Range;
using phy::col::VolTree;

namespace {

GVec3<float> FrustumCorner(const GVec4<float>& a, const GVec4<float>& b, const GVec4<float>& c) {
    const GVec3<float> na = a.xyz(), nb = b.xyz(), nc = c.xyz();
    const GVec3<float> cbc = Cross(nb, nc);
    const float det = Dot(na, cbc);
    if (std::fabs(det) <= 1e-6f) return GVec3<float>();
    return -(cbc * a.w + Cross(nc, na) * b.w + Cross(na, nb) * c.w) / det;
}

// The six frustum planes, four to a register (the last two lanes hold the
// plane 0 x + 0 y + 0 z + 0, which no box is outside), with the box corner each
// tests chosen once per query: per axis the range's max where the normal's
// component is >= 0, its min otherwise. A box is outside a plane when
// ((a x + b y) + c z) + d < 0, the terms in that order in every lane.
struct TPlaneTests {
    __m128 mA[2], mB[2], mC[2], mD[2];
    __m128 mUseMaxX[2], mUseMaxY[2], mUseMaxZ[2];

    void Set(const TFrustum& frustum) {
        alignas(16) float a[8] = {}, b[8] = {}, c[8] = {}, d[8] = {};
        for (unsigned k = 0; k < 6; ++k) {
            a[k] = frustum.mPlanes[k].x;
            b[k] = frustum.mPlanes[k].y;
            c[k] = frustum.mPlanes[k].z;
            d[k] = frustum.mPlanes[k].w;
        }
        const __m128 zero = _mm_setzero_ps();
        for (unsigned g = 0; g < 2; ++g) {
            mA[g] = _mm_load_ps(a + 4 * g);
            mB[g] = _mm_load_ps(b + 4 * g);
            mC[g] = _mm_load_ps(c + 4 * g);
            mD[g] = _mm_load_ps(d + 4 * g);
            mUseMaxX[g] = _mm_cmpge_ps(mA[g], zero);
            mUseMaxY[g] = _mm_cmpge_ps(mB[g], zero);
            mUseMaxZ[g] = _mm_cmpge_ps(mC[g], zero);
        }
    }
    // The box's min and max along one axis in every lane, and the bits in
    // which they differ: min ^ (mask & (min ^ max)) is the max where the mask
    // is set and the min elsewhere, bit for bit.
    struct TAxis {
        __m128 mMin, mFlip;
    };
    static TAxis Axis(__m128i pairs, int minLane) {
        TAxis axis;
        const __m128i lo = minLane == 0 ? _mm_shuffle_epi32(pairs, 0x00) : _mm_shuffle_epi32(pairs, 0xAA);
        const __m128i hi = minLane == 0 ? _mm_shuffle_epi32(pairs, 0x55) : _mm_shuffle_epi32(pairs, 0xFF);
        axis.mMin = _mm_castsi128_ps(lo);
        axis.mFlip = _mm_castsi128_ps(_mm_xor_si128(lo, hi));
        return axis;
    }
    // Bit k of the group's planes (g = 0: planes 0 to 3, g = 1: planes 4 and
    // 5) set: the box is outside plane 4 g + k.
    uint32_t OutsideGroup(unsigned g, const TAxis& x, const TAxis& y, const TAxis& z) const {
        const __m128 px = _mm_xor_ps(x.mMin, _mm_and_ps(mUseMaxX[g], x.mFlip));
        const __m128 py = _mm_xor_ps(y.mMin, _mm_and_ps(mUseMaxY[g], y.mFlip));
        const __m128 pz = _mm_xor_ps(z.mMin, _mm_and_ps(mUseMaxZ[g], z.mFlip));
        const __m128 v =
            _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(mA[g], px), _mm_mul_ps(mB[g], py)), _mm_mul_ps(mC[g], pz)),
                       mD[g]);
        return uint32_t(_mm_movemask_ps(_mm_cmplt_ps(v, _mm_setzero_ps())));
    }
    // True when the box is outside a plane whose bit is set in `planes`. The
    // first four planes are tested first; the last two only for a box that
    // none of those leaves out.
    bool Outside(const Range<float>* r, uint32_t planes) const {
        static_assert(sizeof(Range<float>) == 2 * sizeof(float), "a range is its min and max");
        // x min, x max, y min, y max; then z min, z max.
        const __m128i xy = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r));
        const __m128i zz = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r + 2));
        const TAxis x = Axis(xy, 0), y = Axis(xy, 2), z = Axis(zz, 0);
        if ((OutsideGroup(0, x, y, z) & planes) != 0) return true;
        return ((OutsideGroup(1, x, y, z) << 4) & planes) != 0;
    }
};

}  // namespace

TBoundingSphere<float> GetSphere(const CSpatialNode& node) {
    const Range<float>* r = node.mVol.mRanges;
    const GVec3<float> centre((r[0].min + r[0].max) * 0.5f, (r[1].min + r[1].max) * 0.5f, (r[2].min + r[2].max) * 0.5f);
    return TBoundingSphere<float>(centre, (r[0].max - r[0].min) + (r[1].max - r[1].min) + (r[2].max - r[2].min));
}

void SetSphere(CSpatialNode& node, const GVec3<float>& centre, float radius) {
    for (unsigned d = 0; d < FixedDir::kNumDirs; ++d) {
        const float u = Dot(FixedDir::kDirs[d], centre);
        node.mVol.mRanges[d].min = u - radius;
        node.mVol.mRanges[d].max = u + radius;
    }
}

void MarkSpatialMoved(CSpatialNode* node) {
    if (node != nullptr && node->mNode != nullptr && node->mNode->mTree != nullptr) node->mNode->mTree->UpdateItem(node);
}

const Range<float>* CFrustumRanges::Get(const TFrustum& frustum) {
    unsigned slot = 0;
    bool made = false;
    return Get(frustum, slot, made);
}

const Range<float>* CFrustumRanges::Get(const TFrustum& frustum, unsigned& found, bool& made) {
    made = false;
    for (unsigned e = 0; e < mNumEntries; ++e) {
        if (std::memcmp(mEntries[e].mFrustum.mPlanes, frustum.mPlanes, sizeof(frustum.mPlanes)) == 0) {
            found = e;
            return mEntries[e].mRanges;
        }
    }
    unsigned slot = mNumEntries;
    if (mNumEntries < kNumKept) {
        ++mNumEntries;
    } else {
        slot = mNext;
        mNext = (mNext + 1) % kNumKept;
    }
    TEntry& entry = mEntries[slot];
    std::memcpy(entry.mFrustum.mPlanes, frustum.mPlanes, sizeof(frustum.mPlanes));
    Compute(frustum, entry.mRanges);
    found = slot;
    made = true;
    return entry.mRanges;
}

void CFrustumRanges::Compute(const TFrustum& frustum, Range<float>* ranges) {
    for (unsigned d = 0; d < FixedDir::kNumDirs; ++d) ranges[d] = Range<float>();
    for (unsigned corner = 0; corner < 8; ++corner) {
        const GVec3<float> p = FrustumCorner(frustum.mPlanes[corner & 1u], frustum.mPlanes[2 + ((corner >> 1) & 1u)],
                                             frustum.mPlanes[4 + ((corner >> 2) & 1u)]);
        for (unsigned d = 0; d < FixedDir::kNumDirs; ++d) ranges[d].Grow(Dot(p, FixedDir::kDirs[d]));
    }
}

// State of the frustum query, kept from query to query so that a steady
// query allocates nothing.
class TVolIterator {
public:
    struct NodeInfo {
        VolTree::Node* mNode;
        Range<float> mRanges[FixedDir::kNumDirs];
        uint32_t mPlaneMask;
    };

    explicit TVolIterator(const CSpatialMgr* owner) : mOwner(owner), mQueryInfo(nullptr), mResult(nullptr) {
        mStack.reserve(32);
    }

    void Run(const CSpatialMgr::TQueryInfo* table, std::vector<const CScnFrame*>& out, const TFrustum& frustum) {
        mQueryInfo = table;
        mResult = &out;
        NodeInfo root;
        root.mNode = mOwner->GetRoot();
        root.mPlaneMask = 63u;
        if (root.mNode == nullptr) return;
        unsigned slot = 0;
        bool made = false;
        const Range<float>* hull = mHulls.Get(frustum, slot, made);
        // The plane tests of a frustum met again are those set when its
        // entry was made.
        if (made) mPlaneTests[slot].Set(frustum);
        mTests = &mPlaneTests[slot];
        for (unsigned d = 0; d < FixedDir::kNumDirs; ++d) root.mRanges[d] = hull[d];
        mStack.clear();
        mStack.push_back(root);
        while (!mStack.empty()) {
            NodeInfo entry = mStack.back();
            mStack.pop_back();
            VolTree::Node* node = entry.mNode;
            if (node->IsDirty()) node->_update();
            const unsigned axis = node->Dir();
            const float lo = node->mRange.min, hi = node->mRange.max;
            Range<float>& own = entry.mRanges[axis];
            if (own.min <= hi && own.max >= lo) {
                own.min = std::max(own.min, lo);
                own.max = std::min(own.max, hi);
                for (VolTree::Item* i = node->mItemList.mNext; i != &node->mItemList; i = i->mNext) {
                    // Items come from the tree's pool and a node's list keeps
                    // them mostly in the order they were made: the item lying
                    // six on in memory is likely the one six on in the list,
                    // fetched so that the walk's reads do not wait one by one.
                    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(i) +
                                                                     6 * sizeof(VolTree::Item)));
                    // The frame two items on (past the list's head, the list's
                    // first; the head's user data is null) is read two tests
                    // later: its flags and type, which may lie on two lines,
                    // are fetched while this one runs.
                    const CScnFrame* ahead = static_cast<const CScnFrame*>(i->mNext->mNext->mUserData);
                    if (ahead != nullptr) {
                        __builtin_prefetch(&ahead->mFlags);
                        __builtin_prefetch(&ahead->mType);
                    }
                    Examine(*i, entry);
                }
            }
            if (node->IsLeaf()) continue;
            // Right first on the stack so that the left subtree is finished first.
            const float leftBound = node->mSplit.max, rightBound = node->mSplit.min;
            if (hi >= rightBound) {
                NodeInfo right = entry;
                right.mNode = node->mChild[1];
                right.mRanges[axis].min = std::max(lo, rightBound);
                right.mRanges[axis].max = hi;
                mStack.push_back(right);
            }
            if (lo <= leftBound) {
                NodeInfo left = entry;
                left.mNode = node->mChild[0];
                left.mRanges[axis].min = lo;
                left.mRanges[axis].max = std::min(hi, leftBound);
                mStack.push_back(left);
            }
        }
    }

private:
    // Inline in the item loop: a call per item cost more than the test.
    inline __attribute__((always_inline)) void Examine(const VolTree::Item& item, const NodeInfo& entry) {
        const CScnFrame* frame = static_cast<const CScnFrame*>(item.mUserData);
        const unsigned type = static_cast<unsigned>(frame->mType);
        if (type >= CSpatialMgr::kNumTypes) return;
        const CSpatialMgr::TQueryInfo& info = mQueryInfo[type];
        const uint32_t flags = frame->mFlags;
        if ((flags & info.mAnyFlags) == 0 && (info.mAnyClearFlags & ~flags) == 0) return;
        if ((flags & info.mCullFlags) == info.mCullFlags) {
            if (mTests->Outside(item.mVol.mRanges, entry.mPlaneMask)) return;
        }
        std::vector<const CScnFrame*>& out = *mResult;
        if (out.size() == out.capacity()) out.reserve(std::max<size_t>(8, out.capacity() + out.capacity() / 2));
        out.push_back(frame);
    }

    const CSpatialMgr* mOwner;
    CFrustumRanges mHulls;
    std::vector<NodeInfo> mStack;
    const CSpatialMgr::TQueryInfo* mQueryInfo;
    TPlaneTests mPlaneTests[CFrustumRanges::kNumKept];  // per entry of mHulls
    const TPlaneTests* mTests = nullptr;                // those of the running query
    std::vector<const CScnFrame*>* mResult;
};

CSpatialMgr::CSpatialMgr() : mIterator(nullptr) { Init(3, 64, 4.0f); }

CSpatialMgr::~CSpatialMgr() { delete mIterator; }

void CSpatialMgr::RegisterFrame(CScnFrame* frame) {
    if (frame == nullptr || frame->mSpatialItem != nullptr) return;
    frame->mSpatialItem = AllocItem(frame);
}

void CSpatialMgr::UnregisterFrame(CScnFrame* frame) {
    if (frame == nullptr || frame->mSpatialItem == nullptr) return;
    FreeItem(frame->mSpatialItem);
    frame->mSpatialItem = nullptr;
}

void CSpatialMgr::ForgetFrame(CScnFrame* frame) {
    if (frame != nullptr) frame->mSpatialItem = nullptr;
}

void CSpatialMgr::Update() {
    // Items stay in the updated set while their frames write their ranges.
    // A frame that marks itself again while refreshing moves to the tail; the
    // walk is bounded by the number of items marked when it started.
    const VolTree::Node* updated = GetUpdated();
    size_t count = 0;
    for (const VolTree::Item* i = updated->mItemList.mNext; i != &updated->mItemList; i = i->mNext) ++count;
    VolTree::Item* i = updated->mItemList.mNext;
    for (; count > 0 && i != &updated->mItemList; --count) {
        VolTree::Item* next = i->mNext;
        static_cast<CScnFrame*>(i->mUserData)->UpdateSpatial(true);
        i = next;
    }
    ResetUpdated();
}

void CSpatialMgr::Query(const TQueryInfo* table, std::vector<const CScnFrame*>& out, const TFrustum& frustum) const {
    CSpatialMgr* self = const_cast<CSpatialMgr*>(this);
    if (!GetUpdated()->Empty()) self->Update();
    if (mIterator == nullptr) self->mIterator = new TVolIterator(this);
    mIterator->Run(table, out, frustum);
}

void CSpatialMgr::Query(const TQueryInfo*, std::vector<const CScnFrame*>& out) const {
    // The tree's walk moves marked items into the tree: refresh them first, or
    // they would keep their old ranges until they move again.
    if (!GetUpdated()->Empty()) const_cast<CSpatialMgr*>(this)->Update();
    std::vector<void*> all;
    QueryAll(all);
    for (void* frame : all) out.push_back(static_cast<const CScnFrame*>(frame));
}

}  // namespace gfx
}  // namespace vdl
