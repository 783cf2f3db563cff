#include "VexorSDK/loginmanager.h"

#include "VexorSDK/componentmanager.h"
#include "VexorSDK/debug.h"
#include "VexorSDK/rpcjob.h"
#include "VexorSDK/shared/framework/util/vexorstring.h"
#include "VexorSDK/userstateprovider.h"
#include "VexorSDK/vexorhub.h"
#include "authenticationcomponent.h"
#include "utilcomponent.h"

#include <cstring>

namespace Vexor {
namespace LoginManager {

using Authentication::AuthenticationComponent;

LoginManager* LoginManager::create(VexorHub* hub, uint32_t userIndex) {
    return new (QX::Allocator::detail::opNonArrayNew(), Allocator::getAllocator(MEM_GROUP_FRAMEWORK),
                "LoginManager", allocationFlags(MEM_GROUP_FRAMEWORK)) LoginManager(hub, userIndex);
}

LoginManager::LoginManager(VexorHub* hub, uint32_t userIndex) : mHub(hub), mUserIndex(userIndex) {
    ComponentManager* components = hub ? hub->getComponentManager(userIndex) : nullptr;
    if (components != nullptr)
        mAuthentication = static_cast<AuthenticationComponent*>(components->getAuthenticationComponent());
}

LoginManager::~LoginManager() {
    if (mHub != nullptr)
        mHub->getScheduler()->removeByAssociatedObject(this);
    // The token leaves no copy behind in freed memory.
    volatile char* token = mToken;
    for (size_t i = 0; i < sizeof(mToken); ++i)
        token[i] = 0;
}

bool LoginManager::isConnected() const {
    return mHub != nullptr && mAuthentication != nullptr && mHub->getUserState(mUserIndex) == CONNECTED;
}

bool LoginManager::login(const char* email, const char* password) {
    if (!isConnected())
        return false;
    setState(AUTHENTICATE_TRANSITION, mUserIndex, ERR_OK);
    Authentication::LoginRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setEmail(email);
    request.setPassword(password);
    request.setToken("");
    request.setTokenType(Authentication::UNKNOWN);
    mAuthentication->login(request, AuthenticationComponent::LoginCb(this, &LoginManager::onLogin));
    return true;
}

bool LoginManager::silentLogin() {
    if (!isConnected() || mToken[0] == 0)
        return false;
    setState(AUTHENTICATE_TRANSITION, mUserIndex, ERR_OK);
    Authentication::SilentLoginRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setAuthToken(mToken);
    request.setTokenType(static_cast<Authentication::TOKENTYPE>(mTokenType));
    request.setPersonaId(mPersonaId);
    mAuthentication->silentLogin(request, AuthenticationComponent::SilentLoginCb(this, &LoginManager::onSilentLogin));
    return true;
}

bool LoginManager::logout() {
    if (mHub == nullptr || mAuthentication == nullptr || mHub->getUserState(mUserIndex) != AUTHENTICATED)
        return false;
    mAuthentication->logout(AuthenticationComponent::LogoutCb(this, &LoginManager::onLogout));
    return true;
}

void LoginManager::onLogin(const Authentication::LoginResponse* reply, const Authentication::CreateAccountResponse*,
                           VexorError error, JobId) {
    if (error != ERR_OK || reply == nullptr) {
        finish(error != ERR_OK ? error : ERR_SYSTEM);
        return;
    }
    vexor_strnzcpy(mToken, reply->getPCLoginToken(), sizeof(mToken));
    mTokenType = Authentication::PCLOGINTOKEN;
    mPersonaId = 0;
    mUserId = reply->getUserId();
    const auto& personas = reply->getPersonaDetailsList();
    if (personas.size() == 0) {
        // No persona to log in to: the account login is the whole sign-in.
        finish(ERR_OK);
        return;
    }
    Authentication::LoginPersonaRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setPersonaName(personas[0]->getDisplayName());
    mAuthentication->loginPersona(request,
                                  AuthenticationComponent::LoginPersonaCb(this, &LoginManager::onLoginPersona));
}

void LoginManager::onLoginPersona(const Authentication::SessionInfo* session, VexorError error, JobId) {
    if (error != ERR_OK || session == nullptr) {
        finish(error != ERR_OK ? error : ERR_SYSTEM);
        return;
    }
    keepSession(*session);
    sendPostAuth();
}

void LoginManager::onSilentLogin(const Authentication::FullLoginResponse* reply, VexorError error, JobId) {
    if (error != ERR_OK || reply == nullptr) {
        finish(error != ERR_OK ? error : ERR_SYSTEM);
        return;
    }
    vexor_strnzcpy(mToken, reply->getPCLoginToken(), sizeof(mToken));
    mTokenType = Authentication::PCLOGINTOKEN;
    keepSession(reply->getSessionInfo());
    sendPostAuth();
}

void LoginManager::keepSession(const Authentication::SessionInfo& session) {
    mPersonaId = session.getPersonaDetails().getPersonaId();
    mUserId = session.getUserId();
    mVexorId = session.getVexorUserId();
}

void LoginManager::sendPostAuth() {
    ComponentManager* components = mHub->getComponentManager(mUserIndex);
    auto* util = components ? static_cast<Util::UtilComponent*>(components->getUtilComponent()) : nullptr;
    if (util == nullptr) {
        finish(ERR_OK);
        return;
    }
    util->postAuth(Util::UtilComponent::PostAuthCb(this, &LoginManager::onPostAuth));
}

void LoginManager::onPostAuth(const Util::PostAuthResponse*, VexorError error, JobId) {
    // The user is logged in whatever postAuth answers; its servers are optional.
    if (error != ERR_OK)
        Debug::Logf("LoginManager: postAuth failed (%s); the login stands.\n", ErrorHelp::getErrorName(error));
    finish(ERR_OK);
}

void LoginManager::onLogout(VexorError error, JobId) { finishLogout(error); }

void LoginManager::finish(VexorError error) {
    UserStateProvider* user = mHub->getUserStateProvider(mUserIndex);
    if (user == nullptr)
        return;
    user->loginCb(error);
    // Follow the user's state without telling anyone, so the next sign-in is a change again.
    setStateQuietly(user->getState());
}

void LoginManager::finishLogout(VexorError error) {
    UserStateProvider* user = mHub->getUserStateProvider(mUserIndex);
    if (user == nullptr)
        return;
    user->logoutCb(error);
    setStateQuietly(user->getState());
}

}  // namespace LoginManager
}  // namespace Vexor
