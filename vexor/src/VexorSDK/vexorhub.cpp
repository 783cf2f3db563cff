/*
 * Checks the start-up parameters and the network library, then builds the hub and drives it from
 * idle. Control enters through initialize: the constructor makes the per-user arrays and
 * initializeInternal fills them with managers. State changes reported by the connection and login
 * managers reach onVexorStateChange, which stores them in that user's state object; this object
 * and the registered APIs are the providers of the user's overall state. The network hooks and the
 * bundle lookup are shared by all hubs of the process and must be installed before initialize
 * reads them.
 */
#include "VexorSDK/vexorhub.h"

#include "VexorSDK/api.h"
#include "authenticationcomponent.h"
#include "VexorSDK/connectionmanager.h"
#include "VexorSDK/loginmanager.h"
#include "VexorSDK/serviceresolver.h"
#include "VexorSDK/shared/framework/util/vexorstring.h"
#include "VexorSDK/usermanager.h"
#include "VexorSDK/userstateprovider.h"
#include "userdefines.h"
#include "usersessions.h"
#include "utilcomponent.h"

#include <TavvySDK/tavvysock/netconn.h>
#include <TavvySDK/tavvysock/tavvylib.h>

#include <cstring>

namespace Vexor {

// setupNetwork of the connection adapter reads this when it creates its tunnel, so a later change
// does not move a tunnel that already exists.
uint16_t VexorHub::InitParameters::GamePort = 7673;
const char* const VexorHub::SDK_VERSION = "2.11.5.3";

namespace {

const VexorHub::NetworkHooks kNetworkLibraryHooks = {&NetConnStatus,     &NetConnControl, &NetConnConnect,
                                                     &NetConnDisconnect, &NetConnIdle,    &NetConnMAC};
VexorHub::NetworkHooks sNetworkHooks = kNetworkLibraryHooks;
VexorHub::BundleValueFunction sBundleValue = nullptr;
void* sBundleValueData = nullptr;

// Packs the first character into the highest byte, so "vers" becomes 0x76657273. Each character
// passes through uint8_t first, because a negative char would otherwise spread its sign bits over
// the other bytes.
constexpr int32_t FourCC(const char (&code)[5]) {
    return static_cast<int32_t>((uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
                                (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3])));
}

// The memory group whose allocator frees an API of each id; -1 for none.
int32_t apiMemoryGroup(uint32_t id) {
    // The index is the API id, so the order of the entries matters: id 3 gives the leaderboard
    // group and id 11 the association list group. Ids 12 to 15 and 17 to 31 have no group, and for
    // them the hub's destructor clears the slot without deleting the object.
    static const int8_t kGroups[12] = {-1, MEM_GROUP_GAMEMANAGER, MEM_GROUP_STATS, MEM_GROUP_LEADERBOARD,
                                       MEM_GROUP_PLAYGROUPS, MEM_GROUP_ROOMS, MEM_GROUP_MESSAGING,
                                       MEM_GROUP_CENSUSDATA, MEM_GROUP_MAIL, MEM_GROUP_FRAMEWORK,
                                       MEM_GROUP_DEFAULT, MEM_GROUP_ASSOCIATIONLIST};
    if (id < 12)
        return kGroups[id];
    return id == 16 ? MEM_GROUP_FRAMEWORK : -1;
}

QX::Allocator::ICoreAllocator* frameworkAllocator() { return Allocator::getAllocator(MEM_GROUP_FRAMEWORK); }

// The object must have been allocated from the framework group, since its memory goes back to that
// group's allocator.
template <typename T>
void deleteFramework(T* object) {
    QX::Allocator::detail::DeleteObject(frameworkAllocator(), object);
}

// A missing lookup function, a missing key and an unknown value all end in production. The
// comparison is exact: "stage" selects ENVIRONMENT_SCERT, while "Stage" selects ENVIRONMENT_PROD.
EnvironmentType environmentFromBundle() {
    const char* value = sBundleValue ? sBundleValue("ServerEnvironment", sBundleValueData) : nullptr;
    if (value == nullptr)
        return ENVIRONMENT_PROD;
    if (std::strcmp(value, "dev") == 0)
        return ENVIRONMENT_SDEV;
    if (std::strcmp(value, "int") == 0)
        return ENVIRONMENT_STEST;
    if (std::strcmp(value, "stage") == 0)
        return ENVIRONMENT_SCERT;
    return ENVIRONMENT_PROD;
}

const char* trueFalse(bool value) { return value ? "true" : "false"; }

}  // namespace

