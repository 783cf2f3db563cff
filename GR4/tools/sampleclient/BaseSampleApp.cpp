/*
 * Runs a console client: it starts the network layer, creates the hub, connects, then polls in a
 * loop until an optional time limit ends it and everything is torn down in reverse dependency
 * order. The hub, its adapter and the two controllers are static pointers, while a single handler
 * object receives the hub's state changes. Login is driven by callbacks: a start call stores the
 * credentials, and the login manager's later callbacks read them and answer with the next request.
 * One flag decides whether those callbacks follow the login or the account creation path, and
 * status numbers record how far each has come.
 */
#include "BaseSampleApp.h"

#include "GR4/OnlineClient.h"
#include "GameController.h"

#include "VexorOS/VexorAllocator.h"
#include "authentication.h"
#include "VexorSDK/connectionmanager.h"
#include "VexorSDK/vexornetworkadapter/connapiadapter.h"

#include <TavvySDK/tavvysock/netconn.h>
#include <TavvySDK/tavvysock/tavvylib.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace vdl {
namespace GR4 {

namespace {

const char* const kSdkVersion = "2.11.5.3";

// Built on first use and kept until the program exits, so it outlives the hub that is given it in
// Run and shut down in Close.
VexorOS::VexorAllocator& SampleAllocator() {
    static VexorOS::VexorAllocator allocator;
    return allocator;
}

// Text too long for the field is cut, and the result is still terminated: a field of 8 bytes keeps
// at most 7 characters. Null is stored as an empty string.
void CopyField(char* field, size_t size, const char* text) {
    std::snprintf(field, size, "%s", text != nullptr ? text : "");
}

const char* Text(const char* text) { return text != nullptr ? text : ""; }

// Adding and removing the state handler must name the same object, so both go through this one
// instance. It lives until exit and therefore outlasts its registration.
BaseSampleApp& StateHandler() {
    static BaseSampleApp handler;
    return handler;
}

}  // namespace

// These stay null until Run sets them, and a failed hub start leaves the adapter and controllers
// null. Update, Close and shutDown rely on that to know what exists.
Vexor::VexorHub* BaseSampleApp::mVexorHub = nullptr;
Vexor::VexorNetworkAdapter::ConnApiAdapter* BaseSampleApp::mConnApiAdapter = nullptr;
LoginController* BaseSampleApp::loginController = nullptr;
GameController* BaseSampleApp::gameController = nullptr;
// Optional hooks: null switches each one off.
void (*BaseSampleApp::mVexorLogFunction)(const char*, void*) = nullptr;
int32_t (*BaseSampleApp::mTavvysockLogFunction)(void*, const char*) = nullptr;
void (*BaseSampleApp::mTerminalUpdate)() = nullptr;
// Zero means no limit, so Run then loops without end.
uint32_t BaseSampleApp::mRunLimitMs = 0;
Vexor::VexorStateProvider::VexorState BaseSampleApp::mLastState = Vexor::VexorStateProvider::DEACTIVATED;

// Run hands this function to the hub once. The hook is looked up on each call, so it can be set or
// replaced after the hub has started.
void BaseSampleApp::VexorLogging(const char* text, void* data) {
    if (mVexorLogFunction != nullptr)
        mVexorLogFunction(text, data);
}

// The answer is 0 with or without a hook; the hook's own result is dropped.
int32_t BaseSampleApp::TavvySockDebugHook(void* data, const char* text) {
    if (mTavvysockLogFunction != nullptr)
        mTavvysockLogFunction(data, text);
    return 0;
}

const char* BaseSampleApp::GetTavvySockVersion() {
    static char version[512];
    std::snprintf(version, sizeof version, "%d.%d.%d.%d", 7, 7, 0, 0);
    return version;
}

void BaseSampleApp::LogError(Vexor::VexorError error) {
    std::printf("Vexor error: %s (%s)\n", Vexor::ErrorHelp::getErrorName(error),
                Vexor::ErrorHelp::getErrorDescription(error));
}

// Without a hub it still idles the network layer. Run calls it on both sides of its sleep, so work
// that came in during the wait is handled before the terminal hook runs.
void BaseSampleApp::Update() {
    NetConnIdle();
    if (mVexorHub != nullptr)
        mVexorHub->idle();
}

// The order matters: the handler is removed and the adapter detached while the hub still exists,
// then the hub is shut down, then the adapter is deleted, and the network layer they use stops
// last. Clearing the pointers keeps Update and a second call away from freed objects.
void BaseSampleApp::Close() {
    std::printf("VexorSetup::Close\n");
    if (mVexorHub != nullptr) {
        mVexorHub->removeUserStateEventHandler(&StateHandler(), 0);
        if (mConnApiAdapter != nullptr)
            mConnApiAdapter->detachHub();
        Vexor::VexorHub::shutdown(mVexorHub);
        mVexorHub = nullptr;
    }
    delete mConnApiAdapter;
    mConnApiAdapter = nullptr;
    NetConnShutdown(0);
}

// The controllers go before Close because LoginController holds a login manager obtained from the
// hub and has to unregister from it while the hub is alive.
void BaseSampleApp::shutDown() {
    if (loginController != nullptr) {
        // This must precede the delete: the destructor does not unregister the listener, so the
        // manager would be left with a pointer to a freed object.
        loginController->shutDown();
        delete loginController;
        loginController = nullptr;
    }
    if (gameController != nullptr) {
        gameController->shutDown();
        delete gameController;
        gameController = nullptr;
    }
    Close();
    std::fflush(stdout);
}

// The error argument is ignored; a null message list prints only the heading.
void BaseSampleApp::ConnectionMessagesCb(Vexor::VexorError,
                                         const Vexor::TdfPrimitiveVector<Vexor::TdfString<1025>>* messages) {
    std::printf("BaseSampleApp::ConnectionMessagesCb\n");
    if (messages != nullptr) {
        for (uint32_t index = 0; index < messages->size(); ++index)
            std::printf("  %s", (*messages)[index].c_str());
    }
}

// Blocks the calling thread until the time limit is reached, then shuts everything down itself.
// The limit counts from the start of this call, so setup time is included.
void BaseSampleApp::Run() {
    const auto started = std::chrono::steady_clock::now();
    std::printf("VEXOR_SDK_VERSION = %s\n", kSdkVersion);
    std::printf("network library %s\n", GetTavvySockVersion());
    NetConnStartup("");
    // Comes after NetConnStartup because the tick is read from the network library.
    SampleAllocator().MemPlayerSetInitialTick(NetTick());

    Vexor::VexorHub::InitParameters params;
    CopyField(params.ServiceName, sizeof params.ServiceName, OnlineClient::ServiceName());
    CopyField(params.ClientName, sizeof params.ClientName, OnlineClient::ClientName());
    CopyField(params.ClientVersion, sizeof params.ClientVersion, OnlineClient::ClientVersion());
    CopyField(params.ClientSkuId, sizeof params.ClientSkuId, OnlineClient::SkuId());
    params.OutgoingBufferSize = 8096;
    params.DefaultIncomingPacketSize = 8096;
    params.Locale = OnlineClient::LocaleOf("en", "US");
    params.Environment = Vexor::ENVIRONMENT_STEST;
    // Applied after the fields are filled, so whatever it changes wins over the values above. The
    // service name printed next is the one left by this call.
    OnlineClient::ApplyBundleService(params);
    std::printf("Vexor::VexorHub::initialize to vexor server with service name %s (%s)\n", params.ServiceName,
                Vexor::EnvironmentTypeToString(Vexor::ENVIRONMENT_STEST));
    Vexor::VexorError result =
        Vexor::VexorHub::initialize(&mVexorHub, params, &SampleAllocator(), &BaseSampleApp::VexorLogging, nullptr);
    if (result != Vexor::ERR_OK)
        LogError(result);

    // If the hub did not start, the error has been logged and this setup is skipped. The loop
    // below still runs, with both controllers null.
    if (mVexorHub != nullptr && result == Vexor::ERR_OK) {
        mConnApiAdapter = new Vexor::VexorNetworkAdapter::ConnApiAdapter(
            mVexorHub, true, false, nullptr, 21, true, Vexor::MEM_GROUP_FRAMEWORK_TEMP, 357,
            Vexor::VexorNetworkAdapter::PLATFORM_TYPE_DEFAULT);
        // Registered before connect so that no state change caused by the connection is missed.
        // The index 0 has to match the one used for removal in Close.
        mVexorHub->addUserStateEventHandler(&StateHandler(), 0);
        std::printf("connect\n");
        mVexorHub->getConnectionManager()->connect(
            Vexor::ConnectionManager::ConnectionManager::ConnectCb(&BaseSampleApp::ConnectionMessagesCb), false);
        // Created after connect has been called, which is why onVexorStateChange tests the pointer
        // before using it.
        loginController = new LoginController(mVexorHub->getLoginManager(0));
        gameController = new GameController();
        // 22000 unless the settings give two clients on one machine their own ports.
        gameController->init(mConnApiAdapter, OnlineClient::GamePort());
    }
    std::fflush(stdout);

    for (;;) {
        Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Update();
        if (mTerminalUpdate != nullptr)
            mTerminalUpdate();
        std::fflush(stdout);
        const auto elapsed = std::chrono::steady_clock::now() - started;
        // Tested once per pass, so the run can overshoot by about one pass. With a limit of 25 ms
        // and passes ending at 14, 24 and 34 ms, it stops at 34.
        if (mRunLimitMs != 0 &&
            std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() >= int64_t(mRunLimitMs))
            break;
    }
    shutDown();
}

// The new state is stored before the error is looked at, so mLastState holds it even when the
// change arrived with an error.
void BaseSampleApp::onVexorStateChange(Vexor::VexorStateProvider*, uint32_t, Vexor::VexorStateProvider::VexorState,
                                       Vexor::VexorStateProvider::VexorState newState, Vexor::VexorError error) {
    mLastState = newState;
    std::printf("BaseSampleApp::onVexorStateChange:\n  %s\n", Vexor::VexorStateProvider::VexorStateToString(newState));
    const bool connected = newState == Vexor::VexorStateProvider::CONNECTED;
    const bool authenticated = newState == Vexor::VexorStateProvider::AUTHENTICATED;
    // A connected or authenticated state that carries an error counts as a failure: it is logged,
    // and the login controller is not told.
    if ((connected || authenticated) && error != Vexor::ERR_OK) {
        LogError(error);
        return;
    }
    if (connected)
        std::printf("We are connected!\n");
    if (authenticated) {
        std::printf("You are now logged in!\n");
        if (loginController != nullptr)
            loginController->authenticated();
    }
}

// The manager keeps a pointer to this object, so it must stay at one address until shutDown has
// been called. With a null manager the object works, but its requests are never sent.
LoginController::LoginController(Vexor::LoginManager::LoginManager* manager) : mLoginManager(manager) {
    if (mLoginManager != nullptr)
        mLoginManager->addListener(this);
}

LoginController::~LoginController() { mUser.WipePassword(); }

// Clearing the pointer turns later requests into no-ops, since they test it first.
void LoginController::shutDown() {
    if (mLoginManager != nullptr)
        mLoginManager->removeListener(this);
    mLoginManager = nullptr;
}

// The credentials are stored before the process starts because onDisplayLogin reads them, possibly
// before this call returns. mLoginStatus goes from 0 here to 1 on a login failure, 2 when no
// persona exists, or 3 once authenticated.
void LoginController::startLoginProcess(const char* email, const char* password) {
    mLoginStatus = 0;
    mRegistering = false;
    SampleUser::SetText(mUser.mEmail, email);
    mUser.WipePassword();
    SampleUser::SetText(mUser.mPassword, password);
    if (mLoginManager != nullptr)
        mLoginManager->startLoginProcess();
}

// Starts the same login process as a plain login; mRegistering makes onDisplayLogin turn off
// towards account creation. The unnamed arguments are ignored, and onDisplayCountrySelect supplies
// fixed values instead. mRegisterStatus runs from 0 through 3 and 4 to 5 on success, with 1 for an
// account error and 2 for a persona error.
void LoginController::startCreateAccountProcess(const char* email, const char* password, const char*, int, int, int) {
    mRegistering = true;
    mRegisterStatus = 0;
    SampleUser::SetText(mUser.mEmail, email);
    mUser.WipePassword();
    SampleUser::SetText(mUser.mPassword, password);
    if (mLoginManager != nullptr)
        mLoginManager->startLoginProcess();
}

// The point where the two paths part: registration asks for the account creation steps, while a
// login sends the stored credentials at once.
void LoginController::onDisplayLogin() {
    std::printf("LoginController::onDisplayLogin\n");
    if (mLoginManager == nullptr)
        return;
    if (mRegistering)
        mLoginManager->prepareForCreateAccount();
    else
        mLoginManager->login(Text(mUser.mEmail), Text(mUser.mPassword), nullptr, Vexor::Authentication::UNKNOWN);
}

void LoginController::onDisplayCountrySelect() {
    std::printf("LoginController::onDisplayCountrySelect\n");
    if (mLoginManager != nullptr)
        mLoginManager->setCreateAccountInfo("US", 1, 1, 1980);
}

// Accepts straight away without showing the text, so the flow never waits for a user here.
void LoginController::onDisplayTos(const char*) {
    std::printf("acceptTos\n");
    if (mLoginManager != nullptr)
        mLoginManager->acceptTos();
}

void LoginController::onDisplayCreateAccount(const Vexor::LoginManager::AccountCreationParameters* offered) {
    std::printf("LoginController::onDisplayCreateAccount\n");
    if (mLoginManager == nullptr)
        return;
    Vexor::Authentication::CreateAccountParameters params(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    // The offered values are copied first so that the email and password set below replace them;
    // the other way round, the copy could overwrite both.
    if (offered != nullptr)
        offered->copyInto(params, false);
    params.setEmail(Text(mUser.mEmail));
    params.setPassword(Text(mUser.mPassword));
    mLoginManager->createAccount(params);
    // Blanks the password in the local parameters, and only after createAccount has had them.
    params.setPassword("");
}

// Picks the first persona without asking. During registration an empty list leaves the status at 3
// and a found persona moves it to 4; during login an empty list sets 2 and a found one leaves the
// status alone until authenticated.
void LoginController::onDisplayPersonas(const Vexor::LoginManager::PersonaList* personas) {
    std::printf("LoginController::onDisplayPersonas\n");
    // The tests run left to right, so the first entry is read only when the list exists and has
    // one.
    const bool empty = personas == nullptr || personas->empty() || (*personas)[0] == nullptr;
    const char* first = empty ? "" : Text((*personas)[0]->getDisplayName());
    if (mRegistering) {
        mRegisterStatus = 3;
        if (empty) {
            std::printf("No personas found during registration.\n");
            return;
        }
        mRegisterStatus = 4;
        std::printf("Found persona during registration: %s\n", first);
    } else {
        if (empty) {
            std::printf("No personas found.\n");
            mLoginStatus = 2;
            return;
        }
        std::printf("loginPersona %s\n", first);
    }
    SampleUser::SetText(mUser.mPersonaName, first);
    if (mLoginManager != nullptr)
        mLoginManager->loginPersona(mUser.mPersonaName);
}

// Called from onVexorStateChange rather than by the login manager. The id is -1 when there is no
// manager to ask.
void LoginController::authenticated() {
    if (mRegistering)
        mRegisterStatus = 5;
    else
        mLoginStatus = 3;
    mUser.mUserId = mLoginManager != nullptr ? static_cast<int32_t>(mLoginManager->getVexorId()) : -1;
    std::printf("logged in user's id: %d\n", mUser.mUserId);
}

// Resets both status numbers because either path may have led to the session, and drops the stored
// credentials before telling the manager.
void LoginController::logout() {
    mLoginStatus = 0;
    mRegisterStatus = 0;
    mUser.WipePassword();
    SampleUser::SetText(mUser.mEmail, nullptr);
    SampleUser::SetText(mUser.mPersonaName, nullptr);
    if (mLoginManager != nullptr)
        mLoginManager->logout();
}

void LoginController::onLoginFailure(Vexor::VexorError error) {
    mLoginStatus = 1;
    std::printf("LoginController::onLoginFailure\n");
    BaseSampleApp::LogError(error);
}

// Besides recording status 1, this cancels the login process that the registration was started
// through. The list of field errors is not examined.
void LoginController::onCreateAccountError(Vexor::VexorError error, const Vexor::LoginManager::FieldValidationErrorList*) {
    mRegisterStatus = 1;
    std::printf("LoginController::onCreateAccountError\n");
    BaseSampleApp::LogError(error);
    if (mLoginManager != nullptr)
        mLoginManager->cancelLogin();
}

// Records status 2 but, unlike an account error, does not cancel the login process.
void LoginController::onCreatePersonaError(Vexor::VexorError error) {
    mRegisterStatus = 2;
    std::printf("LoginController::onCreatePersonaError\n");
    BaseSampleApp::LogError(error);
}

// From here to the end the callbacks only print their names; they leave the status numbers alone
// and send no request to the manager.
void LoginController::onPrepareForCreateAccountError(Vexor::VexorError) {
    std::printf("BaseLoginManagerListener::onPrepareForCreateAccountError\n");
}
void LoginController::onAssociateAccountError(Vexor::VexorError) {
    std::printf("BaseLoginManagerListener::onAssociateAccountError\n");
}
void LoginController::onDisplayParentEmail() { std::printf("BaseLoginManagerListener::onDisplayParentEmail\n"); }
void LoginController::onUpdateSpammableError(Vexor::VexorError) {
    std::printf("BaseLoginManagerListener::onUpdateSpammableError\n");
}
void LoginController::onUpdateEmailPasswordError(Vexor::VexorError) {
    std::printf("BaseLoginManagerListener::onUpdateEmailPasswordError\n");
}
void LoginController::onForgotPasswordError(Vexor::VexorError) {
    std::printf("BaseLoginManagerListener::onForgotPasswordError\n");
}
void LoginController::onLoginPersonaError(Vexor::VexorError) {
    std::printf("BaseLoginManagerListener::onLoginPersonaError\n");
}
void LoginController::onDisablePersonaError(Vexor::VexorError) {
    std::printf("BaseLoginManagerListener::onDisablePersonaError\n");
}
void LoginController::onProfileSelected() { std::printf("BaseLoginManagerListener::onProfileSelected\n"); }
void LoginController::onProfileLoaded(Vexor::VexorError) { std::printf("BaseLoginManagerListener::onProfileLoaded\n"); }
void LoginController::onProfileUnloaded(Vexor::VexorError) {
    std::printf("BaseLoginManagerListener::onProfileUnloaded\n");
}
void LoginController::onSdkError(Vexor::VexorError) { std::printf("BaseLoginManagerListener::onSdkError\n"); }

}  // namespace GR4
}  // namespace vdl
