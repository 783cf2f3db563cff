#include "VexorSDK/statsapi/leaderboardtree.h"

#include "VexorSDK/shared/framework/util/vexorstring.h"
#include "VexorSDK/statsapi/lbapi.h"
#include "VexorSDK/vexorhub.h"
#include "stats.h"

#include <cstring>
#include <new>

namespace Vexor {
namespace Stats {

namespace {

size_t boundedLength(const char* text, size_t size) { return text != nullptr ? strnlen(text, size - 1) : 0; }

}  // namespace

LeaderboardTreeNodeBase::LeaderboardTreeNodeBase(char* texts, const Texts& given, uint32_t firstChild,
                                                 uint32_t next2Last, uint32_t id)
    : mFirstChild(firstChild), mNext2Last(next2Last), mId(id), mName(texts), mShortDesc(texts + given.nameLength + 1) {
    if (given.nameLength != 0)
        std::memcpy(texts, given.name, given.nameLength);
    texts[given.nameLength] = 0;
    char* desc = texts + given.nameLength + 1;
    if (given.shortDescLength != 0)
        std::memcpy(desc, given.shortDesc, given.shortDescLength);
    desc[given.shortDescLength] = 0;
}

LeaderboardTreeNodeBase::Texts::Texts(const char* nodeName, const char* nodeShortDesc)
    : name(nodeName),
      shortDesc(nodeShortDesc),
      nameLength(boundedLength(nodeName, NAME_SIZE)),
      shortDescLength(boundedLength(nodeShortDesc, SHORT_DESC_SIZE)) {}

LeaderboardTreeFolder::LeaderboardTreeFolder(char* texts, const Texts& given, uint32_t firstChild,
                                             uint32_t next2Last, uint32_t id, MemoryGroupId memGroupId)
    : LeaderboardTreeNodeBase(texts, given, firstChild, next2Last, id),
      mLeaderboardList(memGroupId, "LeaderboardTreeFolder::mLeaderboardList"),
      mFolderList(memGroupId, "LeaderboardTreeFolder::mFolderList") {}

void LeaderboardTreeFolder::reserveChildren(uint32_t leaderboards, uint32_t folders) {
    if (leaderboards != 0)
        mLeaderboardList.reserve(mLeaderboardList.size() + leaderboards);
    if (folders != 0)
        mFolderList.reserve(mFolderList.size() + folders);
}

LeaderboardTree::LeaderboardTree(const char* name, LeaderboardAPI* api, MemoryGroupId memGroupId)
    : mName(vexor_strdup(name ? name : "", memGroupId)),
      mLeaderboardTreeNodeMap(memGroupId, "LeaderboardTree::mLeaderboardTreeNodeMap"),
      mLeaderboardTreeIdMap(memGroupId, "LeaderboardTree::mLeaderboardTreeIdMap"),
      mFolders(memGroupId, "LeaderboardTree::mFolders"),
      mLeaderboardAPI(api),
      mMemGroupId(memGroupId) {}

LeaderboardTree::~LeaderboardTree() {
    mLeaderboardTreeIdMap.clear();
    mFolders.clear();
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

template <typename Node, typename... Extra>
Node* LeaderboardTree::newNode(const LeaderboardTreeNode* record, Extra... extra) {
    const LeaderboardTreeNodeBase::Texts texts(record->getNodeName(), record->getShortDesc());
    void* block = Allocator::getAllocator(mMemGroupId)
                      ->Alloc(static_cast<uint32_t>(sizeof(Node) + texts.bytes()), "LeaderboardTreeNode",
                              allocationFlags(mMemGroupId));
    if (block == nullptr)
        return nullptr;
    return new (block) Node(static_cast<char*>(block) + sizeof(Node), texts, record->getFirstChild(),
                            record->getNext2Last(), record->getNodeId(), extra...);
}

void LeaderboardTree::addNode(const LeaderboardTreeNode* record) {
    if (record == nullptr)
        return;
    LeaderboardTreeNodeBase* node = nullptr;
    if (record->getFirstChild() != 0)
        node = newNode<LeaderboardTreeFolder>(record, mMemGroupId);
    else
        node = newNode<LeaderboardTreeLeaderboard>(record);
    if (node != nullptr) {
        // The name map owns the node; one it refuses (a name taken, no memory)
        // is freed and never reaches the id map, so nothing links it.
        if (!insertInOrder(mLeaderboardTreeNodeMap, node->getName(), node)) {
            destroyNode(node);
        } else {
            insertInOrder(mLeaderboardTreeIdMap, node->getId(), node);
            if (node->isFolder())
                mFolders.push_back(static_cast<LeaderboardTreeFolder*>(node));
        }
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
    for (LeaderboardTreeFolder* folder : mFolders) {
        const auto first = mLeaderboardTreeIdMap.lower_bound(folder->getFirstChild());
        auto end = first;
        uint32_t folders = 0;
        uint32_t leaderboards = 0;
        for (; end != mLeaderboardTreeIdMap.end() && end->first < folder->getNext2Last(); ++end) {
            if (end->second != folder)
                ++(end->second->isFolder() ? folders : leaderboards);
        }
        folder->reserveChildren(leaderboards, folders);
        for (auto child = first; child != end; ++child) {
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
    if (!mHalfDone) {
        mHalfDone = true;
        return;
    }
    // Complete before the call: the requester may remove the tree, or release
    // the whole hierarchy, from inside it.
    mInProgress = false;
    LeaderboardAPI::GetLeaderboardTreeCb callback;
    if (mLeaderboardAPI->getVexorHub()->getScheduler()->getFunctorFromDirectory(mCbId, callback, true))
        callback(ERR_OK, mJobId, this);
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
