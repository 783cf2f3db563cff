// Static bounding-volume hierarchy over the faces of one triangle mesh. The
// derived class answers the face count, normals and corners from its mesh;
// `_rebuild` plans the tree from them once. Nodes are eight bytes and bound
// their content along one of the nine fixed directions with two bytes,
// quantized against a frame taken from the root volume; a reader recovers a
// node's volume by narrowing the root volume with the slabs met on the way
// down. Leaves own runs of 16-bit face slots, so a tree covers at most 65535
// faces and 65536 nodes. Read-only after the build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "numeric/GVec3.h"
#include "numeric/GVec4.h"
#include "phy/col/FixedDir.h"

namespace vdl {
namespace phy {
namespace col {

class TriTree {
public:
    using TVec = GVec3<float>;

    enum ENodeKind : uint16_t {
        eLeaf = 0,
        eSplit = 1,  // two children at the link and the link + 1
        eSize = 2,   // one child at the link, tighter along the node's direction
    };

    struct Node {
        uint16_t mHeader;  // bits 0-3 kind, bits 4-7 direction index
        uint8_t mLower;    // content bounds along the direction, quantized
        uint8_t mUpper;
        uint16_t mLink;  // leaf: first slot; split: first child; size: child
        uint16_t mTail;  // leaf: end slot; split: second child's lower byte, first child's upper byte << 8

        unsigned Kind() const { return mHeader & 0xFu; }
        unsigned Dir() const { return (mHeader >> 4) & 0xFu; }
        unsigned First() const { return mLink; }
        unsigned End() const { return mTail; }
        uint8_t SecondLower() const { return uint8_t(mTail & 0xFFu); }
        uint8_t FirstUpper() const { return uint8_t(mTail >> 8); }
    };
    static_assert(sizeof(Node) == 8, "tree nodes are eight bytes");

    static constexpr unsigned kMaxFaces = 0xFFFFu;
    static constexpr unsigned kMaxNodes = 0x10000u;

    // Called once per leaf with its decoded volume and its slot run [first, end).
    using TLeafVisitor = void (*)(void* context, const FixedVol<float>& volume, unsigned first, unsigned end);

    // Direct view of the mesh for the queries' inner loops, set by a derived
    // class whose faces live in arrays: face f's three 16-bit vertex indices
    // start at mFaces + f * mFaceStride, vertex v's position (three floats) at
    // mPositions + v * mVertexStride, followed by at least four readable bytes
    // (read and ignored by 16-byte loads). It must describe exactly the
    // corners GetFace reports. Without it (mFaces null) the queries call GetFace.
    // Clear and _rebuild drop it: a derived class sets it after building.
    // Each face costs 36 bytes more then (the leaf groups below).
    struct FaceArrays {
        unsigned mNumFaces = 0;  // NumFaces()
        const unsigned char* mFaces = nullptr;
        size_t mFaceStride = 0;
        const unsigned char* mPositions = nullptr;
        size_t mVertexStride = 0;
    };

    TriTree() = default;
    TriTree(const TriTree&) = delete;
    TriTree& operator=(const TriTree&) = delete;
    virtual ~TriTree();

    virtual unsigned NumFaces() const = 0;
    virtual TVec GetNormal(unsigned face) const = 0;
    virtual void GetFace(unsigned face, TVec& a, TVec& b, TVec& c) const = 0;

    // Builds over the faces the derived class reports, replacing any earlier
    // tree. A node is divided only when both halves would hold more than
    // `leafSize` faces and be wider than `minSize` along the division
    // direction; `axesOnly` limits the division directions to the three axes.
    // True with at least a root leaf; false, with an empty tree, for more than
    // 65535 faces. Once no node index is left, nodes stay leaves.
    bool _rebuild(unsigned leafSize, float minSize, bool axesOnly);
    void Clear();

    // Hands every leaf's decoded volume to the debug drawer (which draws nothing here).
    void DrawDebug() const;
    // Depth-first walk of the leaves, first child first.
    void VisitLeaves(TLeafVisitor visit, void* context) const;

    bool IsEmpty() const { return mNodes.empty(); }
    const FixedVol<float>& GetRootVolume() const { return mRootVolume; }
    // Range i holds the origin (min) and the step (max) of direction i.
    const FixedVol<float>& GetFrame() const { return mFrame; }
    const std::vector<Node>& GetNodes() const { return mNodes; }
    const std::vector<uint16_t>& GetFaceSlots() const { return mSlots; }
    float Decode(unsigned dir, unsigned byte) const { return mFrame[dir].min + float(byte) * mFrame[dir].max; }
    const FaceArrays& GetFaceArrays() const { return mFaceArrays; }

    // The leaves' faces for the ray query's four-wide test, gathered from the
    // face arrays when they are set (empty without): a group of 36 floats
    // holds four faces' first corners a, then their edges b - a, then c - a,
    // each as four x, four y and four z; a leaf's faces fill its groups in
    // slot order from group LeafGroup(node) on, lanes past them zero. The
    // edges are the differences the test would form, so its results are
    // bit-identical.
    static constexpr unsigned kGroupFloats = 36;
    bool HasLeafGroups() const { return !mLeafGroup.empty(); }
    uint32_t LeafGroup(unsigned node) const { return mLeafGroup[node]; }
    const float* GetLeafGroups() const { return mGroups.data(); }

    // For HitRay's face hint (main thread): a hinted face's region (a box over
    // it, where a ray's segment up to the face may lie) and the leaves that
    // meet the region (slot run, and the part of the region within the leaf's
    // bounds along the axes), kept for the faces hinted last.
    static constexpr unsigned kHintEntries = 64, kHintRuns = 24;
    struct HintRun {
        float lo[3], hi[3];
        uint16_t first, end;
        uint32_t group;  // the leaf's LeafGroup
    };
    struct HintEntry {
        int32_t face = -1;
        float lo[3] = {}, hi[3] = {};
        float slack = 0.0f;
        uint32_t runs = 0;  // kHintRuns + 1: too many leaves to be worth it
        HintRun run[kHintRuns] = {};
    };
    mutable std::vector<HintEntry> mHintEntries;

protected:
    // Sets the face arrays (after _rebuild) and gathers the leaf groups from them.
    void SetFaceArrays(const FaceArrays& arrays);

private:
    FaceArrays mFaceArrays;
    std::vector<uint32_t> mLeafGroup;  // per node; leaves only
    std::vector<float> mGroups;
    FixedVol<float> mRootVolume;
    FixedVol<float> mFrame;
    std::vector<Node> mNodes;
    std::vector<uint16_t> mSlots;
};

// Debug drawing of one volume; the engine has no drawer for it, so it does nothing.
void DrawDebug(const FixedVol<float>& volume, const GVec4<float>& color);

}  // namespace col
}  // namespace phy
}  // namespace vdl
