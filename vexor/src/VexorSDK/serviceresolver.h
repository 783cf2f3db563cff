// Asks the redirector which server instance serves a service: one lookup at
// a time, in call order, each over a fresh plain connection to the
// redirector of the configured environment (port 42100 unless overridden),
// answered through the caller's callback in a later idle.
#pragma once

#include "VexorSDK/functor.h"
#include "VexorSDK/jobscheduler.h"
#include "VexorSDK/vexorconnection.h"
#include "VexorSDK/vexorerrors.h"

#include <qxstl/intrusive_list.h>

#include <cstdint>

namespace Vexor {

class VexorHub;

namespace Redirector {
class ServerInstanceError;
class ServerInstanceInfo;

}  // namespace Redirector

struct RedirectorEntry {
    uint32_t environment;
    const char* host;
};
// One entry per environment 0 to 3, then one with a null host. The hosts are
// settings (none built in); the start-up parameters' override wins.
extern RedirectorEntry sRedirectorsByEnvironment[5];

class ServiceResolver {
public:
    typedef Functor4<VexorError, const char*, const Redirector::ServerInstanceInfo*,
                     const Redirector::ServerInstanceError*>
        ResolveCb;
    enum { REDIRECTOR_PORT = 42100, SERVICE_NAME_SIZE = 128, REQUEST_TIMEOUT_MS = 10000 };

    // Sets the redirector host of an environment (0 to 3); null clears it.
    static void setRedirectorHost(uint32_t environment, const char* host);

    // Allocated from the framework group.
    static ServiceResolver* createResolver(VexorHub* hub);
    ServiceResolver(VexorHub* hub, MemoryGroupId memGroupId);
    ~ServiceResolver();
    ServiceResolver(const ServiceResolver&) = delete;
    ServiceResolver& operator=(const ServiceResolver&) = delete;

    // Queues a lookup; the callback runs once, later, never inside this call.
    // The id cancels the lookup through the scheduler.
    JobId resolveService(const char* serviceName, const ResolveCb& callback);

    VexorConnection& getConnection() { return mConnection; }

private:
    struct Request : public qxstl::intrusive_list_node {
        char serviceName[SERVICE_NAME_SIZE];
        ResolveCb callback;
        JobId jobId;
    };

    void startServiceRequest(Request* request);
    void makeConnection();
    void sendRequestToRedirector();
    void onVexorConnect(VexorError error);
    void onVexorDisconnect(VexorError error);
    void doDisconnect();
    void onGetServerInstance(const Redirector::ServerInstanceInfo* info, const Redirector::ServerInstanceError* error,
                             VexorError result, JobId id);
    // Calls the first request's callback, takes it off the queue and frees it.
    void answerFirst(VexorError error, const Redirector::ServerInstanceInfo* info,
                     const Redirector::ServerInstanceError* errorRecord);
    void freeRequest(Request* request);

    VexorHub* mHub;
    VexorConnection mConnection;
    qxstl::intrusive_list<Request> mRequests;
    // Requests whose start is still scheduled: freed with the resolver when
    // their job is dropped unrun.
    qxstl::intrusive_list<Request> mScheduled;
    MemoryGroupId mMemGroupId;
};

}  // namespace Vexor
