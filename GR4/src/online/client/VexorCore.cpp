#include "online/client/VexorCore.h"

#include "core/GameBundle.h"
#include "online/client/AssociationLists.h"
#include "online/client/GameManagement.h"
#include "online/client/GamePlay.h"
#include "online/client/LoginAndAccountCreation.h"
#include "online/client/NetworkSession.h"
#include "online/client/BundleSettings.h"
#include "online/client/OnlineLog.h"
#include "sal/platform/CHostSettings.h"

#include "VexorOS/VexorAllocator.h"
#include "VexorSDK/associationlists/associationlistapi.h"
#include "VexorSDK/censusdata/censusdataapi.h"
#include "VexorSDK/connectionmanager.h"
#include "VexorSDK/gamemanager/gamemanagerapi.h"
#include "VexorSDK/loginmanager.h"
#include "VexorSDK/messagingapi.h"
#include "VexorSDK/playgroups/playgroupapi.h"
#include "VexorSDK/rooms/roomsapi.h"
#include "VexorSDK/serviceresolver.h"
#include "VexorSDK/statsapi/lbapi.h"
#include "VexorSDK/statsapi/statsapi.h"
#include "VexorSDK/vexorerrors.h"
#include "VexorSDK/vexornetworkadapter/connapiadapter.h"

