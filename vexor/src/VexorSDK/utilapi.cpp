/*
 * Runs each text filter request as a scheduler job that holds the caller's callback. In client
 * mode the job answers with the converted copy of the texts; in server mode the same copy is sent
 * as the request, and whichever comes first, reply or time-out, takes the callback. The job id
 * ties the two sides together: it travels with the request and is looked up again when the reply
 * arrives.
 */
#include "VexorSDK/utilapi.h"

#include "VexorSDK/componentmanager.h"
#include "VexorSDK/debug.h"
#include "VexorSDK/vexorhub.h"
#include "utilcomponent.h"

#include <TavvySDK/tavvysock/tavvylib.h>
#include <TavvySDK/tavvysock/tavvynet.h>

namespace Vexor {
namespace Util {

void convert(const UserStringList& list, FilterUserTextResponse& response) {
    auto& out = response.getFilteredTextList();
    out.reserve(list.getTextList().size());
    for (uint32_t i = 0; i < list.getTextList().size(); ++i) {
        FilteredUserText* filtered = out.pull_back();
        // When no further entry can be had, the response keeps the texts converted so far.
        if (filtered == nullptr)
            return;
        filtered->setFilteredText(list.getTextList()[i]->getText());
        filtered->setResult(FILTER_RESULT_UNPROCESSED);
    }
}

bool getLocalTavvyAddr(TavvyAddrT* address, uint32_t) {
    const uint32_t hostAddr =
        static_cast<uint32_t>(VexorHub::getNetworkHooks().status(TavvyFourCC("addr"), 0, nullptr, 0));
    TavvyAddrFromHostAddr(address, &hostAddr);
    return true;
}

void UtilAPI::createAPI(VexorHub* hub) {
    if (hub == nullptr)
        return;
    if (hub->getAPI(API_ID) != nullptr) {
        Debug::Logf("[UtilAPI] Warning: Ignoring attempt to recreate API\n");
        return;
    }
    UtilAPI* api = new (QX::Allocator::detail::opNonArrayNew(), Allocator::getAllocator(MEM_GROUP_FRAMEWORK), "UtilAPI",
                        allocationFlags(MEM_GROUP_FRAMEWORK)) UtilAPI(hub);
    if (api != nullptr)
        hub->createAPI(API_ID, api);
}

UtilAPI* UtilAPI::getAPI(VexorHub* hub) { return hub ? static_cast<UtilAPI*>(hub->getAPI(API_ID)) : nullptr; }

UtilAPI::UtilAPI(VexorHub* hub) : API(hub) {
    // The component is taken from user 0's manager and created only if that manager has none.
    // Without a manager mUtilComponent stays null, and a server request then ends through the
    // job's time-out.
    ComponentManager* components = hub->getComponentManager(0);
    if (components != nullptr && components->getUtilComponent() == nullptr)
        UtilComponent::createComponent(hub);
    if (components != nullptr)
        mUtilComponent = static_cast<UtilComponent*>(components->getUtilComponent());
}

// Filter jobs are scheduled with this object as their associate, and they reach the scheduler
// through mUtilAPI, so they have to go while the API still exists.
UtilAPI::~UtilAPI() { getVexorHub()->getScheduler()->removeByAssociatedObject(this); }

JobId UtilAPI::filterUserText(const UserStringList& list, const FilterUserTextCb& callback, ProfanityFilterType type) {
    JobScheduler* scheduler = getVexorHub()->getScheduler();
    if (list.getTextList().empty()) {
        Debug::Logf("[UTIL] UtilAPI::filterUserText request is empty.\n");
        // Reserved up front so that the callback receives the same id the caller gets back.
        JobId id = scheduler->reserveJobId();
        scheduler->scheduleFunctor(callback, ERR_OK, id, static_cast<const FilterUserTextResponse*>(nullptr), this, 0,
                                   id);
        return id;
    }
    const bool clientOnly = type == PROFANITY_FILTER_CLIENT;
    FilterUserTextJob* job = newJob<FilterUserTextJob>("FilterUserTextJob", list, callback, this, clientOnly);
    if (job == nullptr)
        return JobId();
    if (clientOnly)
        return scheduler->scheduleJob(job, this, 0);
    // Scheduled before the request goes out, because its id is the argument that leads the reply
    // back to it. The job waits 5000 ms and the request 10000 ms: a reply after 7000 ms finds no
    // job and is ignored.
    const JobId id = scheduler->scheduleJob(job, this, FILTER_TIMEOUT_MS);
    if (mUtilComponent != nullptr) {
        mUtilComponent->filterForProfanity<JobId>(
            job->getPassThrough(),
            RpcJob1<FilterUserTextResponse, void, JobId>::FunctorType(this, &UtilAPI::internalFilterUserTextCb), id,
            JobId(), REQUEST_TIMEOUT_MS);
    }
    return id;
}

void UtilAPI::internalFilterUserTextCb(const FilterUserTextResponse* reply, VexorError error, JobId, JobId filterJobId) {
    JobScheduler* scheduler = getVexorHub()->getScheduler();
    auto* job = static_cast<FilterUserTextJob*>(scheduler->getJob(filterJobId));
    if (job == nullptr)
        return;
    // A success without a body becomes ERR_SYSTEM, so a server answer reported as ERR_OK has a
    // response.
    if (error == ERR_OK && reply == nullptr)
        error = ERR_SYSTEM;
    job->dispatchTitleCallback(error, error == ERR_OK ? reply : nullptr);
    scheduler->removeJob(job, true);
}

FilterUserTextJob::FilterUserTextJob(const UserStringList& list, const FilterUserTextCb& callback, UtilAPI* api,
                                     bool clientOnly)
    : mUtilAPI(api), mClientOnly(clientOnly), mResponse(MEM_GROUP_FRAMEWORK_TEMP) {
    mCallbackId = api->getVexorHub()->getScheduler()->addFunctorToDirectory(callback);
    convert(list, mResponse);
}

FilterUserTextJob::~FilterUserTextJob() {
    // Nonzero only while the callback is undispatched, as when the job is withdrawn.
    if (mCallbackId != 0)
        mUtilAPI->getVexorHub()->getScheduler()->removeFunctorFromDirectory(mCallbackId);
}

void FilterUserTextJob::execute() {
    if (mClientOnly)
        dispatchTitleCallback(ERR_OK, &mResponse);
    else
        dispatchTitleCallback(SDK_ERR_RPC_TIMEOUT, nullptr);
}

void FilterUserTextJob::cancel() { dispatchTitleCallback(SDK_ERR_RPC_CANCELED, nullptr); }

void FilterUserTextJob::dispatchTitleCallback(VexorError error, const FilterUserTextResponse* response) {
    FilterUserTextCb callback;
    // The id is cleared before the callback runs, so a cancel or destruction during the call finds
    // nothing left to dispatch.
    const uint32_t id = mCallbackId;
    mCallbackId = 0;
    if (id == 0 || !mUtilAPI->getVexorHub()->getScheduler()->getFunctorFromDirectory(id, callback, true))
        return;
    callback(error, getId(), response);
}

}  // namespace Util
}  // namespace Vexor
