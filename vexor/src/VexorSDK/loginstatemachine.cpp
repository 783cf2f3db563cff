#include "VexorSDK/loginstatemachine.h"

#include "VexorSDK/componentmanager.h"
#include "VexorSDK/connectionmanager.h"
#include "VexorSDK/debug.h"
#include "VexorSDK/vexorhub.h"
#include "authenticationcomponent.h"
#include "utilcomponent.h"

#include <TavvySDK/proto/protohttp.h>
#include <TavvySDK/tavvysock/tavvylib.h>
#include <TavvySDK/tavvysock/tavvymem.h>

#include <cstdio>
#include <cstring>

namespace Vexor {
namespace LoginManager {

using Authentication::AuthenticationComponent;

namespace {

const uint32_t kLoginRequestTimeoutMs = 10000;
const VexorError kAuthErrNoAccount = static_cast<VexorError>(0x00110001);
const VexorError kAuthErrPersonaNotFound = static_cast<VexorError>(0x00120001);
const VexorError kAuthErrInvMaster = static_cast<VexorError>(0x00280001);
const VexorError kAuthErrDeactivated = static_cast<VexorError>(0x00290001);
const VexorError kAuthErrPending = static_cast<VexorError>(0x002a0001);

bool namesTerms(const char* uri, const char* host) { return uri[0] != 0 && host[0] != 0; }

// A host name or address with an optional decimal port: no scheme, path,
// user part, blank or control character.
bool isPlainHost(const char* host) {
    const char* colon = nullptr;
    for (const char* at = host; *at != 0; ++at) {
        const unsigned char c = static_cast<unsigned char>(*at);
        if (c <= ' ' || c >= 0x7F || c == '/' || c == '@' || c == '\\' || c == '?' || c == '#')
            return false;
        if (c == ':') {
            if (colon != nullptr)
                return false;
            colon = at;
        }
    }
    if (colon == host)
        return false;
    if (colon != nullptr) {
        const char* digits = colon + 1;
        if (*digits == 0 || std::strlen(digits) > 5)
            return false;
        for (; *digits != 0; ++digits)
            if (*digits < '0' || *digits > '9')
                return false;
    }
    return true;
}

bool isPlainUri(const char* uri) {
    if (uri[0] != '/')
        return false;
    for (const char* at = uri; *at != 0; ++at)
        if (static_cast<unsigned char>(*at) <= ' ' || static_cast<unsigned char>(*at) == 0x7F)
            return false;
    return true;
}

void sendParentalEmail(AuthenticationComponent* authentication, int64_t userId, const char* parentEmail,
                       const AuthenticationComponent::UpdateParentalEmailCb& callback) {
    Authentication::UpdateAccountRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setUserId(userId);
    request.setParentalEmail(parentEmail ? parentEmail : "");
    if (authentication != nullptr)
        authentication->updateParentalEmail(request, callback, JobId(), kLoginRequestTimeoutMs);
}

void* allocFramework(size_t size, const char* name) {
    QX::Allocator::ICoreAllocator* allocator = Allocator::getAllocator(MEM_GROUP_FRAMEWORK);
    return allocator ? allocator->Alloc(size, name, allocationFlags(MEM_GROUP_FRAMEWORK)) : nullptr;
}

void freeFramework(void* block) {
    QX::Allocator::ICoreAllocator* allocator = Allocator::getAllocator(MEM_GROUP_FRAMEWORK);
    if (block != nullptr && allocator != nullptr)
        allocator->Free(block, 0);
}

}  // namespace

// ---- the machine

LoginStateMachine* LoginStateMachine::create(LoginManager& manager) {
    return new (QX::Allocator::detail::opNonArrayNew(), Allocator::getAllocator(MEM_GROUP_FRAMEWORK),
                "LoginStateMachine", allocationFlags(MEM_GROUP_FRAMEWORK)) LoginStateMachine(manager);
}

LoginStateMachine::LoginStateMachine(LoginManager& manager)
    : mInit(*this, manager),
      mLoginPrompt(*this, manager),
      mParentEmail(*this, manager),
      mCountrySelection(*this, manager),
      mDisplayTos(*this, manager),
      mAccountCreation(*this, manager),
      mPersona(*this, manager),
      mAuthenticated(*this, manager),
      mStates{&mInit,        &mLoginPrompt, &mParentEmail, &mCountrySelection,
              &mDisplayTos,  &mAccountCreation, &mPersona, &mAuthenticated} {
    changeState(LOGIN_STATE_INIT, -1, -1);
}

LoginStateMachine::~LoginStateMachine() = default;

void LoginStateMachine::changeState(int32_t id, int32_t firstHint, int32_t secondHint) {
    LoginStateBase* next = getStateById(id);
    if (next == nullptr)
        return;
    if (mCurrent != nullptr)
        mCurrent->onExit();
    mPreviousStateId = mCurrent ? mCurrent->getId() : -1;
    mCurrent = next;
    next->setStateHints(firstHint, secondHint);
    next->onEntry();
}

// ---- the base

LoginStateBase::LoginStateBase(LoginStateMachine& machine, LoginManager& manager, int32_t id)
    : mMachine(machine), mManager(manager), mId(id) {
    if (UserManager::UserManager* users = getVexorHub()->getUserManager())
        users->addListener(this);
}

LoginStateBase::~LoginStateBase() {
    getVexorHub()->getScheduler()->removeByAssociatedObject(this);
    if (UserManager::UserManager* users = getVexorHub()->getUserManager())
        users->removeListener(this);
}

void LoginStateBase::onExit() { getVexorHub()->getScheduler()->removeByAssociatedObject(this); }

void LoginStateBase::changeState(int32_t id, int32_t firstHint, int32_t secondHint) {
    mMachine.changeState(id, firstHint, secondHint);
}

void LoginStateBase::clearLoginInfo() {
    getLoginData()->clear();
    mManager.clearSessionInfo();
    mManager.setExtendedDataReceived(false);
    mManager.setPostAuthDataReceived(false);
    mManager.setLogoutAnswerDue(false);
}

void LoginStateBase::onLogout() {
    LoginStateBase* current = mMachine.getState();
    getVexorHub()->getScheduler()->removeByAssociatedObject(current ? current : this);
    if (mManager.getState() > VexorStateProvider::AUTHENTICATE_TRANSITION)
        mManager.setVexorState(VexorStateProvider::AUTHENTICATE_TRANSITION, ERR_OK);
    if (authentication() != nullptr) {
        mManager.setLogoutAnswerDue(true);
        authentication()->logout(AuthenticationComponent::LogoutCb(this, &LoginStateBase::logoutCb), JobId(),
                                 kLoginRequestTimeoutMs);
    }
    if (ConnectionManager::ConnectionManager* connection = getVexorHub()->getConnectionManager())
        connection->resetRetriveUpnpFlag();
}

void LoginStateBase::logoutCb(VexorError error, JobId) {
    clearLoginInfo();
    changeState(LOGIN_STATE_INIT, -1, -1);
    if (mManager.getState() > VexorStateProvider::CONNECTED)
        mManager.setVexorState(VexorStateProvider::CONNECTED, error);
}

void LoginStateBase::triggerPostAuth() {
    ComponentManager* components = getVexorHub()->getComponentManager(0);
    auto* util = components ? static_cast<Util::UtilComponent*>(components->getUtilComponent()) : nullptr;
    if (util == nullptr)
        return;
    util->postAuth(Util::UtilComponent::PostAuthCb(this, &LoginStateBase::onPostAuth), JobId(),
                   kLoginRequestTimeoutMs);
}

void LoginStateBase::onPostAuth(const Util::PostAuthResponse* response, VexorError error, JobId) {
    if (error == ERR_OK && response == nullptr)
        error = ERR_SYSTEM;
    if (error != ERR_OK) {
        Debug::Logf("LoginManager: Error getting ticker and telemetry data from server: %s (%d);\n",
                    ErrorHelp::getErrorName(error), static_cast<int32_t>(error));
        mManager.dispatch(&LoginManagerListener::onLoginFailure, error);
        return;
    }
    mManager.setTelemetryServerResponse(&response->getTelemetryServer());
    mManager.setTickerServerResponse(&response->getTickerServer());
    mManager.setPostAuthDataReceived(true);
    if (mManager.getReadyForAuthentication() && mManager.getExtendedDataReceived())
        completeLogin();
}

void LoginStateBase::onExtendedUserDataInfoChanged(uint32_t userId) {
    if (userId != mManager.getSessionInfo().getVexorUserId())
        return;
    mManager.setExtendedDataReceived(true);
    if (mManager.getReadyForAuthentication() && mManager.getPostAuthDataReceived())
        completeLogin();
}

bool LoginStateBase::acceptAnswer(const void* record, VexorError& error) const {
    if (!isAuthenticating())
        return false;
    if (error == ERR_OK && record == nullptr)
        error = ERR_SYSTEM;
    return true;
}

void LoginStateBase::completeLogin() {
    mManager.setReadyForAuthentication(false);
    changeState(LOGIN_STATE_AUTHENTICATED, -1, -1);
    if (ConnectionManager::ConnectionManager* connection = getVexorHub()->getConnectionManager())
        connection->triggerLatencyServerUpdate();
}

void LoginStateBase::joinOrWait() {
    // The server may send the user's extended data before the answer that
    // names the user; the cache holds them then.
    UserManager::UserManager* users = getVexorHub()->getUserManager();
    const UserManager::User* user = users ? users->getUserById(mManager.getSessionInfo().getVexorUserId()) : nullptr;
    if (user != nullptr && user->getExtendedData() != nullptr)
        mManager.setExtendedDataReceived(true);
    if (mManager.getExtendedDataReceived() && mManager.getPostAuthDataReceived())
        completeLogin();
    else
        mManager.setReadyForAuthentication(true);
}

void LoginStateBase::doFullLogin(const char* email, const char* password, const char* personaName) {
    Authentication::ExpressLoginRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setEmail(email ? email : "");
    request.setPassword(password ? password : "");
    request.setPersonaName(personaName ? personaName : "");
    mManager.setVexorState(VexorStateProvider::AUTHENTICATE_TRANSITION, ERR_OK);
    if (authentication() != nullptr) {
        authentication()->expressLogin(request, AuthenticationComponent::ExpressLoginCb(this, &LoginStateBase::fullLoginCb),
                                       JobId(), kLoginRequestTimeoutMs);
    }
}

void LoginStateBase::fullLoginCb(const Authentication::FullLoginResponse* response, VexorError error, JobId) {
    if (!acceptAnswer(response, error))
        return;
    LoginData* data = getLoginData();
    data->setLastLoginError(error);
    data->wipePasswords();
    if (error != ERR_OK) {
        mManager.dispatch(&LoginManagerListener::onLoginFailure, error);
        return;
    }
    const Authentication::SessionInfo& session = response->getSessionInfo();
    mManager.setPersistedLoginInfo(response->getPCLoginToken(), session.getPersonaDetails().getPersonaId(),
                                   Authentication::PCLOGINTOKEN);
    data->setCanAgeUp(response->getCanAgeUp() != 0);
    data->setIsSpammable(static_cast<uint8_t>(response->getIsSpammable()));
    triggerPostAuth();
    mManager.setSessionInfo(&session);
    if (namesTerms(response->getTosUri(), response->getTosHost())) {
        data->setTosVersion(response->getTosUri());
        data->setPrivacyPolicyVersion(response->getPrivacyPolicyUri());
        data->setTosHost(response->getTosHost());
        changeState(LOGIN_STATE_DISPLAY_TOS, LOGIN_STATE_AUTHENTICATED, -1);
        if (ConnectionManager::ConnectionManager* connection = getVexorHub()->getConnectionManager())
            connection->triggerLatencyServerUpdate();
        return;
    }
    joinOrWait();
}

void LoginStateBase::doLoginAsGuest() {
    LoginData* data = getLoginData();
    data->setIsGuest(true);
    Authentication::DeviceLoginGuestRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setDeviceId(data->getDeviceId());
    mManager.setVexorState(VexorStateProvider::AUTHENTICATE_TRANSITION, ERR_OK);
    if (authentication() != nullptr) {
        authentication()->deviceLoginGuest(
            request, AuthenticationComponent::DeviceLoginGuestCb(this, &LoginStateBase::deviceLoginGuestCb), JobId(),
            kLoginRequestTimeoutMs);
    }
}

void LoginStateBase::deviceLoginGuestCb(const Authentication::ConsoleLoginResponse* response,
                                        const Authentication::ConsoleCreateAccountRequest*, VexorError error, JobId) {
    if (!acceptAnswer(response, error))
        return;
    LoginData* data = getLoginData();
    data->setLastLoginError(error);
    if (error == ERR_OK) {
        mManager.setSessionInfo(&response->getSessionInfo());
        data->setCanAgeUp(response->getCanAgeUp() != 0);
        data->setIsSpammable(static_cast<uint8_t>(response->getIsSpammable()));
        triggerPostAuth();
        if (namesTerms(response->getTosUri(), response->getTosHost())) {
            data->setTosHost(response->getTosHost());
            data->setPrivacyPolicyVersion(response->getPrivacyPolicyUri());
            data->setTosVersion(response->getTosUri());
            changeState(LOGIN_STATE_DISPLAY_TOS, LOGIN_STATE_AUTHENTICATED, -1);
            if (ConnectionManager::ConnectionManager* connection = getVexorHub()->getConnectionManager())
                connection->triggerLatencyServerUpdate();
            return;
        }
        joinOrWait();
        return;
    }
    if (error == kAuthErrPersonaNotFound || error == kAuthErrInvMaster || error == kAuthErrDeactivated) {
        if (data->getIsoCountryCode()[0] != 0)
            changeState(LOGIN_STATE_DISPLAY_TOS, LOGIN_STATE_ACCOUNT_CREATION, -1);
        else
            changeState(LOGIN_STATE_COUNTRY_SELECTION, -1, -1);
        return;
    }
    mManager.delayedLoginFailure(error);
}

void LoginStateBase::sendUpdateSpammable(bool globalOptin, bool thirdPartyOptin) {
    Authentication::UpdateAccountRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setUserId(mManager.getSessionInfo().getUserId());
    request.setGlobalOptin(globalOptin ? 1 : 0);
    request.setThirdPartyOptin(thirdPartyOptin ? 1 : 0);
    if (authentication() != nullptr) {
        authentication()->updateAccount<bool, bool>(
            request, RpcJob2<void, void, bool, bool>::FunctorType(this, &LoginStateBase::updateSpammableCb), globalOptin,
            thirdPartyOptin, JobId(), kLoginRequestTimeoutMs);
    }
}

void LoginStateBase::updateSpammableCb(VexorError error, JobId, bool globalOptin, bool thirdPartyOptin) {
    if (error != ERR_OK) {
        mManager.dispatch(&LoginManagerListener::onUpdateSpammableError, error);
        return;
    }
    getLoginData()->setSpammable(globalOptin, thirdPartyOptin);
}

// ---- Init

void LoginStateInit::onStartLoginProcess() {
    getLoginData()->setPlatform("pc");
    if (mManager.getState() <= VexorStateProvider::CONNECT_TRANSITION) {
        mManager.delayedSdkError(SDK_ERR_NOT_CONNECTED);
        return;
    }
    getLoginData()->setLoginFlowType(LOGIN_FLOW_INTERACTIVE);
    changeState(LOGIN_STATE_LOGIN_PROMPT, -1, -1);
}

void LoginStateInit::onStartSilentLoginProcess(const PersistedLoginInfo* info) {
    if (mManager.getState() <= VexorStateProvider::CONNECT_TRANSITION) {
        mManager.delayedSdkError(SDK_ERR_NOT_CONNECTED);
        return;
    }
    getLoginData()->setLoginFlowType(LOGIN_FLOW_SILENT);
    if (info != nullptr && info != mManager.getPersistedLoginInfo())
        mManager.setPersistedLoginInfo(info->EncryptedLoginInfo, info->PersonaId, info->TokenType);
    const PersistedLoginInfo* stored = mManager.getPersistedLoginInfo();
    Authentication::SilentLoginRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setAuthToken(stored ? stored->EncryptedLoginInfo : "");
    request.setTokenType(stored ? stored->TokenType : Authentication::UNKNOWN);
    request.setPersonaId(stored ? stored->PersonaId : 0);
    mManager.setVexorState(VexorStateProvider::AUTHENTICATE_TRANSITION, ERR_OK);
    if (authentication() != nullptr) {
        authentication()->silentLogin(request, AuthenticationComponent::SilentLoginCb(this, &LoginStateInit::silentLoginCb),
                                      JobId(), kLoginRequestTimeoutMs);
    }
}

void LoginStateInit::silentLoginCb(const Authentication::FullLoginResponse* response, VexorError error, JobId id) {
    fullLoginCb(response, error, id);
}

void LoginStateInit::onStartDeviceLoginProcess(int8_t autoLogin, uint64_t deviceId) {
    LoginData* data = getLoginData();
    data->setPlatform("pc");
    data->setDeviceId(deviceId);
    if (mManager.getState() <= VexorStateProvider::CONNECT_TRANSITION) {
        mManager.delayedSdkError(SDK_ERR_NOT_CONNECTED);
        return;
    }
    data->setLoginFlowType(LOGIN_FLOW_DEVICE);
    data->setIsAutoDeviceLogin(autoLogin != 0);
    Authentication::ListDeviceAccountsRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setDeviceId(data->getDeviceId());
    if (authentication() != nullptr) {
        authentication()->listDeviceAccounts(
            request, AuthenticationComponent::ListDeviceAccountsCb(this, &LoginStateInit::listDeviceAccountsCb), JobId(),
            kLoginRequestTimeoutMs);
    }
}

void LoginStateInit::listDeviceAccountsCb(const Authentication::ListDeviceAccountsResponse* response, VexorError error,
                                          JobId) {
    if (error == ERR_OK && response != nullptr) {
        getLoginData()->setUserDetailsList(&response->getUserList());
        changeState(LOGIN_STATE_LOGIN_PROMPT, -1, -1);
    } else if (error == kAuthErrNoAccount) {
        changeState(LOGIN_STATE_LOGIN_PROMPT, -1, -1);
    } else {
        mManager.dispatch(&LoginManagerListener::onLoginFailure, error != ERR_OK ? error : ERR_SYSTEM);
    }
}

// ---- LoginPrompt

void LoginStateLoginPrompt::onEntry() {
    LoginData* data = getLoginData();
    if (mMachine.getPreviousStateId() != LOGIN_STATE_PERSONA && data->getLoginFlowType() == LOGIN_FLOW_DEVICE &&
        data->getIsAutoDeviceLogin() && data->getUserDetailsList()->size() == 1) {
        mManager.loginDevice((*data->getUserDetailsList())[0]->getEmail());
        return;
    }
    onRepromptDisplay();
}

void LoginStateLoginPrompt::onLogin(const char* email, const char* password, const char* token,
                                    Authentication::TOKENTYPE tokenType) {
    LoginData* data = getLoginData();
    data->setEmail(email);
    data->setPassword(password);
    data->setToken(token);
    data->setTokenType(tokenType);
    Authentication::LoginRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setEmail(data->getEmail());
    request.setPassword(data->getPassword());
    request.setDeviceId(data->getDeviceId());
    request.setToken(data->getToken());
    request.setTokenType(data->getTokenType());
    mManager.setVexorState(VexorStateProvider::AUTHENTICATE_TRANSITION, ERR_OK);
    if (authentication() != nullptr) {
        authentication()->login(request, AuthenticationComponent::LoginCb(this, &LoginStateLoginPrompt::loginCb), JobId(),
                                kLoginRequestTimeoutMs);
    }
}

void LoginStateLoginPrompt::onLoginDevice(const char* email) {
    LoginData* data = getLoginData();
    data->setEmail(email);
    Authentication::LoginRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setEmail(data->getEmail());
    request.setDeviceId(data->getDeviceId());
    mManager.setVexorState(VexorStateProvider::AUTHENTICATE_TRANSITION, ERR_OK);
    if (authentication() != nullptr) {
        authentication()->login(request, AuthenticationComponent::LoginCb(this, &LoginStateLoginPrompt::loginCb), JobId(),
                                kLoginRequestTimeoutMs);
    }
}

void LoginStateLoginPrompt::onLoginPersona(const char* personaName, const char* password) {
    doFullLogin("", password, personaName);
}

void LoginStateLoginPrompt::onPrepareForCreateAccount() { changeState(LOGIN_STATE_COUNTRY_SELECTION, -1, -1); }

void LoginStateLoginPrompt::onForgotPassword(const char* email) {
    Authentication::PasswordForgotRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setEmail(email ? email : "");
    if (authentication() != nullptr) {
        authentication()->passwordForgot(
            request, AuthenticationComponent::PasswordForgotCb(this, &LoginStateLoginPrompt::forgotPasswordCb), JobId(),
            kLoginRequestTimeoutMs);
    }
}

void LoginStateLoginPrompt::forgotPasswordCb(VexorError error, JobId) {
    mManager.dispatch(&LoginManagerListener::onForgotPasswordError, error);
}

void LoginStateLoginPrompt::loginCb(const Authentication::LoginResponse* response,
                                    const Authentication::CreateAccountResponse* record, VexorError error, JobId) {
    if (!acceptAnswer(response, error))
        return;
    LoginData* data = getLoginData();
    data->setLastLoginError(error);
    data->wipePasswords();
    if (error == ERR_OK) {
        data->setIsSpammable(static_cast<uint8_t>(response->getIsSpammable()));
        data->setPersonaDetailsList(&response->getPersonaDetailsList());
        mManager.setPersistedLoginInfo(response->getPCLoginToken(), 0, Authentication::PCLOGINTOKEN);
        mManager.setSessionUserId(response->getUserId());
        if (namesTerms(response->getTosUri(), response->getTosHost())) {
            data->setTosVersion(response->getTosUri());
            data->setPrivacyPolicyVersion(response->getPrivacyPolicyUri());
            data->setTosHost(response->getTosHost());
            changeState(LOGIN_STATE_DISPLAY_TOS, LOGIN_STATE_PERSONA, -1);
        } else {
            changeState(LOGIN_STATE_PERSONA, -1, -1);
        }
        return;
    }
    if (error == kAuthErrPending) {
        if (record != nullptr)
            mManager.setSessionUserId(record->getUserId());
        changeState(LOGIN_STATE_PARENT_EMAIL, LOGIN_STATE_LOGIN_PROMPT, -1);
        return;
    }
    mManager.dispatch(&LoginManagerListener::onLoginFailure, error);
}

// ---- ParentEmail

void LoginStateParentEmail::onRepromptDisplay() { mManager.dispatch(&LoginManagerListener::onDisplayParentEmail); }

void LoginStateParentEmail::onBackDisplay() {
    if (ConnectionManager::ConnectionManager* connection = getVexorHub()->getConnectionManager())
        connection->disconnect(ERR_OK);
}

void LoginStateParentEmail::onParentsEmail(const char* parentEmail) {
    sendParentalEmail(authentication(), mManager.getSessionInfo().getUserId(), parentEmail,
                      AuthenticationComponent::UpdateParentalEmailCb(this, &LoginStateParentEmail::parentsEmailCb));
}

void LoginStateParentEmail::parentsEmailCb(VexorError error, JobId) {
    if (error != ERR_OK) {
        mManager.dispatch(&LoginManagerListener::onPrepareForCreateAccountError, error);
        return;
    }
    if (ConnectionManager::ConnectionManager* connection = getVexorHub()->getConnectionManager())
        connection->disconnect(kAuthErrPending);
}

// ---- CountrySelection

void LoginStateCountrySelection::onSetCreateAccountInfo(const char* isoCountryCode, int32_t day, int32_t month,
                                                        int32_t year) {
    LoginData* data = getLoginData();
    data->setIsoCountryCode(isoCountryCode);
    Authentication::CheckAgeReqRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setIsoCountryCode(isoCountryCode ? isoCountryCode : "");
    request.setBirthDay(day);
    request.setBirthMonth(month);
    request.setBirthYear(year);
    data->setBirthDate(day, month, year);
    if (authentication() != nullptr) {
        authentication()->checkAgeReq(
            request, AuthenticationComponent::CheckAgeReqCb(this, &LoginStateCountrySelection::ageCheckCb), JobId(),
            kLoginRequestTimeoutMs);
    }
}

void LoginStateCountrySelection::ageCheckCb(const Authentication::CheckAgeReqResponse* response,
                                            const Authentication::FieldValidateErrorList*, VexorError error, JobId) {
    if (error == ERR_OK && response == nullptr)
        error = ERR_SYSTEM;
    if (error != ERR_OK) {
        mManager.dispatch(&LoginManagerListener::onPrepareForCreateAccountError, error);
        return;
    }
    LoginData* data = getLoginData();
    data->setIsSpammable(response->getIsSpammable());
    data->setRequiresParentalApproval(response->getPendingParentalConsent());
    data->setMustBeAnonymous(response->getMustBeAnonymous() != 0);
    changeState(LOGIN_STATE_DISPLAY_TOS, LOGIN_STATE_ACCOUNT_CREATION, -1);
}

// ---- DisplayTos

LoginStateDisplayTos::~LoginStateDisplayTos() { endDownload(); }

void LoginStateDisplayTos::onEntry() {
    mPrivacyPolicy = false;
    getTos(getLoginData()->getTosVersion());
}

void LoginStateDisplayTos::onExit() {
    endDownload();
    LoginStateBase::onExit();
}

void LoginStateDisplayTos::onBackDisplay() {
    if (ConnectionManager::ConnectionManager* connection = getVexorHub()->getConnectionManager())
        connection->disconnect(ERR_OK);
}

void LoginStateDisplayTos::onAcceptTos() {
    Authentication::AcceptTosRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setTosUri(getLoginData()->getTosVersion());
    if (authentication() != nullptr) {
        authentication()->acceptTos(request, AuthenticationComponent::AcceptTosCb(this, &LoginStateDisplayTos::acceptTosCb),
                                    JobId(), kLoginRequestTimeoutMs);
    }
}

void LoginStateDisplayTos::acceptTosCb(VexorError, JobId) {
    getLoginData()->freeTosTexts();
    if (getFirstHint() == LOGIN_STATE_AUTHENTICATED) {
        // The login answer's postAuth went with the state that sent it:
        // ask again, and join as the login answer would have.
        if (!mManager.getPostAuthDataReceived())
            triggerPostAuth();
        joinOrWait();
        return;
    }
    changeState(getFirstHint(), -1, -1);
}

void LoginStateDisplayTos::endDownload() {
    getVexorHub()->removeIdler(this);
    while (mNewest != nullptr) {
        DownloadBuffer* older = mNewest->next;
        freeFramework(mNewest);
        mNewest = older;
    }
    freeFramework(mAssembled);
    mAssembled = nullptr;
    mAnnounced = -1;
    if (mHttp != nullptr) {
        ProtoHttpDestroy(mHttp);
        mHttp = nullptr;
    }
}

void LoginStateDisplayTos::getTos(const char* uri) {
    LoginData* data = getLoginData();
    const char* host = data->getTosHost();
    if (uri[0] == 0 || host[0] == 0) {
        Authentication::GetTosInfoRequest request(MEM_GROUP_FRAMEWORK_TEMP);
        request.setIsoCountryCode(data->getIsoCountryCode());
        request.setPlatform(data->getPlatform());
        if (authentication() != nullptr) {
            authentication()->getTosInfo(
                request, AuthenticationComponent::GetTosInfoCb(this, &LoginStateDisplayTos::getTosInfoCb), JobId(),
                kLoginRequestTimeoutMs);
        }
        return;
    }
    if (uri[1] == 0 || host[1] == 0) {
        Debug::Logf("[LoginStateDisplayTos] server has been set not to grab TOS\n");
        onRepromptDisplay();
        return;
    }
    endDownload();
    if (!isPlainHost(host) || !isPlainUri(uri)) {
        Debug::Logf("[LoginStateDisplayTos] Refused TOS location. host: %s, version: %s\n", host, uri);
        tosUnavailable();
        return;
    }
    char url[URL_SIZE];
    std::snprintf(url, sizeof(url), "http://%s%s", host, uri);
    mReceived = 0;
    TavvyMemGroupEnter(TAVVY_MEMGROUP_SDK, Allocator::getAllocator(MEM_GROUP_FRAMEWORK));
    mHttp = ProtoHttpCreate(BLOCK_SIZE);
    TavvyMemGroupLeave();
    if (mHttp != nullptr && getVexorHub()->getInitParams().UseTosContentType) {
        char header[64] = "Content-Type: text/plain\r\n";
        ProtoHttpControl(mHttp, TavvyFourCC("apnd"), 0, 0, header);
    }
    if (mHttp == nullptr) {
        Debug::Logf("[LoginStateDisplayTos] Unable to set idler to display TOS since http request was not created. "
                    "host: %s, version: %s\n",
                    host, uri);
        tosUnavailable();
        return;
    }
    ProtoHttpGet(mHttp, url, 0);
    getVexorHub()->addIdler(this);
}

void LoginStateDisplayTos::getTosInfoCb(const Authentication::GetTosInfoResponse* response, VexorError error, JobId) {
    if (error == ERR_OK && response == nullptr)
        error = ERR_SYSTEM;
    if (error != ERR_OK) {
        Debug::Logf("[LoginStateDisplayTos] Get TOS info callback error %s\n", ErrorHelp::getErrorName(error));
        tosUnavailable();
        return;
    }
    LoginData* data = getLoginData();
    // Copied first: tosUnavailable may leave the state.
    Authentication::CreateAccountParameters& defaults = data->getCreateAccountParameters();
    defaults.setQxEmailAllowed(static_cast<uint8_t>(response->getQxMayContact() & 0xFF));
    defaults.setThirdPartyEmailAllowed(static_cast<uint8_t>(response->getPartnersMayContact() & 0xFF));
    if (response->getTosUri()[0] == 0 || response->getTosHost()[0] == 0) {
        Debug::Logf("[LoginStateDisplayTos] No TOS host or uri specified from server.\n");
        tosUnavailable();
        return;
    }
    data->setTosVersion(response->getTosUri());
    data->setPrivacyPolicyVersion(response->getPrivacyPolicyUri());
    data->setTosHost(response->getTosHost());
    onEntry();
}

bool LoginStateDisplayTos::receiveAll(int32_t& last) {
    if (mAssembled == nullptr && mNewest == nullptr) {
        // Before the headers the length is unknown (-2): wait for them.
        const int32_t announced = ProtoHttpStatus(mHttp, TavvyFourCC("body"), nullptr, 0);
        if (announced == -2) {
            last = 0;
            return true;
        }
        if (announced >= 0 && announced <= MAX_TEXT_BYTES) {
            mAssembled = static_cast<char*>(allocFramework(static_cast<size_t>(announced) + 1, nullptr));
            if (mAssembled == nullptr) {
                Debug::Logf("[LoginStateDisplayTos] Unable to create full buffer for TOS. host: %s, version: %s\n",
                            getLoginData()->getTosHost(), getLoginData()->getTosVersion());
                return false;
            }
            mAnnounced = announced;
        }
    }
    if (mAssembled != nullptr) {
        // The client never reads past the announced length, so one spare
        // byte keeps every read at least one byte long until it says done.
        for (;;) {
            const int32_t room = mAnnounced + 1 - mReceived;
            last = ProtoHttpRecv(mHttp, mAssembled + mReceived, 1, room < BLOCK_SIZE ? room : BLOCK_SIZE);
            if (last <= 0)
                return true;
            mReceived += last;
            if (mReceived > mAnnounced)
                return false;
        }
    }
    for (;;) {
        if (mNewest == nullptr || mNewest->used == BLOCK_SIZE) {
            if (mReceived > MAX_TEXT_BYTES) {
                last = 0;  // over the cap: the caller ends the download
                return true;
            }
            auto* buffer = static_cast<DownloadBuffer*>(allocFramework(sizeof(DownloadBuffer) + BLOCK_SIZE, nullptr));
            if (buffer == nullptr) {
                Debug::Logf("[LoginStateDisplayTos] Unable to create download buffer to obtain TOS. host: %s, "
                            "version: %s\n",
                            getLoginData()->getTosHost(), getLoginData()->getTosVersion());
                return false;
            }
            buffer->block = reinterpret_cast<char*>(buffer + 1);
            buffer->used = 0;
            buffer->next = mNewest;
            mNewest = buffer;
        }
        last = ProtoHttpRecv(mHttp, mNewest->block + mNewest->used, 1, BLOCK_SIZE - mNewest->used);
        if (last <= 0)
            return true;
        mNewest->used += last;
        mReceived += last;
    }
}

void LoginStateDisplayTos::idle(uint32_t, uint32_t) {
    if (mHttp == nullptr) {
        getVexorHub()->removeIdler(this);
        return;
    }
    LoginData* data = getLoginData();
    // Pumped again while the body keeps coming, so one idle takes what the
    // socket holds rather than one client buffer.
    int32_t last = 0;
    for (int32_t round = 0; round < MAX_PUMPS_PER_IDLE; ++round) {
        ProtoHttpUpdate(mHttp);
        if (ProtoHttpStatus(mHttp, TavvyFourCC("done"), nullptr, 0) < 0) {
            Debug::Logf("[LoginStateDisplayTos] Unable to access TOS service. host: %s, version: %s\n",
                        data->getTosHost(), data->getTosVersion());
            tosUnavailable();
            return;
        }
        const int32_t before = mReceived;
        if (!receiveAll(last)) {
            tosUnavailable();
            return;
        }
        if (mReceived > MAX_TEXT_BYTES) {
            Debug::Logf("[LoginStateDisplayTos] TOS text larger than %d bytes. host: %s, version: %s\n",
                        static_cast<int32_t>(MAX_TEXT_BYTES), data->getTosHost(), data->getTosVersion());
            tosUnavailable();
            return;
        }
        if (last == PROTOHTTP_RECVDONE || mReceived == before)
            break;
    }
    if (last != PROTOHTTP_RECVDONE)
        return;
    const int32_t status = ProtoHttpStatus(mHttp, TavvyFourCC("code"), nullptr, 0);
    if (mAssembled == nullptr)
        mAssembled = static_cast<char*>(allocFramework(static_cast<size_t>(mReceived) + 1, nullptr));
    if (mAssembled == nullptr) {
        Debug::Logf("[LoginStateDisplayTos] Unable to create full buffer for TOS. host: %s, version: %s\n",
                    data->getTosHost(), data->getTosVersion());
        tosUnavailable();
        return;
    }
    if (status < 200 || status > 299) {
        Debug::Logf("[LoginStateDisplayTos] Non 2xx HTTP status code [%d] was returned from host [%s] while "
                    "requesting tos [%s]\n",
                    status, data->getTosHost(), data->getTosVersion());
        tosUnavailable();
        return;
    }
    ProtoHttpDestroy(mHttp);
    mHttp = nullptr;
    // The newest block is at the front: fill the text from its end.
    int32_t end = mReceived;
    while (mNewest != nullptr) {
        DownloadBuffer* older = mNewest->next;
        end -= mNewest->used;
        std::memcpy(mAssembled + end, mNewest->block, static_cast<size_t>(mNewest->used));
        freeFramework(mNewest);
        mNewest = older;
    }
    mAssembled[mReceived] = 0;
    getVexorHub()->removeIdler(this);
    char* text = mAssembled;
    mAssembled = nullptr;
    mAnnounced = -1;
    if (mPrivacyPolicy) {
        data->setPrivacyPolicy(text);
        mPrivacyPolicy = false;
    } else {
        data->setTermsOfService(text);
        if (data->getPrivacyPolicyVersion()[0] != 0) {
            mPrivacyPolicy = true;
            getTos(data->getPrivacyPolicyVersion());
        }
    }
    if (!mPrivacyPolicy)
        onRepromptDisplay();
}

void LoginStateDisplayTos::tosUnavailable() {
    endDownload();
    if (getFirstHint() == LOGIN_STATE_ACCOUNT_CREATION) {
        mManager.delayedSdkError(SDK_ERR_TOS_UNAVAILABLE);
        return;
    }
    acceptTosCb(ERR_OK, JobId());
}

// ---- AccountCreation

void LoginStateAccountCreation::onEntry() {
    LoginData* data = getLoginData();
    if (!data->getIsGuest()) {
        onRepromptDisplay();
        return;
    }
    Authentication::CreateAccountParameters parameters(MEM_GROUP_FRAMEWORK_TEMP);
    parameters.setIsoCountryCode(data->getIsoCountryCode());
    parameters.setIsoLanguageCode("en");
    onCreateAccount(parameters);
}

void LoginStateAccountCreation::onExit() {
    getLoginData()->wipePasswords();
    LoginStateBase::onExit();
}

void LoginStateAccountCreation::onCreateAccount(const Authentication::CreateAccountParameters& parameters) {
    LoginData* data = getLoginData();
    // Read before the copy: `parameters` may be the stored record itself.
    data->setEmail(parameters.getEmail());
    data->setPassword(parameters.getPassword());
    data->setCreateAccountParameters(parameters);
    Authentication::CreateAccountParameters& stored = data->getCreateAccountParameters();
    stored.setTosVersion(data->getTosVersion());
    stored.setBirthDay(data->getBirthDay());
    stored.setBirthMonth(data->getBirthMonth());
    stored.setBirthYear(data->getBirthYear());
    if (data->getIsSpammable() == 0)
        stored.setThirdPartyEmailAllowed(0);
    stored.setIsGuest(data->getIsGuest() ? 1 : 0);
    stored.setDeviceId(data->getDeviceId());
    if (authentication() != nullptr) {
        authentication()->createAccount(
            stored, AuthenticationComponent::CreateAccountCb(this, &LoginStateAccountCreation::createAccountCb), JobId(),
            kLoginRequestTimeoutMs);
    }
}

void LoginStateAccountCreation::createAccountCb(const Authentication::CreateAccountResponse* response,
                                                const Authentication::FieldValidateErrorList* fieldErrors,
                                                VexorError error, JobId) {
    LoginData* data = getLoginData();
    if (mManager.getState() <= VexorStateProvider::CONNECT_TRANSITION) {
        data->wipePasswords();
        return;
    }
    if (error == ERR_OK && response == nullptr)
        error = ERR_SYSTEM;
    Authentication::CreateAccountParameters& stored = data->getCreateAccountParameters();
    const bool global = stored.getQxEmailAllowed() != 0;
    const bool thirdParty = stored.getThirdPartyEmailAllowed() != 0;
    if (error == ERR_OK) {
        data->setSpammable(global, thirdParty);
        mManager.setSessionUserId(response->getUserId());
        mManager.setVexorState(VexorStateProvider::AUTHENTICATE_TRANSITION, ERR_OK);
        if (data->getIsGuest()) {
            data->wipePasswords();
            doLoginAsGuest();
        } else if (data->getIsAnonymous()) {
            // The express login takes the password; it is wiped once that is answered.
            char password[LoginData::PASSWORD_SIZE];
            std::memcpy(password, data->getPassword(), sizeof(password));
            data->wipePasswords();
            doFullLogin("", password, response->getPersonaName());
            WipeSecret(password, sizeof(password));
        } else {
            data->wipePasswords();
            changeState(LOGIN_STATE_PERSONA, -1, -1);
        }
        return;
    }
    data->wipePasswords();
    if (error == kAuthErrPending) {
        data->setSpammable(global, thirdParty);
        if (ConnectionManager::ConnectionManager* connection = getVexorHub()->getConnectionManager())
            connection->disconnect(kAuthErrPending);
        return;
    }
    if (fieldErrors != nullptr) {
        mManager.dispatch(&LoginManagerListener::onCreateAccountError, error, fieldErrors);
        return;
    }
    Authentication::FieldValidateErrorList none(MEM_GROUP_FRAMEWORK_TEMP);
    mManager.dispatch(&LoginManagerListener::onCreateAccountError, error,
                      static_cast<const Authentication::FieldValidateErrorList*>(&none));
}

// ---- Persona

void LoginStatePersona::onRepromptDisplay() { mManager.delayedDisplayPersonas(&getLoginData()->getPersonaDetailsList()); }

void LoginStatePersona::onCreatePersona(const char* personaName) {
    Authentication::CreatePersonaRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setPersonaName(personaName ? personaName : "");
    if (authentication() != nullptr) {
        authentication()->createPersona(
            request, AuthenticationComponent::CreatePersonaCb(this, &LoginStatePersona::createPersonaCb), JobId(),
            kLoginRequestTimeoutMs);
    }
}

void LoginStatePersona::createPersonaCb(const Authentication::PersonaDetails* persona,
                                        const Authentication::FieldValidateErrorList*, VexorError error, JobId) {
    if (!acceptAnswer(persona, error))
        return;
    if (error != ERR_OK) {
        mManager.dispatch(&LoginManagerListener::onCreatePersonaError, error);
        return;
    }
    getLoginData()->addPersona(persona);
    onRepromptDisplay();
}

void LoginStatePersona::onLoginPersona(const char* personaName) {
    Authentication::LoginPersonaRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setPersonaName(personaName ? personaName : "");
    if (authentication() != nullptr) {
        authentication()->loginPersona(request,
                                       AuthenticationComponent::LoginPersonaCb(this, &LoginStatePersona::loginPersonaCb),
                                       JobId(), kLoginRequestTimeoutMs);
    }
}

void LoginStatePersona::loginPersonaCb(const Authentication::SessionInfo* session, VexorError error, JobId) {
    if (!acceptAnswer(session, error))
        return;
    if (error != ERR_OK) {
        mManager.dispatch(&LoginManagerListener::onLoginPersonaError, error);
        return;
    }
    const PersistedLoginInfo* stored = mManager.getPersistedLoginInfo();
    mManager.setPersistedLoginInfo(stored ? stored->EncryptedLoginInfo : "", session->getPersonaDetails().getPersonaId(),
                                   stored ? stored->TokenType : Authentication::UNKNOWN);
    mManager.setSessionInfo(session);
    triggerPostAuth();
    joinOrWait();
}

void LoginStatePersona::onDisablePersona(const char* personaName) {
    const Authentication::PersonaDetails* persona = getLoginData()->getPersona(personaName);
    if (persona == nullptr) {
        mManager.delayedDisablePersonaError(kAuthErrPersonaNotFound);
        return;
    }
    Authentication::PersonaRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setPersonaId(persona->getPersonaId());
    if (authentication() != nullptr) {
        authentication()->disablePersona<int64_t>(
            request, RpcJob1<void, void, int64_t>::FunctorType(this, &LoginStatePersona::disablePersonaCb),
            persona->getPersonaId(), JobId(), kLoginRequestTimeoutMs);
    }
}

void LoginStatePersona::disablePersonaCb(VexorError error, JobId, int64_t personaId) {
    if (!isAuthenticating())
        return;
    if (error != ERR_OK) {
        mManager.dispatch(&LoginManagerListener::onDisablePersonaError, error);
        return;
    }
    getLoginData()->removePersona(personaId);
    onRepromptDisplay();
}

void LoginStatePersona::onUpdateSpammable(bool globalOptin, bool thirdPartyOptin) {
    sendUpdateSpammable(globalOptin, thirdPartyOptin);
}

// ---- Authenticated

void LoginStateAuthenticated::onEntry() {
    mManager.setVexorState(VexorStateProvider::AUTHENTICATED, ERR_OK);
    getLoginData()->clearTos();
}

void LoginStateAuthenticated::onLogoutPersona() {
    mManager.setVexorState(VexorStateProvider::AUTHENTICATE_TRANSITION, ERR_OK);
    if (authentication() != nullptr) {
        authentication()->logoutPersona(
            AuthenticationComponent::LogoutPersonaCb(this, &LoginStateAuthenticated::logoutPersonaCb), JobId(),
            kLoginRequestTimeoutMs);
    }
}

void LoginStateAuthenticated::logoutPersonaCb(VexorError, JobId) {
    if (!isAuthenticating() || authentication() == nullptr)
        return;
    authentication()->listPersonas(
        AuthenticationComponent::ListPersonasCb(this, &LoginStateAuthenticated::listPersonasCb), JobId(),
        kLoginRequestTimeoutMs);
}

void LoginStateAuthenticated::listPersonasCb(const Authentication::ListPersonasResponse* response, VexorError error,
                                             JobId) {
    if (!acceptAnswer(response, error))
        return;
    if (error != ERR_OK) {
        // No list came: the account's personas stay as they were.
        mManager.dispatch(&LoginManagerListener::onLoginFailure, error);
    } else {
        getLoginData()->setPersonaDetailsList(&response->getList());
    }
    changeState(LOGIN_STATE_PERSONA, -1, -1);
}

void LoginStateAuthenticated::onForgotPassword(const char* email) {
    Authentication::PasswordForgotRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setEmail(email ? email : "");
    if (authentication() != nullptr) {
        authentication()->passwordForgot(
            request, AuthenticationComponent::PasswordForgotCb(this, &LoginStateAuthenticated::forgotPasswordCb), JobId(),
            kLoginRequestTimeoutMs);
    }
}

void LoginStateAuthenticated::forgotPasswordCb(VexorError error, JobId) {
    mManager.dispatch(&LoginManagerListener::onForgotPasswordError, error);
}

void LoginStateAuthenticated::onUpdateSpammable(bool globalOptin, bool thirdPartyOptin) {
    sendUpdateSpammable(globalOptin, thirdPartyOptin);
}

void LoginStateAuthenticated::onUpdateEmailPassword(const char* email, const char* password) {
    Authentication::UpdateAccountRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setUserId(mManager.getSessionInfo().getUserId());
    request.setEmail(email ? email : "");
    request.setPassword(password ? password : "");
    // The texts are not carried to the answer, which does not read them.
    if (authentication() != nullptr) {
        authentication()->updateAccount<const char*, const char*>(
            request,
            RpcJob2<void, void, const char*, const char*>::FunctorType(this,
                                                                        &LoginStateAuthenticated::updateEmailPasswordCb),
            nullptr, nullptr, JobId(), kLoginRequestTimeoutMs);
    }
}

void LoginStateAuthenticated::updateEmailPasswordCb(VexorError error, JobId, const char*, const char*) {
    mManager.dispatch(&LoginManagerListener::onUpdateEmailPasswordError, error);
}

void LoginStateAuthenticated::onGetAccountInfo(const LoginManager::GetAccountInfoCb& callback) {
    uint32_t directoryId = getVexorHub()->getScheduler()->addFunctorToDirectory(callback);
    if (authentication() != nullptr) {
        authentication()->getAccount<uint32_t>(
            RpcJob1<Authentication::AccountInfo, void, uint32_t>::FunctorType(this,
                                                                              &LoginStateAuthenticated::getAccountInfoCb),
            directoryId, JobId(), kLoginRequestTimeoutMs);
    }
}

void LoginStateAuthenticated::getAccountInfoCb(const Authentication::AccountInfo* info, VexorError error, JobId id,
                                               uint32_t directoryId) {
    LoginManager::GetAccountInfoCb callback;
    if (!getVexorHub()->getScheduler()->getFunctorFromDirectory(directoryId, callback, true))
        return;
    if (error == ERR_OK && info == nullptr)
        error = ERR_SYSTEM;
    if (error != ERR_OK) {
        callback(error, id, false, false);
        return;
    }
    bool global = info->getGlobalOptin() == 1;
    bool thirdParty = info->getThirdPartyOptin() == 1;
    getLoginData()->setSpammable(global, thirdParty);
    callback(ERR_OK, id, global, thirdParty);
}

void LoginStateAuthenticated::onParentsEmail(const char* parentEmail) {
    sendParentalEmail(authentication(), mManager.getSessionInfo().getUserId(), parentEmail,
                      AuthenticationComponent::UpdateParentalEmailCb(this, &LoginStateAuthenticated::parentsEmailCb));
}

void LoginStateAuthenticated::parentsEmailCb(VexorError error, JobId) {
    if (error != ERR_OK)
        mManager.dispatch(&LoginManagerListener::onPrepareForCreateAccountError, error);
}

}  // namespace LoginManager
}  // namespace Vexor