// The parameter is unsigned, so one upper bound is enough: -1 arrives as 4294967295 and gives the
// unknown name instead of an index before the table.
const char* EnvironmentTypeToString(uint32_t environment) {
    static const char* const kNames[] = {"ENVIRONMENT_SDEV", "ENVIRONMENT_STEST", "ENVIRONMENT_SCERT",
                                         "ENVIRONMENT_PROD"};
    return environment <= ENVIRONMENT_PROD ? kNames[environment] : "ENVIRONMENT_UNKNOWN";
}

// The empty initializers fill the character arrays with zeros. The checks in initialize rely on
// this, as they recognise a name that was not provided by its zero first character.
VexorHub::InitParameters::InitParameters()
    : ClientName(),
      ClientVersion(),
      ClientSkuId(),
      ServiceName(),
      LocalInterfaceAddress(),
      AdditionalNetConnParams(),
      UserCount(1),
      MaxCachedUserCount(0),
      MaxCachedUserLookups(100),
      OutgoingBufferSize(65536),
      OverflowOutgoingBufferSize(65536),
      DefaultIncomingPacketSize(32768),
      MaxIncomingPacketSize(65536),
      Locale(0x656E5553),
      CountryOfResidence(0),
      PS3SysutilCallbackSlot(0),
      ClientType(CLIENT_TYPE_CONSOLE_USER),
      Secure(true),
      Environment(ENVIRONMENT_PROD),
      IsConnectToDedicatedServer(false),
      UseTunnelForP2P(true),
      PlainTextTosRequest(false),
      UseTosContentType(false),
      EnableQos(true),
      RedirectorAddressOverride(),
      RedirectorPortOverride(0) {}

// Each member falls back on its own, so a test can replace one call and keep the other five. A
// null argument restores them all, and since no member is ever left null, callers use the hooks
// without a check.
void VexorHub::setNetworkHooks(const NetworkHooks* hooks) {
    sNetworkHooks.status = hooks && hooks->status ? hooks->status : kNetworkLibraryHooks.status;
    sNetworkHooks.control = hooks && hooks->control ? hooks->control : kNetworkLibraryHooks.control;
    sNetworkHooks.connect = hooks && hooks->connect ? hooks->connect : kNetworkLibraryHooks.connect;
    sNetworkHooks.disconnect = hooks && hooks->disconnect ? hooks->disconnect : kNetworkLibraryHooks.disconnect;
    sNetworkHooks.idle = hooks && hooks->idle ? hooks->idle : kNetworkLibraryHooks.idle;
    sNetworkHooks.mac = hooks && hooks->mac ? hooks->mac : kNetworkLibraryHooks.mac;
}

const VexorHub::NetworkHooks& VexorHub::getNetworkHooks() { return sNetworkHooks; }

// The data pointer is handed back unchanged on each lookup and must stay valid while the function
// is installed. Passing a null function turns the lookup off.
void VexorHub::setBundleValueFunction(BundleValueFunction function, void* data) {
    sBundleValue = function;
    sBundleValueData = data;
}

