#include "VexorSDK/loginmanager.h"

#include "VexorSDK/componentmanager.h"
#include "VexorSDK/loginstatemachine.h"
#include "VexorSDK/shared/framework/util/vexorstring.h"
#include "VexorSDK/vexorhub.h"
#include "authenticationcomponent.h"
#include "utiltypes.h"

namespace Vexor {
namespace LoginManager {

namespace {

template <typename T>
T* newFramework(const char* name, MemoryGroupId group) {
    return new (QX::Allocator::detail::opNonArrayNew(), Allocator::getAllocator(group), name, allocationFlags(group))
        T(group);
}

template <typename T>
void deleteIn(MemoryGroupId group, T*& object) {
    if (object != nullptr)
        QX::Allocator::detail::DeleteObject(Allocator::getAllocator(group), object);
    object = nullptr;
}

}  // namespace

LoginManager* LoginManager::create(VexorHub* hub, uint32_t userIndex) {
    return new (QX::Allocator::detail::opNonArrayNew(), Allocator::getAllocator(MEM_GROUP_FRAMEWORK), "LoginManager",
                allocationFlags(MEM_GROUP_FRAMEWORK)) LoginManager(hub, userIndex, MEM_GROUP_FRAMEWORK);
}

LoginManager::LoginManager(VexorHub* hub, uint32_t userIndex, MemoryGroupId memGroupId)
    : mHub(hub), mUserIndex(userIndex), mMemGroupId(memGroupId) {
    mSessionInfo = newFramework<Authentication::SessionInfo>("LoginManager::mSessionInfo", memGroupId);
    mTelemetryServer = newFramework<Util::GetTelemetryServerResponse>("LoginManager::mTelemetryServer", memGroupId);
    mTickerServer = newFramework<Util::GetTickerServerResponse>("LoginManager::mTickerServer", memGroupId);
    getLoginData();
    mHub->addUserStateEventHandler(this, userIndex);
    if (ComponentManager* components = hub->getComponentManager(userIndex))
        mAuthentication = static_cast<Authentication::AuthenticationComponent*>(components->getAuthenticationComponent());
    mStateMachine = LoginStateMachine::create(*this);
}

LoginManager::~LoginManager() {
    mHub->removeUserStateEventHandler(this, mUserIndex);
    if (mStateMachine != nullptr)
        QX::Allocator::detail::DeleteObject(Allocator::getAllocator(MEM_GROUP_FRAMEWORK), mStateMachine);
    mStateMachine = nullptr;
    // Queued listener calls die with the list.
    mHub->getScheduler()->removeByAssociatedObject(this);
    while (mDelayedFront != nullptr) {
        DelayedCall* call = mDelayedFront;
        mDelayedFront = call->next;
        freeDelayed(call);
    }
    freeLoginData();
    WipeSecret(mPersistedLoginInfo.EncryptedLoginInfo, sizeof(mPersistedLoginInfo.EncryptedLoginInfo));
    deleteIn(mMemGroupId, mSessionInfo);
    deleteIn(mMemGroupId, mTelemetryServer);
    deleteIn(mMemGroupId, mTickerServer);
}

void LoginManager::addListener(LoginManagerListener* listener) { mListeners.addDispatchee(listener); }
void LoginManager::removeListener(LoginManagerListener* listener) { mListeners.removeDispatchee(listener); }

LoginData* LoginManager::getLoginData() {
    if (mLoginData == nullptr) {
        mLoginData = newFramework<LoginData>("LoginData", mMemGroupId);
        if (mLoginData != nullptr) {
            mLoginData->setXb360CheckMultiplayerPrivilege(mMultiplayerPrivilegeCheck);
            mLoginData->setPs3MinimumAgeForContent(mMinimumAgeForContent);
        }
    }
    return mLoginData;
}

void LoginManager::freeLoginData() { deleteIn(mMemGroupId, mLoginData); }

void LoginManager::setSessionInfo(const Authentication::SessionInfo* info) {
    if (info != nullptr)
        info->copyInto(*mSessionInfo, false);
}

void LoginManager::clearSessionInfo() {
    Authentication::SessionInfo empty(MEM_GROUP_FRAMEWORK_TEMP);
    empty.copyInto(*mSessionInfo, false);
}

void LoginManager::setSessionUserId(int64_t userId) { mSessionInfo->setUserId(userId); }

void LoginManager::setPersistedLoginInfo(const char* text, int64_t personaId, Authentication::TOKENTYPE tokenType) {
    char copy[sizeof(mPersistedLoginInfo.EncryptedLoginInfo)];
    // The text may be the stored one itself.
    vexor_strnzcpy(copy, text ? text : "", sizeof(copy));
    WipeSecret(mPersistedLoginInfo.EncryptedLoginInfo, sizeof(mPersistedLoginInfo.EncryptedLoginInfo));
    vexor_strnzcpy(mPersistedLoginInfo.EncryptedLoginInfo, copy, sizeof(mPersistedLoginInfo.EncryptedLoginInfo));
    WipeSecret(copy, sizeof(copy));
    mPersistedLoginInfo.PersonaId = personaId;
    mPersistedLoginInfo.TokenType = tokenType;
}

const PersistedLoginInfo* LoginManager::getPersistedLoginInfo() const {
    return mPersistedLoginInfo.EncryptedLoginInfo[0] != 0 ? &mPersistedLoginInfo : nullptr;
}

void LoginManager::setTelemetryServerResponse(const Util::GetTelemetryServerResponse* response) {
    if (response != nullptr)
        response->copyInto(*mTelemetryServer, false);
}

void LoginManager::setTickerServerResponse(const Util::GetTickerServerResponse* response) {
    if (response != nullptr)
        response->copyInto(*mTickerServer, false);
}

void LoginManager::onVexorStateChange(VexorStateProvider*, uint32_t, VexorState oldState, VexorState newState,
                                      VexorError) {
    setState(newState, mUserIndex, ERR_OK);
    if (newState <= CONNECT_TRANSITION && oldState >= CONNECTED && mStateMachine != nullptr) {
        if (LoginStateBase* state = mStateMachine->getState())
            state->clearLoginInfo();
        mStateMachine->changeState(LOGIN_STATE_INIT, -1, -1);
    }
}

// ---- delayed listener calls

void LoginManager::queueDelayed(DelayedKind kind, VexorError error, const PersonaList* personas) {
    QX::Allocator::ICoreAllocator* allocator = Allocator::getAllocator(MEM_GROUP_FRAMEWORK_TEMP);
    void* block = allocator ? allocator->Alloc(sizeof(DelayedCall), "LoginManager::DelayedCall",
                                               allocationFlags(MEM_GROUP_FRAMEWORK_TEMP))
                            : nullptr;
    if (block == nullptr)
        return;
    DelayedCall* call = new (block) DelayedCall{kind, error, nullptr, nullptr};
    if (personas != nullptr) {
        call->personas = new (QX::Allocator::detail::opNonArrayNew(), allocator, "LoginManager::DelayedCall::personas",
                              allocationFlags(MEM_GROUP_FRAMEWORK_TEMP))
            PersonaList(allocator, MEM_GROUP_FRAMEWORK_TEMP, "LoginManager::DelayedCall::personas");
        if (call->personas != nullptr)
            *call->personas = *personas;
    }
    if (mDelayedBack != nullptr)
        mDelayedBack->next = call;
    else
        mDelayedFront = call;
    mDelayedBack = call;
    mHub->getScheduler()->scheduleMethod(this, &LoginManager::runDelayed, this);
}

void LoginManager::runDelayed() {
    DelayedCall* call = mDelayedFront;
    if (call == nullptr)
        return;
    mDelayedFront = call->next;
    if (mDelayedFront == nullptr)
        mDelayedBack = nullptr;
    switch (call->kind) {
    case DELAYED_DISPLAY_LOGIN:
        mListeners.dispatch(&LoginManagerListener::onDisplayLogin);
        break;
    case DELAYED_DISPLAY_PERSONAS:
        mListeners.dispatch(&LoginManagerListener::onDisplayPersonas, static_cast<const PersonaList*>(call->personas));
        break;
    case DELAYED_SDK_ERROR:
        mListeners.dispatch(&LoginManagerListener::onSdkError, call->error);
        break;
    case DELAYED_LOGIN_FAILURE:
        mListeners.dispatch(&LoginManagerListener::onLoginFailure, call->error);
        break;
    case DELAYED_DISABLE_PERSONA_ERROR:
        mListeners.dispatch(&LoginManagerListener::onDisablePersonaError, call->error);
        break;
    case DELAYED_DISPLAY_TOS:
        mListeners.dispatch(&LoginManagerListener::onDisplayTos, getLoginData()->getTermsOfService());
        break;
    case DELAYED_DISPLAY_COUNTRY_SELECT:
        mListeners.dispatch(&LoginManagerListener::onDisplayCountrySelect);
        break;
    case DELAYED_DISPLAY_CREATE_ACCOUNT:
        mListeners.dispatch(&LoginManagerListener::onDisplayCreateAccount,
                            static_cast<const AccountCreationParameters*>(&getLoginData()->getCreateAccountParameters()));
        break;
    }
    freeDelayed(call);
}

void LoginManager::freeDelayed(DelayedCall* call) {
    QX::Allocator::ICoreAllocator* allocator = Allocator::getAllocator(MEM_GROUP_FRAMEWORK_TEMP);
    if (call->personas != nullptr)
        QX::Allocator::detail::DeleteObject(allocator, call->personas);
    call->~DelayedCall();
    allocator->Free(call, 0);
}

// ---- events of the current state

#define VEXOR_LOGIN_EVENT(call)                                     \
    do {                                                            \
        if (LoginStateBase* state = mStateMachine ? mStateMachine->getState() : nullptr) \
            state->call;                                            \
    } while (false)

void LoginManager::startLoginProcess() { VEXOR_LOGIN_EVENT(onStartLoginProcess()); }
void LoginManager::startDeviceLoginProcess(int8_t autoLogin, uint64_t deviceId) {
    VEXOR_LOGIN_EVENT(onStartDeviceLoginProcess(autoLogin, deviceId));
}
void LoginManager::startSilentLoginProcess(const PersistedLoginInfo* info) {
    VEXOR_LOGIN_EVENT(onStartSilentLoginProcess(info));
}
void LoginManager::login(const char* email, const char* password, const char* token,
                         Authentication::TOKENTYPE tokenType) {
    VEXOR_LOGIN_EVENT(onLogin(email, password, token, tokenType));
}
void LoginManager::loginPersona(const char* personaName, const char* password) {
    VEXOR_LOGIN_EVENT(onLoginPersona(personaName, password));
}
void LoginManager::loginDevice(const char* email) { VEXOR_LOGIN_EVENT(onLoginDevice(email)); }
void LoginManager::loginAsGuest(const char* name, int32_t a, int32_t b, int32_t c) {
    VEXOR_LOGIN_EVENT(onLoginAsGuest(name, a, b, c));
}
void LoginManager::logout() { VEXOR_LOGIN_EVENT(onLogout()); }
void LoginManager::cancelLogin() { VEXOR_LOGIN_EVENT(onCancelLogin()); }
void LoginManager::forgotPassword(const char* email) { VEXOR_LOGIN_EVENT(onForgotPassword(email)); }
void LoginManager::confirmMessage() { VEXOR_LOGIN_EVENT(onConfirmMessage()); }
void LoginManager::repromptDisplay() { VEXOR_LOGIN_EVENT(onRepromptDisplay()); }
void LoginManager::backDisplay() { VEXOR_LOGIN_EVENT(onBackDisplay()); }
void LoginManager::prepareForCreateAccount() { VEXOR_LOGIN_EVENT(onPrepareForCreateAccount()); }
void LoginManager::setCreateAccountInfo(const char* isoCountryCode, int32_t day, int32_t month, int32_t year) {
    VEXOR_LOGIN_EVENT(onSetCreateAccountInfo(isoCountryCode, day, month, year));
}
void LoginManager::getAccountInfo(const GetAccountInfoCb& callback) { VEXOR_LOGIN_EVENT(onGetAccountInfo(callback)); }
void LoginManager::acceptTos() { VEXOR_LOGIN_EVENT(onAcceptTos()); }
void LoginManager::rejectTos() { VEXOR_LOGIN_EVENT(onRejectTos()); }
void LoginManager::createAccount(const Authentication::CreateAccountParameters& params) {
    VEXOR_LOGIN_EVENT(onCreateAccount(params));
}
void LoginManager::associateAccount(const char* email, const char* password) {
    VEXOR_LOGIN_EVENT(onAssociateAccount(email, password));
}
void LoginManager::provideParentalEmail(const char* parentEmail) { VEXOR_LOGIN_EVENT(onParentsEmail(parentEmail)); }
void LoginManager::createPersona(const char* personaName) { VEXOR_LOGIN_EVENT(onCreatePersona(personaName)); }
void LoginManager::loginPersona(const char* personaName) { VEXOR_LOGIN_EVENT(onLoginPersona(personaName)); }
void LoginManager::logoutPersona() { VEXOR_LOGIN_EVENT(onLogoutPersona()); }
void LoginManager::disablePersona(const char* personaName) { VEXOR_LOGIN_EVENT(onDisablePersona(personaName)); }
void LoginManager::updateSpammable(bool globalOptin, bool thirdPartyOptin) {
    VEXOR_LOGIN_EVENT(onUpdateSpammable(globalOptin, thirdPartyOptin));
}
void LoginManager::updateEmailPassword(const char* email, const char* password) {
    VEXOR_LOGIN_EVENT(onUpdateEmailPassword(email, password));
}
void LoginManager::profileChanged() { VEXOR_LOGIN_EVENT(onProfileChanged()); }

#undef VEXOR_LOGIN_EVENT

// ---- settings and getters

VexorError LoginManager::xb360SetActiveUserIndex(uint32_t index) {
    if (getState() > CONNECTED)
        return SDK_ERR_INVALID_STATE;
    mActiveUserIndex = index;
    return ERR_OK;
}

void LoginManager::xb360SetMultiplayerPrivilegeCheck(uint8_t value) {
    mMultiplayerPrivilegeCheck = value;
    if (mLoginData != nullptr)
        mLoginData->setXb360CheckMultiplayerPrivilege(value);
}

void LoginManager::ps3SetMinimumAgeForContent(uint8_t value) {
    mMinimumAgeForContent = value;
    if (mLoginData != nullptr)
        mLoginData->setPs3MinimumAgeForContent(value);
}

uint32_t LoginManager::getVexorId() const { return mSessionInfo->getVexorUserId(); }
int64_t LoginManager::getUserId() const { return mSessionInfo->getUserId(); }
int64_t LoginManager::getPersonaId() const { return mSessionInfo->getPersonaDetails().getPersonaId(); }
const char* LoginManager::getPersonaName() const { return mSessionInfo->getPersonaDetails().getDisplayName(); }
const char* LoginManager::getEmail() const { return mSessionInfo->getEmail(); }
const char* LoginManager::getSessionKey() const { return mSessionInfo->getSessionKey(); }
bool LoginManager::isFirstLogin() const { return mSessionInfo->getIsFirstLogin() != 0; }
uint32_t LoginManager::getLastLoginTime() const { return mSessionInfo->getPersonaDetails().getLastAuthenticated(); }
int64_t LoginManager::getTitleLastLoginTime() const { return mSessionInfo->getLastLoginDateTime(); }
VexorError LoginManager::getLastLoginError() { return getLoginData()->getLastLoginError(); }
bool LoginManager::isUnderage() { return getLoginData()->getIsSpammable() == 0; }
bool LoginManager::getIsSpammable() { return getLoginData()->getIsSpammable() != 0; }
bool LoginManager::getCanAgeUp() { return getLoginData()->getCanAgeUp(); }
void LoginManager::getSpammable(bool& global, bool& thirdParty) { getLoginData()->getSpammable(global, thirdParty); }

}  // namespace LoginManager
}  // namespace Vexor
