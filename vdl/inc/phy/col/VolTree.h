// Dynamic spatial index over items carrying fixed-direction volumes. Changing
// an item is two list operations; sorting happens lazily inside traversals,
// where each dirty node runs one fall pass that keeps large and just-updated
// items and sends the others to its low or high child. Bounds only grow and
// nodes are freed only with the tree. Main thread only; a traversal
// restructures the tree although it is const.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dtl/objectPool.h"
#include "phy/col/FixedDir.h"

namespace vdl {
namespace phy {
namespace col {

class VolTree {
public:
    struct Node;

    // A walk reads the links, the user data and the first ranges of each
    // item: they lead, so that they share a line or two.
    struct Item {
        Item* mNext;
        Item* mPrev;
        void* mUserData;
        Node* mNode;      // updated, disabled or root node (null while unlinked)
        uint32_t mFlags;  // bit 0: updated mark
        FixedVol<float> mVol;
    };

    struct Node {
        static constexpr uint32_t kDirty = 1u;

        uint32_t mFlags;  // bit 0 dirty, bits 4..7 split direction, bits 16..31 pass stamp
        void* mCache;
        Range<float> mRange;
        Range<float> mSplit;
        VolTree* mTree;
        Node* mChild[2];
        Item mItemList;  // list head; only mNext and mPrev are used

        bool IsDirty() const { return (mFlags & kDirty) != 0; }
        unsigned Dir() const { return (mFlags >> 4) & 0xFu; }
        uint32_t Stamp() const { return mFlags >> 16; }
        bool IsLeaf() const { return mChild[0] == nullptr; }
        bool Empty() const { return mItemList.mNext == &mItemList; }
        void _split();
        void _fall();
        void _update();
        void _insert(Item* item);
        void _remove(Item* item);
        void _move(Item* item);
        void Append(Item* item);
    };

    VolTree();
    ~VolTree();
    VolTree(const VolTree&) = delete;
    VolTree& operator=(const VolTree&) = delete;

    bool Init(unsigned numSplitDirs, unsigned maxLeafItems, float minSplitSize);
    // Items come from the tree's own pool and die with the tree at the latest.
    // Null when no memory could be had.
    Item* AllocItem(void* userData);
    // `item` must come from this tree's AllocItem.
    void FreeItem(Item* item);
    void UpdateItem(Item* item);
    void DisableItem(Item* item);
    void EnableItem(Item* item);
    void ResetUpdated();
    // Appends the user data of every enabled item, each once, in traversal order.
    void QueryAll(std::vector<void*>& out) const;

    // Depth-first traversal: `it(item)` for each reached item; `it.Low(node)`
    // and `it.High(node)` choose the children to visit. The stack grows as
    // deep as the tree.
    template <class TIter>
    void _iterate(TIter& it) const;

    Node* GetRoot() const { return mRoot; }
    // The set of items marked by UpdateItem (and new items) until ResetUpdated.
    Node* GetUpdated() const { return mUpdated; }
    size_t GetNumNodes() const { return mNodes.size(); }

    unsigned mNumSplitDirs = 0;
    unsigned mMaxLeafItems = 0xFFFFFFFFu;
    float mMinSplitSize = 10000.0f;

private:
    Node* _allocNode();

    std::vector<std::unique_ptr<Node>> mNodes;
    dtl::objectPool<Item> mItems;
    Node* mRoot = nullptr;
    Node* mUpdated = nullptr;
    Node* mDisabled = nullptr;
};

template <class TIter>
void VolTree::_iterate(TIter& it) const {
    if (mRoot == nullptr) return;
    const_cast<VolTree*>(this)->ResetUpdated();
    std::vector<Node*> stack;
    stack.reserve(32);
    stack.push_back(mRoot);
    while (!stack.empty()) {
        Node* n = stack.back();
        if (n->IsDirty()) n->_update();
        for (Item* i = n->mItemList.mNext; i != &n->mItemList; i = i->mNext) it(i);
        if (n->IsLeaf()) {
            stack.pop_back();
            continue;
        }
        const bool low = n->mRange.min <= n->mSplit.max && it.Low(n);
        const bool high = n->mSplit.min <= n->mRange.max && it.High(n);
        if (low && high) {
            stack.back() = n->mChild[1];
            stack.push_back(n->mChild[0]);
        } else if (low || high) {
            stack.back() = n->mChild[low ? 0 : 1];
        } else {
            stack.pop_back();
        }
    }
}

}  // namespace col
}  // namespace phy
}  // namespace vdl