// The steps up to the check of the running network library only read, so those errors leave the
// allocator, the log hook and the caller's pointer as they were. After them the order matters: the
// allocator must be installed before the hub is allocated, and the log hook before the parameters
// are written.
VexorError VexorHub::initialize(VexorHub** hub, const InitParameters& params, QX::Allocator::ICoreAllocator* allocator,
                                LogFunction logFunction, void* logData) {
    // The copy is needed because the environment is replaced below, while the caller's parameters
    // are constant.
    InitParameters copy = params;
    if (hub == nullptr)
        return SDK_ERR_INVALID_STATE;
    // The caller's pointer is read here, so it must be set to null before the first call.
    if (*hub != nullptr) {
        Debug::Logf("[VexorHub] Warning: Ignoring attempt to reinitialize hub");
        return SDK_ERR_VEXOR_HUB_ALREADY_INITIALIZED;
    }
    // The first empty field decides the error: with both the client name and the service name
    // empty, the missing client name is reported.
    if (copy.ClientName[0] == 0)
        return SDK_ERR_NO_CLIENT_NAME_PROVIDED;
    if (copy.ClientVersion[0] == 0)
        return SDK_ERR_NO_CLIENT_VERSION_PROVIDED;
    if (copy.ClientSkuId[0] == 0)
        return SDK_ERR_NO_CLIENT_SKU_ID_PROVIDED;
    if (copy.ServiceName[0] == 0)
        return SDK_ERR_NO_SERVICE_NAME_PROVIDED;
    // A result of -1 passes the check without a comparison; any other value has to equal
    // TAVVY_VERSION exactly, so even a difference in the lowest digit stops the start.
    int32_t version = sNetworkHooks.status(FourCC("vers"), 0, nullptr, 0);
    if (version != -1 && version != TAVVY_VERSION) {
        Debug::Logf("[VexorHub::Initialize]: Included TV Version (0x%x) does not match binary TV version (0x%x). "
                    "Aborting init.\n",
                    static_cast<unsigned>(TAVVY_VERSION), static_cast<unsigned>(version));
        return SDK_ERR_TV_VERSION_MISMATCH;
    }
    if (sNetworkHooks.status(FourCC("open"), 0, nullptr, 0) == 0)
        return SDK_ERR_TAVVYSOCK_UNINITIALIZED;
    // Replaces whatever environment the caller put into the parameters; only the bundle value
    // counts.
    copy.Environment = environmentFromBundle();
    sNetworkHooks.control(FourCC("scbs"), static_cast<int32_t>(copy.PS3SysutilCallbackSlot), 0, nullptr, nullptr);
    Allocator::setAllocator(allocator);
    Debug::SetLoggingHook(logFunction, logData);
    Debug::Logf("VexorHub::initialize - VexorSDK Version: \"%s\"\n", SDK_VERSION);
    // Logs the changed copy, so the log shows the environment that is really used.
    logParameters(copy);
    QX::Allocator::ICoreAllocator* framework = frameworkAllocator();
    if (framework == nullptr)
        return SDK_ERR_NO_MEM;
    VexorHub* created = new (QX::Allocator::detail::opNonArrayNew(), framework, "VexorHub",
                             allocationFlags(MEM_GROUP_FRAMEWORK)) VexorHub(copy, MEM_GROUP_FRAMEWORK);
    if (created == nullptr)
        return SDK_ERR_NO_MEM;
    *hub = created;
    // The hub is already in the caller's pointer at this point. If this step fails, the caller has
    // to pass it to shutdown first, because another initialize on the same pointer is refused as
    // already initialized.
    return created->initializeInternal();
}

// The pointer is passed by value, so the caller's own variable still holds the old address and
// must be set to null before it is used for initialize again.
void VexorHub::shutdown(VexorHub* hub) {
    if (hub != nullptr)
        deleteFramework(hub);
}

void VexorHub::logParameters(const InitParameters& p) {
    Debug::Logf("VexorHub Parameters: \n");
    Debug::Logf("%30s: \"%s\"\n", "ClientType", ClientTypeToString(static_cast<ClientType>(p.ClientType)));
    Debug::Logf("%30s: \"%s\"\n", "ClientName", p.ClientName);
    Debug::Logf("%30s: \"%s\"\n", "ClientSkuId", p.ClientSkuId);
    Debug::Logf("%30s: \"%s\"\n", "ClientVersion", p.ClientVersion);
    Debug::Logf("%30s: %d (DEPRECATED - not in use)\n", "IsConnectToDedicatedServer", p.IsConnectToDedicatedServer);
    Debug::Logf("%30s: %d\n", "UseTunnelForP2P", p.UseTunnelForP2P);
    Debug::Logf("%30s: %s\n", "Environment", EnvironmentTypeToString(p.Environment));
    Debug::Logf("%30s: \"%s\"\n", "ServiceName", p.ServiceName);
    Debug::Logf("%30s: %s\n", "Secure", trueFalse(p.Secure));
    Debug::Logf("%30s: \"%s\"\n", "LocalInterfaceAddress", p.LocalInterfaceAddress);
    Debug::Logf("%30s: \"%s\"\n", "AdditionalNetConnParams", p.AdditionalNetConnParams);
    Debug::Logf("%30s: %u\n", "UserCount", p.UserCount);
    Debug::Logf("%30s: %u\n", "MaxCachedUserCount", p.MaxCachedUserCount);
    Debug::Logf("%30s: %u\n", "MaxCachedUserLookups", p.MaxCachedUserLookups);
    Debug::Logf("%30s: %u\n", "OutgoingBufferSize", p.OutgoingBufferSize);
    Debug::Logf("%30s: %u\n", "DefaultIncomingPacketSize", p.DefaultIncomingPacketSize);
    Debug::Logf("%30s: %u\n", "MaxIncomingPacketSize", p.MaxIncomingPacketSize);
    // The number is printed in hexadecimal and then byte by byte from the top, so the default
    // 0x656E5553 appears as 656e5553(enUS).
    Debug::Logf("%30s: %x(%c%c%c%c)\n", "Locale", p.Locale, static_cast<char>(p.Locale >> 24),
                static_cast<char>(p.Locale >> 16), static_cast<char>(p.Locale >> 8), static_cast<char>(p.Locale));
    Debug::Logf("%30s: %u\n", "PS3SysutilCallbackSlot", p.PS3SysutilCallbackSlot);
    Debug::Logf("%30s: %hu\n", "GamePort", InitParameters::GamePort);
    Debug::Logf("%30s: \"%s\"\n", "RedirectorAddress Override", p.RedirectorAddressOverride);
    Debug::Logf("%30s: %hu\n", "RedirectorPort Override", p.RedirectorPortOverride);
    Debug::Logf("%30s: %s\n", "EnableQos", trueFalse(p.EnableQos));
}

