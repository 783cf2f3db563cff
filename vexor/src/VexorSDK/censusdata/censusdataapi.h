// The census-data API (id 7, memory group 11): subscribes user 0 to the
// server's census notifications and, while user 0 is AUTHENTICATED, hands
// each one to the census consumers (the game-manager and playgroup APIs),
// then to the API's listeners. Its warning of a second creation has no line
// end. It owns neither its listeners nor the proxy.
#pragma once

#include "VexorSDK/api.h"
#include "VexorSDK/dispatcher.h"
#include "VexorSDK/functor.h"
#include "VexorSDK/jobscheduler.h"
#include "VexorSDK/shared/framework/tdf/tdfmap.h"

namespace Vexor {

class CensusValue;

namespace CensusData {

class CensusDataComponent;
class NotifyServerCensusData;

typedef TdfStructMap<uint32_t, CensusValue, false, qxstl::less<uint32_t>> CensusDataByIndexMap;

class CensusConsumerListener {
public:
    virtual ~CensusConsumerListener() = default;
    virtual void onCensusDataUpdate(const CensusDataByIndexMap* census) = 0;
};

class CensusDataAPIListener {
public:
    virtual ~CensusDataAPIListener() = default;
    virtual void onNotifyCensusData() = 0;
};

class CensusDataAPI : public GroupAPI {
public:
    enum : uint16_t { API_ID = 7 };
    typedef Functor1<VexorError> CensusCb;

    // Creates and registers the hub's one instance; a second call only logs.
    static void createAPI(VexorHub* hub, QX::Allocator::ICoreAllocator* allocator);

    CensusDataAPI(VexorHub* hub, MemoryGroupId memGroupId);
    ~CensusDataAPI() override;

    JobId subscribeToCensusData(const CensusCb& callback);
    JobId unsubscribeFromCensusData(const CensusCb& callback);

    void addCensusConsumer(CensusConsumerListener* consumer) { mConsumers.addDispatchee(consumer); }
    void removeCensusConsumer(CensusConsumerListener* consumer) { mConsumers.removeDispatchee(consumer); }
    void addListener(CensusDataAPIListener* listener) { mListeners.addDispatchee(listener); }
    void removeListener(CensusDataAPIListener* listener) { mListeners.removeDispatchee(listener); }

    void onNotifyServerCensusData(const NotifyServerCensusData* census);
    void onVexorStateChange(VexorStateProvider* provider, uint32_t userIndex, VexorState oldState, VexorState newState,
                            VexorError error) override;

private:
    JobId send(bool subscribe, const CensusCb& callback);
    void onCensusCb(VexorError error, JobId jobId, uint32_t callbackId);
    void registerEventHandlers();
    void clearEventHandlers();

    CensusDataComponent* mComponent;
    Dispatcher<CensusDataAPIListener, 8> mListeners;
    Dispatcher<CensusConsumerListener, 8> mConsumers;
};

}  // namespace CensusData
}  // namespace Vexor
