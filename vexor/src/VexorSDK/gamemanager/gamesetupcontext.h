// Who is told when entering a game ends, and the jobs that carry a title's
// callback while an operation of the game manager API is in progress.
//
// A create, join, matchmaking or list operation returns the id of a job
// scheduled for 24 hours: the job only holds the title's callback. The
// operation's normal end takes a copy of the callback, removes the job and
// calls the copy, so the title is called once and the job is gone by then;
// the title withdraws by cancelling the job through the scheduler, whose
// cancel gives SDK_ERR_RPC_CANCELED; a job that runs out is dropped without
// a call. Jobs and contexts live in the framework's temporary group (129).
#pragma once

#include "VexorSDK/functor.h"
#include "VexorSDK/jobscheduler.h"
#include "VexorSDK/vexorerrors.h"

#include <cstdint>

namespace Vexor {
namespace GameManager {

class Game;
class GameBrowserList;
class GameManagerAPI;
class MatchmakingSession;

class GameManagerApiJob : public Job {
public:
    // A job nobody completed or cancelled disappears silently.
    void execute() override {}
    void cancel() override = 0;
};

class CreateGameJob : public GameManagerApiJob {
public:
    typedef Functor3<VexorError, JobId, Game*> TitleCb;
    explicit CreateGameJob(const TitleCb& titleCb) : mTitleCb(titleCb) {}
    const TitleCb& getTitleCb() const { return mTitleCb; }
    void cancel() override { mTitleCb(SDK_ERR_RPC_CANCELED, getId(), nullptr); }

private:
    TitleCb mTitleCb;
};

class JoinGameJob : public GameManagerApiJob {
public:
    // The text is empty, or the entry criteria the server found failed.
    typedef Functor4<VexorError, JobId, Game*, const char*> TitleCb;
    JoinGameJob(const TitleCb& titleCb, bool joinedByResetServer)
        : mTitleCb(titleCb), mJoinedByResetServer(joinedByResetServer) {}
    const TitleCb& getTitleCb() const { return mTitleCb; }
    // Made by resetDedicatedServer: the game it brings keeps its persisted-game-id secret.
    bool isJoinedByResetServer() const { return mJoinedByResetServer; }
    // An empty text, as on every other path.
    void cancel() override { mTitleCb(SDK_ERR_RPC_CANCELED, getId(), nullptr, ""); }

private:
    TitleCb mTitleCb;
    bool mJoinedByResetServer;
};

class MatchmakingSessionJob : public GameManagerApiJob {
public:
    typedef Functor4<VexorError, JobId, MatchmakingSession*, const char*> TitleCb;
    explicit MatchmakingSessionJob(const TitleCb& titleCb) : mTitleCb(titleCb) {}
    const TitleCb& getTitleCb() const { return mTitleCb; }
    void cancel() override { mTitleCb(SDK_ERR_RPC_CANCELED, getId(), nullptr, ""); }

private:
    TitleCb mTitleCb;
};

class CreateGameBrowserListJob : public GameManagerApiJob {
public:
    typedef Functor4<VexorError, JobId, GameBrowserList*, const char*> TitleCb;
    explicit CreateGameBrowserListJob(const TitleCb& titleCb) : mTitleCb(titleCb) {}
    const TitleCb& getTitleCb() const { return mTitleCb; }
    void cancel() override { mTitleCb(SDK_ERR_RPC_CANCELED, getId(), nullptr, ""); }

private:
    TitleCb mTitleCb;
};

// Which party hears of the end of entering a game, and whether it still
// wants to. The API's map owns a context until the local game is built;
// the game owns it from then until the set-up is reported.
class GameSetupContext {
public:
    enum DispatchType : uint32_t {
        DISPATCH_CREATE_GAME_TITLE_CALLBACK = 0,
        DISPATCH_JOIN_GAME_TITLE_CALLBACK = 1,
        DISPATCH_MATCHMAKING_FINISHED_LISTENER = 2,
        DISPATCH_USERGROUP_JOIN_GAME_LISTENER = 3,
        DISPATCH_JOIN_GAME_FROM_QUEUE_LISTENER = 4,
    };

    GameSetupContext(GameManagerAPI& api, CreateGameJob& job);
    GameSetupContext(GameManagerAPI& api, JoinGameJob& job);
    GameSetupContext(GameManagerAPI& api, const MatchmakingSession& session);
    // Types 3 and 4.
    GameSetupContext(GameManagerAPI& api, DispatchType dispatchType);

    DispatchType getDispatchType() const { return mDispatchType; }
    JobId getJobId() const { return mJobId; }
    // Use only after isJobCanceled() said false: the scheduler deletes a job
    // that is cancelled, removed or runs out.
    CreateGameJob* getCreateGameJob() const { return static_cast<CreateGameJob*>(mJob); }
    JoinGameJob* getJoinGameJob() const { return static_cast<JoinGameJob*>(mJob); }
    uint32_t getMatchmakingSessionId() const { return mMatchmakingSessionId; }
    // Looked up by id through the API: null once the session is gone.
    MatchmakingSession* getMatchmakingSession() const;

    // Types 0, 1 and 2 hear of failures too.
    bool isDispatchRequiredOnError() const { return mDispatchType <= DISPATCH_MATCHMAKING_FINISHED_LISTENER; }
    // The context names a job that the scheduler no longer holds.
    bool isJobCanceled() const;
    // The context names a session that is gone or cancelled.
    bool isMatchmakingSessionCanceled() const;
    bool isSetupCanceled() const;
    // A join context whose job still exists and came from resetting a dedicated server.
    bool isJoinedByResetServer() const;
    static const char* dispatchTypeToString(uint32_t dispatchType);

    // A context in the framework's temporary group; null when none can be had.
    template <typename... Args>
    static GameSetupContext* create(Args&&... args);
    // Null does nothing.
    static void destroy(GameSetupContext* context);

private:
    GameManagerAPI& mApi;
    DispatchType mDispatchType;
    JobId mJobId;
    GameManagerApiJob* mJob;
    uint32_t mMatchmakingSessionId;
};

template <typename... Args>
GameSetupContext* GameSetupContext::create(Args&&... args) {
    return new (QX::Allocator::detail::opNonArrayNew(), Allocator::getAllocator(MEM_GROUP_FRAMEWORK_TEMP),
                "GameSetupContext", allocationFlags(MEM_GROUP_FRAMEWORK_TEMP))
        GameSetupContext(std::forward<Args>(args)...);
}

}  // namespace GameManager
}  // namespace Vexor
