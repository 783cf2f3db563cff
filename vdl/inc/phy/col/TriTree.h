// Bounding-volume tree over the faces of a triangle mesh. The derived class
// answers the face count, normals and corners from its mesh; `_rebuild` plans
// the tree from them. Leaves hold runs of 16-bit face indices, so a tree covers
// at most 65535 faces. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "numeric/GVec3.h"

namespace vdl {
namespace phy {
namespace col {

class TriTree {
public:
    using TVec = GVec3<float>;

    // A leaf has mCount > 0 faces at mFirst in the face-index vector; an inner
    // node has mCount 0 and its children at mFirst and mFirst + 1.
    struct TNode {
        TVec mMin;
        TVec mMax;
        uint32_t mFirst;
        uint32_t mCount;
    };

    TriTree() = default;
    TriTree(const TriTree&) = delete;
    TriTree& operator=(const TriTree&) = delete;
    virtual ~TriTree();

    virtual unsigned NumFaces() const = 0;
    virtual TVec GetNormal(unsigned face) const = 0;
    virtual void GetFace(unsigned face, TVec& a, TVec& b, TVec& c) const = 0;

    // Rebuilds over the faces the derived class reports. Leaves hold at most
    // `leafFaces` faces (at least 1); a node is split along the fixed direction
    // of greatest centroid spread, where `axesOnly` limits the search to the
    // three axes (else the nine directions: axes and the six face diagonals).
    // A split is kept only when neither side's surface exceeds `ratio` times
    // the parent's (else the node is halved by count). False, with an empty
    // tree, for no faces or more than 65535.
    bool _rebuild(unsigned leafFaces, float ratio, bool axesOnly);
    void Clear();

    bool IsEmpty() const { return mNodes.empty(); }
    const TVec& GetMin() const { return mMin; }
    const TVec& GetMax() const { return mMax; }
    const std::vector<TNode>& GetNodes() const { return mNodes; }
    const std::vector<uint16_t>& GetFaceIndices() const { return mFaces; }

    // Appends every face of a leaf whose box overlaps [min, max] (boxes that
    // touch overlap). Bounded: the walk visits each node at most once.
    void QueryBox(const TVec& min, const TVec& max, std::vector<unsigned>& out) const;

private:
    void Build(uint32_t node, uint32_t first, uint32_t count, unsigned leafFaces, float ratio,
               bool axesOnly, const std::vector<TVec>& centroids, const std::vector<TVec>& lo,
               const std::vector<TVec>& hi);

    TVec mMin;
    TVec mMax;
    std::vector<TNode> mNodes;
    std::vector<uint16_t> mFaces;
};

}  // namespace col
}  // namespace phy
}  // namespace vdl
