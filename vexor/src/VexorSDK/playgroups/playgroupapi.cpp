#include "VexorSDK/playgroups/playgroupapi.h"

#include "VexorSDK/connectionmanager.h"
#include "VexorSDK/debug.h"
#include "VexorSDK/jobscheduler.h"
#include "VexorSDK/user.h"
#include "VexorSDK/vexorerrors.h"
#include "VexorSDK/vexorhub.h"

#include "playgroupscomponent.h"
#include "userextendeddatatypes.h"

#include <new>

namespace Vexor {
namespace Playgroups {

namespace {

const uint32_t kTimeoutMs = 10000;

void createProxies(VexorHub* hub) { PlaygroupsComponent::createComponent(hub); }

PlaygroupsComponent* proxyOf(VexorHub* hub) {
    ComponentManager* components = hub ? hub->getComponentManager(0) : nullptr;
    return components ? static_cast<PlaygroupsComponent*>(components->getPlaygroupsComponent()) : nullptr;
}

}  // namespace

CreatePlaygroupParameters::CreatePlaygroupParameters(MemoryGroupId memGroupId)
    : mName("", memGroupId),
      mAttributeMap(Allocator::getAllocator(memGroupId), memGroupId, "CreatePlaygroupParameters.AttributeMap") {}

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
    if (hub->getAPI(API_ID) != nullptr) {
        Debug::Logf("[PlaygroupAPI] Warning: Ignoring attempt to recreate API\n");
        return;
    }
    if (params.mGameListenPort != 0) {
        VexorHub::InitParameters::GamePort = params.mGameListenPort;
        Debug::Logf("[GMGR] Warning: PlaygroupApiParams.mGameListenPort is depracated, use "
                    "VexorHub::InitParameters::GamePort\n");
    }
    Allocator::setAllocator(MEM_GROUP_PLAYGROUPS, allocator ? allocator : Allocator::getAllocator());
    createProxies(hub);
    PlaygroupAPI* api = new (QX::Allocator::detail::opNonArrayNew(), Allocator::getAllocator(MEM_GROUP_PLAYGROUPS),
                             "PlaygroupAPI", allocationFlags(MEM_GROUP_PLAYGROUPS))
        PlaygroupAPI(hub, params, MEM_GROUP_PLAYGROUPS);
    if (api != nullptr)
        hub->createAPI(API_ID, api);
}

PlaygroupAPI::PlaygroupAPI(VexorHub* hub, const PlaygroupApiParams& params, MemoryGroupId memGroupId)
    : API(hub),
      mComponent(proxyOf(hub)),
      mApiParams(params),
      mPlaygroupPool(memGroupId),
      mPlaygroupList(memGroupId, "PlaygroupAPI::mPlaygroupList"),
      mNetworkAdapter(params.mNetworkAdapter),
      mMemGroupId(memGroupId) {
    mPlaygroupPool.reserve(mApiParams.mMaxPlaygroups, "PGAPI::PlaygroupPool");
    if (mApiParams.mMaxPlaygroups != 0)
        mPlaygroupList.reserve(mApiParams.mMaxPlaygroups);
    setupNotificationHandlers();
    if (mNetworkAdapter) {
        mNetworkAdapter->addListener(this);
        if (hub)
            hub->addIdler(mNetworkAdapter);
    }
    if (hub)
        hub->addUserGroupProvider(Playgroup::OBJECT_TYPE, this);
}

PlaygroupAPI::~PlaygroupAPI() {
    freeAllPlaygroups();
    clearNotificationHandlers();
    VexorHub* hub = getVexorHub();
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

void PlaygroupAPI::setupNotificationHandlers() {
    if (!mComponent)
        return;
    mComponent->setNotifyJoinPlaygroupHandler(
        PlaygroupsComponent::NotifyJoinPlaygroupCb(this, &PlaygroupAPI::onNotifyJoinPlaygroup));
    mComponent->setNotifyDestroyPlaygroupHandler(
        PlaygroupsComponent::NotifyDestroyPlaygroupCb(this, &PlaygroupAPI::onNotifyDestroyPlaygroup));
}

void PlaygroupAPI::clearNotificationHandlers() {
    if (!mComponent)
        return;
    mComponent->clearNotifyJoinPlaygroupHandler();
    mComponent->clearNotifyDestroyPlaygroupHandler();
}

// ---------------------------------------------------------------------------
// Connection state

void PlaygroupAPI::onVexorStateChange(VexorStateProvider* provider, uint32_t userIndex, VexorState oldState,
                                      VexorState newState, VexorError error) {
    API::onVexorStateChange(provider, userIndex, oldState, newState, error);
    VexorHub* hub = getVexorHub();
    if (newState == AUTHENTICATED) {
        if (mNetworkAdapter)
            mNetworkAdapter->initialize(VexorHub::InitParameters::GamePort, hub);
        mCensusApi = hub ? hub->getCensusDataAPI() : nullptr;
        if (mCensusApi)
            mCensusApi->addCensusConsumer(this);
    } else if (oldState > AUTHENTICATE_TRANSITION && newState <= AUTHENTICATE_TRANSITION) {
        Debug::Logf("[PlaygroupAPI:%p].onVexorStateChange : Previous vexor state is: %d, new vexor state is: %d\n",
                    static_cast<void*>(this), int(oldState), int(newState));
        // The join callbacks of dropped playgroups are never called: they leave the directory too.
        for (Playgroup* playgroup : mPlaygroupList)
            if (playgroup->isJoining() && hub)
                hub->getScheduler()->removeFunctorFromDirectory(playgroup->getJoinCallbackId());
        freeAllPlaygroups();
        if (mCensusApi)
            mCensusApi->removeCensusConsumer(this);
    }
    if (oldState > NETWORK_INITIALIZED && newState <= NETWORK_INITIALIZED && mNetworkAdapter)
        mNetworkAdapter->destroy(userIndex);
}

void PlaygroupAPI::onCensusDataUpdate(const CensusData::CensusDataByIndexMap*) {}

// ---------------------------------------------------------------------------
// Create and join

bool PlaygroupAPI::qosReady() const {
    VexorHub* hub = getVexorHub();
    ConnectionManager::ConnectionManager* connection = hub ? hub->getConnectionManager() : nullptr;
    return connection != nullptr && connection->initialQosPingSiteLatencyRetrieved();
}

void PlaygroupAPI::refuse(const Functor2<VexorError, Playgroup*>& callback, VexorError error) {
    JobScheduler* scheduler = getVexorHub()->getScheduler();
    JobId reserved = scheduler->reserveJobId();
    scheduler->scheduleFunctor(callback, error, static_cast<Playgroup*>(nullptr), this, 0, reserved);
}

void PlaygroupAPI::createPlaygroup(const CreatePlaygroupParameters& parameters, const CreatePlaygroupCb& callback) {
    CreatePlaygroupRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setJoinIfExists(0);
    createPlaygroupCommon(request, parameters, callback);
}

void PlaygroupAPI::createOrJoinPlaygroup(const TdfString<33>& uniqueKey, const CreatePlaygroupParameters& parameters,
                                         const CreatePlaygroupCb& callback) {
    CreatePlaygroupRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setJoinIfExists(1);
    request.getPlaygroupInfo().setUniqueKey(uniqueKey.c_str());
    createPlaygroupCommon(request, parameters, callback);
}

void PlaygroupAPI::createPlaygroupCommon(CreatePlaygroupRequest& request, const CreatePlaygroupParameters& parameters,
                                         const CreatePlaygroupCb& callback) {
    if (!qosReady())
        return refuse(callback, SDK_ERR_QOS_PINGSITE_NOT_INITIALIZED);
    PlaygroupInfo& info = request.getPlaygroupInfo();
    info.setName(parameters.mName.c_str());
    info.setMaxMembers(parameters.mMaxMembers);
    for (const auto& entry : parameters.mAttributeMap)
        info.getPlaygroupAttributes()[entry.first] = entry.second.c_str();
    info.setEnableVoIP(parameters.mEnableVoIP ? 1 : 0);
    if (parameters.mEnableVoIP) {
        if (mNetworkAdapter)
            mNetworkAdapter->getLocalAddress().copyInto(info.getHostNetworkAddress(), false);
        info.setNetworkTopology(parameters.mNetworkTopology);
        info.setVoipNetwork(parameters.mVoipTopology);
    }
    uint32_t callbackId = getVexorHub()->getScheduler()->addFunctorToDirectory(callback);
    mComponent->createPlaygroup<uint32_t>(
        request, RpcJob1<JoinPlaygroupResponse, void, uint32_t>::FunctorType(this, &PlaygroupAPI::joinPlaygroupCb),
        callbackId, JobId(), kTimeoutMs);
}

void PlaygroupAPI::joinPlaygroupById(uint32_t playgroupId, const JoinPlaygroupCb& callback) {
    joinPlaygroupInternal(playgroupId, nullptr, callback);
}

void PlaygroupAPI::joinPlaygroupByUserName(const char* personaName, const JoinPlaygroupCb& callback) {
    UserIdentification user(MEM_GROUP_FRAMEWORK_TEMP);
    user.setName(personaName ? personaName : "");
    joinPlaygroupInternal(0, &user, callback);
}

void PlaygroupAPI::joinPlaygroupByUser(const UserManager::User* member, const JoinPlaygroupCb& callback) {
    UserIdentification user(MEM_GROUP_FRAMEWORK_TEMP);
    if (member) {
        user.setVexorId(member->getId());
        user.setName(member->getName());
        user.setExternalId(member->getExternalId());
    }
    joinPlaygroupInternal(0, &user, callback);
}

void PlaygroupAPI::joinPlaygroupInternal(uint32_t playgroupId, const UserIdentification* user,
                                         const JoinPlaygroupCb& callback) {
    if (!qosReady())
        return refuse(callback, SDK_ERR_QOS_PINGSITE_NOT_INITIALIZED);
    JoinPlaygroupRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    request.setId(playgroupId);
    if (mNetworkAdapter)
        mNetworkAdapter->getLocalAddress().copyInto(request.getNetworkAddress(), false);
    if (playgroupId == 0 && user)
        user->copyInto(request.getUser(), false);
    uint32_t callbackId = getVexorHub()->getScheduler()->addFunctorToDirectory(callback);
    mComponent->joinPlaygroup<uint32_t>(
        request, RpcJob1<JoinPlaygroupResponse, void, uint32_t>::FunctorType(this, &PlaygroupAPI::joinPlaygroupCb),
        callbackId, JobId(), kTimeoutMs);
}

void PlaygroupAPI::joinPlaygroupCb(const JoinPlaygroupResponse* response, VexorError error, JobId, uint32_t callbackId) {
    JobScheduler* scheduler = getVexorHub()->getScheduler();
    if (error == ERR_OK && response == nullptr)
        error = ERR_SYSTEM;
    if (error != ERR_OK) {
        JoinPlaygroupCb callback;
        if (scheduler->getFunctorFromDirectory(callbackId, callback, true))
            callback(error, nullptr);
        return;
    }
    void* node = mPlaygroupPool.alloc("OverflowMem");
    if (node == nullptr) {
        JoinPlaygroupCb callback;
        if (scheduler->getFunctorFromDirectory(callbackId, callback, true))
            callback(SDK_ERR_NO_MEM, nullptr);
        return;
    }
    Playgroup* playgroup = new (node) Playgroup(this, response->getPlaygroupInfo(), callbackId, mMemGroupId);
    mPlaygroupList.push_back(playgroup);
}

// ---------------------------------------------------------------------------
// Notifications

void PlaygroupAPI::onNotifyJoinPlaygroup(const NotifyJoinPlaygroup* notification) {
    if (!notification)
        return;
    // A join before the reply made the playgroup has nothing to apply to.
    Playgroup* playgroup = getPlaygroupById(notification->getPlaygroupInfo().getId());
    if (!playgroup || !playgroup->isJoining())
        return;
    uint32_t callbackId = playgroup->applyJoin(*notification);
    UpdatePlaygroupSessionRequest finalize(MEM_GROUP_FRAMEWORK_TEMP);
    finalize.setId(playgroup->getId());
    mComponent->finalizePlaygroupCreation(
        finalize, PlaygroupsComponent::FinalizePlaygroupCreationCb(this, &PlaygroupAPI::finalizeCb), JobId(),
        kTimeoutMs);
    JoinPlaygroupCb callback;
    if (getVexorHub()->getScheduler()->getFunctorFromDirectory(callbackId, callback, true))
        callback(ERR_OK, playgroup);
}

void PlaygroupAPI::onNotifyDestroyPlaygroup(const NotifyDestroyPlaygroup* notification) {
    if (notification)
        deleteLocalPlaygroup(notification->getId(), notification);
}

void PlaygroupAPI::deleteLocalPlaygroup(uint32_t playgroupId, const NotifyDestroyPlaygroup* notification) {
    Playgroup* playgroup = getPlaygroupById(playgroupId);
    if (!playgroup)
        return;
    if (playgroup->isJoining()) {
        // The joining caller hears that the playgroup is gone; listeners never knew it.
        uint32_t callbackId = playgroup->applyJoin(NotifyJoinPlaygroup(MEM_GROUP_FRAMEWORK_TEMP));
        JoinPlaygroupCb callback;
        bool found = getVexorHub()->getScheduler()->getFunctorFromDirectory(callbackId, callback, true);
        freePlaygroup(playgroup);
        if (found)
            callback(PLAYGROUPS_ERR_GROUP_NOT_FOUND, nullptr);
        return;
    }
    if (notification)
        mDispatcher.dispatch(&PlaygroupAPIListener::onPlaygroupDestroyed, playgroup,
                             static_cast<PlaygroupDestroyReason>(notification->getReason()));
    freePlaygroup(playgroup);
}

// ---------------------------------------------------------------------------
// Lookups

JobId PlaygroupAPI::lookupPlaygroupsByUser(const UserManager::User* user, const LookupPlaygroupsCb& callback) {
    JobScheduler* scheduler = getVexorHub()->getScheduler();
    if (!user || !user->hasExtendedData()) {
        Debug::Logf("[PlaygroupAPI] lookupPlaygroupsByUser: the user has no extended data\n");
        JobId reserved = scheduler->reserveJobId();
        scheduler->scheduleFunctor(callback, SDK_ERR_USER_EXTENDED_DATA_NOT_AVAILABLE, reserved,
                                   static_cast<const LookupPlaygroupInfoList*>(nullptr), this, 0, reserved);
        return reserved;
    }
    LookupPlaygroupInfoRequest request(MEM_GROUP_FRAMEWORK_TEMP);
    for (VexorObjectId id : user->getExtendedData()->getVexorObjectIdList()) {
        if (getVexorObjectType(id) == Playgroup::OBJECT_TYPE)
            request.getPlaygroupIdList().push_back(getEntityId(id));
    }
    if (request.getPlaygroupIdList().empty()) {
        JobId reserved = scheduler->reserveJobId();
        scheduler->scheduleFunctor(callback, PLAYGROUPS_ERR_USER_NOT_IN_ANY_GROUP, reserved,
                                   static_cast<const LookupPlaygroupInfoList*>(nullptr), this, 0, reserved);
        return reserved;
    }
    return mComponent->lookupPlaygroupInfo<LookupPlaygroupsCb>(
        request,
        RpcJob1<LookupPlaygroupInfoList, void, LookupPlaygroupsCb>::FunctorType(
            this, &PlaygroupAPI::internalLookupPlaygroupsByUserCb),
        callback, JobId(), kTimeoutMs);
}

void PlaygroupAPI::internalLookupPlaygroupsByUserCb(const LookupPlaygroupInfoList* response, VexorError error,
                                                    JobId jobId, LookupPlaygroupsCb callback) {
    callback(error, jobId, error == ERR_OK ? response : nullptr);
}

Playgroup* PlaygroupAPI::getPlaygroupById(uint32_t playgroupId) const {
    for (Playgroup* playgroup : mPlaygroupList) {
        if (playgroup->getId() == playgroupId)
            return playgroup;
    }
    return nullptr;
}

UserGroup* PlaygroupAPI::getUserGroupById(VexorObjectId id) {
    if (getVexorObjectType(id) != Playgroup::OBJECT_TYPE)
        return nullptr;
    return getPlaygroupById(getEntityId(id));
}

bool PlaygroupAPI::isPeerToPeer(const Playgroup& playgroup) {
    int32_t topology = playgroup.getPlaygroupInfo().getNetworkTopology();
    return topology == 130 || topology == 131;
}

void PlaygroupAPI::freePlaygroup(Playgroup* playgroup) {
    for (auto it = mPlaygroupList.begin(); it != mPlaygroupList.end(); ++it) {
        if (*it == playgroup) {
            mPlaygroupList.erase(it);
            break;
        }
    }
    mPlaygroupPool.free(playgroup);
}

void PlaygroupAPI::freeAllPlaygroups() {
    for (Playgroup* playgroup : mPlaygroupList)
        mPlaygroupPool.free(playgroup);
    mPlaygroupList.clear();
}

}  // namespace Playgroups

Playgroups::PlaygroupAPI* VexorHub::getPlaygroupAPI() const {
    return static_cast<Playgroups::PlaygroupAPI*>(getAPI(Playgroups::PlaygroupAPI::API_ID));
}

}  // namespace Vexor
