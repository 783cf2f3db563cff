/*
 * Drives sign-in, account creation and password reminders for user 0 by answering the login
 * manager's steps. A request stores its data in mUser and the mode flags, then calls
 * actionStartLogin; the login manager calls back through the onDisplay methods, which choose their
 * answer from those flags. Progress is left in mLoginStatus or mRegisterStatus, depending on
 * mCreatingAccount. A start that comes too early, during a logout or without a connection, is put
 * off and resumed from the hub's scheduler or state changes.
 */
#include "online/client/LoginAndAccountCreation.h"

#include "online/client/StatsAndLeaderboards.h"
#include "online/client/VexorCore.h"
#include "online/client/OnlineLog.h"

#include "VexorSDK/allocator.h"
#include "VexorSDK/connectionmanager.h"
#include "VexorSDK/loginstatemachine.h"
#include "VexorSDK/vexorerrors.h"
#include "VexorSDK/vexorhub.h"
#include "authentication.h"
#include "kernovacodes.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace vdl {
namespace GR4 {

// Both permissions are read when actionCreateAccount fills its parameters, so they must be set
// before that step; they go out as 1 or 0.
bool gQXEmailAllowed = false;
bool gThirdPartyEmailAllowed = false;

// The volatile pointer keeps the compiler from dropping these writes as dead stores when the
// memory is freed right afterwards.
void WipeBytes(void* data, size_t length) {
    volatile unsigned char* bytes = static_cast<volatile unsigned char*>(data);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = 0;
}

SampleUser::~SampleUser() {
    WipePassword();
    delete[] mEmail;
    delete[] mPersonaName;
    delete[] mKernovaId;
}

// The copy is made before the old text is freed, so `text` may point at the field itself. Null
// empties the field.
void SampleUser::SetText(char*& field, const char* text) {
    char* copy = nullptr;
    if (text != nullptr) {
        size_t length = std::strlen(text);
        copy = new char[length + 1];
        std::memcpy(copy, text, length + 1);
    }
    delete[] field;
    field = copy;
}

// Overwrites the text up to its terminator before freeing it. The pointer is nulled, so calling
// this again, as the destructor may, does nothing.
void SampleUser::WipePassword() {
    if (mPassword != nullptr)
        WipeBytes(mPassword, std::strlen(mPassword));
    delete[] mPassword;
    mPassword = nullptr;
}

namespace {

// Keeps at most 15 characters and the terminator; longer text is cut, and null gives an empty
// string.
void CopyCode(char (&field)[16], const char* text) {
    std::snprintf(field, sizeof field, "%s", text != nullptr ? text : "");
}

}  // namespace

LoginAndAccountCreation* LoginAndAccountCreation::mInstance = nullptr;

// mUser exists from here on and is replaced only by reset, so the other methods use it without a
// null check.
LoginAndAccountCreation::LoginAndAccountCreation() : mUser(new SampleUser()) {}

LoginAndAccountCreation* LoginAndAccountCreation::get() {
    if (mInstance == nullptr)
        mInstance = new LoginAndAccountCreation();
    return mInstance;
}

// Deleting the user also wipes its password, and pointers taken from the old mUser are dead
// afterwards. The login manager is not told. A start that was already scheduled finds
// mStartAfterLogout false and does nothing.
void LoginAndAccountCreation::reset() {
    delete mUser;
    mUser = new SampleUser();
    mBirthDay = mBirthMonth = mBirthYear = 0;
    mCountry[0] = mLanguage[0] = 0;
    mLoginStatus = mRegisterStatus = 0;
    mCreatingAccount = mForgotPassword = false;
    mStartAfterLogout = false;
    mReconnect = eReconnectNone;
    mPersistedLoginInfo = nullptr;
    WipeBytes(&mPersistedLoginCopy, sizeof mPersistedLoginCopy);
    // The wipe left raw zero bytes; this assignment gives the fields the type's own initial values
    // again.
    mPersistedLoginCopy = Vexor::LoginManager::PersistedLoginInfo();
    mLastState = Vexor::VexorStateProvider::DEACTIVATED;
}

Vexor::LoginManager::LoginManager* LoginAndAccountCreation::manager() {
    Vexor::VexorHub* hub = VexorCore::get()->getVexorHub();
    return hub != nullptr ? hub->getLoginManager(0) : nullptr;
}

// Answers -1 when there is no login manager or state machine, so callers can compare the result
// with a named step without testing for null first.
int32_t LoginAndAccountCreation::loginStep() {
    Vexor::LoginManager::LoginManager* login = manager();
    Vexor::LoginManager::LoginStateMachine* steps = login != nullptr ? login->getStateMachine() : nullptr;
    return steps != nullptr ? steps->getStateId() : -1;
}

// Passes two gates before the process starts: no logout answer may be outstanding, and the
// connection must be up. A closed gate records what is awaited and returns; the start is then
// tried again later, so callers need not repeat the request.
void LoginAndAccountCreation::actionStartLogin() {
    Vexor::LoginManager::LoginManager* login = manager();
    if (login == nullptr)
        return;
    if (login->getLogoutAnswerDue()) {
        // The login manager refuses a login until the logout's answer is in.
        if (!mStartAfterLogout) {
            OnlineLog("LoginAndAccountCreation::actionStartLogin - once the logout is answered\n");
            // The flag also means that a poll is scheduled: three requests during one logout still
            // leave a single job.
            mStartAfterLogout = true;
            startAfterLogoutLater();
        }
        return;
    }
    mStartAfterLogout = false;
    // A connection the SDK dropped (rejected terms end it) is opened again
    // first: the process starts once it is up, and a refused connection is
    // the online screens' connection error.
    Vexor::VexorHub* hub = VexorCore::get()->getVexorHub();
    const Vexor::VexorStateProvider::VexorState connection =
        hub != nullptr ? hub->getConnectionManager()->getState() : Vexor::VexorStateProvider::DEACTIVATED;
    // Covers the states from INITIALIZED up to, but not including, CONNECTED. Requests made while
    // a reconnect is already under way change nothing and simply wait for it.
    if (connection >= Vexor::VexorStateProvider::INITIALIZED && connection < Vexor::VexorStateProvider::CONNECTED) {
        if (mReconnect == eReconnectNone) {
            OnlineLog("LoginAndAccountCreation::actionStartLogin - once connected again\n");
            mReconnect = eReconnectAfterDisconnect;
            reconnectIfDown(connection);
        }
        return;
    }
    mReconnect = eReconnectNone;
    // Listening has to begin before the process does, or its first step could pass without an
    // answer.
    login->addListener(this);
    login->startLoginProcess();
}

// Called at once by actionStartLogin and again on the state change to INITIALIZED, so the connect
// goes out as soon as the connection is fully down, whichever comes first.
void LoginAndAccountCreation::reconnectIfDown(Vexor::VexorStateProvider::VexorState connection) {
    // Until a disconnect under way has ended, a connect is not taken.
    if (mReconnect != eReconnectAfterDisconnect || connection != Vexor::VexorStateProvider::INITIALIZED)
        return;
    // Set before the connect, so that a state change it causes is read as the outcome of this
    // attempt and not as the end of the old disconnect.
    mReconnect = eReconnectConnecting;
    VexorCore::get()->runConnect();
}

// Schedules one check after kLogoutPollMs; startAfterLogout schedules the next one while the
// answer is still due. Without a hub the flag is dropped, since a flag left set would make later
// requests wait for a job that does not exist.
void LoginAndAccountCreation::startAfterLogoutLater() {
    Vexor::VexorHub* hub = VexorCore::get()->getVexorHub();
    if (hub == nullptr) {
        mStartAfterLogout = false;
        return;
    }
    hub->getScheduler()->scheduleMethod(this, &LoginAndAccountCreation::startAfterLogout, this, kLogoutPollMs);
}

// A logout, a reset or a start made in the meantime clears the flag, and the job then ends without
// starting anything.
void LoginAndAccountCreation::startAfterLogout() {
    if (!mStartAfterLogout)
        return;
    Vexor::LoginManager::LoginManager* login = manager();
    if (login != nullptr && login->getLogoutAnswerDue()) {
        startAfterLogoutLater();
        return;
    }
    // Cleared first, because actionStartLogin takes a set flag to mean that a poll is already
    // scheduled.
    mStartAfterLogout = false;
    actionStartLogin();
}

// Either answers the prompt that is still open after a refused login, or starts a whole new
// process whose onDisplayLogin reads the stored credentials. `password` must not be mUser's own
// buffer, which is wiped and freed before the new text is copied.
void LoginAndAccountCreation::startLoginProcess(const char* email, const char* password) {
    // Credentials typed by the player: a token kept from an earlier sign-in
    // would sign the previous account in instead, and a reminder the SDK
    // refused would be sent in the login's place.
    mPersistedLoginInfo = nullptr;
    mForgotPassword = false;
    // Only a login refused at the prompt leaves the prompt waiting for new
    // credentials; a cancelled process (its logout due or answered) starts
    // again.
    Vexor::LoginManager::LoginManager* const current = manager();
    // The step test also guards `current`: without a manager loginStep gives -1, so the right-hand
    // side is not reached with a null pointer.
    if (mLoginStatus == 1 && loginStep() == Vexor::LoginManager::LOGIN_STATE_LOGIN_PROMPT &&
        !current->getLogoutAnswerDue()) {
        OnlineLog("LoginAndAccountCreation::startLoginProcess - attempting to login after a failure");
        mLoginStatus = 0;
        SampleUser::SetText(mUser->mEmail, email);
        mUser->WipePassword();
        SampleUser::SetText(mUser->mPassword, password);
        current->login(email, password, nullptr, Vexor::Authentication::UNKNOWN);
        return;
    }
    mLoginStatus = 0;
    mCreatingAccount = false;
    OnlineLog("LoginAndAccountCreation::startLoginProcess\n");
    SampleUser::SetText(mUser->mEmail, email);
    mUser->WipePassword();
    SampleUser::SetText(mUser->mPassword, password);
    actionStartLogin();
}

// Gives the prompt one answer, and the order decides which: a requested reminder, then a persisted
// token, then account creation, then e-mail and password. This is why the methods that start a
// process clear the flags of the modes they do not want.
void LoginAndAccountCreation::onDisplayLogin() {
    Vexor::LoginManager::LoginManager* login = manager();
    if (login == nullptr)
        return;
    if (mForgotPassword) {
        OnlineLog("do forgot password");
        // Cleared before the request, so the reminder is sent once and the next prompt is a normal
        // login.
        mForgotPassword = false;
        login->forgotPassword(mUser->mEmail);
        return;
    }
    // The pointer only tells that a token was kept; the data comes from the object's own copy,
    // which does not depend on the SDK's storage.
    if (mPersistedLoginInfo != nullptr) {
        OnlineLog("do persisted login");
        login->login(nullptr, nullptr, mPersistedLoginCopy.EncryptedLoginInfo, mPersistedLoginCopy.TokenType);
        return;
    }
    OnlineLog("LoginAndAccountCreation::onDisplayLogin\n");
    OnlineLog("login e-mail: %s", mUser->mEmail != nullptr ? mUser->mEmail : "");
    if (mCreatingAccount)
        login->prepareForCreateAccount();
    else
        login->login(mUser->mEmail, mUser->mPassword, nullptr, Vexor::Authentication::UNKNOWN);
}

// Leaves mPersistedLoginInfo and mUser untouched, so onDisplayLogin signs in with the kept token
// or, without one, with the stored e-mail and password.
void LoginAndAccountCreation::startSilentLogin() {
    OnlineLog("LoginAndAccountCreation::startSilentLogin");
    mCreatingAccount = mForgotPassword = false;
    mLoginStatus = 0;
    actionStartLogin();
}

// Needs a login process only to reach the prompt, where onDisplayLogin sends the reminder in place
// of a login.
void LoginAndAccountCreation::forgotPassword(const char* email) {
    SampleUser::SetText(mUser->mEmail, email);
    mForgotPassword = true;
    actionStartLogin();
}

void LoginAndAccountCreation::onForgotPasswordError(Vexor::VexorError error) {
    // The reminder's outcome reaches the screens through the community
    // module's own listener; the login status stays as it is, so the next
    // login starts a new process.
    OnlineLog("LoginAndAccountCreation::onForgotPasswordError: %s\n",
                               Vexor::ErrorHelp::getErrorDescription(error));
    cancelLogin();
}

// Stores everything up front because the SDK asks for it piece by piece: country and birth date at
// the country step, the full set at the account step, and a persona after that.
void LoginAndAccountCreation::startCreateAccountProcess(const char* email, const char* password, const char* country,
                                                        const char* language, int birthDay, int birthMonth,
                                                        int birthYear) {
    CopyCode(mCountry, country);
    CopyCode(mLanguage, language);
    mBirthDay = birthDay;
    mBirthMonth = birthMonth;
    mBirthYear = birthYear;
    mCreatingAccount = true;
    mForgotPassword = false;
    mRegisterStatus = 0;
    // Must be cleared, since onDisplayLogin tests for a token before it looks at mCreatingAccount
    // and would sign in instead of registering.
    mPersistedLoginInfo = nullptr;
    OnlineLog("LoginAndAccountCreation(%p)::startCreateAccountProcess: country = %s - language = %s \n",
                               static_cast<void*>(this), mCountry, mLanguage);
    OnlineLog("LoginAndAccountCreation::startCreateAccountProcess\n");
    SampleUser::SetText(mUser->mEmail, email);
    mUser->WipePassword();
    SampleUser::SetText(mUser->mPassword, password);
    actionStartLogin();
}

void LoginAndAccountCreation::onDisplayCountrySelect() { actionSetCreateAccountInfo(); }

void LoginAndAccountCreation::actionSetCreateAccountInfo() {
    OnlineLog("LoginAndAccountCreation::actionSetCreateAccountInfo\n");
    if (Vexor::LoginManager::LoginManager* login = manager())
        login->setCreateAccountInfo(mCountry, mBirthDay, mBirthMonth, mBirthYear);
}

void LoginAndAccountCreation::onDisplayTos(const char*) {}

void LoginAndAccountCreation::onDisplayCreateAccount(const Vexor::LoginManager::AccountCreationParameters*) {
    actionCreateAccount();
}

// Reads e-mail and password from mUser, so they must stay there until this step; a missing one is
// sent as an empty string.
void LoginAndAccountCreation::actionCreateAccount() {
    OnlineLog("LoginAndAccountCreation::actionCreateAccount\n");
    OnlineLog("LoginAndAccountCreation(%p) Country used: %s - Language used: %s \n",
                               static_cast<void*>(this), mCountry, mLanguage);
    Vexor::LoginManager::LoginManager* login = manager();
    if (login == nullptr)
        return;
    Vexor::Authentication::CreateAccountParameters params(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    params.setEmail(mUser->mEmail != nullptr ? mUser->mEmail : "");
    params.setPassword(mUser->mPassword != nullptr ? mUser->mPassword : "");
    params.setBirthDay(mBirthDay);
    params.setBirthMonth(mBirthMonth);
    params.setBirthYear(mBirthYear);
    params.setIsoCountryCode(mCountry);
    params.setIsoLanguageCode(mLanguage);
    params.setQxEmailAllowed(gQXEmailAllowed ? 1 : 0);
    params.setThirdPartyEmailAllowed(gThirdPartyEmailAllowed ? 1 : 0);
    OnlineLog("createAccount\n");
    login->createAccount(params);
    params.setPassword("");
}

// Signs in with the first persona on the list: given "Ann" and "Bo", it takes "Ann". With no
// persona it stops and leaves register status 3 or login status 2, and the process waits for
// createPersona to supply a name.
void LoginAndAccountCreation::onDisplayPersonas(const Vexor::LoginManager::PersonaList* personas) {
    OnlineLog("LoginAndAccountCreation::onDisplayPersonas\n");
    Vexor::LoginManager::LoginManager* login = manager();
    bool empty = personas == nullptr || personas->empty();
    const char* first = "";
    if (!empty && (*personas)[0] != nullptr && (*personas)[0]->getDisplayName() != nullptr)
        first = (*personas)[0]->getDisplayName();
    if (mCreatingAccount) {
        // Stays at 3 only when the list is empty; otherwise it becomes 4 within this same call.
        mRegisterStatus = 3;
        if (empty) {
            OnlineLog("No personas found during registration.\n");
            return;
        }
        mRegisterStatus = 4;
        OnlineLog("Found persona during registration: %s\n", first);
        SampleUser::SetText(mUser->mPersonaName, first);
        if (login != nullptr)
            login->loginPersona(first);
        return;
    }
    if (empty) {
        OnlineLog("No personas found.\n");
        mLoginStatus = 2;
        return;
    }
    OnlineLog("loginPersona %s\n", first);
    SampleUser::SetText(mUser->mPersonaName, first);
    if (login != nullptr)
        login->loginPersona(mUser->mPersonaName);
}

// Clears an earlier refusal first, so that a new one can be told from the old. Register status 1
// or 2 and login status 1 go back to 0; other values, such as login status 2 for no persona, stay
// as they are.
void LoginAndAccountCreation::createPersona(const char* name) {
    if (mCreatingAccount) {
        if (mRegisterStatus == 1 || mRegisterStatus == 2)
            mRegisterStatus = 0;
    } else if (mLoginStatus == 1) {
        mLoginStatus = 0;
    }
    SampleUser::SetText(mUser->mPersonaName, name);
    OnlineLog("LoginAndAccountCreation::createPersona\n");
    OnlineLog("create persona %s", mUser->mPersonaName != nullptr ? mUser->mPersonaName : "");
    if (Vexor::LoginManager::LoginManager* login = manager())
        login->createPersona(mUser->mPersonaName != nullptr ? mUser->mPersonaName : "");
}

// Does two jobs: it moves a pending reconnect along, and on AUTHENTICATED it copies the account's
// identity into mUser and keeps the token for a later silent login.
void LoginAndAccountCreation::onVexorStateChange(Vexor::VexorStateProvider*, uint32_t,
                                                 Vexor::VexorStateProvider::VexorState,
                                                 Vexor::VexorStateProvider::VexorState newState, Vexor::VexorError) {
    mLastState = newState;
    if (mReconnect != eReconnectNone) {
        if (newState == Vexor::VexorStateProvider::CONNECTED) {
            // Started from the scheduler, not inside the hub's announcement.
            mReconnect = eReconnectNone;
            if (!mStartAfterLogout) {
                mStartAfterLogout = true;
                startAfterLogoutLater();
            }
        } else if (newState == Vexor::VexorStateProvider::INITIALIZED) {
            // INITIALIZED has two meanings here. After a connect was sent it means the attempt
            // failed, so waiting ends and a later request may try again; before that it means the
            // disconnect is complete and the connect can go out.
            if (mReconnect == eReconnectConnecting)
                mReconnect = eReconnectNone;
            else
                reconnectIfDown(newState);
        }
    }
    if (newState != Vexor::VexorStateProvider::AUTHENTICATED)
        return;
    Vexor::LoginManager::LoginManager* login = manager();
    if (mCreatingAccount)
        mRegisterStatus = 5;
    else
        mLoginStatus = 3;
    if (login == nullptr)
        return;
    mUser->mUserId = static_cast<int32_t>(login->getVexorId());
    delete[] mUser->mKernovaId;
    mUser->mKernovaId = new char[32];
    // A 64-bit id has at most 20 digits, so 32 bytes hold it with its terminator.
    std::snprintf(mUser->mKernovaId, 32, "%" PRIu64, static_cast<uint64_t>(login->getUserId()));
    if (mUser->mPersonaName == nullptr || std::strcmp(mUser->mPersonaName, login->getPersonaName()) != 0)
        SampleUser::SetText(mUser->mPersonaName, login->getPersonaName());
    OnlineLog("Logged in user's kernova Id: %s", mUser->mKernovaId);
    mPersistedLoginInfo = login->getPersistedLoginInfo();
    // Copied by value, so that onDisplayLogin can use the token later; without a new token the
    // copy is left alone and the null pointer marks it as unused.
    if (mPersistedLoginInfo != nullptr)
        mPersistedLoginCopy = *mPersistedLoginInfo;
    OnlineLog("logged in user's id: %d\n", mUser->mUserId);
    UserManagement::get()->lookupUserIpGeoLocation(mUser->mUserId);
}

// Drops the token and the password before asking the SDK to log out, so a later silent login
// cannot use them. E-mail and persona name stay in mUser. Lowering mStartAfterLogout stops a start
// that was waiting in the scheduler.
void LoginAndAccountCreation::logout() {
    OnlineLog("LoginAndAccountCreation::logout\n");
    mLoginStatus = 0;
    mRegisterStatus = 0;
    mPersistedLoginInfo = nullptr;
    WipeBytes(&mPersistedLoginCopy, sizeof mPersistedLoginCopy);
    mUser->WipePassword();
    mStartAfterLogout = false;
    if (Vexor::LoginManager::LoginManager* login = manager())
        login->logout();
}

void LoginAndAccountCreation::cancelLogin() {
    OnlineLog("LoginAndAccountCreation::cancelLogin()");
    if (Vexor::LoginManager::LoginManager* login = manager())
        login->cancelLogin();
}

// Shared ending for a process that stopped with an error. Once the user is authenticated the error
// is ignored altogether. `status` chooses whether the screens see a failure: status 1 is then set
// for registration or login; otherwise only mLastError changes.
void LoginAndAccountCreation::endLoginProcess(Vexor::VexorError error, const char* handler, bool status) {
    const int32_t step = loginStep();
    if (step == Vexor::LoginManager::LOGIN_STATE_AUTHENTICATED)
        return;
    if (status && mCreatingAccount)
        mRegisterStatus = 1;
    else if (status)
        mLoginStatus = 1;
    VexorCore::get()->mLastError = error;
    OnlineLog("LoginAndAccountCreation::%s: %s\n", handler,
                               Vexor::ErrorHelp::getErrorDescription(error));
    // Cancels only when the process has moved past its initial step, as there is nothing to cancel
    // before that.
    if (step > Vexor::LoginManager::LOGIN_STATE_INIT)
        cancelLogin();
}

// Does not cancel: the prompt stays open, and status 1 is what lets startLoginProcess send new
// credentials to it directly.
void LoginAndAccountCreation::onLoginFailure(Vexor::VexorError error) {
    mLoginStatus = 1;
    VexorCore::get()->mLastError = error;
    OnlineLog("LoginAndAccountCreation::onLoginFailure: %s\n",
                               Vexor::ErrorHelp::getErrorDescription(error));
}

void LoginAndAccountCreation::onCreateAccountError(Vexor::VexorError error,
                                                   const Vexor::LoginManager::FieldValidationErrorList* fieldErrors) {
    // The rejected fields are only logged; the screens learn of the failure through register
    // status 1 and mLastError.
    if (error == Vexor::AUTH_ERR_INVALID_FIELD && fieldErrors != nullptr) {
        for (const Vexor::Authentication::FieldValidationError* entry : fieldErrors->getList()) {
            if (entry == nullptr)
                continue;
            OnlineLog(
                "Field: %s, Error: %s\n",
                Vexor::Authentication::KernovaField::CodeToString(
                    static_cast<Vexor::Authentication::KernovaField::Code>(entry->getField())),
                Vexor::Authentication::KernovaCause::CodeToString(
                    static_cast<Vexor::Authentication::KernovaCause::Code>(entry->getError())));
        }
    }
    mRegisterStatus = 1;
    VexorCore::get()->mLastError = error;
    if (Vexor::LoginManager::LoginManager* login = manager())
        login->cancelLogin();
    OnlineLog("LoginAndAccountCreation::onCreateAccountError\n");
    VexorCore::reportVexorError(error);
}

// The process is not cancelled, so createPersona can be called again with another name and resets
// the status set here.
void LoginAndAccountCreation::onCreatePersonaError(Vexor::VexorError error) {
    if (mCreatingAccount)
        mRegisterStatus = 2;
    else
        mLoginStatus = 1;
    VexorCore::get()->mLastError = error;
    OnlineLog("LoginAndAccountCreation::onCreatePersonaError\n");
}

void LoginAndAccountCreation::onLoginPersonaError(Vexor::VexorError) {
    OnlineLog("LoginAndAccountCreation::onLoginPersonaError\n");
}

}  // namespace GR4
}  // namespace vdl
