// Spatial index of a scene's frames: the physics volume tree, one item per
// registered frame with nine world ranges over the fixed directions. Moved
// frames are only marked; the index refreshes them (their UpdateSpatial) in
// one batch before the next query. Main thread only; a frustum query must not
// be re-entered.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/BoundingVolumes.h"
#include "phy/col/VolTree.h"

namespace vdl {
namespace gfx {

class CScnFrame;

// A frame's entry: a volume-tree item whose user data is the frame. Ranges 0
// to 2 are the frame's world box.
using CSpatialNode = phy::col::VolTree::Item;

// Centre: midpoint of ranges 0 to 2; radius: the sum of their full extents.
TBoundingSphere<float> GetSphere(const CSpatialNode& node);
// Writes the nine ranges of the sphere (centre, radius) into the entry.
void SetSphere(CSpatialNode& node, const GVec3<float>& centre, float radius);
// Asks the entry's tree to re-place it; nothing while it sits in no tree.
void MarkSpatialMoved(CSpatialNode* node);

// The ranges of a frustum's eight corners over the fixed directions, kept for
// the last kNumKept frustums met (compared bit for bit): a scene's passes ask
// for the same few frustums frame after frame.
class CFrustumRanges {
public:
    static constexpr unsigned kNumKept = 4;

    // The nine ranges of `frustum`; valid until the next call.
    const phy::col::Range<float>* Get(const TFrustum& frustum);
    // The same, with the entry's slot (below kNumKept) and whether the
    // entry was made by this call: a caller may keep more per slot, valid
    // while the slot is found again.
    const phy::col::Range<float>* Get(const TFrustum& frustum, unsigned& slot, bool& made);
    // The same ranges, worked out every time.
    static void Compute(const TFrustum& frustum, phy::col::Range<float>* ranges);

private:
    struct TEntry {
        TFrustum mFrustum;
        phy::col::Range<float> mRanges[phy::col::FixedDir::kNumDirs];
    };
    TEntry mEntries[kNumKept];
    unsigned mNumEntries = 0;
    unsigned mNext = 0;  // the entry replaced next once all are in use
};

class TVolIterator;

class CSpatialMgr : public phy::col::VolTree {
public:
    // Per frame type: a frame is accepted when any of mAnyFlags is set in its
    // flag word or any of mAnyClearFlags is clear; an accepted frame is tested
    // against the planes only when all of mCullFlags are set.
    struct TQueryInfo {
        uint32_t mAnyFlags;
        uint32_t mAnyClearFlags;
        uint32_t mCullFlags;
    };
    static constexpr unsigned kNumTypes = 8;

    CSpatialMgr();
    ~CSpatialMgr();

    // The item starts empty among the updated ones; the next refresh calls
    // the frame's UpdateSpatial.
    void RegisterFrame(CScnFrame* frame);
    void UnregisterFrame(CScnFrame* frame);
    // Takes the frame's item from the frame only: for an index about to be
    // destroyed, whose pool frees every item at once.
    void ForgetFrame(CScnFrame* frame);
    // Calls UpdateSpatial(true) of every marked frame, then moves them into
    // the tree.
    void Update();
    // Appends the frames accepted by `table` (kNumTypes entries indexed by
    // frame type) that meet the frustum; refreshes marked frames first.
    void Query(const TQueryInfo* table, std::vector<const CScnFrame*>& out, const TFrustum& frustum) const;
    // Appends every registered frame in the tree's order; refreshes marked
    // frames first.
    void Query(const TQueryInfo* table, std::vector<const CScnFrame*>& out) const;

private:
    TVolIterator* mIterator;  // owned; made by the first frustum query
};

}  // namespace gfx
}  // namespace vdl