// Only creates storage and the critical section; managers come later in initializeInternal. An
// array or lock that could not be allocated stays null, which is why the methods below test these
// members before they use them.
VexorHub::VexorHub(const InitParameters& params, MemoryGroupId memGroupId)
    : mNumUsers(params.UserCount),
      mInitParams(params),
      mUserGroupProviderMap(MEM_GROUP_FRAMEWORK, "VexorHub::mUserGroupProviderMap"),
      mLastIdleTime(NetTick()),
      mScheduler(memGroupId) {
    QX::Allocator::ICoreAllocator* allocator = frameworkAllocator();
    uint32_t flags = allocationFlags(MEM_GROUP_FRAMEWORK);
    mUserStates = QX::Allocator::detail::CreateArray<UserStateProvider>(allocator, mNumUsers, "VexorHub::mUserStates",
                                                                         flags);
    mLoginManagers = QX::Allocator::detail::CreateArray<LoginManager::LoginManager*>(
        allocator, mNumUsers, "VexorHub::mLoginManagers", flags);
    mOverallStateHelpers = QX::Allocator::detail::CreateArray<StateHelperBase<min_func>>(
        allocator, mNumUsers, "VexorHub::mOverallStateHelpers", flags);
    // The block is obtained raw, constructed in place and then initialized by the library, so the
    // destructor has to undo these three steps by hand in reverse.
    void* block = allocator ? allocator->Alloc(sizeof(NetCritT), "VexorHub::mCrit", flags) : nullptr;
    if (block != nullptr) {
        mCrit = new (block) NetCritT();
        NetCritInit(mCrit, "VexorSDK");
    }
}

// The lambda builds a default parameter set with the wanted user count before the other
// constructor runs. The scheduler is added here because initializeInternal, which otherwise does
// it, is not called for such a hub.
VexorHub::VexorHub(uint32_t numUsers)
    : VexorHub(
          [numUsers] {
              InitParameters params;
              params.UserCount = numUsers;
              return params;
          }(),
          MEM_GROUP_FRAMEWORK) {
    addIdler(&mScheduler);
}

// The scheduler joins the idler list before any manager is created, which puts its jobs ahead of
// idlers added later. Without a connection manager the start ends early, and the hub has no
// components, user manager or login managers.
VexorError VexorHub::initializeInternal() {
    addIdler(&mScheduler);
    mServiceResolver = ServiceResolver::createResolver(this);
    mConnectionManager = ConnectionManager::ConnectionManager::create(this);
    if (mConnectionManager == nullptr)
        return SDK_ERR_NO_MEM;
    mConnectionManager->addStateEventHandler(this);
    Util::UtilComponent::createComponent(this);
    Authentication::AuthenticationComponent::createComponent(this);
    UserSessions::createComponent(this);
    mUserManager = new (QX::Allocator::detail::opNonArrayNew(), frameworkAllocator(), "UserManager",
                        allocationFlags(MEM_GROUP_FRAMEWORK)) UserManager::UserManager(this, MEM_GROUP_FRAMEWORK);
    // The login managers come before the user states, because each state object takes its login
    // manager's pointer in the next loop.
    for (uint32_t user = 0; mLoginManagers && user < mNumUsers; ++user) {
        mLoginManagers[user] = LoginManager::LoginManager::create(this, user);
        if (mLoginManagers[user] != nullptr)
            mLoginManagers[user]->addStateEventHandler(this);
    }
    // The user state becomes a provider of the overall state here; APIs join it later, one by one,
    // in createAPI.
    for (uint32_t user = 0; mUserStates && user < mNumUsers; ++user) {
        mUserStates[user].initialize(user, mConnectionManager, mLoginManagers ? mLoginManagers[user] : nullptr);
        if (mOverallStateHelpers)
            mOverallStateHelpers[user].addProvider(&mUserStates[user]);
    }
    return ERR_OK;
}

