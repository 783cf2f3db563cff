// The client of the server's playgroups component (6): creates and joins
// playgroups, looks up a user's playgroups, keeps one Playgroup per
// playgroup the local user is in and applies the component's
// notifications to them. One per hub, registered under API id 4.
// Ownership: the API owns every Playgroup in its list; a Playgroup pointer
// stays valid until its destroy notification, the loss of authentication or
// the API's destruction.
#pragma once

#include "VexorSDK/api.h"
#include "VexorSDK/censusdata/censusdataapi.h"
#include "VexorSDK/dispatcher.h"
#include "VexorSDK/functor.h"
#include "VexorSDK/memorypool.h"
#include "VexorSDK/playgroups/playgroup.h"
#include "VexorSDK/rpcjob.h"
#include "VexorSDK/usergroup.h"
#include "VexorSDK/vexorhub.h"
#include "VexorSDK/vexornetworkadapter/gamenetworkadapter.h"

#include "playgroups.h"

#include <cstdint>

namespace QX {
namespace Allocator {
class ICoreAllocator;
}
}  // namespace QX

namespace Vexor {
namespace UserManager {
class User;
}
namespace Playgroups {

class PlaygroupsComponent;

// What the API tells about the playgroups it holds; each event does nothing
// unless overridden. None is sent for a playgroup that is still joining,
// except its destruction by the server.
class PlaygroupAPIListener {
public:
    virtual ~PlaygroupAPIListener() = default;
    virtual void onPlaygroupMemberJoined(PlaygroupMember*) {}
    virtual void onPlaygroupMemberRemoved(PlaygroupMember*, PlaygroupMemberRemoveReason) {}
    // Null when the new leader is not a member.
    virtual void onPlaygroupLeaderChanged(PlaygroupMember*) {}
    virtual void onPlaygroupDestroyed(Playgroup*, PlaygroupDestroyReason) {}
    // The map holds only the pairs that came.
    virtual void onPlaygroupAttributesSet(Playgroup*, const Playgroup::AttributeMap&) {}
    virtual void onPlaygroupMemberAttributesSet(PlaygroupMember*, const Playgroup::AttributeMap&) {}
    virtual void onPlaygroupJoinControlsChanged(Playgroup*) {}
};

class CreatePlaygroupParameters {
public:
    explicit CreatePlaygroupParameters(MemoryGroupId memGroupId = MEM_GROUP_PLAYGROUPS);
    CreatePlaygroupParameters(const char* name, uint16_t maxMembers, bool enableVoip,
                              MemoryGroupId memGroupId = MEM_GROUP_PLAYGROUPS);

