#include "gfx/CScnFrame.h"

#include "gfx/CHierarchyNode.h"

namespace vdl {
namespace gfx {

// The node's destructor clears its frame before unlinking, so destroying it
// here drops no reference on this frame.
CScnFrame::~CScnFrame() {
    CHierarchyNode* node = mNode;
    mNode = nullptr;
    delete node;
}

void CScnFrame::UpdateSpatial(bool) {}

}  // namespace gfx
}  // namespace vdl