// Taking down runs from the outside in. The overall states drop their provider pointers first,
// since the APIs and user states they point to are deleted below.
VexorHub::~VexorHub() {
    QX::Allocator::ICoreAllocator* framework = frameworkAllocator();
    for (uint32_t user = 0; mOverallStateHelpers && user < mNumUsers; ++user)
        mOverallStateHelpers[user].clear();
    for (uint32_t id = 0; id < API_STORAGE_SIZE; ++id) {
        int32_t group = apiMemoryGroup(id);
        if (mAPIStorage[id] != nullptr && group >= 0)
            QX::Allocator::detail::DeleteObject(Allocator::getAllocator(static_cast<MemoryGroupId>(group)),
                                                mAPIStorage[id]);
        // The slot is cleared after the deletion, so getAPI still returns the API while its
        // destructor runs. Slots whose id has no group are cleared too.
        mAPIStorage[id] = nullptr;
    }
    for (uint32_t user = 0; mLoginManagers && user < mNumUsers; ++user) {
        if (mLoginManagers[user] != nullptr) {
            // The user state is unlinked while both objects still exist, so the login manager
            // never holds a pointer to a freed listener.
            if (mUserStates)
                mLoginManagers[user]->removeListener(&mUserStates[user]);
            deleteFramework(mLoginManagers[user]);
            mLoginManagers[user] = nullptr;
        }
    }
    deleteFramework(mUserManager);
    deleteFramework(mConnectionManager);
    deleteFramework(mServiceResolver);
    // Members are destroyed in reverse order of declaration, so the scheduler goes before the
    // dispatcher. Without this call the dispatcher would be left with a pointer to a destroyed
    // idler.
    removeIdler(&mScheduler);
    // Comes after the managers are gone, so code in their destructors can still call lock and
    // unlock.
    if (mCrit != nullptr) {
        NetCritKill(mCrit);
        mCrit->~NetCritT();
        framework->Free(mCrit, 0);
    }
    // The scheduler's own destructor frees what is still queued.
    QX::Allocator::detail::DeleteArray(framework, mOverallStateHelpers);
    // The arrays go last because the loops above read them and onVexorStateChange writes to the
    // user states as long as a manager can report to it.
    QX::Allocator::detail::DeleteArray(framework, mLoginManagers);
    QX::Allocator::detail::DeleteArray(framework, mUserStates);
}

// The nested-call test stands before the lock, so an idler that calls idle again returns without
// touching the lock.
void VexorHub::idle() {
    if (mInIdle)
        return;
    lock();
    mInIdle = true;
    uint32_t now = getCurrentTime();
    // The unsigned subtraction stays right when the tick counter wraps: from 4294967290 to 10 it
    // gives 16.
    uint32_t elapsed = now - mLastIdleTime;
    mLastIdleTime = now;
    // Exactly 10000 ms is not yet reported. The message changes nothing else, and the idlers still
    // receive the full elapsed time.
    if (elapsed > IDLE_STARVATION_MS && now != 0)
        Debug::Logf("VexorHub::Idle >> Idle starved - %d ms\n", static_cast<int32_t>(elapsed));
    // The lock is held for the whole pass, so another thread that calls lock waits until the last
    // idler has returned.
    mIdlerDispatcher.dispatch(&Idler::idle, now, elapsed);
    mInIdle = false;
    unlock();
}

// The old state from the sender is not used, because the user's state object keeps its own. A user
// index outside the array is ignored.
void VexorHub::onVexorStateChange(VexorStateProvider*, uint32_t userIndex, VexorStateProvider::VexorState,
                                  VexorStateProvider::VexorState newState, VexorError error) {
    if (userIndex < mNumUsers && mUserStates)
        mUserStates[userIndex].setState(newState, userIndex, error);
}

