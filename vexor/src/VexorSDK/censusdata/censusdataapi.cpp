/*
 * Sends census subscribe and unsubscribe requests through the proxy of user 0 and passes the
 * notifications it receives to consumers and listeners. A caller's callback is kept in the
 * scheduler's directory and travels with the request as a number, which the reply handler turns
 * back into the callback. The notification handler is attached to the proxy on reaching
 * AUTHENTICATED and detached when that state is lost or the API is destroyed.
 */
#include "VexorSDK/censusdata/censusdataapi.h"

#include "VexorSDK/componentmanager.h"
#include "VexorSDK/debug.h"
#include "VexorSDK/vexorhub.h"
#include "censusdata.h"
#include "censusdatacomponent.h"

namespace Vexor {
namespace CensusData {

void CensusDataAPI::createAPI(VexorHub* hub, QX::Allocator::ICoreAllocator* allocator) {
    if (prepareCreate(hub, API_ID, MEM_GROUP_CENSUSDATA, allocator,
                      "[CensusDataAPI] Warning: Ignoring attempt to recreate API",
                      &CensusDataComponent::createComponent))
        createInGroup<CensusDataAPI>(hub, API_ID, MEM_GROUP_CENSUSDATA, "CensusDataAPI");
}

// The proxy is looked up once, so it has to be registered with user 0's manager before
// construction; if it is absent, requests and handler changes do nothing.
CensusDataAPI::CensusDataAPI(VexorHub* hub, MemoryGroupId memGroupId) : GroupAPI(hub, memGroupId) {
    ComponentManager* manager = hub->getComponentManager(0);
    mComponent = manager ? static_cast<CensusDataComponent*>(manager->getCensusDataComponent()) : nullptr;
}

CensusDataAPI::~CensusDataAPI() {
    getVexorHub()->getScheduler()->removeByAssociatedObject(this);
    // Must run while mComponent is still set: it does nothing on null, and the proxy would keep a
    // functor to a destroyed object.
    clearEventHandlers();
    mComponent = nullptr;
}

JobId CensusDataAPI::subscribeToCensusData(const CensusCb& callback) {
    Debug::Logf("[CensusDataComponent] CensusDataAPI::subscribeToCensusData()...\n");
    return send(true, callback);
}

JobId CensusDataAPI::unsubscribeFromCensusData(const CensusCb& callback) {
    Debug::Logf("[CensusDataComponent] CensusDataAPI::unsubscribeFromCensusData()...\n");
    return send(false, callback);
}

JobId CensusDataAPI::send(bool subscribe, const CensusCb& callback) {
    // Without a proxy the caller gets a default JobId and the callback is not stored, so it will
    // not run.
    if (mComponent == nullptr)
        return JobId();
    uint32_t callbackId = getVexorHub()->getScheduler()->addFunctorToDirectory(callback);
    if (subscribe)
        return mComponent->subscribeToCensusData<uint32_t>(MakeFunctor(this, &CensusDataAPI::onCensusCb), callbackId);
    return mComponent->unsubscribeFromCensusData<uint32_t>(MakeFunctor(this, &CensusDataAPI::onCensusCb), callbackId);
}

void CensusDataAPI::onCensusCb(VexorError error, JobId, uint32_t callbackId) {
    CensusCb callback;
    if (getVexorHub()->getScheduler()->getFunctorFromDirectory(callbackId, callback, true))
        callback(error);
}

void CensusDataAPI::onNotifyServerCensusData(const NotifyServerCensusData* census) {
    if (census == nullptr)
        return;
    // Consumers get the address of the map inside the notification, not a copy, and run before the
    // listeners, who are told only that a census arrived.
    mConsumers.dispatch(&CensusConsumerListener::onCensusDataUpdate, &census->getCensusDataByIndexMap());
    mListeners.dispatch(&CensusDataAPIListener::onNotifyCensusData);
}

void CensusDataAPI::registerEventHandlers() {
    if (mComponent != nullptr)
        mComponent->setNotifyServerCensusDataHandler(MakeFunctor(this, &CensusDataAPI::onNotifyServerCensusData));
}

void CensusDataAPI::clearEventHandlers() {
    if (mComponent != nullptr)
        mComponent->clearNotifyServerCensusDataHandler();
}

void CensusDataAPI::onVexorStateChange(VexorStateProvider* provider, uint32_t userIndex, VexorState oldState,
                                       VexorState newState, VexorError error) {
    API::onVexorStateChange(provider, userIndex, oldState, newState, error);
    // The handler is detached only on a fall from above AUTHENTICATE_TRANSITION to it or below; a
    // login that fails before rising above it changes nothing here.
    if (newState == AUTHENTICATED) {
        registerEventHandlers();
    } else if (oldState > AUTHENTICATE_TRANSITION && newState <= AUTHENTICATE_TRANSITION) {
        Debug::Logf("[CensusDataAPI:%p].onVexorStateChange : Previous vexor state is: %d, new vexor state is: %d\n",
                    static_cast<void*>(this), static_cast<int>(oldState), static_cast<int>(newState));
        clearEventHandlers();
    }
}

}  // namespace CensusData

CensusData::CensusDataAPI* VexorHub::getCensusDataAPI() const {
    return static_cast<CensusData::CensusDataAPI*>(getAPI(CensusData::CensusDataAPI::API_ID));
}

}  // namespace Vexor
