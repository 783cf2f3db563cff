/*
 * Looks for services on the network, keeps a list of those found and tells listeners when one
 * appears or goes. Calls on the krtNetServiceBrowser handle pass to the shared browser object,
 * whose base part holds the listeners and the list, while the local browser fills that list from
 * the platform's zero-configuration search. BeginSearch only starts the platform search; results
 * come later from UpdateTrapi, a queue task that compares the platform's list with its own on each
 * run. Init must come before BeginSearch, since it sets the domain and type and adds the task. A
 * listener may end or release the browser from within its call, so the update checks mActive after
 * each result.
 */
#include "krt/net/krtNetServiceBrowser.h"

#include <vector>

#include "krt/net/service/CNetServiceBrowserLocal.h"
#include "krt/time/CQueueManager.h"
#include "sal/libc/libc.h"

namespace vdl {

// --- handle ---

krtNetServiceBrowser::krtNetServiceBrowser(krt::CNetServiceBrowser* browser) : mBrowser(browser) {}

// An empty handle answers false here; the calls without a return value do nothing on one.
bool krtNetServiceBrowser::BeginSearch() { return mBrowser && mBrowser->BeginSearch(); }

void krtNetServiceBrowser::FinishSearch() {
    if (mBrowser) mBrowser->FinishSearch();
}

const krtNetServiceBrowser::TServices& krtNetServiceBrowser::ServicesFound() const { return mBrowser->Services(); }

void krtNetServiceBrowser::AddResultDelegate(const TResultListener& listener) {
    if (mBrowser) mBrowser->AddResultDelegate(listener);
}

void krtNetServiceBrowser::RemoveResultDelegate(const TResultListener& listener) {
    if (mBrowser) mBrowser->RemoveResultDelegate(listener);
}

bool krtNetServiceBrowser_CreateLocal(krtNetServiceBrowser* browser, const char* domain, const char* type,
                                      const krtNetServiceBrowser::TResultListener& listener) {
    // The caller's handle is emptied first and filled only when Init succeeds, so after a failure
    // it never still names an earlier browser.
    if (browser == nullptr) return false;
    *browser = krtNetServiceBrowser();
    auto* local = new krt::CNetServiceBrowserLocal();
    if (local == nullptr) return false;
    const krtNetServiceBrowser handle(local);
    if (local->Init(domain, type, listener)) *browser = handle;
    return browser->IsOk();
}

namespace krt {

// --- base ---

CNetServiceBrowser::CNetServiceBrowser() : mActive(false) {}

// The call names the base class because a destructor no longer reaches a derived End. For a local
// browser the derived destructor has already ended everything, so this returns at once.
CNetServiceBrowser::~CNetServiceBrowser() { CNetServiceBrowser::End(); }

// End is virtual, so starting again from here also stops what a derived browser still has running.
// The listener is remembered so that End can take it off by value.
bool CNetServiceBrowser::Init(const krtNetServiceBrowser::TResultListener& listener) {
    End();
    mActive = true;
    mInitialListener = listener;
    AddResultDelegate(listener);
    return true;
}

// Does nothing unless Init has run since the last End, so Init, the owner and the destructors may
// all call it.
void CNetServiceBrowser::End() {
    if (!mActive) return;
    RemoveResultDelegate(mInitialListener);
    mListeners = dtl::svector<krtNetServiceBrowser::TResultListener>();
    mServices = krtNetServiceBrowser::TServices();
    mActive = false;
}

bool CNetServiceBrowser::BeginSearch() { return false; }

void CNetServiceBrowser::FinishSearch() {}

// Empty listeners are ignored, but duplicates are kept: a listener added twice is called twice for
// each result.
void CNetServiceBrowser::AddResultDelegate(const krtNetServiceBrowser::TResultListener& listener) {
    if (!listener.empty()) mListeners.push_back(listener);
}

// Takes out every equal entry. The index stays put after an erase because the next entry moves
// into that place: removing A from A, B, A erases at 0, steps over B, then erases at 1 and leaves
// B.
void CNetServiceBrowser::RemoveResultDelegate(const krtNetServiceBrowser::TResultListener& listener) {
    for (uint32_t index = 0; index < mListeners.size();) {
        if (mListeners[index] == listener) {
            mListeners.erase(mListeners.begin() + index);
        } else {
            ++index;
        }
    }
}

void CNetServiceBrowser::NotifyResult(krtNetServiceBrowser::EResult result, krtNetServiceDesc* desc) {
    // This handle keeps the browser alive while listeners run, even if one of them drops the last
    // outside handle.
    krtNetServiceBrowser self(this);
    for (uint32_t index = 0; index < mListeners.size(); ++index) {
        // Copied before the call, since the listener may remove itself or end the browser and so
        // destroy the list entry being called.
        const krtNetServiceBrowser::TResultListener listener = mListeners[index];
        listener(self, desc, result);
    }
}

// --- local browser ---

CNetServiceBrowserLocal::CNetServiceBrowserLocal() : mSearching(false) {}

CNetServiceBrowserLocal::~CNetServiceBrowserLocal() { End(); }

// A null domain or type is stored as empty text. The update task starts running from here on,
// before any search, and until BeginSearch it merely keeps the list empty.
bool CNetServiceBrowserLocal::Init(const char* domain, const char* type,
                                   const krtNetServiceBrowser::TResultListener& listener) {
    End();
    mSearching = false;
    CNetServiceBrowser::Init(listener);
    mDomain = HashString<CHStrMgrNS>(domain != nullptr ? domain : "");
    mType = HashString<CHStrMgrNS>(type != nullptr ? type : "");
    mUpdateTask = krtQueueManager::DefaultAsyncQueueAddTask(
        krtQueueManager::eNormal, krtTask::TDelegate(this, &CNetServiceBrowserLocal::UpdateTrapi), dtl::any_ptr(),
        HashString<CHStrMgrNS>("Update Trapi"));
    return true;
}

void CNetServiceBrowserLocal::End() {
    if (!mActive) return;
    // The task calls back into this object, so it has to leave the queue before the object's state
    // is dropped.
    if (mUpdateTask.IsOk()) krtQueueManager::DefaultAsyncQueueRemoveTask(mUpdateTask);
    mUpdateTask = krtTask();
    // The platform search ends with the browser's end, not only with its
    // destruction, so that no search outlives an ended browser.
    mZeroConfBrowser.FinishSearch();
    mSearching = false;
    CNetServiceBrowser::End();
}

bool CNetServiceBrowserLocal::BeginSearch() {
    // Starting with an empty list makes each search report all its services as found, including
    // those known from the search before.
    mServices = krtNetServiceBrowser::TServices();
    mSearching = true;
    return mZeroConfBrowser.BeginSearch(mDomain.GetText(), mType.GetText());
}

// The list is left as it is until the next UpdateTrapi, which empties it without reporting the
// services as lost.
void CNetServiceBrowserLocal::FinishSearch() {
    mZeroConfBrowser.FinishSearch();
    mSearching = false;
}

namespace {

// Port, full name and address together identify a service. If one moves from port 7000 to 7001,
// the same update reports the new entry as found and then the old one as lost.
bool Matches(const salNetZeroConfServiceBrowser::TServiceInfo& info, const krtNetServiceDesc& desc) {
    return info.mPort == desc.mPort && info.mFullName == desc.mFullName &&
           sal::StrCompare(info.mAddress, desc.mAddress, -1) == 0;
}

}  // namespace

// Runs in two passes, first adding what is new and then removing what is gone. With A, B in the
// own list and B, C on the platform, C is added and reported found, then A is reported lost and
// erased, leaving B, C. Every path returns eRunning, so the task stays queued until End removes
// it.
krtTask::EState CNetServiceBrowserLocal::UpdateTrapi(int, krtTask, dtl::any_ptr&) {
    if (!mSearching || !mZeroConfBrowser.IsOk()) {
        mServices = krtNetServiceBrowser::TServices();
        return krtTask::eRunning;
    }
    // A listener may release the browser: it lives until this update is over.
    const krtNetServiceBrowser self(this);
    // The platform's list, copied: a listener may end the search.
    std::vector<salNetZeroConfServiceBrowser::TServiceInfo> platform;
    for (const salNetZeroConfServiceBrowser::TServiceInfo* info : mZeroConfBrowser.ServicesFound()) {
        platform.push_back(*info);
    }
    for (const salNetZeroConfServiceBrowser::TServiceInfo& info : platform) {
        bool known = false;
        for (const krtNetServiceDesc& desc : mServices) {
            if (Matches(info, desc)) {
                known = true;
                break;
            }
        }
        if (known) continue;
        krtNetServiceDesc desc;
        sal::StrCopy(desc.mAddress, sizeof desc.mAddress, info.mAddress, -1);
        desc.mPort = info.mPort;
        desc.mName = info.mName;
        desc.mFullName = info.mFullName;
        desc.mConnectionId = krtNetConnectionIdInvalid;
        // The id is made at the moment of discovery, so a service that goes and comes back gets a
        // new one.
        desc.mServiceId = krtNetCreateUnicId();
        krtNetServiceDesc* added = mServices.push_back(desc);
        // An entry that could not be stored is not reported; it is still unknown at the next
        // update and is tried again then.
        if (added == nullptr) continue;
        // The listener receives a pointer into the browser's own list, which holds only as long as
        // that list is not changed.
        NotifyResult(krtNetServiceBrowser::eServiceFound, added);
        // The listener may have ended the browser, which empties the list and stops the platform
        // search.
        if (!mActive) return krtTask::eRunning;
    }
    for (uint32_t index = 0; index < mServices.size();) {
        bool present = false;
        for (const salNetZeroConfServiceBrowser::TServiceInfo& info : platform) {
            if (Matches(info, mServices[index])) {
                present = true;
                break;
            }
        }
        if (present) {
            ++index;
            continue;
        }
        // The id is saved and the loss reported before the erase, so the listener can still read
        // the description and the entry can be recognised afterwards.
        const krtNetInt64 lostId = mServices[index].mServiceId;
        NotifyResult(krtNetServiceBrowser::eServiceLost, &mServices[index]);
        if (!mActive) return krtTask::eRunning;
        // A listener may have changed the list: the lost one is found anew.
        if (index < mServices.size() && mServices[index].mServiceId == lostId) {
            mServices.erase(mServices.begin() + index);
        }
    }
    return krtTask::eRunning;
}

}  // namespace krt
}  // namespace vdl
