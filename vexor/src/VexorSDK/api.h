// The base of every feature API: a state provider that follows user 0's
// state (a handler of it) and can be deactivated and reactivated.
#pragma once

#include "VexorSDK/vexorstateprovider.h"

#include <cstdint>

namespace Vexor {

class VexorHub;

class API : public VexorStateProvider, public VexorStateEventHandler {
public:
    explicit API(VexorHub* hub, uint16_t id = 0);
    ~API() override;

    virtual uint16_t getId() const { return mId; }
    VexorHub* getVexorHub() const { return mHub; }
    virtual bool isActive() const { return getState() != DEACTIVATED; }
    virtual void deactivate() { setState(DEACTIVATED, 0, ERR_OK); }
    virtual void reactivate() { setState(UNINITIALIZED, 0, ERR_OK); }
    // Each API writes its own start-up parameters to the SDK log.
    virtual void logStartupParameters() const = 0;
    // Takes the new state of user 0 as its own.
    void onVexorStateChange(VexorStateProvider* provider, uint32_t userIndex, VexorState oldState, VexorState newState,
                            VexorError error) override;
    void setId(uint16_t id) { mId = id; }

private:
    uint16_t mId;
    VexorHub* mHub;
};

}  // namespace Vexor
