/*
 * Drives properties of scene frames, such as a camera's field of view, from an animation queue.
 * The table is a run of groups, each a header followed by header.count values, and it is rebuilt
 * when the queue activates an animation or the root's property change count moves. Update advances
 * time, rebuilds if needed, lets the queue write the values, then hands each group to its frame's
 * OnAnimUpdate.
 */
#include "gfx/CPropAnim.h"

#include "anm/CFadeQueue.h"
#include "anm/anmHeadChunk.h"
#include "gfx/CHierarchyNode.h"
#include "gfx/CScnFrame.h"
#include "krt/ptable/CPropRange.h"
#include "krt/ptable/CPropTypeBuilder.h"

namespace vdl {
namespace gfx {

namespace {

// Headers are told from values by type alone, so a walk that lands on anything else stops instead
// of reading a value as a header.
bool PropHeaderAt(const CPropTable& table, uint32_t index, anmPropHeader& out) {
    if (index >= table.GetSize()) return false;
    const CPropType* type = table.GetType(index);
    if (type == nullptr || type != CPropTypeBuilder<anmPropHeader>::Type()) return false;
    out = table.GetValue<anmPropHeader>(index);
    return true;
}

}  // namespace

CPropAnim::CPropAnim() : mPropStamp(0) {}

void CPropAnim::OnActivate(void* context, anm::CFadePlayer* player) {
    static_cast<CPropAnim*>(context)->GenerateAnimTable(player);
}

// Runs after the base call because that call creates the queue; if the first animation is rejected
// there is still no queue to hook.
void CPropAnim::HookActivation() {
    if (mQueue == nullptr) return;
    mQueue->base.onActivate = &CPropAnim::OnActivate;
    mQueue->base.notifyContext = this;
}

void CPropAnim::SetAnimation(const res::CResRef& ref, const anmSourceInfo& source) {
    CScnAnim::SetAnimation(ref, source);
    HookActivation();
}

// Only startAt is kept from the transition; the other two values are forced to zero.
void CPropAnim::AddTransition(const res::CResRef& ref, const anmSourceInfo& source,
                              const anmTransitionInfo& transition) {
    CScnAnim::AddTransition(ref, source, anmTransitionInfo{transition.startAt, 0.0f, 0.0f});
    HookActivation();
}

void CPropAnim::InitializeAnimTable() {
    if (mTable.HasTable()) {
        mTable.Remove(0, mTable.GetSize());
        ++mTable.GetTable()->mStructureCounter;
    } else {
        mTable.EnsureTable();
    }
}

void CPropAnim::GenerateAnimTable(const anm::CFadePlayer* player) {
    InitializeAnimTable();
    anmHeadChunk head;
    if (player != nullptr && player->player != nullptr) {
        const anm::CAnimState* state = const_cast<anm::CFadePlayer*>(player)->GetState();
        if (state != nullptr) head = state->head;
    }
    if (mRoot != nullptr && !head.IsEmpty()) {
        CHierarchyNode* const end = mRoot->End();
        for (CHierarchyNode* node = mRoot; node != nullptr && node != end; node = node->Next()) {
            if (!node->IsRoot() || !node->IsAnimable() || node->GetFrame() == nullptr) continue;
            const anmHeadChunk chunk = head.FindChunk(node->GetName());
            if (chunk.IsEmpty() || !chunk.HasPropOffsets()) continue;
            anmPropHeader header;
            header.node = node;
            // The header goes in before its count is known, because AddAnimProps appends behind
            // it. For a camera at index 0 that adds two values the size becomes 3, so added is 3 -
            // 1 = 2 and the next header sits at index 3.
            const uint32_t at = mTable.Add(PropDefOf<anmPropHeader>(node->GetName()), header);
            if (at == CPropTable::INVALID_PROPERTY) continue;
            CPropRange range(mTable, at + 1);
            node->GetFrame()->AddAnimProps(range);
            const uint32_t added = mTable.GetSize() - (at + 1);
            // A frame that adds nothing gets no group, so its header is taken out again.
            if (added == 0) {
                mTable.Remove(at, at + 1);
                continue;
            }
            header.count = added;
            mTable.SetValue(at, header);
            mTable.SetModified(at, true);
        }
    }
    mRegenerate = false;
    if (mRoot != nullptr) mPropStamp = int32_t(mRoot->mPropChangeCount);
    if (mQueue != nullptr) mQueue->SetOutput(mTable);
}

void CPropAnim::Update(int ms) {
    // IsIdle is true without a queue, so mQueue can be used unchecked below.
    if (RootHidden() || IsIdle()) return;
    mQueue->UpdateTime(ms);
    if ((mRegenerate || (mRoot != nullptr && mPropStamp != int32_t(mRoot->mPropChangeCount))) &&
        mQueue->active != nullptr) {
        GenerateAnimTable(mQueue->active);
    }
    mQueue->UpdateOutput();
    OnAnimUpdate();
}

void CPropAnim::OnAnimUpdate() {
    const uint32_t size = mTable.GetSize();
    anmPropHeader header;
    for (uint32_t i = 0; i < size && PropHeaderAt(mTable, i, header); i += header.count + 1) {
        CHierarchyNode* node = static_cast<CHierarchyNode*>(header.node);
        if (node == nullptr || node->GetFrame() == nullptr) continue;
        const CHierarchyRoot* owner = node->GetRoot();
        if (owner != nullptr && HiddenObject(owner->GetFrame())) continue;
        CPropRange range(mTable, i + 1, header.count);
        node->GetFrame()->OnAnimUpdate(range);
    }
}

void CPropAnim::NotifyAnimable(CHierarchyNode* node) {
    if (node == nullptr || !node->IsRoot() || !mTable.HasTable()) return;
    const uint32_t size = mTable.GetSize();
    anmPropHeader header;
    for (uint32_t i = 0; i < size && PropHeaderAt(mTable, i, header); i += header.count + 1) {
        if (header.node != node) continue;
        // The header and its values go together, or the next walk would stop at an orphaned value.
        // Removal also makes size stale, which is why the method returns at once.
        mTable.Remove(i, i + header.count + 1);
        ++mTable.GetTable()->mStructureCounter;
        return;
    }
}

}  // namespace gfx
}  // namespace vdl
