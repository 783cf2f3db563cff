#include "VexorSDK/loginmanager.h"

#include "VexorSDK/componentmanager.h"
#include "VexorSDK/rpcjob.h"
#include "VexorSDK/userstateprovider.h"
#include "VexorSDK/vexorhub.h"

namespace Vexor {
namespace LoginManager {

LoginManager* LoginManager::create(VexorHub* hub, uint32_t userIndex) {
    return new (QX::Allocator::detail::opNonArrayNew(), Allocator::getAllocator(MEM_GROUP_FRAMEWORK),
                "LoginManager", allocationFlags(MEM_GROUP_FRAMEWORK)) LoginManager(hub, userIndex);
}

LoginManager::~LoginManager() {
    if (mHub != nullptr)
        mHub->getScheduler()->removeByAssociatedObject(this);
}

bool LoginManager::login(const Tdf& request) {
    ComponentManager* components = mHub ? mHub->getComponentManager(mUserIndex) : nullptr;
    if (components == nullptr || mHub->getUserState(mUserIndex) != CONNECTED)
        return false;
    setState(AUTHENTICATE_TRANSITION, mUserIndex, ERR_OK);
    RpcJob<void, void>* job = newJob<RpcJob<void, void>>("LoginManager::login", AUTHENTICATION_COMPONENT, LOGIN_COMMAND,
                                                         RpcJob<void, void>::FunctorType(this, &LoginManager::onLoginReply));
    if (job == nullptr) {
        onLoginReply(SDK_ERR_NO_MEM, JobId());
        return true;
    }
    components->sendRequest(AUTHENTICATION_COMPONENT, LOGIN_COMMAND, &request, job, JobId(), 10000);
    return true;
}

void LoginManager::onLoginReply(VexorError error, JobId) {
    UserStateProvider* user = mHub->getUserStateProvider(mUserIndex);
    if (user == nullptr)
        return;
    user->loginCb(error);
    // Follow the user's state without telling anyone, so the next sign-in is a change again.
    setStateQuietly(user->getState());
}

}  // namespace LoginManager
}  // namespace Vexor