    TdfString<65> mName;
    uint16_t mMaxMembers = 8;
    typedef TdfPrimitiveMap<TdfString<33>, TdfString<257>, false, false, TdfStringCompareIgnoreCase> AttributeMap;
    AttributeMap mAttributeMap;
    int32_t mNetworkTopology = 0;
    int32_t mVoipTopology = 0;
    bool mEnableVoIP = false;
};

class PlaygroupAPI : public API,
                     public CensusData::CensusConsumerListener,
                     public VexorNetworkAdapter::GameNetworkListener,
                     public UserGroupProvider {
public:
    enum : uint16_t { API_ID = 4 };
    enum : uint32_t { TIMEOUT_MS = 10000 };
    // The game port the peer networks of voice playgroups are handed.
    enum : int32_t { VOICE_GAME_PORT = 1899 };
    typedef Functor2<VexorError, Playgroup*> CreatePlaygroupCb;
    typedef Functor2<VexorError, Playgroup*> JoinPlaygroupCb;
    typedef Functor3<VexorError, JobId, const LookupPlaygroupInfoList*> LookupPlaygroupsCb;

    struct PlaygroupApiParams {
        VexorNetworkAdapter::GameNetworkAdapter* mNetworkAdapter = nullptr;
        uint16_t mGameListenPort = 0;  // deprecated: when not 0 it replaces the hub's game port
        uint16_t mMaxPlaygroups = 0;   // playgroup nodes reserved at construction; 0 is no limit
    };

    static void createAPI(VexorHub* hub, const PlaygroupApiParams& params,
                          QX::Allocator::ICoreAllocator* allocator = nullptr);
    PlaygroupAPI(VexorHub* hub, const PlaygroupApiParams& params, MemoryGroupId memGroupId);
    ~PlaygroupAPI() override;

    void logStartupParameters() const override {}
    void onVexorStateChange(VexorStateProvider* provider, uint32_t userIndex, VexorState oldState, VexorState newState,
                            VexorError error) override;

    // Each request returns its job id at once and answers on a later pass.
    JobId createPlaygroup(const CreatePlaygroupParameters& parameters, const CreatePlaygroupCb& callback);
    JobId createOrJoinPlaygroup(const TdfString<33>& uniqueKey, const CreatePlaygroupParameters& parameters,
                                const CreatePlaygroupCb& callback);
    JobId joinPlaygroupById(uint32_t playgroupId, const JoinPlaygroupCb& callback);
    JobId joinPlaygroupByUserName(const char* personaName, const JoinPlaygroupCb& callback);
    JobId joinPlaygroupByUser(const UserManager::User* user, const JoinPlaygroupCb& callback);
    JobId lookupPlaygroupsByUser(const UserManager::User* user, const LookupPlaygroupsCb& callback);

    Playgroup* getPlaygroupById(uint32_t playgroupId) const;
    const Vexor::vector<Playgroup*>& getPlaygroupList() const { return mPlaygroupList; }
    UserGroup* getUserGroupById(VexorObjectId id) override;
    static bool isPeerToPeer(const Playgroup& playgroup);

    void addListener(PlaygroupAPIListener* listener) { mDispatcher.addDispatchee(listener); }
    void removeListener(PlaygroupAPIListener* listener) { mDispatcher.removeDispatchee(listener); }
    PlaygroupsComponent* getPlaygroupsComponent() const { return mComponent; }
    const PlaygroupApiParams& getApiParams() const { return mApiParams; }
    const Dispatcher<PlaygroupAPIListener, 8>& getDispatcher() const { return mDispatcher; }
    Dispatcher<PlaygroupAPIListener, 8>& getDispatcher() { return mDispatcher; }
    // The signed-in user's id, 0 without one.
    uint32_t getLocalUserId() const;
    uint32_t getUserIndex() const { return 0; }
    // The last census counts of the playgroups component.
    const PlaygroupCensusData& getCensusData() const { return mCensusData; }

    // Frees the playgroup; a joining playgroup's caller hears
    // PLAYGROUPS_ERR_GROUP_NOT_FOUND when a destroy notification is given,
    // ERR_SYSTEM otherwise; listeners hear of the notification (also while joining).
    void deleteLocalPlaygroup(uint32_t playgroupId, const NotifyDestroyPlaygroup* notification);
    // Connects a member in the voice network of its playgroup.
    void initiateMemberMeshConnections(const PlaygroupMember* member, const Playgroup* playgroup);

    void onCensusDataUpdate(const CensusData::CensusDataByIndexMap* census) override;
    void parsePlaygroupCensusData(uint16_t index, const CensusValue& value);

    // The peer-network events: nothing is done on them.
    void gameNetworkCreated(const Mesh*, GameNetworkError) override {}
    void gameNetworkDestroyed(const Mesh*, GameNetworkError) override {}
    void connectedToHost(const Mesh*, GameNetworkError) override {}
    void disconnectedFromHost(const Mesh*, bool, GameNetworkError) override {}
    void connectedToPeer(const MeshEndpoint*, GameNetworkError) override {}
    void disconnectedFromPeer(const MeshEndpoint*, bool, GameNetworkError) override {}

private:
    bool qosReady() const;
    JobId refuse(const Functor2<VexorError, Playgroup*>& callback, VexorError error);
    JobId createPlaygroupCommon(CreatePlaygroupRequest& request, const CreatePlaygroupParameters& parameters,
                                const CreatePlaygroupCb& callback);
    JobId joinPlaygroupInternal(uint32_t playgroupId, const UserIdentification* user,
                                const JoinPlaygroupCb& callback);
    void joinPlaygroupCb(const JoinPlaygroupResponse* response, VexorError error, JobId jobId, uint32_t callbackId);
    void internalLookupPlaygroupsByUserCb(const LookupPlaygroupInfoList* response, VexorError error, JobId jobId,
                                          LookupPlaygroupsCb callback);
    void finalizeCb(VexorError error, JobId jobId) {}
    void setupNotificationHandlers();
    void clearNotificationHandlers();
    void finalizeSession(const Playgroup& playgroup);
    void onNotifyJoinPlaygroup(const NotifyJoinPlaygroup* notification);
    void onNotifyMemberJoinedPlaygroup(const NotifyMemberJoinedPlaygroup* notification);
    void onNotifyMemberRemoveFromPlaygroup(const NotifyMemberRemoveFromPlaygroup* notification);
    void onNotifyDestroyPlaygroup(const NotifyDestroyPlaygroup* notification);
    void onNotifyLeaderChange(const NotifyLeaderChange* notification);
    void onNotifyMemberPermissionsChange(const NotifyMemberPermissionsChange* notification);
    void onNotifyPlaygroupAttributesSet(const NotifyPlaygroupAttributesSet* notification);
    void onNotifyMemberAttributesSet(const NotifyMemberAttributesSet* notification);
    void onNotifyJoinControlsChange(const NotifyJoinControlsChange* notification);
    void createGameNetworkCb(VexorNetworkAdapter::GameNetworkAdapter::GameNetworkError error, unsigned int meshId);
    void networkAdapterMigrateGameCb(VexorNetworkAdapter::GameNetworkAdapter::GameNetworkError error,
                                     unsigned int meshId);
    void gameNetworkConnectToPlayerCb(VexorNetworkAdapter::GameNetworkAdapter::GameNetworkError, unsigned int) {}
    void disconnectLocalOrMember(const Playgroup& playgroup, const PlaygroupMember* member);
    void freeAllPlaygroups();
    void freePlaygroup(Playgroup* playgroup);

    PlaygroupsComponent* mComponent;
    PlaygroupApiParams mApiParams;
    MemPool<Playgroup> mPlaygroupPool;
    Vexor::vector<Playgroup*> mPlaygroupList;
    PlaygroupCensusData mCensusData;
    CensusData::CensusDataAPI* mCensusApi = nullptr;
    Dispatcher<PlaygroupAPIListener, 8> mDispatcher;
    VexorNetworkAdapter::GameNetworkAdapter* mNetworkAdapter;
    MemoryGroupId mMemGroupId;
};

}  // namespace Playgroups
}  // namespace Vexor
