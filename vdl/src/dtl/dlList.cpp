#include "dtl/dlList.h"

namespace vdl {
namespace dtl {

uint32_t dlList_base::size() const {
    uint32_t count = 0;
    for (const dlNode* node = mRoot.mNext; node != &mRoot; node = node->mNext) ++count;
    return count;
}

void dlList_base::_clear() {
    while (mRoot.is_linked()) mRoot.mNext->unlink();
}

void dlList_base::_sort(void* context, TCompare compare) {
    if (empty()) return;
    // Runs of k nodes are merged pairwise; the list is sorted once a pass needs
    // at most one merge, which happens by the time k reaches the length.
    for (uint64_t k = 1;; k *= 2) {
        uint32_t merges = 0;
        dlNode* tail = &mRoot;  // last node taken in this pass
        dlNode* left = mRoot.mNext;
        while (left != &mRoot) {
            ++merges;
            dlNode* right = left;
            uint64_t leftCount = 0;
            while (leftCount < k && right != &mRoot) {
                right = right->mNext;
                ++leftCount;
            }
            uint64_t rightCount = k;
            // Untaken nodes always follow `tail` in the order: left run, right run.
            while (leftCount > 0 || (rightCount > 0 && right != &mRoot)) {
                const bool takeLeft = leftCount > 0 && (rightCount == 0 || right == &mRoot ||
                                                        compare(context, left, right) <= 0);
                if (takeLeft) {
                    tail = left;  // already directly behind tail
                    left = left->mNext;
                    --leftCount;
                } else {
                    dlNode* taken = right;
                    right = right->mNext;
                    --rightCount;
                    if (tail->mNext != taken) taken->link_after(tail);
                    tail = taken;
                }
            }
            left = tail->mNext;
        }
        if (merges <= 1) return;
    }
}

}  // namespace dtl
}  // namespace vdl
