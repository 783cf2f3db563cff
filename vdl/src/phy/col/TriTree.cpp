/*
 * Builds and walks a bounding tree over a mesh's triangles, with bounds along fixed directions. A
 * node stores one direction's bounds as two bytes against a frame set by the root, so its full
 * volume comes from what the path above it has narrowed. _rebuild turns a growing node list into
 * splits, single-axis narrowings and leaves, and VisitLeaves repeats the narrowing in floats.
 * SetFaceArrays copies the leaves' corners into groups of four and has to come after _rebuild,
 * which clears them.
 */
#include "phy/col/TriTree.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "krt/stats/Stats.h"

namespace vdl {
namespace phy {
namespace col {

namespace {

using TByteVol = FixedVol<unsigned char>;

// Conservative byte of a float against a frame: floor for lower bounds, ceil
// for upper ones; negatives become 0. Values past the frame only arise from
// rounding and are held at 255, which keeps the bound conservative.
unsigned char EncodeLow(float value, float origin, float inverseStep) {
    // With origin 0 and 2.55 steps per unit, 10 maps to 25.5: 25 here, 26 in EncodeHigh. NaN is
    // caught before the cast, whose result would be undefined.
    const float q = std::floor((value - origin) * inverseStep);
    return q <= 0.0f || std::isnan(q) ? 0 : (q >= 255.0f ? 255 : (unsigned char)(q));
}

unsigned char EncodeHigh(float value, float origin, float inverseStep) {
    const float q = std::ceil((value - origin) * inverseStep);
    return q <= 0.0f || std::isnan(q) ? 0 : (q >= 255.0f ? 255 : (unsigned char)(q));
}

// Kind takes the low four bits, the direction the bits above. For a leaf, link and tail are the
// first and end slot; for a split, the first child and two packed bytes; for a size node, link is
// the only child.
TriTree::Node MakeNode(unsigned kind, unsigned dir, unsigned lower, unsigned upper, unsigned link, unsigned tail) {
    TriTree::Node node;
    node.mHeader = uint16_t(kind | dir << 4);
    node.mLower = uint8_t(lower);
    node.mUpper = uint8_t(upper);
    node.mLink = uint16_t(link);
    node.mTail = uint16_t(tail);
    return node;
}

void Narrow(Range<float>& range, float lower, float upper) {
    range.min = std::max(range.min, lower);
    range.max = std::min(range.max, upper);
}

void DrawLeaf(void*, const FixedVol<float>& volume, unsigned, unsigned) {
    DrawDebug(volume, GVec4<float>(0.0f, 1.0f, 0.0f, 1.0f));
}

}  // namespace

void DrawDebug(const FixedVol<float>&, const GVec4<float>&) {}

TriTree::~TriTree() = default;

void TriTree::Clear() {
    mRootVolume = FixedVol<float>();
    mFrame = FixedVol<float>();
    mNodes.clear();
    mSlots.clear();
    mFaceArrays = FaceArrays();
    mLeafGroup.clear();
    mGroups.clear();
    mHintEntries.clear();
}

// Copies the corners, so changing positions later has no effect on the groups until this is called
// again. Without faces or nodes it only drops the old groups.
void TriTree::SetFaceArrays(const FaceArrays& arrays) {
    mFaceArrays = arrays;
    mLeafGroup.clear();
    mGroups.clear();
    mHintEntries.clear();
    if (arrays.mFaces == nullptr || mNodes.empty()) return;
    const unsigned numSlots = unsigned(mSlots.size());
    size_t groups = 0;
    for (const Node& n : mNodes) {
        if (n.Kind() == eLeaf && n.First() < std::min(n.End(), numSlots)) {
            // Rounded up: 6 faces take 2 groups. This count must match the advance of next below,
            // or the fill would run past mGroups.
            groups += (std::min(n.End(), numSlots) - n.First() + 3) / 4;
        }
    }
    mLeafGroup.assign(mNodes.size(), 0);
    mGroups.assign(groups * kGroupFloats, 0.0f);
    uint32_t next = 0;
    for (size_t i = 0; i < mNodes.size(); ++i) {
        const Node& n = mNodes[i];
        const unsigned first = n.First(), end = std::min(n.End(), numSlots);
        if (n.Kind() != eLeaf || first >= end) continue;
        mLeafGroup[i] = next;
        for (unsigned s = first; s < end; ++s) {
            const unsigned face = mSlots[s];
            if (face >= arrays.mNumFaces) continue;  // stays zero: never met
            // Each of the nine values spans four floats, one per face. The sixth face of a leaf
            // (offset 5) is lane 1 of its second group, and the y of its first edge is at 4 * 4 +
            // 1 = 17 there.
            float* lane = &mGroups[(size_t(next) + (s - first) / 4) * kGroupFloats + (s - first) % 4];
            const unsigned char* record = arrays.mFaces + size_t(face) * arrays.mFaceStride;
            float corner[3][3];
            for (unsigned k = 0; k < 3; ++k) {
                uint16_t v;
                // memcpy because the stride needn't leave the record aligned for 16-bit reads.
                std::memcpy(&v, record + 2 * k, sizeof v);
                std::memcpy(corner[k], arrays.mPositions + size_t(v) * arrays.mVertexStride, sizeof corner[k]);
            }
            for (unsigned axis = 0; axis < 3; ++axis) {
                lane[4 * axis] = corner[0][axis];
                lane[4 * (3 + axis)] = corner[1][axis] - corner[0][axis];
                lane[4 * (6 + axis)] = corner[2][axis] - corner[0][axis];
            }
        }
        // The next leaf starts a fresh group; spare lanes stay zero.
        next += (end - first + 3) / 4;
    }
}

// mNodes doubles as the work queue: a pending node is a leaf record over a slot range, and the
// loop replaces it in place and appends any children. parents and inherited run parallel to
// mNodes, so a push on one needs a push on all three.
bool TriTree::_rebuild(unsigned leafSize, float minSize, bool axesOnly) {
    Clear();
    const unsigned n = NumFaces();
    // Face numbers and slot ends are stored in 16 bits. A refused mesh leaves the tree cleared.
    if (n > kMaxFaces) return false;
    const unsigned numDirs = axesOnly ? 3u : FixedDir::kNumDirs;
    const size_t planned = leafSize != 0 ? size_t(n / leafSize) / 2 : size_t(n);
    mNodes.reserve(planned);
    std::vector<uint16_t> parents;
    std::vector<TByteVol> inherited;
    parents.reserve(2 * planned);
    inherited.reserve(2 * planned);

    // The corners' projections on the nine directions, fetched once: each
    // level then reads them instead of asking the mesh again.
    constexpr unsigned kPerFace = 3 * FixedDir::kNumDirs;
    std::vector<float> projections(size_t(n) * kPerFace);
    for (unsigned f = 0; f < n; ++f) {
        TVec corners[3];
        GetFace(f, corners[0], corners[1], corners[2]);
        float* out = &projections[size_t(f) * kPerFace];
        for (unsigned v = 0; v < 3; ++v) {
            for (unsigned d = 0; d < FixedDir::kNumDirs; ++d) {
                out[v * FixedDir::kNumDirs + d] = FixedDir::Project(corners[v], d);
            }
        }
    }
    mSlots.resize(n);
    for (unsigned f = 0; f < n; ++f) mSlots[f] = uint16_t(f);
    mNodes.push_back(MakeNode(eLeaf, 0, 0, 0, 0, n));
    TByteVol full;
    for (unsigned d = 0; d < FixedDir::kNumDirs; ++d) full[d] = Range<unsigned char>{0, 255};
    parents.push_back(0);
    inherited.push_back(full);
    float inverseStep[FixedDir::kNumDirs] = {};

    for (size_t i = 0; i < mNodes.size(); ++i) {
        // A copy, as the push_back calls below may move the array.
        const Node record = mNodes[i];
        const unsigned first = record.First(), end = record.End();
        Range<float> ranges[FixedDir::kNumDirs];
        float sums[FixedDir::kNumDirs] = {};
        if (end > first) {
            // Growing from the first value on, without the emptiness test per
            // value: the same ranges as Range::Grow, in a loop that compiles
            // to min and max instructions.
            float lo[FixedDir::kNumDirs], hi[FixedDir::kNumDirs];
            const float* head = &projections[size_t(mSlots[first]) * kPerFace];
            for (unsigned d = 0; d < FixedDir::kNumDirs; ++d) lo[d] = hi[d] = head[d];
            for (unsigned s = first; s < end; ++s) {
                const float* p = &projections[size_t(mSlots[s]) * kPerFace];
                for (unsigned v = 0; v < 3; ++v, p += FixedDir::kNumDirs) {
                    for (unsigned d = 0; d < FixedDir::kNumDirs; ++d) {
                        lo[d] = p[d] < lo[d] ? p[d] : lo[d];
                        hi[d] = p[d] > hi[d] ? p[d] : hi[d];
                        sums[d] += p[d];
                    }
                }
            }
            for (unsigned d = 0; d < FixedDir::kNumDirs; ++d) ranges[d] = Range<float>{lo[d], hi[d]};
        }
        float split = 0.0f;
        const unsigned dir = end > first ? FixedDir::FindSplit(numDirs, ranges, sums, 3 * (end - first), split) : 0u;

        TByteVol tight;
        if (i == 0) {
            for (unsigned d = 0; d < FixedDir::kNumDirs; ++d) {
                // Padding by a 255th of the width on each side, and by 0.01 if still narrow, keeps
                // the step above zero for a flat mesh: width 0 becomes 0.02.
                const float w = (ranges[d].max - ranges[d].min) / 255.0f;
                float lo = ranges[d].min - w, hi = ranges[d].max + w;
                if (hi - lo < 0.01f) {
                    lo -= 0.01f;
                    hi += 0.01f;
                }
                mRootVolume[d] = Range<float>{lo, hi};
                // mFrame isn't a range: min is the origin and max the size of one byte step, 1/255
                // of the width.
                mFrame[d] = Range<float>{lo, (hi - lo) * 0.0039215689f};
                inverseStep[d] = 255.0f / (hi - lo);
            }
            tight = full;
        } else {
            for (unsigned d = 0; d < FixedDir::kNumDirs; ++d) {
                tight[d].min = EncodeLow(ranges[d].min, mFrame[d].min, inverseStep[d]);
                tight[d].max = EncodeHigh(ranges[d].max, mFrame[d].min, inverseStep[d]);
            }
        }

        // One forward pass: faces whose centroid lies below the split value
        // move to the front in the order met.
        Range<float> low, high;
        unsigned mid = first;
        for (unsigned s = first; s < end; ++s) {
            const float* p = &projections[size_t(mSlots[s]) * kPerFace];
            const float pa = p[dir], pb = p[FixedDir::kNumDirs + dir], pc = p[2 * FixedDir::kNumDirs + dir];
            // Sides go by centroid, but low and high grow by whole corners, so the two ranges may
            // overlap.
            const bool below = (pa + pb + pc) * 0.33333334f < split;
            if (below) std::swap(mSlots[mid++], mSlots[s]);
            Range<float>& side = below ? low : high;
            side.Grow(pa);
            side.Grow(pb);
            side.Grow(pc);
        }

        // Holds the bounds already set by the ancestors; ax becomes the widest of the first three
        // directions.
        TByteVol volume = inherited[i];
        unsigned ax = 0;
        for (unsigned d = 1; d < 3; ++d) {
            if (int(volume[d].max) - int(volume[d].min) > int(volume[ax].max) - int(volume[ax].min)) ax = d;
        }
        const unsigned numFaces = end - first;
        const float lowWidth = low.max - low.min, highWidth = high.max - high.min;
        const float extentAx = ranges[ax].max - ranges[ax].min;
        const bool parentIsSize = i != 0 && mNodes[parents[i]].Kind() == eSize;
        // Instead of splitting, this may insert a node that only trims ax and hands the same faces
        // to one child. Among other things the inherited bounds must be over four times the real
        // ones: 255 steps against 40 pass, as 255 > 160, but against 70 they don't. Refusing it
        // under another size node prevents chains.
        if (ax != dir && (lowWidth > extentAx || highWidth > extentAx) && numFaces > leafSize &&
            ranges[dir].max - ranges[dir].min > minSize &&
            int(volume[ax].max) - int(volume[ax].min) > 4 * (int(tight[ax].max) - int(tight[ax].min)) &&
            !parentIsSize && mNodes.size() < kMaxNodes) {
            const size_t child = mNodes.size();
            mNodes.push_back(record);
            parents.push_back(uint16_t(i));
            TByteVol childVolume = volume;
            childVolume[ax] = tight[ax];
            inherited.push_back(childVolume);
            mNodes[i] = MakeNode(eSize, ax, tight[ax].min, tight[ax].max, unsigned(child), 0xFF00u);
            continue;
        }

        volume[dir] = tight[dir];
        // Both halves must exceed leafSize, so a lopsided cut ends as a leaf: with leafSize 4, ten
        // faces cut 3 and 7 stay together. Even with leafSize 0 neither half is empty, so
        // splitting comes to an end.
        if (mid - first > leafSize && end - mid > leafSize && highWidth > minSize && lowWidth > minSize &&
            mNodes.size() + 2 <= kMaxNodes) {
            const size_t child = mNodes.size();
            Node firstHalf = record, secondHalf = record;
            firstHalf.mTail = uint16_t(mid);
            secondHalf.mLink = uint16_t(mid);
            // The halves must stay adjacent and in this order, since only the first child's index
            // is stored and the second is taken as the next one.
            mNodes.push_back(firstHalf);
            mNodes.push_back(secondHalf);
            const unsigned char secondLower = EncodeLow(high.min, mFrame[dir].min, inverseStep[dir]);
            const unsigned char firstUpper = EncodeHigh(low.max, mFrame[dir].min, inverseStep[dir]);
            // The tail holds where the second half begins in its low byte and where the first ends
            // in its high byte: 0x40 and 0x60 give 0x6040.
            mNodes[i] = MakeNode(eSplit, dir, tight[dir].min, tight[dir].max, unsigned(child),
                                 unsigned(secondLower) | unsigned(firstUpper) << 8);
            TByteVol firstVolume = volume, secondVolume = volume;
            firstVolume[dir].max = firstUpper;
            secondVolume[dir].min = secondLower;
            parents.push_back(uint16_t(i));
            parents.push_back(uint16_t(i));
            inherited.push_back(firstVolume);
            inherited.push_back(secondVolume);
            continue;
        }
        mNodes[i] = MakeNode(eLeaf, dir, tight[dir].min, tight[dir].max, first, end);
    }
    krt::stat_add<int>(krt::Stats_FindOrCreate<int>(krt::TStatName("TriTree"), krt::TStatName("TotalCreated")), 1);
    return !mNodes.empty();
}

void TriTree::VisitLeaves(TLeafVisitor visit, void* context) const {
    if (mNodes.empty()) return;
    struct TPending {
        uint32_t mNode;
        FixedVol<float> mVolume;
    };
    std::vector<TPending> stack{{0u, mRootVolume}};
    while (!stack.empty()) {
        TPending top = stack.back();
        stack.pop_back();
        const Node& node = mNodes[top.mNode];
        const unsigned dir = node.Dir();
        const size_t lastChild = node.Kind() == eSplit ? size_t(node.mLink) + 1 : size_t(node.mLink);
        // Skips a node whose direction or children lie out of range instead of reading past the
        // arrays.
        if (dir >= FixedDir::kNumDirs || (node.Kind() != eLeaf && lastChild >= mNodes.size())) continue;
        // A node narrows just its own direction; the others keep what the path above left, which
        // is why the volume travels on the stack.
        Narrow(top.mVolume[dir], Decode(dir, node.mLower), Decode(dir, node.mUpper));
        switch (node.Kind()) {
        case eLeaf:
            visit(context, top.mVolume, node.First(), node.End());
            break;
        case eSplit: {
            TPending second{node.mLink + 1u, top.mVolume};
            second.mVolume[dir].min = std::max(second.mVolume[dir].min, Decode(dir, node.SecondLower()));
            top.mVolume[dir].max = std::min(top.mVolume[dir].max, Decode(dir, node.FirstUpper()));
            top.mNode = node.mLink;
            stack.push_back(second);
            // Pushed last, so the first half is visited before the second.
            stack.push_back(top);
            break;
        }
        case eSize:
            top.mNode = node.mLink;
            stack.push_back(top);
            break;
        default:
            break;
        }
    }
}

void TriTree::DrawDebug() const { VisitLeaves(&DrawLeaf, nullptr); }

}  // namespace col
}  // namespace phy
}  // namespace vdl
