#include "VexorSDK/statsapi/leaderboardtree.h"

#include "VexorSDK/shared/framework/util/vexorstring.h"
#include "VexorSDK/statsapi/lbapi.h"
#include "VexorSDK/vexorhub.h"
#include "stats.h"

namespace Vexor {
namespace Stats {

LeaderboardTreeNodeBase::LeaderboardTreeNodeBase(const char* name, const char* shortDesc, uint32_t firstChild,
                                                 uint32_t next2Last, uint32_t id)
    : mFirstChild(firstChild), mNext2Last(next2Last), mId(id) {
    vexor_strnzcpy(mName, name ? name : "", sizeof(mName));
    vexor_strnzcpy(mShortDesc, shortDesc ? shortDesc : "", sizeof(mShortDesc));
}

LeaderboardTreeFolder::LeaderboardTreeFolder(const char* name, const char* shortDesc, uint32_t firstChild,
                                             uint32_t next2Last, uint32_t id, MemoryGroupId memGroupId)
    : LeaderboardTreeNodeBase(name, shortDesc, firstChild, next2Last, id),
      mLeaderboardList(memGroupId, "LeaderboardTreeFolder::mLeaderboardList"),
      mFolderList(memGroupId, "LeaderboardTreeFolder::mFolderList") {}

LeaderboardTree::LeaderboardTree(const char* name, LeaderboardAPI* api, MemoryGroupId memGroupId)
    : mName(vexor_strdup(name ? name : "", memGroupId)),
      mLeaderboardTreeNodeMap(memGroupId, "LeaderboardTree::mLeaderboardTreeNodeMap"),
      mLeaderboardTreeIdMap(memGroupId, "LeaderboardTree::mLeaderboardTreeIdMap"),
      mLeaderboardAPI(api),
      mMemGroupId(memGroupId) {}

LeaderboardTree::~LeaderboardTree() {
    mLeaderboardTreeIdMap.clear();
    for (auto& entry : mLeaderboardTreeNodeMap)
        destroyNode(entry.second);
    mLeaderboardTreeNodeMap.clear();
    if (mName != nullptr)
        Allocator::getAllocator(mMemGroupId)->Free(mName, 0);
}

void LeaderboardTree::destroyNode(LeaderboardTreeNodeBase* node) {
    QX::Allocator::detail::DeleteObject(Allocator::getAllocator(mMemGroupId), node);
}

namespace {

// Servers send nodes in id and name order: a key above the last one is
// appended without a search of the map.
template <typename Map, typename Key>
bool insertInOrder(Map& map, const Key& key, LeaderboardTreeNodeBase* node) {
    if (map.empty() || map.key_comp()(map.back().first, key))
        return map.push_back({key, node});
    return map.insert({key, node}).second;
}

}  // namespace

void LeaderboardTree::addNode(const LeaderboardTreeNode* record) {
    if (record == nullptr)
        return;
    QX::Allocator::ICoreAllocator* allocator = Allocator::getAllocator(mMemGroupId);
    LeaderboardTreeNodeBase* node = nullptr;
    if (record->getFirstChild() != 0) {
        node = new (QX::Allocator::detail::opNonArrayNew(), allocator, "LeaderboardTreeFolder",
                    allocationFlags(mMemGroupId))
            LeaderboardTreeFolder(record->getNodeName(), record->getShortDesc(), record->getFirstChild(),
                                  record->getNext2Last(), record->getNodeId(), mMemGroupId);
    } else {
        node = new (QX::Allocator::detail::opNonArrayNew(), allocator, "LeaderboardTreeLeaderboard",
                    allocationFlags(mMemGroupId))
            LeaderboardTreeLeaderboard(record->getNodeName(), record->getShortDesc(), 0, record->getNext2Last(),
                                       record->getNodeId());
    }
    if (node != nullptr) {
        // The name map owns the node; one it refuses (a name taken, no memory)
        // is freed and never reaches the id map, so nothing links it.
        if (!insertInOrder(mLeaderboardTreeNodeMap, node->getName(), node))
            destroyNode(node);
        else
            insertInOrder(mLeaderboardTreeIdMap, node->getId(), node);
    }
    if (record->getLastNode() == 0)
        return;
    linkChildren();
    mLeaderboardTreeIdMap.clear();
    completeHalf();
}

// Walks the ids that arrived (the id map is ordered), never the server's
// range itself: a range may span 2^32 ids or hold the folder's own id.
void LeaderboardTree::linkChildren() {
    for (auto& entry : mLeaderboardTreeNodeMap) {
        if (!entry.second->isFolder())
            continue;
        auto* folder = static_cast<LeaderboardTreeFolder*>(entry.second);
        for (auto child = mLeaderboardTreeIdMap.lower_bound(folder->getFirstChild());
             child != mLeaderboardTreeIdMap.end() && child->first < folder->getNext2Last(); ++child) {
            if (child->second == folder)
                continue;
            if (child->second->isFolder())
                folder->addFolder(static_cast<LeaderboardTreeFolder*>(child->second));
            else
                folder->addLeaderboard(static_cast<LeaderboardTreeLeaderboard*>(child->second));
        }
    }
}

void LeaderboardTree::completeHalf() {
    if (mHalfDone) {
        LeaderboardAPI::GetLeaderboardTreeCb callback;
        if (mLeaderboardAPI->getVexorHub()->getScheduler()->getFunctorFromDirectory(mCbId, callback, true))
            callback(ERR_OK, mJobId, this);
        mInProgress = false;
    }
    mHalfDone = true;
}

LeaderboardTreeFolder* LeaderboardTree::getLeaderboardTreeFolder(const char* name) const {
    const LeaderboardTreeNodeBase* node = findNode(name);
    return node != nullptr && node->isFolder()
               ? const_cast<LeaderboardTreeFolder*>(static_cast<const LeaderboardTreeFolder*>(node))
               : nullptr;
}

const LeaderboardTreeNodeBase* LeaderboardTree::findNode(const char* name) const {
    if (name == nullptr)
        return nullptr;
    auto found = mLeaderboardTreeNodeMap.find(name);
    return found != mLeaderboardTreeNodeMap.end() ? found->second : nullptr;
}

}  // namespace Stats
}  // namespace Vexor
