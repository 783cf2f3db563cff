// The leaderboard API (id 3, memory group 5): asks the Stats component for
// leaderboard descriptions and caches one Leaderboard per board name. It owns
// every Leaderboard it creates; callers hold borrowed pointers that stay valid
// until the API's next release (leaving AUTHENTICATED, deactivate,
// destruction). Cached answers arrive through the scheduler on the next idle,
// never inside the call. Everything runs on the hub's idle thread.
#pragma once

#include "VexorSDK/api.h"
#include "VexorSDK/functor.h"
#include "VexorSDK/jobscheduler.h"
#include "VexorSDK/shared/framework/tdf/tdfmap.h"
#include "VexorSDK/statsapi/statserrors.h"

namespace Vexor {

namespace UserManager {
class User;
}

namespace Stats {

class Leaderboard;
class LeaderboardFolder;
class LeaderboardFolderGroup;
class LeaderboardGroupResponse;
class LeaderboardTree;
class LeaderboardTreeNode;

class LeaderboardAPI : public API {
public:
    enum : uint16_t { API_ID = 3 };
    typedef Functor3<VexorError, JobId, Leaderboard*> GetLeaderboardCb;
    typedef Functor3<VexorError, JobId, LeaderboardTree*> GetLeaderboardTreeCb;
    typedef Functor3<VexorError, JobId, LeaderboardFolder*> GetLeaderboardFolderCb;

    // Creates and registers the hub's one instance; a second call only logs.
    static void createAPI(VexorHub* hub, QX::Allocator::ICoreAllocator* allocator);

    LeaderboardAPI(VexorHub* hub, MemoryGroupId memGroupId);
    ~LeaderboardAPI() override;

    JobId requestLeaderboard(const GetLeaderboardCb& callback, const char* name);
    JobId retrieveLeaderboard(const GetLeaderboardCb& callback, int32_t boardId, const char* name);
    Leaderboard* findLeaderboard(const char* name) const;

    JobId requestLeaderboardFolder(const GetLeaderboardFolderCb& callback, const char* name);
    JobId requestTopLeaderboardFolder(const GetLeaderboardFolderCb& callback);
    // Folder id above 0, else the name when not null, else the top folder.
    JobId retrieveLeaderboardFolder(const GetLeaderboardFolderCb& callback, int32_t folderId, const char* name);
    LeaderboardFolder* findLeaderboardFolder(int32_t folderId) const;
    LeaderboardFolder* findLeaderboardFolderByName(const char* name) const;

    // The cached tree of that root folder (ERR_OK), STATS_ERR_OPERATION_IN_PROGRESS
    // while its request runs, or a getLeaderboardTreeAsync request.
    JobId requestLeaderboardTree(const GetLeaderboardTreeCb& callback, const char* rootName);
    // A tree in progress has its request cancelled first: its functor gets
    // SDK_ERR_RPC_CANCELED once, inside this call.
    bool removeLeaderboardTree(const char* rootName);
    LeaderboardTree* findLeaderboardTree(const char* rootName) const;

    // Cancels the API's requests (their functors get SDK_ERR_RPC_CANCELED
    // inside this call), drops scheduled deliveries and destroys every cached
    // object.
    void releaseLeaderboardHierarchy();

    static bool hasRanks(const UserManager::User* user);
    bool hasLocalRanks(uint32_t userIndex) const;
    // The user's extended-data value of the Stats component under `key`.
    static bool getUserRank(const UserManager::User* user, uint16_t key, int32_t& rank);
    bool getLocalUserRank(uint16_t key, int32_t& rank, uint32_t userIndex) const;

    void deactivate() override;
    void reactivate() override { API::reactivate(); }
    void logStartupParameters() const override {}
    void onVexorStateChange(VexorStateProvider* provider, uint32_t userIndex, VexorState oldState, VexorState newState,
                            VexorError error) override;

    MemoryGroupId getMemGroupId() const { return mMemGroupId; }
    uint32_t getLeaderboardCount() const { return mLeaderboardTable.size(); }
    // The tree notification handler, public for the fuzz target.
    void handleTreeNode(const LeaderboardTreeNode* node) { onGetLeaderboardTreeNotification(node); }

private:
    void getLeaderboardGroupCb(const LeaderboardGroupResponse* response, VexorError error, JobId jobId,
                               GetLeaderboardCb callback);
    void destroyLeaderboard(Leaderboard* leaderboard);
    void getLeaderboardFolderGroupCb(const LeaderboardFolderGroup* group, VexorError error, JobId jobId,
                                     GetLeaderboardFolderCb callback);
    JobId deliverFolder(const GetLeaderboardFolderCb& callback, LeaderboardFolder* folder);
    void getLeaderboardTreeAsyncCb(VexorError error, JobId jobId, uint32_t callbackId, LeaderboardTree* tree);
    void onGetLeaderboardTreeNotification(const LeaderboardTreeNode* node);
    // Out of the table and freed; its functor, if still waiting, gets `error`.
    void destroyTree(LeaderboardTree* tree, VexorError error);

    // Keys point into the Leaderboard's own copy of its name.
    vector_map<const char*, Leaderboard*, NameLess> mLeaderboardTable;
    // Owning, by id; the name table does not own.
    vector_map<int32_t, LeaderboardFolder*, qxstl::less<int32_t>> mLBFolderTable;
    vector_map<const char*, LeaderboardFolder*, NameLess> mLBFolderNameTable;
    // Keys point into each tree's own copy of its root name.
    vector_map<const char*, LeaderboardTree*, NameLess> mLeaderboardTreeMap;
    MemoryGroupId mMemGroupId;
};

}  // namespace Stats
}  // namespace Vexor
