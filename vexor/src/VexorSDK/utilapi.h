// The util API (API id 9): user texts through the profanity filter, on the
// server (util command 20) or as a client pass-through that returns them
// unchanged and marked unprocessed. Each filterUserText call is answered
// through its callback exactly once, with the job id it returned, never
// from inside the call: the filter's answer, the request's error, a
// time-out after FILTER_TIMEOUT_MS or a cancel. A job withdrawn first (the
// API destroyed, or removed through the scheduler) calls nothing, and a
// reply that comes after its job ended is dropped.
#pragma once

#include "VexorSDK/api.h"
#include "VexorSDK/functor.h"
#include "VexorSDK/jobscheduler.h"
#include "utiltypes.h"

#include <cstdint>

struct TavvyAddrT;

namespace Vexor {

class VexorHub;

namespace Util {

class UtilComponent;

enum ProfanityFilterType {
    PROFANITY_FILTER_SERVER = 0,
    PROFANITY_FILTER_CLIENT = 1,
};

// (error, the job id filterUserText returned, the response or null; valid during the call only).
typedef Functor3<VexorError, JobId, const FilterUserTextResponse*> FilterUserTextCb;

// Every text of `list`, in order, unchanged and FILTER_RESULT_UNPROCESSED.
void convert(const UserStringList& list, FilterUserTextResponse& response);

// The local IPv4 address (the network's 'addr' status, host order) as a peer
// address text; the second argument is not used. Always true.
bool getLocalTavvyAddr(TavvyAddrT* address, uint32_t unused);

class UtilAPI : public API {
public:
    enum : uint16_t { API_ID = 9 };
    enum : uint32_t { FILTER_TIMEOUT_MS = 5000, REQUEST_TIMEOUT_MS = 10000 };

    // One per hub: a second call logs a warning and keeps the first.
    static void createAPI(VexorHub* hub);
    static UtilAPI* getAPI(VexorHub* hub);

    explicit UtilAPI(VexorHub* hub);
    ~UtilAPI() override;
    void logStartupParameters() const override {}

    JobId filterUserText(const UserStringList& list, const FilterUserTextCb& callback, ProfanityFilterType type);

private:
    void internalFilterUserTextCb(const FilterUserTextResponse* reply, VexorError error, JobId rpcId, JobId filterJobId);

    UtilComponent* mUtilComponent = nullptr;
};

// The job that delivers one filterUserText result. The caller's callback
// waits in the scheduler's functor directory until it is dispatched once.
class FilterUserTextJob : public Job {
public:
    FilterUserTextJob(const UserStringList& list, const FilterUserTextCb& callback, UtilAPI* api, bool clientOnly);
    ~FilterUserTextJob() override;
    // Client mode: the pass-through answer; server mode: the time-out ran out.
    void execute() override;
    void cancel() override;
    // Takes the callback out of the directory and calls it; later calls do nothing.
    void dispatchTitleCallback(VexorError error, const FilterUserTextResponse* response);
    const FilterUserTextResponse& getPassThrough() const { return mResponse; }

private:
    uint32_t mCallbackId = 0;
    UtilAPI* mUtilAPI;
    bool mClientOnly;
    FilterUserTextResponse mResponse;
};

}  // namespace Util
}  // namespace Vexor
