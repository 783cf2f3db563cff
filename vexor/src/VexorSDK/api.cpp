#include "VexorSDK/api.h"

#include "VexorSDK/vexorhub.h"

namespace Vexor {

API::API(VexorHub* hub, uint16_t id) : mId(id), mHub(hub) {
    if (mHub != nullptr)
        mHub->addUserStateEventHandler(this, 0);
}

API::~API() {
    if (mHub != nullptr)
        mHub->removeUserStateEventHandler(this, 0);
}

void API::onVexorStateChange(VexorStateProvider*, uint32_t userIndex, VexorState, VexorState newState,
                             VexorError error) {
    setState(newState, userIndex, error);
}

}  // namespace Vexor