#include <TavvySDK/tavvysock/netconn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vdl {
namespace GR4 {

namespace {

// The SDK's heap. Sanitizer builds hand it the C library's instead: blocks
// inside the debug heap's cores are invisible to the checkers, which then
// see neither a block of the SDK's used after its free nor one overrun.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VDL_SDK_ON_C_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VDL_SDK_ON_C_HEAP 1
#endif
#endif
#if defined(VDL_SDK_ON_C_HEAP)
VexorOS::TestAllocator vexorAllocator;
#else
VexorOS::VexorAllocator vexorAllocator;
#endif

const char* const kSdkVersion = "2.11.5.3";

const char* StateName(int32_t state) { return Vexor::VexorStateProvider::VexorStateToString(state); }

void CopyText(char* field, size_t size, const char* text) {
    std::snprintf(field, size, "%s", text != nullptr ? text : "");
}

// The bundle's environment as the hub reads it: dev 0, int 1, stage 2, else 3.
uint32_t BundleEnvironment() {
    const char* name = VexorEnvironment();
    if (name == nullptr)
        return Vexor::ENVIRONMENT_PROD;
    if (std::strcmp(name, "dev") == 0)
        return Vexor::ENVIRONMENT_SDEV;
    if (std::strcmp(name, "int") == 0)
        return Vexor::ENVIRONMENT_STEST;
    if (std::strcmp(name, "stage") == 0)
        return Vexor::ENVIRONMENT_SCERT;
    return Vexor::ENVIRONMENT_PROD;
}

const char* HubBundleValue(const char* key, void*) { return GetBundleStr(key); }

}  // namespace

uint16_t VexorCore::gamePort() {
    const char* text = sal::CHostSettings::Get().Find(sal::CHostSettings::SECTION_DEFAULTS, "VexorGamePort");
    if (text == nullptr || *text == 0)
        return GAME_PORT;
    char* end = nullptr;
    long port = std::strtol(text, &end, 10);
    return *end == 0 && port >= 1 && port <= 65535 ? static_cast<uint16_t>(port) : uint16_t(GAME_PORT);
}

void VexorCore::applyBundleService(Vexor::VexorHub::InitParameters& params) {
    // No redirector is built in: the bundle names one for the environment the hub will use.
    Vexor::ServiceResolver::setRedirectorHost(BundleEnvironment(), VexorRedirector());
    Vexor::VexorHub::setBundleValueFunction(&HubBundleValue, nullptr);
    // A local test service (the driver's fake one) speaks no TLS. The
    // bundle may ask for that only with a redirector on this machine: a
    // distant service always gets TLS.
    if (isPlainLoopbackAllowed())
        params.Secure = false;
}

const char* const VexorCore::CLIENT_NAME = "Karvenmoor: Ashen Pact 2 iPhone";
VexorCore* VexorCore::mGlobalVexorCore = nullptr;
VexorCore::ParameterHook VexorCore::sParameterHook = nullptr;
VexorCore::HubShutdownHook VexorCore::sHubShutdownHook = nullptr;
char** VexorCore::sServiceMessages = nullptr;
bool VexorCore::sClientNeedsToUpgrade = false;

void VexorCore::setServiceMessages(char** messages) {
    if (sServiceMessages != nullptr && sServiceMessages != messages) {
        for (char** text = sServiceMessages; *text != nullptr; ++text)
            delete[] *text;
        delete[] sServiceMessages;
    }
    sServiceMessages = messages;
}

VexorCore* VexorCore::get() {
    if (mGlobalVexorCore == nullptr)
        mGlobalVexorCore = new VexorCore();
    return mGlobalVexorCore;
}

bool VexorCore::isLoopbackHost(const char* hostAndPort) {
    if (hostAndPort == nullptr)
        return false;
    const char* colon = std::strrchr(hostAndPort, ':');
    const std::string host(hostAndPort, colon != nullptr ? size_t(colon - hostAndPort) : std::strlen(hostAndPort));
    if (host == "localhost")
        return true;
    // Exactly four decimal parts of at most three digits, each up to 255, the first 127.
    int parts[4] = {};
    size_t at = 0;
    for (int index = 0; index < 4; ++index) {
        if (index > 0 && (at >= host.size() || host[at++] != '.'))
            return false;
        size_t digits = 0;
        int value = 0;
        while (at < host.size() && host[at] >= '0' && host[at] <= '9' && digits < 3) {
            value = value * 10 + (host[at++] - '0');
            ++digits;
        }
        if (digits == 0 || value > 255)
            return false;
        parts[index] = value;
    }
    return at == host.size() && parts[0] == 127;
}

bool VexorCore::isPlainLoopbackAllowed() {
    return GetBundleInt("VexorLoopbackPlain") == 1 && isLoopbackHost(VexorRedirector());
}

void VexorCore::setUserName(const char* name) {
    char* copy = nullptr;
    if (name != nullptr) {
        const size_t length = std::strlen(name);
        copy = new char[length + 1];
        std::memcpy(copy, name, length + 1);
    }
    delete[] mUserName;
    mUserName = copy;
}

bool VexorCore::isHost() const { return mUserName != nullptr && std::strcmp(mUserName, "Host") == 0; }

void VexorCore::initializePlatform() { NetConnStartup(""); }

void VexorCore::actionStartupVexor(const char* country, const char* language) {
    runInitialize(VexorServiceName(), "", "", false, true, country, language);
}

uint32_t VexorCore::LocaleOf(const char* language, const char* country) {
    auto at = [](const char* text, int index) -> uint32_t {
        if (text == nullptr || (index == 1 && text[0] == 0))
            return 0;
        return static_cast<uint8_t>(text[index]);
    };
    return at(language, 0) << 24 | at(language, 1) << 16 | at(country, 0) << 8 | at(country, 1);
}

void VexorCore::runInitialize(const char* serviceName, const char*, const char*, bool useNetGameDist,
                              bool adapterSwitch, const char* country, const char* language) {
    mDuplicateLogin = false;
    Vexor::VexorHub::InitParameters params;
    CopyText(params.ServiceName, sizeof params.ServiceName, serviceName);
    params.Environment = Vexor::ENVIRONMENT_STEST;
    CopyText(params.ClientName, sizeof params.ClientName, CLIENT_NAME);
    CopyText(params.ClientVersion, sizeof params.ClientVersion, VersionNumber());
    CopyText(params.ClientSkuId, sizeof params.ClientSkuId, VexorSkuId());
    params.LocalInterfaceAddress[0] = 0;
    params.AdditionalNetConnParams[0] = 0;
    params.Secure = true;
    params.IsConnectToDedicatedServer = true;
    params.UseTunnelForP2P = true;
    params.UserCount = 1;
    params.MaxCachedUserCount = 0;
    params.MaxCachedUserLookups = 0;
    params.MaxIncomingPacketSize = 0;
    params.OutgoingBufferSize = 65536;
    params.PS3SysutilCallbackSlot = 0;

    uint32_t locale = LocaleOf(language, country);
    params.Locale = locale;
    uint32_t languageCode = locale >> 16;
    uint32_t countryCode = locale & 0xFFFF;
    char languageOut[3] = {char(languageCode >> 8), char(languageCode & 0xFF), 0};
    char countryOut[3] = {char(countryCode >> 8), char(countryCode & 0xFF), 0};
    std::printf("Locale In: Language=%s - Country=%s -> Language=%d - Country=%d -> Out: Language=%s - Country=%s.\n",
                language != nullptr ? language : "", country != nullptr ? country : "", int(languageCode),
                int(countryCode), languageOut, countryOut);

    applyBundleService(params);
    mLastParameters = params;
    if (sParameterHook != nullptr)
        sParameterHook(params);
    Vexor::VexorError result =
        Vexor::VexorHub::initialize(&mHub, params, &vexorAllocator, &VexorCore::VexorSDKLogFunction, nullptr);
    if (result != Vexor::ERR_OK) {
        reportVexorError(result);
        if (mHub != nullptr) {
            Vexor::VexorHub::shutdown(mHub);
            mHub = nullptr;
        }
        return;
    }

    mConnApiAdapter = new Vexor::VexorNetworkAdapter::ConnApiAdapter(
        mHub, true, false, nullptr, 21, adapterSwitch, Vexor::MEM_GROUP_FRAMEWORK_TEMP, 357,
        Vexor::VexorNetworkAdapter::PLATFORM_TYPE_DEFAULT);
    uint16_t port = gamePort();
    createGameManagerAPI(mHub, mConnApiAdapter, port);
    Vexor::Playgroups::PlaygroupAPI::PlaygroupApiParams playgroups;
    playgroups.mNetworkAdapter = mConnApiAdapter;
    playgroups.mGameListenPort = port;
    playgroups.mMaxPlaygroups = 0;
    Vexor::Playgroups::PlaygroupAPI::createAPI(mHub, playgroups, nullptr);
    Vexor::CensusData::CensusDataAPI::createAPI(mHub, nullptr);
    Vexor::Messaging::MessagingAPI::createAPI(mHub, nullptr);
    Vexor::Rooms::RoomsAPI::createAPI(mHub, nullptr, Vexor::Rooms::RoomsApiParameters());
    Vexor::Stats::StatsAPI::createAPI(mHub, nullptr);
    Vexor::Stats::LeaderboardAPI::createAPI(mHub, nullptr);
    Vexor::Association::AssociationListAPI::AssociationListApiParams lists;
    lists.mListPoolSize = 100;
    Vexor::Association::AssociationListAPI::createAPI(mHub, lists, nullptr);

    mHub->addUserStateEventHandler(this, 0);
    onVexorStateChange(nullptr, 0, mPrevState, Vexor::VexorStateProvider::INITIALIZED, Vexor::ERR_OK);
    registerAdditionalVexorStateEventHandlers();
    mUseNetGameDist = useNetGameDist;
}

void VexorCore::createGameManagerAPI(Vexor::VexorHub* hub, Vexor::VexorNetworkAdapter::ConnApiAdapter* adapter,
                                     uint16_t port) {
    Vexor::GameManager::GameManagerAPI::createAPI(
        hub,
        Vexor::GameManager::GameManagerAPI::GameManagerApiParams(adapter, port, 0, 0, 0, 0, "match_any_protocol",
                                                                 Vexor::MEM_GROUP_FRAMEWORK_TEMP),
        nullptr, nullptr);
}

void VexorCore::runConnect() {
    if (mHub == nullptr)
        return;
    mHub->getConnectionManager()->connect(
        Vexor::ConnectionManager::ConnectionManager::ConnectCb(this, &VexorCore::onConnectionMessages), false);
}

void VexorCore::onIdle() {
    if (mHub == nullptr)
        return;
    NetConnIdle();
    mHub->idle();
}

void VexorCore::reportVexorError(Vexor::VexorError error) {
    if (error == Vexor::ERR_OK)
        return;
    OnlineLog("VexorSDK Error [%s]: %s\n", Vexor::ErrorHelp::getErrorName(error),
                               Vexor::ErrorHelp::getErrorDescription(error));
}

void VexorCore::onConnectionMessages(Vexor::VexorError error,
                                     const Vexor::TdfPrimitiveVector<Vexor::TdfString<1025>>* messages) {
    if (error == Vexor::REDIRECTOR_CLIENT_NOT_COMPATIBLE || error == Vexor::REDIRECTOR_CLIENT_UNKNOWN)
        sClientNeedsToUpgrade = true;
    uint32_t count = messages != nullptr ? messages->size() : 0;
    char** texts = new char*[count + 1];
    for (uint32_t i = 0; i < count; ++i) {
        const char* text = (*messages)[i].c_str();
        size_t length = std::strlen(text);
        texts[i] = new char[length + 1];
        std::memcpy(texts[i], text, length + 1);
    }
    texts[count] = nullptr;
    setServiceMessages(texts);
}

void VexorCore::VexorSDKLogFunction(const char* text, void*) { OnlineLog("%s\n", text); }

void VexorCore::onVexorStateChange(Vexor::VexorStateProvider*, uint32_t, State prevState, State newState,
                                   Vexor::VexorError error) {
    mPrevState = prevState;
    mCurrentState = newState;
    OnlineLog("NewState=[%s], PrevState=[%s]\n", StateName(newState), StateName(prevState));
    OnlineLog("Vexor SDK Version: %s\n", kSdkVersion);
    OnlineLog("Current Vexor HUB State: %s\n", StateName(newState));
    OnlineLog("Previous Vexor HUB State: %s\n", StateName(prevState));
    if (error == Vexor::REDIRECTOR_CLIENT_UNKNOWN || error == Vexor::REDIRECTOR_CLIENT_NOT_COMPATIBLE) {
        OnlineLog("Client needs to upgrade, client is not compatible or is unknown");
        sClientNeedsToUpgrade = true;
    }
    reportVexorError(error);
    if (newState > Vexor::VexorStateProvider::INITIALIZE_TRANSITION && mHub != nullptr)
        OnlineLog("Service Name: %s\n", mHub->getInitParams().ServiceName);
    switch (newState) {
    case Vexor::VexorStateProvider::DEACTIVATED:
        mDuplicateLogin = false;
        OnlineLog("The Vexor HUB has been deactivated\n");
        break;
    case Vexor::VexorStateProvider::UNINITIALIZED:
        mDuplicateLogin = false;
        OnlineLog("The VexorSDK is currently uninitialized\n");
        break;
    case Vexor::VexorStateProvider::INITIALIZED:
        OnlineLog("The VexorSDK is initialized\n");
        if (error == Vexor::ERR_DUPLICATE_LOGIN) {
            OnlineLog("duplicate login detected, quitting");
            mDuplicateLogin = true;
        }
        break;
    case Vexor::VexorStateProvider::NETWORK_INITIALIZED:
        OnlineLog("The network has been initialized\n");
        break;
    case Vexor::VexorStateProvider::CONNECTED:
        if (mHub != nullptr) {
            Vexor::ConnectionManager::ConnectionManager* connection = mHub->getConnectionManager();
            OnlineLog("Vexor Server Version: %s", connection->getServerVersion());
            OnlineLog("Vexor Server Address: %s", connection->getServerAddress());
            OnlineLog("The Vexor HUB is connected to %s in %s\n", mHub->getInitParams().ServiceName,
                                       Vexor::EnvironmentTypeToString(mHub->getInitParams().Environment));
        }
        break;
    case Vexor::VexorStateProvider::AUTHENTICATED:
        if (mHub != nullptr)
            OnlineLog("Logged in as '%s'\n", mHub->getLoginManager(0)->getPersonaName());
        break;
    default:
        break;
    }
}

int32_t VexorCore::additionalHandlers(Vexor::VexorStateEventHandler** handlers) const {
    int32_t count = 0;
    handlers[count++] = LoginAndAccountCreation::get();
    handlers[count++] = GameManagement::get();
    handlers[count++] = GamePlay::get();
    handlers[count++] = AssociationLists::get();
    handlers[count++] = GamePacketHandler::get();
    return count;
}

void VexorCore::registerAdditionalVexorStateEventHandlers() {
    if (mHub == nullptr)
        return;
    OnlineLog("ADDITIONAL STATE EVENT HANDLERS!!!!!!!!!!!!!!!!!!!!!!!!!!!!");
    Vexor::VexorStateEventHandler* handlers[8];
    int32_t count = additionalHandlers(handlers);
    for (int32_t i = 0; i < count; ++i)
        mHub->addUserStateEventHandler(handlers[i], 0);
    recallAllAdditionalVexorStateEventHandlers(Vexor::VexorStateProvider::INITIALIZED);
}

void VexorCore::recallAllAdditionalVexorStateEventHandlers(int32_t state) {
    State target = state == -1 ? mCurrentState : static_cast<State>(state);
    Vexor::VexorStateEventHandler* handlers[8];
    int32_t count = additionalHandlers(handlers);
    for (int32_t i = 0; i < count; ++i)
        handlers[i]->onVexorStateChange(nullptr, 0, mPrevState, target, Vexor::ERR_OK);
}

void VexorCore::recallVexorStateEventHandler(Vexor::VexorStateEventHandler* handler, int32_t newState,
                                             int32_t prevState) {
    if (handler == nullptr)
        return;
    State next = newState == -1 ? mCurrentState : static_cast<State>(newState);
    State previous = prevState == -1 ? mPrevState : static_cast<State>(prevState);
    handler->onVexorStateChange(nullptr, 0, previous, next, Vexor::ERR_OK);
}

void VexorCore::runShutdown() {
    // The keeper hears of every game's end before the hub takes the games.
    if (mHub != nullptr) {
        if (Vexor::GameManager::GameManagerAPI* games = mHub->getGameManagerAPI()) {
            for (uint32_t index = 0; index < games->getGameCount(); ++index)
                GamePlay::get()->gameDestroyed(games->getGameByIndex(index));
        }
        mHub->removeIdler(GamePlay::get());
    }
    recallAllAdditionalVexorStateEventHandlers(Vexor::VexorStateProvider::UNINITIALIZED);
    onVexorStateChange(nullptr, 0, mPrevState, Vexor::VexorStateProvider::UNINITIALIZED, Vexor::ERR_OK);
    if (mHub != nullptr) {
        Vexor::VexorStateEventHandler* handlers[8];
        int32_t count = additionalHandlers(handlers);
        for (int32_t i = 0; i < count; ++i)
            mHub->removeUserStateEventHandler(handlers[i], 0);
        mHub->removeUserStateEventHandler(this, 0);
    }
    // Each start-up makes a new adapter: this one leaves the hub before it
    // goes and is released after it.
    if (mConnApiAdapter != nullptr)
        mConnApiAdapter->detachHub();
    if (mHub != nullptr)
        Vexor::VexorHub::shutdown(mHub);
    mHub = nullptr;
    // Nothing is left to answer the engine sessions' start and end requests.
    if (sHubShutdownHook != nullptr)
        sHubShutdownHook();
    delete mConnApiAdapter;
    mConnApiAdapter = nullptr;
}

}  // namespace GR4
}  // namespace vdl
