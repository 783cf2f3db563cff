/*
 * Runs the client side of playgroups: it sends create, join and lookup requests through the
 * playgroups component and applies the component's notifications to the Playgroup objects it holds
 * in a pool and a list. A create or join takes two steps. The reply makes a Playgroup that carries
 * the caller's parked callback id, and the later join notification fills it, builds a voice
 * network if one is wanted, and answers the caller. Later notifications find their playgroup by
 * id, change it and tell the listeners, who hear of attribute and join-control changes just once
 * the join is done. The network adapter reports back with the playgroup's id as the mesh id, so a
 * playgroup freed in the meantime is simply not found.
 */
#include "VexorSDK/playgroups/playgroupapi.h"

#include "VexorSDK/connectionmanager.h"
#include "VexorSDK/debug.h"
#include "VexorSDK/jobscheduler.h"
#include "VexorSDK/user.h"
#include "VexorSDK/vexorerrors.h"
#include "VexorSDK/vexorhub.h"

#include "censusdatatype.h"
#include "playgroupscomponent.h"
#include "userextendeddatatypes.h"

#include <functional>
#include <new>

namespace Vexor {
namespace Playgroups {

namespace {

void createProxies(VexorHub* hub) { PlaygroupsComponent::createComponent(hub); }

// Reads the component from the manager of user index 0. The result is null when the hub or that
// manager is missing, which is why the handler setup, the handler clearing and finalizeSession
// test mComponent.
PlaygroupsComponent* proxyOf(VexorHub* hub) {
    ComponentManager* components = hub ? hub->getComponentManager(0) : nullptr;
    return components ? static_cast<PlaygroupsComponent*>(components->getPlaygroupsComponent()) : nullptr;
}

}  // namespace

CreatePlaygroupParameters::CreatePlaygroupParameters(MemoryGroupId memGroupId)
    : mName("", memGroupId),
      mAttributeMap(Allocator::getAllocator(memGroupId), memGroupId, "CreatePlaygroupParameters.AttributeMap") {}

// A null name becomes the empty string. The voice flag sets two fields together: true gives
// mVoipTopology 2 and mEnableVoIP true, false gives 0 and false. createPlaygroupCommon sends the
// topology just when the flag is set.
CreatePlaygroupParameters::CreatePlaygroupParameters(const char* name, uint16_t maxMembers, bool enableVoip,
                                                     MemoryGroupId memGroupId)
    : mName(name ? name : "", memGroupId),
      mMaxMembers(maxMembers),
      mAttributeMap(Allocator::getAllocator(memGroupId), memGroupId, "CreatePlaygroupParameters.AttributeMap"),
      mVoipTopology(enableVoip ? 2 : 0),
      mEnableVoIP(enableVoip) {}

// ---------------------------------------------------------------------------
// Creation and teardown

void PlaygroupAPI::createAPI(VexorHub* hub, const PlaygroupApiParams& params,
                             QX::Allocator::ICoreAllocator* allocator) {
    if (hub == nullptr)
        return;
    // A second call keeps the existing API and drops the new parameters and allocator, so they
    // must be right the first time.
    if (hub->getAPI(API_ID) != nullptr) {
        Debug::Logf("[PlaygroupAPI] Warning: Ignoring attempt to recreate API\n");
        return;
    }
    // Zero means no port was given. Any other value overwrites the hub-wide GamePort, which
    // onVexorStateChange reads when it initialises the adapter, so it must be set before the user
    // authenticates.
    if (params.mGameListenPort != 0) {
        VexorHub::InitParameters::GamePort = params.mGameListenPort;
        Debug::Logf("[GMGR] Warning: PlaygroupApiParams.mGameListenPort is depracated, use "
                    "VexorHub::InitParameters::GamePort\n");
    }
    // The group's allocator has to be in place before the allocation below, which draws the API
    // object itself from it. Without one from the caller the default allocator serves the group.
    Allocator::setAllocator(MEM_GROUP_PLAYGROUPS, allocator ? allocator : Allocator::getAllocator());
    // Must come before the API is constructed, because the constructor looks the component up once
    // and keeps the pointer.
    createProxies(hub);
    PlaygroupAPI* api = new (QX::Allocator::detail::opNonArrayNew(), Allocator::getAllocator(MEM_GROUP_PLAYGROUPS),
                             "PlaygroupAPI", allocationFlags(MEM_GROUP_PLAYGROUPS))
        PlaygroupAPI(hub, params, MEM_GROUP_PLAYGROUPS);
    if (api != nullptr)
        hub->createAPI(API_ID, api);
}

// The component pointer is fetched here once and not refreshed. The adapter comes from the
// parameters and may be null, in which case voice playgroups are still joined but no network is
// built for them.
PlaygroupAPI::PlaygroupAPI(VexorHub* hub, const PlaygroupApiParams& params, MemoryGroupId memGroupId)
    : API(hub),
      mComponent(proxyOf(hub)),
      mApiParams(params),
      mPlaygroupPool(memGroupId),
      mPlaygroupList(memGroupId, "PlaygroupAPI::mPlaygroupList"),
      mCensusData(MEM_GROUP_FRAMEWORK_TEMP),
      mNetworkAdapter(params.mNetworkAdapter),
      mMemGroupId(memGroupId) {
    // Sets aside room for mMaxPlaygroups nodes in advance. joinPlaygroupCb still has to handle a
    // null node from the pool.
    mPlaygroupPool.reserve(mApiParams.mMaxPlaygroups, "PGAPI::PlaygroupPool");
    if (mApiParams.mMaxPlaygroups != 0)
        mPlaygroupList.reserve(mApiParams.mMaxPlaygroups);
    setupNotificationHandlers();
    if (mNetworkAdapter) {
        // The API listens to the adapter and the hub idles it. The destructor undoes both before
        // it destroys the adapter.
        mNetworkAdapter->addListener(this);
        if (hub)
            hub->addIdler(mNetworkAdapter);
    }
    // Lets the hub turn object ids of this type into playgroups through getUserGroupById.
    if (hub)
        hub->addUserGroupProvider(Playgroup::OBJECT_TYPE, this);
}

PlaygroupAPI::~PlaygroupAPI() {
    freeAllPlaygroups();
    // The handlers are bound to this object, so a notification arriving after destruction would
    // call into freed memory if they stayed set.
    clearNotificationHandlers();
    VexorHub* hub = getVexorHub();
    // The listener is taken off before the adapter is destroyed further down, so listener calls
    // made during that teardown do not reach this half-destroyed object.
    if (mNetworkAdapter)
        mNetworkAdapter->removeListener(this);
    if (hub) {
        hub->removeUserGroupProvider(Playgroup::OBJECT_TYPE, this);
        if (mNetworkAdapter) {
            hub->removeIdler(mNetworkAdapter);
            mNetworkAdapter->destroy(0);
        }
        // The census API must not call a destroyed consumer.
        if (mCensusApi && hub->getCensusDataAPI() == mCensusApi)
            mCensusApi->removeCensusConsumer(this);
        // No scheduled refusal or parked callback outlives the API.
        hub->getScheduler()->removeByAssociatedObject(this);
        hub->getScheduler()->clearFunctorsFromDirectoryByObject(this);
    }
}

// Binds one handler for each of the nine notifications. A handler added here needs its clear call
// in clearNotificationHandlers, or it outlives the API.
void PlaygroupAPI::setupNotificationHandlers() {
    if (!mComponent)
        return;
    typedef PlaygroupsComponent C;
    mComponent->setNotifyJoinPlaygroupHandler(C::NotifyJoinPlaygroupCb(this, &PlaygroupAPI::onNotifyJoinPlaygroup));
    mComponent->setNotifyMemberJoinedPlaygroupHandler(
        C::NotifyMemberJoinedPlaygroupCb(this, &PlaygroupAPI::onNotifyMemberJoinedPlaygroup));
    mComponent->setNotifyMemberRemovedFromPlaygroupHandler(
        C::NotifyMemberRemovedFromPlaygroupCb(this, &PlaygroupAPI::onNotifyMemberRemoveFromPlaygroup));
    mComponent->setNotifyDestroyPlaygroupHandler(
        C::NotifyDestroyPlaygroupCb(this, &PlaygroupAPI::onNotifyDestroyPlaygroup));
    mComponent->setNotifyLeaderChangeHandler(C::NotifyLeaderChangeCb(this, &PlaygroupAPI::onNotifyLeaderChange));
    mComponent->setNotifyMemberPermissionsChangeHandler(
        C::NotifyMemberPermissionsChangeCb(this, &PlaygroupAPI::onNotifyMemberPermissionsChange));
    mComponent->setNotifyPlaygroupAttributesSetHandler(
        C::NotifyPlaygroupAttributesSetCb(this, &PlaygroupAPI::onNotifyPlaygroupAttributesSet));
    mComponent->setNotifyMemberAttributesSetHandler(
        C::NotifyMemberAttributesSetCb(this, &PlaygroupAPI::onNotifyMemberAttributesSet));
    mComponent->setNotifyJoinControlsChangeHandler(
        C::NotifyJoinControlsChangeCb(this, &PlaygroupAPI::onNotifyJoinControlsChange));
}

// The counterpart of setupNotificationHandlers, run from the destructor. It must list the same
// notifications.
void PlaygroupAPI::clearNotificationHandlers() {
    if (!mComponent)
        return;
    mComponent->clearNotifyJoinPlaygroupHandler();
    mComponent->clearNotifyMemberJoinedPlaygroupHandler();
    mComponent->clearNotifyMemberRemovedFromPlaygroupHandler();
    mComponent->clearNotifyDestroyPlaygroupHandler();
    mComponent->clearNotifyLeaderChangeHandler();
    mComponent->clearNotifyMemberPermissionsChangeHandler();
    mComponent->clearNotifyPlaygroupAttributesSetHandler();
    mComponent->clearNotifyMemberAttributesSetHandler();
    mComponent->clearNotifyJoinControlsChangeHandler();
}

// ---------------------------------------------------------------------------
// Connection state

void PlaygroupAPI::onVexorStateChange(VexorStateProvider* provider, uint32_t userIndex, VexorState oldState,
                                      VexorState newState, VexorError error) {
    // The base class handles the change first, then the playgroup work follows.
    API::onVexorStateChange(provider, userIndex, oldState, newState, error);
    VexorHub* hub = getVexorHub();
    // The adapter is initialised at each authentication, with whatever GamePort holds at that
    // moment.
    if (newState == AUTHENTICATED) {
        if (mNetworkAdapter)
            mNetworkAdapter->initialize(VexorHub::InitParameters::GamePort, hub);
        // Fetched again on each authentication and kept, so the destructor can compare it with the
        // hub's current census API and skip the removal when that one has changed or gone.
        mCensusApi = hub ? hub->getCensusDataAPI() : nullptr;
        if (mCensusApi)
            mCensusApi->addCensusConsumer(this);
    } else if (oldState > AUTHENTICATE_TRANSITION && newState <= AUTHENTICATE_TRANSITION) {
        // Reached when the state falls from above AUTHENTICATE_TRANSITION to it or below. A move
        // between two states that are both at or below it leaves the playgroups and the census
        // registration alone. The test relies on the numeric order of the states.
        Debug::Logf("[PlaygroupAPI:%p].onVexorStateChange : Previous vexor state is: %d, new vexor state is: %d\n",
                    static_cast<void*>(this), int(oldState), int(newState));
        // The join callbacks of dropped playgroups are never called: they leave the directory too.
        for (Playgroup* playgroup : mPlaygroupList)
            if (playgroup->isJoining() && hub)
                hub->getScheduler()->removeFunctorFromDirectory(playgroup->getJoinCallbackId());
        // Has to follow the loop above, which reads the callback ids out of the playgroups. No
        // onPlaygroupDestroyed is dispatched on this path, so listeners must drop their playgroup
        // pointers on the state change itself.
        freeAllPlaygroups();
        if (mCensusApi)
            mCensusApi->removeCensusConsumer(this);
    }
    // Tested apart from the branches above, because one change can fall past both levels. The
    // playgroups, which the adapter knows as meshes, are then freed before the adapter is
    // destroyed.
    if (oldState > NETWORK_INITIALIZED && newState <= NETWORK_INITIALIZED && mNetworkAdapter)
        mNetworkAdapter->destroy(userIndex);
}

void PlaygroupAPI::onCensusDataUpdate(const CensusData::CensusDataByIndexMap* census) {
    if (!census)
        return;
    for (const auto& entry : *census) {
        // The upper 16 bits of the key name the component and the lower 16 the counter. A key of
        // (COMPONENT_ID << 16) + 1 therefore arrives below as index 1. Entries of other components
        // and entries without a value are skipped.
        if ((entry.first >> 16) == PlaygroupsComponent::COMPONENT_ID && entry.second)
            parsePlaygroupCensusData(static_cast<uint16_t>(entry.first & 0xFFFF), *entry.second);
    }
}

void PlaygroupAPI::parsePlaygroupCensusData(uint16_t index, const CensusValue& value) {
    // A text says nothing about a counter.
    if (value.getActiveMember() != CensusValue::MEMBER_NUMVALUE)
        return;
    // Index 0 is the number of playgroups and index 1 the number of players in them; other indexes
    // are ignored. A counter missing from an update keeps its last value.
    if (index == 0)
        mCensusData.setNumOfPlaygroup(static_cast<uint32_t>(value.getNumValue()));
    else if (index == 1)
        mCensusData.setNumOfPlayersInPlaygroup(static_cast<uint32_t>(value.getNumValue()));
}

// Gives 0 when there is no local user at this API's user index, so 0 must not be taken for a real
// user.
uint32_t PlaygroupAPI::getLocalUserId() const {
    const UserManager::User* user = localUser(getUserIndex());
    return user ? user->getId() : 0;
}

// ---------------------------------------------------------------------------
// Create and join

bool PlaygroupAPI::qosReady() const {
    // Create and join both wait on this: until the first ping site latencies are in, they are
    // refused without a request being sent. A missing hub or connection manager counts as not
    // ready.
    VexorHub* hub = getVexorHub();
    ConnectionManager::ConnectionManager* connection = hub ? hub->getConnectionManager() : nullptr;
    return connection != nullptr && connection->initialQosPingSiteLatencyRetrieved();
}

// Answers through the scheduler, so the caller has its job id back before the callback runs with
// the error and a null playgroup. The job is tied to this object, which lets the destructor remove
// it if it is still waiting.
JobId PlaygroupAPI::refuse(const Functor2<VexorError, Playgroup*>& callback, VexorError error) {
    JobScheduler* scheduler = getVexorHub()->getScheduler();
    JobId reserved = scheduler->reserveJobId();
    return scheduler->scheduleFunctor(callback, error, static_cast<Playgroup*>(nullptr), this, 0, reserved);
}

// Asks for a new playgroup and sends no unique key.
JobId PlaygroupAPI::createPlaygroup(const CreatePlaygroupParameters& parameters, const CreatePlaygroupCb& callback) {
    CreatePlaygroupRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setJoinIfExists(0);
    return createPlaygroupCommon(request, parameters, callback);
}

// The key is written into the request before createPlaygroupCommon fills in the rest; that method
// does not touch the key or the join-if-exists flag.
JobId PlaygroupAPI::createOrJoinPlaygroup(const TdfString<33>& uniqueKey, const CreatePlaygroupParameters& parameters,
                                         const CreatePlaygroupCb& callback) {
    CreatePlaygroupRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setJoinIfExists(1);
    request.getPlaygroupInfo().setUniqueKey(uniqueKey.c_str());
    return createPlaygroupCommon(request, parameters, callback);
}

// Shared end of both create calls. It copies the parameters into the request, parks the callback
// and sends. The caller hears nothing until the reply fails or the join notification has been
// dealt with.
JobId PlaygroupAPI::createPlaygroupCommon(CreatePlaygroupRequest& request, const CreatePlaygroupParameters& parameters,
                                         const CreatePlaygroupCb& callback) {
    if (!qosReady())
        return refuse(callback, SDK_ERR_QOS_PINGSITE_NOT_INITIALIZED);
    PlaygroupInfo& info = request.getPlaygroupInfo();
    info.setName(parameters.mName.c_str());
    info.setMaxMembers(parameters.mMaxMembers);
    for (const auto& entry : parameters.mAttributeMap)
        info.getPlaygroupAttributes()[entry.first] = entry.second.c_str();
    info.setEnableVoIP(parameters.mEnableVoIP ? 1 : 0);
    // Without voice the host address and both topologies stay at the request's defaults, even if
    // the parameters name a network topology.
    if (parameters.mEnableVoIP) {
        if (mNetworkAdapter)
            mNetworkAdapter->getLocalAddress().copyInto(info.getHostNetworkAddress(), false);
        info.setNetworkTopology(parameters.mNetworkTopology);
        info.setVoipNetwork(parameters.mVoipTopology);
    }
    // Just the id travels with the request. joinPlaygroupCb either takes the callback out by that
    // id to report an error or hands the id to the new Playgroup, which calls it when the join
    // ends.
    uint32_t callbackId = getVexorHub()->getScheduler()->addFunctorToDirectory(callback);
    // The reply has the same form as that of a join, so both requests share joinPlaygroupCb.
    return mComponent->createPlaygroup<uint32_t>(
        request, RpcJob1<JoinPlaygroupResponse, void, uint32_t>::FunctorType(this, &PlaygroupAPI::joinPlaygroupCb),
        callbackId, JobId(), TIMEOUT_MS);
}

JobId PlaygroupAPI::joinPlaygroupById(uint32_t playgroupId, const JoinPlaygroupCb& callback) {
    return joinPlaygroupInternal(playgroupId, nullptr, callback);
}

// Passes playgroup id 0, which makes joinPlaygroupInternal send the user instead. A null name is
// sent as an empty one.
JobId PlaygroupAPI::joinPlaygroupByUserName(const char* personaName, const JoinPlaygroupCb& callback) {
    UserIdentification user(MEM_GROUP_FRAMEWORK_TEMP);
    user.setName(personaName ? personaName : "");
    return joinPlaygroupInternal(0, &user, callback);
}

// Fills in the id, name and external id of the user. A null member does not stop the call: the
// request goes out with an empty identification, and the reply decides.
JobId PlaygroupAPI::joinPlaygroupByUser(const UserManager::User* member, const JoinPlaygroupCb& callback) {
    UserIdentification user(MEM_GROUP_FRAMEWORK_TEMP);
    if (member) {
        user.setVexorId(member->getId());
        user.setName(member->getName());
        user.setExternalId(member->getExternalId());
    }
    return joinPlaygroupInternal(0, &user, callback);
}

// A non-zero playgroup id decides alone and the user is left out. With id 0 the user says whose
// playgroup is meant: joinPlaygroupById(7) sends id 7 and no user, while joinPlaygroupByUserName
// sends id 0 and the name.
JobId PlaygroupAPI::joinPlaygroupInternal(uint32_t playgroupId, const UserIdentification* user,
                                         const JoinPlaygroupCb& callback) {
    if (!qosReady())
        return refuse(callback, SDK_ERR_QOS_PINGSITE_NOT_INITIALIZED);
    JoinPlaygroupRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setId(playgroupId);
    // Sent for each join when there is an adapter, since the playgroup's voice setting is not
    // known before the reply.
    if (mNetworkAdapter)
        mNetworkAdapter->getLocalAddress().copyInto(request.getNetworkAddress(), false);
    if (playgroupId == 0 && user)
        user->copyInto(request.getUser(), false);
    uint32_t callbackId = getVexorHub()->getScheduler()->addFunctorToDirectory(callback);
    return mComponent->joinPlaygroup<uint32_t>(
        request, RpcJob1<JoinPlaygroupResponse, void, uint32_t>::FunctorType(this, &PlaygroupAPI::joinPlaygroupCb),
        callbackId, JobId(), TIMEOUT_MS);
}

// On success the caller is not answered here. The reply just creates the Playgroup in its joining
// state, holding callbackId, and onNotifyJoinPlaygroup completes it. On failure no playgroup is
// made and the callback gets the error with a null pointer.
void PlaygroupAPI::joinPlaygroupCb(const JoinPlaygroupResponse* response, VexorError error, JobId, uint32_t callbackId) {
    JobScheduler* scheduler = getVexorHub()->getScheduler();
    // A success without a body is turned into an error, because everything past the next test
    // reads the response.
    if (error == ERR_OK && response == nullptr)
        error = ERR_SYSTEM;
    if (error != ERR_OK) {
        JoinPlaygroupCb callback;
        // The callback may have left the directory already, for instance after a clearing by
        // object; then nothing is called.
        if (scheduler->getFunctorFromDirectory(callbackId, callback, true))
            callback(error, nullptr);
        return;
    }
    // A second copy under an id already held would shadow the first.
    if (getPlaygroupById(response->getPlaygroupInfo().getId()) != nullptr) {
        Debug::Logf("[PlaygroupAPI:%p].joinPlaygroupCb : Playgroup %u is already held.\n", static_cast<void*>(this),
                    response->getPlaygroupInfo().getId());
        JoinPlaygroupCb callback;
        if (scheduler->getFunctorFromDirectory(callbackId, callback, true))
            callback(ERR_SYSTEM, nullptr);
        return;
    }
    // The node is raw memory, so the Playgroup is built in it with placement new. It must go back
    // through mPlaygroupPool.free and not through delete.
    void* node = mPlaygroupPool.alloc("OverflowMem");
    if (node == nullptr) {
        JoinPlaygroupCb callback;
        if (scheduler->getFunctorFromDirectory(callbackId, callback, true))
            callback(SDK_ERR_NO_MEM, nullptr);
        return;
    }
    Playgroup* playgroup = new (node) Playgroup(this, &response->getPlaygroupInfo(), callbackId, mMemGroupId);
    // From here on getPlaygroupById finds the playgroup. Notifications handled earlier are logged
    // and dropped.
    mPlaygroupList.push_back(playgroup);
}

// ---------------------------------------------------------------------------
// Notifications

namespace {

bool voiceOn(const Playgroup& playgroup) { return playgroup.getInfo().getEnableVoIP() != 0; }

// Each pair is added, or replaces the value of its key (without case); no key is removed.
void upsert(Playgroup::AttributeMap& into, const Playgroup::AttributeMap& pairs) {
    for (const auto& entry : pairs)
        into[entry.first] = entry.second.c_str();
}

const char* const kVoiceLabel = "QXO/Vexor/PlayGroup";

}  // namespace

// Tells the server that the local side of a join or leader change is settled. With voice it is
// sent once the network is built or both migrations have succeeded, without voice at once. Nothing
// that follows waits for its reply.
void PlaygroupAPI::finalizeSession(const Playgroup& playgroup) {
    if (!mComponent)
        return;
    UpdatePlaygroupSessionRequest finalize(MEM_GROUP_FRAMEWORK_TEMP);
    finalize.setId(playgroup.getId());
    mComponent->finalizePlaygroupCreation(
        finalize, PlaygroupsComponent::FinalizePlaygroupCreationCb(this, &PlaygroupAPI::finalizeCb), JobId(),
        TIMEOUT_MS);
}

void PlaygroupAPI::onNotifyJoinPlaygroup(const NotifyJoinPlaygroup* notification) {
    if (!notification)
        return;
    // Copied out because the adapter calls below may end with the playgroup gone. The check after
    // them looks the id up again and does not read through the old pointer.
    const uint32_t id = notification->getPlaygroupInfo().getId();
    // A join before the reply made the playgroup has nothing to apply to; a
    // second one for a joined playgroup would list its members twice.
    Playgroup* playgroup = getPlaygroupById(id);
    if (!playgroup || !playgroup->isJoining()) {
        Debug::Logf("[PlaygroupAPI:%p].onNotifyJoinPlaygroup : Playgroup %u not managed by the API.\n",
                    static_cast<void*>(this), id);
        return;
    }
    // Applied before anything else, because voiceOn and isHosting below read the state it fills
    // in.
    playgroup->initPlaygroupInfo(*notification);
    // With no voice, or no adapter to build it, there is nothing to wait for and the join
    // completes here.
    if (!voiceOn(*playgroup) || !mNetworkAdapter) {
        finalizeSession(*playgroup);
        playgroup->dispatchJoinCallback(ERR_OK);
        return;
    }
    // The join completes once the adapter has built the voice network.
    const VexorNetworkAdapter::GameNetworkAdapter::IdCb created(this, &PlaygroupAPI::createGameNetworkCb);
    // The leader hosts the network and everyone else joins it. The playgroup itself is passed as
    // the mesh, and its id comes back to createGameNetworkCb as meshId.
    VexorNetworkAdapter::GameNetworkAdapter::GameNetworkError error =
        playgroup->isHosting()
            ? mNetworkAdapter->hostGame(kVoiceLabel, getVexorHub(), playgroup, VOICE_GAME_PORT, created, true, true)
            : mNetworkAdapter->joinGame(kVoiceLabel, getVexorHub(), playgroup, VOICE_GAME_PORT, created, true, true);
    // A refusal at once never calls back: the join fails as a failed network would.
    if (error != VexorNetworkAdapter::GameNetworkAdapter::ERR_OK && getPlaygroupById(id) == playgroup)
        playgroup->dispatchJoinCallback(ERR_SYSTEM);
}

void PlaygroupAPI::createGameNetworkCb(VexorNetworkAdapter::GameNetworkAdapter::GameNetworkError error,
                                       unsigned int meshId) {
    // The network may finish after the playgroup was destroyed or the user logged out. The id then
    // finds nothing and the result is dropped.
    Playgroup* playgroup = getPlaygroupById(meshId);
    if (!playgroup)
        return;
    if (error != VexorNetworkAdapter::GameNetworkAdapter::ERR_OK) {
        // The playgroup stays, with its info and members; no session is finalised.
        playgroup->dispatchJoinCallback(ERR_SYSTEM);
        return;
    }
    finalizeSession(*playgroup);
    playgroup->dispatchJoinCallback(ERR_OK);
}

void PlaygroupAPI::onNotifyMemberJoinedPlaygroup(const NotifyMemberJoinedPlaygroup* notification) {
    if (!notification)
        return;
    Playgroup* playgroup = getPlaygroupById(notification->getPlaygroupId());
    if (!playgroup) {
        Debug::Logf("[PlaygroupAPI:%p].onNotifyMemberJoinedPlaygroup : Playgroup %u not managed by the API.\n",
                    static_cast<void*>(this), notification->getPlaygroupId());
        return;
    }
    const PlaygroupMemberInfo& info = notification->getPlaygroupMemberInfo();
    // A member already held is not listed twice; its connections are still made.
    if (playgroup->isMember(info.getUser().getVexorId()))
        Debug::Logf("[PlaygroupAPI:%p].onNotifyMemberJoinedPlaygroup : Member %u already in playgroup %u.\n",
                    static_cast<void*>(this), info.getUser().getVexorId(), notification->getPlaygroupId());
    else
        playgroup->initPlaygroupMember(info);
    // Looks the member up again so that a newly added member and one already held take the same
    // path. If the member could not be added the pointer is null, and
    // initiateMemberMeshConnections does nothing.
    if (voiceOn(*playgroup))
        initiateMemberMeshConnections(playgroup->getMemberByVexorId(info.getUser().getVexorId()), playgroup);
}

// Picks the connections that one member's arrival calls for. In a peer-to-peer topology a remote
// member gets one connection, while the local member's own arrival connects to all the others. In
// a hosted topology the leader connects to each arriving remote member, and anyone else makes a
// peer connection for the member named.
void PlaygroupAPI::initiateMemberMeshConnections(const PlaygroupMember* member, const Playgroup* playgroup) {
    if (!member || !playgroup || !mNetworkAdapter)
        return;
    const VexorNetworkAdapter::GameNetworkAdapter::IdCb connected(this, &PlaygroupAPI::gameNetworkConnectToPlayerCb);
    const bool local = member == playgroup->getLocalMember();
    if (isPeerToPeer(*playgroup)) {
        if (!local) {
            mNetworkAdapter->peerConnectPlayer(getUserIndex(), member, connected);
            return;
        }
        // Covers the members who were there before the local one. With A and B present and the
        // local member C arriving, this makes two calls, for A and for B, and skips C itself.
        for (uint32_t i = 0; i < playgroup->getMemberCount(); ++i) {
            const PlaygroupMember* other = playgroup->getMemberAt(i);
            if (other && other != member)
                mNetworkAdapter->peerConnectPlayer(getUserIndex(), other, connected);
        }
        return;
    }
    // The leader has no connection to make to itself, so its own arrival does nothing.
    if (playgroup->isHosting()) {
        if (!local)
            mNetworkAdapter->hostConnectPlayer(getUserIndex(), member, connected);
        return;
    }
    mNetworkAdapter->peerConnectPlayer(getUserIndex(), member, connected);
}

// The side is chosen by whether the local member leads at this moment. The empty functor means no
// result is reported back, so callers go on at once.
void PlaygroupAPI::disconnectLocalOrMember(const Playgroup& playgroup, const PlaygroupMember* member) {
    if (!mNetworkAdapter || !member)
        return;
    const VexorNetworkAdapter::GameNetworkAdapter::IdCb none;
    if (playgroup.isHosting())
        mNetworkAdapter->hostDisconnectPlayer(getUserIndex(), member, none);
    else
        mNetworkAdapter->peerDisconnectPlayer(getUserIndex(), member, none);
}

void PlaygroupAPI::onNotifyMemberRemoveFromPlaygroup(const NotifyMemberRemoveFromPlaygroup* notification) {
    if (!notification)
        return;
    Playgroup* playgroup = getPlaygroupById(notification->getPlaygroupId());
    if (!playgroup) {
        Debug::Logf("[PlaygroupAPI:%p].onNotifyMemberRemovedFromPlaygroup : Playgroup %u not managed by the API.\n",
                    static_cast<void*>(this), notification->getPlaygroupId());
        return;
    }
    PlaygroupMember* member = playgroup->getMemberByVexorId(notification->getVexorId());
    if (!member) {
        Debug::Logf("[PlaygroupAPI:%p].onNotifyMemberRemovedFromPlaygroup : Member (id=%x) not found in Playgroup "
                    "%u(%s)\n",
                    static_cast<void*>(this), notification->getVexorId(), playgroup->getId(), playgroup->getName());
        return;
    }
    // Done while the member object still exists, since onMemberRemoved below takes it out. The
    // local member is left out here because deleteLocalPlaygroup disconnects the local endpoint
    // when the playgroup itself goes.
    if (voiceOn(*playgroup) && member != playgroup->getLocalMember())
        disconnectLocalOrMember(*playgroup, member);
    // The local member's removal frees the playgroup.
    playgroup->onMemberRemoved(*notification);
}

void PlaygroupAPI::onNotifyDestroyPlaygroup(const NotifyDestroyPlaygroup* notification) {
    if (notification)
        deleteLocalPlaygroup(notification->getId(), notification);
}

// Takes a playgroup down in a fixed order: leave the voice network, fail a pending join, tell the
// listeners, free the object. A null notification means that no destroy notice came; then
// onPlaygroupDestroyed is not dispatched and a pending join fails with ERR_SYSTEM instead of
// PLAYGROUPS_ERR_GROUP_NOT_FOUND.
void PlaygroupAPI::deleteLocalPlaygroup(uint32_t playgroupId, const NotifyDestroyPlaygroup* notification) {
    Playgroup* playgroup = getPlaygroupById(playgroupId);
    if (!playgroup) {
        Debug::Logf("[PlaygroupAPI:%p].deleteLocalPlaygroup : Playgroup %u not managed by the API.\n",
                    static_cast<void*>(this), playgroupId);
        return;
    }
    // For the local endpoint the adapter leaves the playgroup's network.
    if (voiceOn(*playgroup))
        disconnectLocalOrMember(*playgroup, playgroup->getLocalMember());
    // A failed join hands out no pointer to a playgroup that is about to go.
    if (playgroup->isJoining())
        playgroup->dispatchJoinCallback(notification ? PLAYGROUPS_ERR_GROUP_NOT_FOUND : ERR_SYSTEM, false);
    // Listeners get a pointer that is valid during the call but freed right after it, so they must
    // not keep it.
    if (notification)
        mDispatcher.dispatch(&PlaygroupAPIListener::onPlaygroupDestroyed, playgroup,
                             static_cast<PlaygroupDestroyReason>(notification->getReason()));
    freePlaygroup(playgroup);
}

void PlaygroupAPI::onNotifyLeaderChange(const NotifyLeaderChange* notification) {
    if (!notification)
        return;
    Playgroup* playgroup = getPlaygroupById(notification->getPlaygroupId());
    if (!playgroup) {
        Debug::Logf("[PlaygroupAPI:%p].onNotifyLeaderChange : Playgroup %u not managed by the API.\n",
                    static_cast<void*>(this), notification->getPlaygroupId());
        return;
    }
    // The new leader is set before any migration starts, because the adapter reads the host from
    // the playgroup as its mesh.
    playgroup->changeLeader(notification->getNewLeaderId(), notification->getNewHostSlotId());
    if (voiceOn(*playgroup) && mNetworkAdapter) {
        // Each playgroup counts its own two migrations; either may call back inside its call.
        const uint32_t id = playgroup->getId();
        const VexorNetworkAdapter::GameNetworkAdapter::IdCb migrated(this, &PlaygroupAPI::networkAdapterMigrateGameCb);
        // The count has to be set before the first call. If the topology migration calls back
        // inside its own call, the count drops from 2 to 1 and the change stays open. The platform
        // migration then brings it to 0 and finishes it.
        playgroup->beginMigrations(2);
        mNetworkAdapter->migrateTopologyHost(getUserIndex(), playgroup, migrated);
        // A callback inside the first migration may lead to the playgroup being freed, so it is
        // looked up by id before it is used again.
        if (getPlaygroupById(id) == playgroup)
            mNetworkAdapter->migratePlatformHost(getUserIndex(), playgroup, migrated);
        return;
    }
    // Without voice or an adapter there is no host to migrate, so the change is finalised and
    // finished at once.
    finalizeSession(*playgroup);
    playgroup->finishChangeLeader();
}

void PlaygroupAPI::networkAdapterMigrateGameCb(VexorNetworkAdapter::GameNetworkAdapter::GameNetworkError error,
                                               unsigned int meshId) {
    Playgroup* playgroup = getPlaygroupById(meshId);
    if (!playgroup) {
        Debug::Logf("[PlaygroupAPI:%p].networkAdapterMigrateGameCb : Playgroup %u not managed by the API.\n",
                    static_cast<void*>(this), meshId);
        return;
    }
    // Returns until both migrations have reported. The first error heard is kept: if the first
    // callback brings an error and the second brings 0, the second one ends the wait and the
    // earlier error is still logged below.
    if (!playgroup->migrationDone(error))
        return;
    // The leader change is finished even when a migration failed; an error just holds back the
    // finalising.
    playgroup->finishChangeLeader();
    // An error from either migration is logged, and nothing is finalised.
    if (playgroup->getMigrationError() != 0) {
        Debug::Logf("[PlaygroupAPI:%p].networkAdapterMigrateGameCb : Error migrating playgroup topology host "
                    "(group: %u, host: %u, error: %d)\n",
                    static_cast<void*>(this), playgroup->getId(), playgroup->getHostId(),
                    int(playgroup->getMigrationError()));
        return;
    }
    finalizeSession(*playgroup);
}

void PlaygroupAPI::onNotifyMemberPermissionsChange(const NotifyMemberPermissionsChange* notification) {
    if (!notification)
        return;
    Playgroup* playgroup = getPlaygroupById(notification->getPlaygroupId());
    if (!playgroup) {
        Debug::Logf("[PlaygroupAPI:%p].onNotifyMemberPermissionsChange : Playgroup %u not managed by the API.\n",
                    static_cast<void*>(this), notification->getPlaygroupId());
        return;
    }
    playgroup->changeMemberPermissions(notification->getVexorId(), notification->getPermissions());
}

void PlaygroupAPI::onNotifyPlaygroupAttributesSet(const NotifyPlaygroupAttributesSet* notification) {
    if (!notification)
        return;
    Playgroup* playgroup = getPlaygroupById(notification->getPlaygroupId());
    if (!playgroup) {
        Debug::Logf("[PlaygroupAPI:%p].onNotifyPlaygroupAttributesSet : Playgroup %u not managed by the API.\n",
                    static_cast<void*>(this), notification->getPlaygroupId());
        return;
    }
    // Applied even while joining, so the info is up to date when the join callback runs. Just the
    // announcement is held back until then.
    upsert(playgroup->getInfo().getPlaygroupAttributes(), notification->getPlaygroupAttributes());
    // Listeners receive the pairs of this notification, not the whole map, which they can read
    // from the playgroup. The map is passed by reference, so a listener that needs it later must
    // copy it.
    if (!playgroup->isJoining())
        mDispatcher.dispatch(&PlaygroupAPIListener::onPlaygroupAttributesSet, playgroup,
                             std::cref(notification->getPlaygroupAttributes()));
}

void PlaygroupAPI::onNotifyMemberAttributesSet(const NotifyMemberAttributesSet* notification) {
    if (!notification)
        return;
    Playgroup* playgroup = getPlaygroupById(notification->getPlaygroupId());
    if (!playgroup) {
        Debug::Logf("[PlaygroupAPI:%p].onNotifyMemberAttributesSet : Playgroup %u not managed by the API.\n",
                    static_cast<void*>(this), notification->getPlaygroupId());
        return;
    }
    PlaygroupMember* member = playgroup->getMemberByVexorId(notification->getVexorId());
    if (!member) {
        Debug::Logf("[PlaygroupAPI:%p].onNotifyMemberAttributesSet : Playgroup member %u does not belong to "
                    "playgroup %u.\n",
                    static_cast<void*>(this), notification->getVexorId(), playgroup->getId());
        return;
    }
    // As with the playgroup's own attributes, the member is updated in any case and listeners are
    // told just after the join, with the changed pairs alone.
    upsert(member->getInfo().getMemberAttributes(), notification->getMemberAttributes());
    if (!playgroup->isJoining())
        mDispatcher.dispatch(&PlaygroupAPIListener::onPlaygroupMemberAttributesSet, member,
                             std::cref(notification->getMemberAttributes()));
}

void PlaygroupAPI::onNotifyJoinControlsChange(const NotifyJoinControlsChange* notification) {
    if (!notification)
        return;
    Playgroup* playgroup = getPlaygroupById(notification->getPlaygroupId());
    if (!playgroup) {
        Debug::Logf("[PlaygroupAPI:%p].onNotifyJoinControlsChange : Playgroup %u not managed by the API.\n",
                    static_cast<void*>(this), notification->getPlaygroupId());
        return;
    }
    // Written while joining too, without an announcement, so the caller finds the current setting
    // once the join completes.
    playgroup->getInfo().setPlaygroupJoinability(notification->getPlaygroupJoinability());
    if (!playgroup->isJoining())
        mDispatcher.dispatch(&PlaygroupAPIListener::onPlaygroupJoinControlsChanged, playgroup);
}

// ---------------------------------------------------------------------------
// Lookups

JobId PlaygroupAPI::lookupPlaygroupsByUser(const UserManager::User* user, const LookupPlaygroupsCb& callback) {
    JobScheduler* scheduler = getVexorHub()->getScheduler();
    // The user's playgroups are read from the object id list in the extended data, so without that
    // data there is nothing to ask about and no request is sent.
    if (!user || !user->hasExtendedData()) {
        Debug::Logf("[PlaygroupAPI] lookupPlaygroupsByUser: the user has no extended data\n");
        // The id is reserved first so that the callback's job id argument, the scheduled job and
        // the returned value are all the same id.
        JobId reserved = scheduler->reserveJobId();
        scheduler->scheduleFunctor(callback, SDK_ERR_USER_EXTENDED_DATA_NOT_AVAILABLE, reserved,
                                   static_cast<const LookupPlaygroupInfoList*>(nullptr), this, 0, reserved);
        return reserved;
    }
    LookupPlaygroupInfoRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    // The list also holds ids of other object types. Those are skipped, and for a playgroup the
    // entity part of the object id is the playgroup id the request needs.
    for (VexorObjectId id : user->getExtendedData()->getVexorObjectIdList()) {
        if (getVexorObjectType(id) == Playgroup::OBJECT_TYPE)
            request.getPlaygroupIdList().push_back(getEntityId(id));
    }
    // A user without playgroups is answered locally, on a later pass, with an error and a null
    // list.
    if (request.getPlaygroupIdList().empty()) {
        JobId reserved = scheduler->reserveJobId();
        scheduler->scheduleFunctor(callback, PLAYGROUPS_ERR_USER_NOT_IN_ANY_GROUP, reserved,
                                   static_cast<const LookupPlaygroupInfoList*>(nullptr), this, 0, reserved);
        return reserved;
    }
    // The callback travels with the request itself rather than through the functor directory, as
    // nothing has to hold it beyond the reply.
    return mComponent->lookupPlaygroupInfo<LookupPlaygroupsCb>(
        request,
        RpcJob1<LookupPlaygroupInfoList, void, LookupPlaygroupsCb>::FunctorType(
            this, &PlaygroupAPI::internalLookupPlaygroupsByUserCb),
        callback, JobId(), TIMEOUT_MS);
}

void PlaygroupAPI::internalLookupPlaygroupsByUserCb(const LookupPlaygroupInfoList* response, VexorError error,
                                                    JobId jobId, LookupPlaygroupsCb callback) {
    // The list is null on any error, so the callback must check the error before it reads the
    // list.
    callback(error, jobId, error == ERR_OK ? response : nullptr);
}

// A linear search over the held playgroups, giving null for an unknown id. joinPlaygroupCb refuses
// an id that is already held, so at most one can match.
Playgroup* PlaygroupAPI::getPlaygroupById(uint32_t playgroupId) const {
    for (Playgroup* playgroup : mPlaygroupList) {
        if (playgroup->getId() == playgroupId)
            return playgroup;
    }
    return nullptr;
}

// The type is checked first, because an entity id of another object type could equal a playgroup
// id.
UserGroup* PlaygroupAPI::getUserGroupById(VexorObjectId id) {
    if (getVexorObjectType(id) != Playgroup::OBJECT_TYPE)
        return nullptr;
    return getPlaygroupById(getEntityId(id));
}

// These two topology values connect members directly with each other. Any other value takes the
// hosted path in initiateMemberMeshConnections.
bool PlaygroupAPI::isPeerToPeer(const Playgroup& playgroup) {
    int32_t topology = playgroup.getPlaygroupInfo().getNetworkTopology();
    return topology == 130 || topology == 131;
}

// The pointer leaves the list before the object is freed, so no later lookup can return it. The
// argument must come from mPlaygroupPool, since it is freed there whether or not the list held it.
void PlaygroupAPI::freePlaygroup(Playgroup* playgroup) {
    for (auto it = mPlaygroupList.begin(); it != mPlaygroupList.end(); ++it) {
        if (*it == playgroup) {
            mPlaygroupList.erase(it);
            // Needed because erasing invalidates the iterator the loop would go on with.
            break;
        }
    }
    mPlaygroupPool.free(playgroup);
}

// Drops everything without calling join callbacks or listeners. The list is cleared after the
// loop, because erasing inside it would break the iteration.
void PlaygroupAPI::freeAllPlaygroups() {
    for (Playgroup* playgroup : mPlaygroupList)
        mPlaygroupPool.free(playgroup);
    mPlaygroupList.clear();
}

}  // namespace Playgroups

// Null until createAPI has registered the API with this hub.
Playgroups::PlaygroupAPI* VexorHub::getPlaygroupAPI() const {
    return static_cast<Playgroups::PlaygroupAPI*>(getAPI(Playgroups::PlaygroupAPI::API_ID));
}

}  // namespace Vexor
