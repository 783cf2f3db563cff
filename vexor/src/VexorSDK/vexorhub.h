// The root object of the online SDK: validates the start-up parameters and
// the network library, installs the allocator and the log hook, and owns the
// scheduler, the service resolver, the connection manager, the user manager,
// one login manager, user state and overall state per local user, the
// registered feature APIs and the idler list. Everything runs on the thread
// that calls idle.
#pragma once

#include "VexorSDK/allocator.h"
#include "VexorSDK/debug.h"
#include "VexorSDK/dispatcher.h"
#include "VexorSDK/jobscheduler.h"
#include "VexorSDK/shared/framework/tdf/tdfmap.h"
#include "VexorSDK/vexorerrors.h"
#include "VexorSDK/vexorstateprovider.h"

#include <cstdint>

struct NetCritT;

namespace Vexor {

class API;
namespace Stats {
class LeaderboardAPI;
class StatsAPI;
}  // namespace Stats
namespace Association {
class AssociationListAPI;
}  // namespace Association
namespace CensusData {
class CensusDataAPI;
}  // namespace CensusData
namespace Playgroups {
class PlaygroupAPI;
}
namespace GameManager {
class GameManagerAPI;
}  // namespace GameManager
class ComponentManager;
class ServiceResolver;
class UserGroup;
class UserStateProvider;
namespace ConnectionManager {
class ConnectionManager;
}
namespace LoginManager {
class LoginManager;
}
namespace UserManager {
class UserManager;
}

enum EnvironmentType : uint32_t {
    ENVIRONMENT_SDEV = 0,
    ENVIRONMENT_STEST = 1,
    ENVIRONMENT_SCERT = 2,
    ENVIRONMENT_PROD = 3,
};
// "ENVIRONMENT_UNKNOWN" for values outside 0 to 3.
const char* EnvironmentTypeToString(uint32_t environment);

// Implemented by the feature APIs that own user groups (games, playgroups, ...).
class UserGroupProvider {
public:
    virtual ~UserGroupProvider() = default;
    virtual UserGroup* getUserGroupById(VexorObjectId id) = 0;
};

class VexorHub : public VexorStateEventHandler {
public:
    struct InitParameters {
        InitParameters();
        char ClientName[64];
        char ClientVersion[64];
        char ClientSkuId[64];
        char ServiceName[64];
        char LocalInterfaceAddress[256];
        char AdditionalNetConnParams[128];
        uint32_t UserCount;
        uint32_t MaxCachedUserCount;
        uint32_t MaxCachedUserLookups;
        uint32_t OutgoingBufferSize;
        uint32_t OverflowOutgoingBufferSize;
        uint32_t DefaultIncomingPacketSize;
        uint32_t MaxIncomingPacketSize;
        uint32_t Locale;
        uint16_t CountryOfResidence;
        uint32_t PS3SysutilCallbackSlot;
        int32_t ClientType;
        bool Secure;
        EnvironmentType Environment;
        bool IsConnectToDedicatedServer;
        bool UseTunnelForP2P;
        bool PlainTextTosRequest;
        // The terms download asks for "Content-Type: text/plain"; not logged.
        bool UseTosContentType;
        bool EnableQos;
        char RedirectorAddressOverride[256];
        uint16_t RedirectorPortOverride;
        // Shared by all parameter sets; the game manager overwrites it with its listen port.
        static uint16_t GamePort;
    };

    enum { MAX_API_ID = 31, API_STORAGE_SIZE = 32, IDLE_STARVATION_MS = 10000 };
    static const char* const SDK_VERSION;                 // "2.11.5.3"
    static const int32_t TAVVY_VERSION = 0x07070000;    // the network library this SDK was built against

    // The network library's status, control, bring-up, take-down, idle and
    // hardware-address calls; tests may install stand-ins. Null members
    // restore the library's own.
    struct NetworkHooks {
        int32_t (*status)(int32_t selector, int32_t value, void* buffer, int32_t size);
        int32_t (*control)(int32_t selector, int32_t value, int32_t value2, void* pointer, void* pointer2);
        int32_t (*connect)(const void* config, const char* params, int32_t flags);
        int32_t (*disconnect)();
        void (*idle)();
        const char* (*mac)();
    };
    static void setNetworkHooks(const NetworkHooks* hooks);
    // The calls in force: every member is set.
    static const NetworkHooks& getNetworkHooks();
    // The application bundle's information: returns the value of a key, or
    // null. The host installs it; without one no key is found.
    typedef const char* (*BundleValueFunction)(const char* key, void* data);
    static void setBundleValueFunction(BundleValueFunction function, void* data);

