// One folder of the leaderboard hierarchy: a copy of its description and, on
// request, its child folders and leaderboards gathered from the
// LeaderboardAPI's caches, fetching only the children it does not hold. Owned
// by the LeaderboardAPI; the lists point into its caches. A failed fetch
// empties the gathered list, so a later request starts again; a partial list
// is never delivered as success.
#pragma once

#include "VexorSDK/functor.h"
#include "VexorSDK/jobscheduler.h"
#include "VexorSDK/vexorerrors.h"

namespace Vexor {
namespace Stats {

class Leaderboard;
class LeaderboardAPI;
class LeaderboardFolderGroup;

class LeaderboardFolder {
public:
    enum : uint32_t { LEADERBOARD_ID_FLAG = 0x40000000 };
    typedef Functor3<VexorError, JobId, LeaderboardFolder*> FolderCb;
    typedef Functor3<VexorError, JobId, const vector<LeaderboardFolder*>*> FolderListCb;
    typedef Functor3<VexorError, JobId, const vector<Leaderboard*>*> LeaderboardListCb;

    LeaderboardFolder(LeaderboardAPI* api, const LeaderboardFolderGroup* group, MemoryGroupId memGroupId);
    virtual ~LeaderboardFolder();
    LeaderboardFolder(const LeaderboardFolder&) = delete;
    LeaderboardFolder& operator=(const LeaderboardFolder&) = delete;

    const char* getName() const;
    uint32_t getFolderId() const;
    uint32_t getParentId() const;
    bool hasChildFolders() const { return mHasChildFolders; }
    bool hasChildLeaderboards() const { return mHasChildLeaderboards; }

    JobId requestParentLeaderboardFolder(const FolderCb& callback);
    JobId requestChildLeaderboardFolderList(const FolderListCb& callback);
    JobId requestChildLeaderboardList(const LeaderboardListCb& callback);

private:
    // Appends cached children from the gathering position on; the job id of
    // the fetch of the first child not cached, or the null id at the end.
    JobId fillFolderListAtCurrentIt();
    JobId fillLeaderboardListAtCurrentIt();
    void getLeaderboardFolderCb(VexorError error, JobId jobId, LeaderboardFolder* folder);
    void getLeaderboardCb(VexorError error, JobId jobId, Leaderboard* leaderboard);
    template <typename List, typename Callback>
    JobId deliver(const Callback& callback, VexorError error, const List* list);

    LeaderboardFolderGroup* mFolderGroup;
    bool mHasChildFolders = false;
    bool mHasChildLeaderboards = false;
    LeaderboardAPI* mLeaderboardAPI;
    FolderListCb mFolderListCb;
    vector<LeaderboardFolder*> mFolderList;
    uint32_t mFolderPosition = 0;
    LeaderboardListCb mLeaderboardListCb;
    vector<Leaderboard*> mLeaderboardList;
    JobId mLeaderboardJobId;
    uint32_t mLeaderboardPosition = 0;
    MemoryGroupId mMemGroupId;
};

}  // namespace Stats
}  // namespace Vexor
