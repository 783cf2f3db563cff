#include "VexorSDK/vexorstateprovider.h"

namespace Vexor {

const char* VexorStateProvider::VexorStateToString(int32_t state) {
    static const char* const kNames[] = {
        "DEACTIVATED",        "UNINITIALIZED",   "INITIALIZE_TRANSITION",         "INITIALIZED",
        "PROFILE_LOAD_TRANSITION", "PROFILE_LOADED", "NETWORK_INITIALIZE_TRANSITION", "NETWORK_INITIALIZED",
        "CONNECT_TRANSITION", "CONNECTED",       "AUTHENTICATE_TRANSITION",       "AUTHENTICATED",
    };
    if (state < 0 || state > AUTHENTICATED)
        return "UNKNOWN";
    return kNames[state];
}

void VexorStateProvider::setState(VexorState newState, uint32_t userIndex, VexorError error) {
    changeState(newState, userIndex, error);
}

void VexorStateProvider::changeState(VexorState newState, uint32_t userIndex, VexorError error) {
    if (newState == mState)
        return;
    VexorState oldState = mState;
    mState = newState;
    mHandlers.dispatch(&VexorStateEventHandler::onVexorStateChange, static_cast<VexorStateProvider*>(this),
                       userIndex, oldState, newState, error);
}

}  // namespace Vexor
