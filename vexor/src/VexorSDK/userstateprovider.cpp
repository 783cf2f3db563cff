/*
 * Moves one user's state in answer to login events. The profile and login callbacks check the
 * current state first, so an event that does not fit it changes nothing. Changes go through
 * setState with the index stored by initialize.
 */
#include "VexorSDK/userstateprovider.h"

namespace Vexor {

void UserStateProvider::initialize(uint32_t userIndex, ConnectionManager::ConnectionManager* connectionManager,
                                   LoginManager::LoginManager* loginManager) {
    mUserIndex = userIndex;
    if (connectionManager != nullptr)
        mConnectionManager = connectionManager;
    if (loginManager != nullptr) {
        mLoginManager = loginManager;
        loginManager->addListener(this);
    }
    setState(INITIALIZED, mUserIndex, ERR_OK);
}

void UserStateProvider::shutdown() {
    if (mLoginManager != nullptr)
        mLoginManager->removeListener(this);
    setState(UNINITIALIZED, mUserIndex, ERR_OK);
}

void UserStateProvider::handleTransitionStateEvent(VexorError error) {
    // Steps by enum value, so each transition state needs its success state one above and its
    // fallback one below; a state inserted between them changes where this lands.
    int32_t next = static_cast<int32_t>(getState()) + (error == ERR_OK ? 1 : -1);
    setState(static_cast<VexorState>(next), mUserIndex, error);
}

void UserStateProvider::onProfileLoaded(VexorError error) {
    if (getState() == PROFILE_LOAD_TRANSITION)
        handleTransitionStateEvent(error);
}

// Relies on enum order: any state above INITIALIZED falls back to it.
void UserStateProvider::onProfileUnloaded(VexorError error) {
    if (getState() > INITIALIZED)
        setState(INITIALIZED, mUserIndex, error);
}

void UserStateProvider::loginCb(VexorError error) {
    if (getState() == AUTHENTICATE_TRANSITION)
        handleTransitionStateEvent(error);
}

void UserStateProvider::logoutCb(VexorError error) {
    if (getState() == AUTHENTICATE_TRANSITION || getState() == AUTHENTICATED)
        setState(CONNECTED, mUserIndex, error);
}

}  // namespace Vexor