    // Validates, installs the allocator and the log hook, creates and starts
    // the hub. On an error after the hub is made, it stays in *hub for shutdown.
    static VexorError initialize(VexorHub** hub, const InitParameters& params,
                                 QX::Allocator::ICoreAllocator* allocator, LogFunction logFunction, void* logData);
    // Destroys the hub and returns its memory; null is ignored.
    static void shutdown(VexorHub* hub);

    VexorHub(const InitParameters& params, MemoryGroupId memGroupId);
    // A hub without managers for driving the core pieces in tests and tools:
    // the scheduler is its only idler.
    explicit VexorHub(uint32_t numUsers);
    ~VexorHub() override;
    VexorHub(const VexorHub&) = delete;
    VexorHub& operator=(const VexorHub&) = delete;

    // One pass: every idler in slot order, the scheduler first; a nested call returns at once.
    void idle();

    void onVexorStateChange(VexorStateProvider* provider, uint32_t userIndex, VexorStateProvider::VexorState oldState,
                            VexorStateProvider::VexorState newState, VexorError error) override;
    virtual uint32_t getLocale() const { return mInitParams.Locale; }
    virtual uint16_t getCountryOfResidence() const { return mInitParams.CountryOfResidence; }

    void createAPI(uint16_t apiId, API* api);
    API* getAPI(uint16_t apiId) const { return apiId < API_STORAGE_SIZE ? mAPIStorage[apiId] : nullptr; }
    // The feature APIs registered under their ids (1, 2, 3, 4, 7, 11), or null.
    GameManager::GameManagerAPI* getGameManagerAPI() const;
    Playgroups::PlaygroupAPI* getPlaygroupAPI() const;
    Stats::StatsAPI* getStatsAPI() const;
    Stats::LeaderboardAPI* getLeaderboardAPI() const;
    CensusData::CensusDataAPI* getCensusDataAPI() const;
    Association::AssociationListAPI* getAssociationListAPI() const;

    uint32_t getNumUsers() const { return mNumUsers; }
    void addUserStateEventHandler(VexorStateEventHandler* handler, uint32_t userIndex);
    void removeUserStateEventHandler(VexorStateEventHandler* handler, uint32_t userIndex);
    VexorStateProvider::VexorState getUserState(uint32_t userIndex) const;
    UserStateProvider* getUserStateProvider(uint32_t userIndex) const;
    StateHelperBase<min_func>* getOverallState(uint32_t userIndex) const;
    LoginManager::LoginManager* getLoginManager(uint32_t userIndex) const;
    ComponentManager* getComponentManager(uint32_t userIndex) const;
    uint32_t getCurrentTime() const;
    uint32_t getServerTime() const;
    void lock();
    void unlock();
    bool tryLock();

    const InitParameters& getInitParams() const { return mInitParams; }
    JobScheduler* getScheduler() { return &mScheduler; }
    ConnectionManager::ConnectionManager* getConnectionManager() const { return mConnectionManager; }
    UserManager::UserManager* getUserManager() const { return mUserManager; }
    ServiceResolver* getServiceResolver() const { return mServiceResolver; }
    uint32_t getLastIdleTime() const { return mLastIdleTime; }

    void addIdler(Idler* idler) { mIdlerDispatcher.addDispatchee(idler); }
    void removeIdler(Idler* idler) { mIdlerDispatcher.removeDispatchee(idler); }
    Dispatcher<Idler>& getIdlerDispatcher() { return mIdlerDispatcher; }

    bool addUserGroupProvider(VexorObjectType type, UserGroupProvider* provider);
    bool removeUserGroupProvider(VexorObjectType type, UserGroupProvider* provider);
    UserGroup* getUserGroupById(VexorObjectId id) const;

    // Writes the start-up parameters to the SDK log, one per line; no secret is among them.
    static void logParameters(const InitParameters& params);

private:
    VexorError initializeInternal();

    API* mAPIStorage[API_STORAGE_SIZE] = {};
    uint32_t mNumUsers;
    InitParameters mInitParams;
    UserStateProvider* mUserStates = nullptr;
    ConnectionManager::ConnectionManager* mConnectionManager = nullptr;
    LoginManager::LoginManager** mLoginManagers = nullptr;
    UserManager::UserManager* mUserManager = nullptr;
    StateHelperBase<min_func>* mOverallStateHelpers = nullptr;
    vector_map<VexorObjectType, UserGroupProvider*, qxstl::less<VexorObjectType>> mUserGroupProviderMap;
    uint32_t mLastIdleTime;
    bool mInIdle = false;
    Dispatcher<Idler> mIdlerDispatcher;
    JobScheduler mScheduler;
    ServiceResolver* mServiceResolver = nullptr;
    NetCritT* mCrit = nullptr;
};

}  // namespace Vexor
