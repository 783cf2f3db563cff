// How the local client is entering a game, from the request (or the
// server's join) until the game manager API reports the end of set-up. A
// context is allocated in the framework's temporary group and owned by the
// game it is handed to, which frees it in clearGameSetupContext.
#pragma once

#include "VexorSDK/functor.h"
#include "VexorSDK/vexorerrors.h"

#include <cstdint>

namespace Vexor {
namespace GameManager {

class Game;

// The join that brought a game: whether it came from resetting a dedicated server.
class JoinGameJob {
public:
    explicit JoinGameJob(bool joinedByResetServer = false) : mJoinedByResetServer(joinedByResetServer) {}
    bool isJoinedByResetServer() const { return mJoinedByResetServer; }

private:
    bool mJoinedByResetServer;
};

class GameSetupContext {
public:
    enum DispatchType : uint32_t {
        CREATE = 0,
        JOIN = 1,
        MATCHMAKING = 2,
        USER_GROUP = 3,
        QUEUE = 4,
    };
    // The title's set-up callback: (result, the game or null).
    typedef Functor2<VexorError, Game*> SetupCb;

    explicit GameSetupContext(DispatchType dispatchType, const JoinGameJob& joinGameJob = JoinGameJob(),
                              const SetupCb& callback = SetupCb(), bool callbackOnError = false)
        : mDispatchType(dispatchType), mJoinGameJob(joinGameJob), mCallback(callback), mCallbackOnError(callbackOnError) {}

    DispatchType getDispatchType() const { return mDispatchType; }
    // The join of a JOIN context; null for the others.
    const JoinGameJob* getJoinGameJob() const { return mDispatchType == JOIN ? &mJoinGameJob : nullptr; }
    const SetupCb& getCallback() const { return mCallback; }
    // Whether a game that ends during set-up reports ERR_SYSTEM to the callback.
    bool isCallbackOnError() const { return mCallbackOnError; }

    // A context in the framework's temporary group; null when none can be had.
    static GameSetupContext* create(DispatchType dispatchType, const JoinGameJob& joinGameJob = JoinGameJob(),
                                    const SetupCb& callback = SetupCb(), bool callbackOnError = false);
    // Null does nothing.
    static void destroy(GameSetupContext* context);

private:
    DispatchType mDispatchType;
    JoinGameJob mJoinGameJob;
    SetupCb mCallback;
    bool mCallbackOnError;
};

}  // namespace GameManager
}  // namespace Vexor
