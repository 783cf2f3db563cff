// Entry of a frame in a scene's spatial index: an item of the index's volume
// tree whose user data is the frame.
#pragma once

#include "phy/col/VolTree.h"

namespace vdl {
namespace gfx {

struct CSpatialNode : phy::col::VolTree::Item {
    // Asks the tree that holds the entry to re-place it on its next traversal;
    // nothing while the entry sits in no tree.
    void MarkMoved() {
        if (mNode != nullptr && mNode->mTree != nullptr) mNode->mTree->UpdateItem(this);
    }
};

}  // namespace gfx
}  // namespace vdl
