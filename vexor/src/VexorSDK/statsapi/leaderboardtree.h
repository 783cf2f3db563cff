// One folder of the server's leaderboard hierarchy and everything below it,
// built from the node notifications (51) of one tree request. The tree owns
// its nodes (by name); folders list their children by id once the node
// marked last has arrived. Owned by the LeaderboardAPI.
#pragma once

#include "VexorSDK/jobscheduler.h"
#include "VexorSDK/shared/framework/tdf/tdfmap.h"
#include "VexorSDK/statsapi/statserrors.h"

namespace Vexor {
namespace Stats {

class LeaderboardAPI;
class LeaderboardTreeFolder;
class LeaderboardTreeLeaderboard;
class LeaderboardTreeNode;

// A node's texts live in the block of the node itself, right after it (the
// tree allocates both at once), so a node is one allocation of its own size.
class LeaderboardTreeNodeBase {
public:
    enum { NAME_SIZE = 65, SHORT_DESC_SIZE = 33 };
    // The name (at most NAME_SIZE - 1 characters) and the description (at
    // most SHORT_DESC_SIZE - 1) a node copies.
    struct Texts {
        Texts(const char* name, const char* shortDesc);
        // Room for both and their terminators.
        size_t bytes() const { return nameLength + shortDescLength + 2; }
        const char* name;
        const char* shortDesc;
        size_t nameLength;
        size_t shortDescLength;
    };
    // Copies both texts to `texts`, which holds given.bytes() of them.
    LeaderboardTreeNodeBase(char* texts, const Texts& given, uint32_t firstChild, uint32_t next2Last, uint32_t id);
    virtual ~LeaderboardTreeNodeBase() = default;
    LeaderboardTreeNodeBase(const LeaderboardTreeNodeBase&) = delete;
    LeaderboardTreeNodeBase& operator=(const LeaderboardTreeNodeBase&) = delete;

    const char* getName() const { return mName; }
    const char* getShortDesc() const { return mShortDesc; }
    uint32_t getId() const { return mId; }
    // 0: a leaderboard; otherwise a folder of the ids from here to getNext2Last() - 1.
    uint32_t getFirstChild() const { return mFirstChild; }
    uint32_t getNext2Last() const { return mNext2Last; }
    bool isFolder() const { return mFirstChild != 0; }

private:
    uint32_t mFirstChild;
    uint32_t mNext2Last;
    uint32_t mId;
    const char* mName;
    const char* mShortDesc;
};

class LeaderboardTreeLeaderboard : public LeaderboardTreeNodeBase {
public:
    using LeaderboardTreeNodeBase::LeaderboardTreeNodeBase;
};

class LeaderboardTreeFolder : public LeaderboardTreeNodeBase {
public:
    LeaderboardTreeFolder(char* texts, const Texts& given, uint32_t firstChild, uint32_t next2Last, uint32_t id,
                          MemoryGroupId memGroupId);

    // Children in ascending id order; they belong to the tree.
    const vector<LeaderboardTreeLeaderboard*>& getLeaderboardList() const { return mLeaderboardList; }
    const vector<LeaderboardTreeFolder*>& getFolderList() const { return mFolderList; }
    void addLeaderboard(LeaderboardTreeLeaderboard* leaderboard) { mLeaderboardList.push_back(leaderboard); }
    void addFolder(LeaderboardTreeFolder* folder) { mFolderList.push_back(folder); }
    // Room for this many more children of each kind.
    void reserveChildren(uint32_t leaderboards, uint32_t folders);

private:
    vector<LeaderboardTreeLeaderboard*> mLeaderboardList;
    vector<LeaderboardTreeFolder*> mFolderList;
};

class LeaderboardTree {
public:
    LeaderboardTree(const char* name, LeaderboardAPI* api, MemoryGroupId memGroupId);
    ~LeaderboardTree();
    LeaderboardTree(const LeaderboardTree&) = delete;
    LeaderboardTree& operator=(const LeaderboardTree&) = delete;

    // Builds one node. A node whose name or id the tree already holds is
    // freed at once and never linked. The node marked last links every folder
    // to the nodes that arrived within its range (never to itself) and, when
    // the reply was already handled, completes the request.
    void addNode(const LeaderboardTreeNode* node);

    // Null when no folder carries exactly that name.
    LeaderboardTreeFolder* getLeaderboardTreeFolder(const char* name) const;
    LeaderboardTreeFolder* getLeaderboardTreeTopFolder() const { return getLeaderboardTreeFolder(mName); }
    const LeaderboardTreeNodeBase* findNode(const char* name) const;
    uint32_t getNodeCount() const { return mLeaderboardTreeNodeMap.size(); }
    uint32_t getUnlinkedCount() const { return mLeaderboardTreeIdMap.size(); }

    const char* getName() const { return mName; }
    JobId getJobId() const { return mJobId; }
    void setJobId(JobId jobId) { mJobId = jobId; }
    uint32_t getCbId() const { return mCbId; }
    void setCbId(uint32_t cbId) { mCbId = cbId; }
    bool isInProgress() const { return mInProgress; }
    void setInProgress(int8_t inProgress) { mInProgress = inProgress != 0; }
    bool isHalfDone() const { return mHalfDone; }
    // The second of the reply and the last node completes the request: the
    // requester's functor (if still in the directory) gets ERR_OK and the tree.
    void completeHalf();

private:
    template <typename Node, typename... Extra>
    Node* newNode(const LeaderboardTreeNode* record, Extra... extra);
    void linkChildren();
    void destroyNode(LeaderboardTreeNodeBase* node);

    char* mName;
    vector_map<const char*, LeaderboardTreeNodeBase*, NameLess> mLeaderboardTreeNodeMap;
    vector_map<uint32_t, LeaderboardTreeNodeBase*, qxstl::less<uint32_t>> mLeaderboardTreeIdMap;
    // The folders of the name map: linking visits them without touching the leaderboards.
    vector<LeaderboardTreeFolder*> mFolders;
    JobId mJobId;
    uint32_t mCbId = 0;
    LeaderboardAPI* mLeaderboardAPI;
    bool mHalfDone = false;
    bool mInProgress = false;
    MemoryGroupId mMemGroupId;
};

}  // namespace Stats
}  // namespace Vexor
