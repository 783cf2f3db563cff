// The connection and login state of a local user, the providers that hold
// such a state and tell their handlers of each change, and the helper that
// combines several providers' states into one.
#pragma once

#include "VexorSDK/allocator.h"
#include "VexorSDK/dispatcher.h"
#include "VexorSDK/vexorerrors.h"

#include <cstdint>

namespace Vexor {

class VexorStateEventHandler;

class VexorStateProvider {
public:
    // Ordered: a higher value is further on the way to a session.
    enum VexorState : int32_t {
        DEACTIVATED = 0,
        UNINITIALIZED = 1,
        INITIALIZE_TRANSITION = 2,
        INITIALIZED = 3,
        PROFILE_LOAD_TRANSITION = 4,
        PROFILE_LOADED = 5,
        NETWORK_INITIALIZE_TRANSITION = 6,
        NETWORK_INITIALIZED = 7,
        CONNECT_TRANSITION = 8,
        CONNECTED = 9,
        AUTHENTICATE_TRANSITION = 10,
        AUTHENTICATED = 11,
    };
    // The state's name, "UNKNOWN" outside 0 to 11.
    static const char* VexorStateToString(int32_t state);

    VexorStateProvider() = default;
    // Handlers are not copied: they registered with this provider only.
    VexorStateProvider(const VexorStateProvider&) = delete;
    VexorStateProvider& operator=(const VexorStateProvider&) = delete;
    virtual ~VexorStateProvider() = default;

    virtual VexorState getState() const { return mState; }
    virtual void addStateEventHandler(VexorStateEventHandler* handler) { mHandlers.addDispatchee(handler); }
    virtual void removeStateEventHandler(VexorStateEventHandler* handler) { mHandlers.removeDispatchee(handler); }
    // Stores a different state, then tells every handler; the same state tells nobody.
    virtual void setState(VexorState newState, uint32_t userIndex, VexorError error);

protected:
    // Stores and dispatches without the virtual step, for helpers.
    void changeState(VexorState newState, uint32_t userIndex, VexorError error);
    void setStateQuietly(VexorState state) { mState = state; }

private:
    VexorState mState = UNINITIALIZED;
    Dispatcher<VexorStateEventHandler> mHandlers;
};

class VexorStateEventHandler {
public:
    virtual ~VexorStateEventHandler() = default;
    virtual void onVexorStateChange(VexorStateProvider* provider, uint32_t userIndex,
                                    VexorStateProvider::VexorState oldState, VexorStateProvider::VexorState newState,
                                    VexorError error) = 0;
};

// Combines two states: the lower one (a when equal).
struct min_func {
    VexorStateProvider::VexorState operator()(VexorStateProvider::VexorState a,
                                              VexorStateProvider::VexorState b) const {
        return b < a ? b : a;
    }
};

// A provider whose state combines the states of the providers added to it;
// deactivated providers take no part.
template <typename Combine>
class StateHelperBase : public VexorStateProvider, public VexorStateEventHandler {
public:
    StateHelperBase() : mProviders(MEM_GROUP_FRAMEWORK, "StateProviderVector") {}
    ~StateHelperBase() override { clear(); }

    virtual void addProvider(VexorStateProvider* provider) {
        if (provider == nullptr)
            return;
        mProviders.push_back(provider);
        provider->addStateEventHandler(this);
        if (provider->getState() != DEACTIVATED)
            setStateQuietly(mCombine(provider->getState(), getState()));
    }

    void onVexorStateChange(VexorStateProvider* provider, uint32_t userIndex, VexorState, VexorState,
                            VexorError error) override {
        VexorState state = provider->getState();
        if (state != DEACTIVATED)
            setStateHelper(mCombine(state, getState()), provider, userIndex, error);
        else
            handleDeactivation(provider, userIndex);
    }

    void setStateHelper(VexorState state, VexorStateProvider*, uint32_t userIndex, VexorError error) {
        changeState(state, userIndex, error);
    }

    void handleDeactivation(VexorStateProvider* provider, uint32_t userIndex) {
        VexorState candidate = getState();
        for (uint32_t i = 0; i < mProviders.size(); ++i) {
            VexorStateProvider* each = mProviders[i];
            if (each != nullptr && each->getState() != DEACTIVATED)
                candidate = mCombine(each->getState(), candidate);
        }
        setStateHelper(candidate, provider, userIndex, ERR_OK);
    }

    // Stops listening to every provider and forgets them.
    void clear() {
        for (uint32_t i = 0; i < mProviders.size(); ++i)
            if (mProviders[i] != nullptr)
                mProviders[i]->removeStateEventHandler(this);
        mProviders.clear();
    }
    uint32_t getProviderCount() const { return mProviders.size(); }

private:
    fixed_vector<VexorStateProvider*, 16> mProviders;
    Combine mCombine;
};

}  // namespace Vexor