// Accepts ids 1 to 31 and never replaces an API that is already registered. A refusal is silent:
// the API stays with the caller, who can compare getAPI with the pointer passed in.
void VexorHub::createAPI(uint16_t apiId, API* api) {
    if (apiId == 0 || apiId > MAX_API_ID || api == nullptr || mAPIStorage[apiId] != nullptr)
        return;
    mAPIStorage[apiId] = api;
    // The id is set before logging, so the API already carries it when it writes its parameters.
    api->setId(apiId);
    api->logStartupParameters();
    for (uint32_t user = 0; mOverallStateHelpers && user < mNumUsers; ++user)
        mOverallStateHelpers[user].addProvider(api);
}

// An index outside the users is dropped without a report, so the handler will then receive
// nothing.
void VexorHub::addUserStateEventHandler(VexorStateEventHandler* handler, uint32_t userIndex) {
    if (userIndex < mNumUsers && mUserStates)
        mUserStates[userIndex].addStateEventHandler(handler);
}

void VexorHub::removeUserStateEventHandler(VexorStateEventHandler* handler, uint32_t userIndex) {
    if (userIndex < mNumUsers && mUserStates)
        mUserStates[userIndex].removeStateEventHandler(handler);
}

VexorStateProvider::VexorState VexorHub::getUserState(uint32_t userIndex) const {
    if (userIndex >= mNumUsers || mUserStates == nullptr)
        return VexorStateProvider::UNINITIALIZED;
    return mUserStates[userIndex].getState();
}

// The result points into the hub's array. It stays valid until the hub is destroyed, and callers
// must not delete it.
UserStateProvider* VexorHub::getUserStateProvider(uint32_t userIndex) const {
    return userIndex < mNumUsers && mUserStates ? &mUserStates[userIndex] : nullptr;
}

StateHelperBase<min_func>* VexorHub::getOverallState(uint32_t userIndex) const {
    return userIndex < mNumUsers && mOverallStateHelpers ? &mOverallStateHelpers[userIndex] : nullptr;
}

LoginManager::LoginManager* VexorHub::getLoginManager(uint32_t userIndex) const {
    return userIndex < mNumUsers && mLoginManagers ? mLoginManagers[userIndex] : nullptr;
}

// The index is passed on unchecked, unlike in the getters above; the connection manager decides
// what a wrong one gives.
ComponentManager* VexorHub::getComponentManager(uint32_t userIndex) const {
    return mConnectionManager ? mConnectionManager->getComponentManager(userIndex) : nullptr;
}

uint32_t VexorHub::getCurrentTime() const { return NetTick(); }

uint32_t VexorHub::getServerTime() const { return mConnectionManager ? mConnectionManager->getServerTimeUtc() : 0; }

void VexorHub::lock() {
    if (mCrit)
        NetCritEnter(mCrit);
}

void VexorHub::unlock() {
    if (mCrit)
        NetCritLeave(mCrit);
}

// Returns false without a critical section, although lock lets the caller go on in that case.
// After true the caller must call unlock.
bool VexorHub::tryLock() { return mCrit != nullptr && NetCritTry(mCrit) != 0; }

// The first provider of a type wins. The hub does not own it, so it must be removed before it is
// destroyed, or getUserGroupById would call a dead object.
bool VexorHub::addUserGroupProvider(VexorObjectType type, UserGroupProvider* provider) {
    if (provider == nullptr || mUserGroupProviderMap.find(type) != mUserGroupProviderMap.end())
        return false;
    mUserGroupProviderMap[type] = provider;
    return true;
}

bool VexorHub::removeUserGroupProvider(VexorObjectType type, UserGroupProvider* provider) {
    auto found = mUserGroupProviderMap.find(type);
    if (provider == nullptr || found == mUserGroupProviderMap.end())
        return false;
    mUserGroupProviderMap.erase(found);
    return true;
}

// The type contained in the id selects the provider, which then searches its own groups.
UserGroup* VexorHub::getUserGroupById(VexorObjectId id) const {
    // The cast allows the lookup from a const method. It uses find and not the index operator,
    // which would add an empty entry for an unknown type.
    auto& map = const_cast<vector_map<VexorObjectType, UserGroupProvider*, qxstl::less<VexorObjectType>>&>(mUserGroupProviderMap);
    auto found = map.find(getVexorObjectType(id));
    return found == map.end() ? nullptr : found->second->getUserGroupById(id);
}

}  // namespace Vexor
