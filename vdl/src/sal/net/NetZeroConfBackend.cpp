/*
 * Chooses the zero-configuration backend and keeps it polled while somebody uses it. The free
 * functions forward to one hub, which holds the backends, a list of users (publications and
 * browsers) and the task that polls them. A caller gets a backend from GetNetZeroConfBackend,
 * attaches itself with that same pointer and detaches with the same pair when done. The first user
 * starts the task if the default queue is ready, and the last one to leave removes it.
 * PollNetZeroConf runs the same round by hand.
 */
#include "sal/net/NetZeroConfBackend.h"

#include <algorithm>
#include <memory>
#include <string>

#include "krt/time/CQueueManager.h"
#include "sal/libc/libc.h"
#include "sal/net/CNetZeroConfAvahi.h"
#include "sal/net/CNetZeroConfFolder.h"
#include "sal/net/CNetZeroConfServiceBrowserImp.h"
#include "sal/platform/CHostSettings.h"

namespace vdl {
namespace sal {

bool TZeroConfKey::operator==(const TZeroConfKey& other) const {
    // Interface and name must match exactly, while type and domain go through StrCaseCompare.
    return mInterface == other.mInterface && mName == other.mName &&
           StrCaseCompare(mType.c_str(), other.mType.c_str(), -1) == 0 &&
           StrCaseCompare(mDomain.c_str(), other.mDomain.c_str(), -1) == 0;
}

namespace {

// The backends and the poll task. Heap-held and never destroyed, so that no
// task handle or daemon connection is torn down after the kernel at exit.
class CNetZeroConfHub {
public:
    static CNetZeroConfHub& Get() {
        static auto* sHub = new CNetZeroConfHub();
        return *sHub;
    }

    // An installed backend wins, then a folder named in the host settings, then the daemon. The
    // setting is read again at each call, so the choice can change while older users still hold
    // the previous backend.
    INetZeroConfBackend& Current() {
        if (mInstalled != nullptr) return *mInstalled;
        const char* folder = CHostSettings::Get().Find(CHostSettings::SECTION_BUNDLE, "ZeroConfFolder");
        if (folder != nullptr && *folder != 0) {
            if (!mFolder || mFolderPath != folder) {
                // Users hold raw pointers, so a folder backend that still has any must outlive its
                // replacement. One without users is destroyed by the reset below.
                if (mFolder && InUse(mFolder.get())) {
                    // Still in use by a running publication or search: kept.
                    mRetired.push_back(std::move(mFolder));
                }
                mFolder.reset(new CNetZeroConfFolder(folder));
                mFolderPath = folder;
            }
            return *mFolder;
        }
        if (!mDaemon) mDaemon.reset(new CNetZeroConfAvahi());
        return *mDaemon;
    }

    // The hub does not own this pointer: it must stay valid while installed or attached. Null
    // brings back the choice by settings.
    void Install(INetZeroConfBackend* backend) { mInstalled = backend; }

    void Attach(INetZeroConfBackend* backend, CNetZeroConfServiceBrowserImp* browser) {
        mUsers.push_back({backend, browser});
        // If the queue is not ready the user is still recorded, and a later Attach tries again to
        // start the task.
        if (mTask.GetState() != krtTask::eRunning && krtQueueManager::GetDefault().IsOk()) {
            mTask = krtQueueManager::DefaultAsyncQueueAddTask(
                krtQueueManager::eNormal, krtTask::TDelegate(this, &CNetZeroConfHub::Update), dtl::any_ptr(),
                krt::HashString<krt::CHStrMgrNS>("NetZeroConf"));
        }
    }

    void Detach(INetZeroConfBackend* backend, CNetZeroConfServiceBrowserImp* browser) {
        for (auto user = mUsers.begin(); user != mUsers.end(); ++user) {
            // One entry goes per call, so a pair attached twice must be detached twice. An unknown
            // pair changes nothing.
            if (user->mBackend == backend && user->mBrowser == browser) {
                mUsers.erase(user);
                break;
            }
        }
        if (mUsers.empty() && mTask.IsOk()) {
            krtQueueManager::DefaultAsyncQueueRemoveTask(mTask);
            mTask = krtTask();
        }
    }

    void Poll() {
        // Users may attach or detach from inside a sink: work on copies.
        std::vector<INetZeroConfBackend*> backends;
        for (const TUser& user : mUsers) {
            // A backend shared by several users is polled once a round: three users on two
            // backends make two polls.
            if (std::find(backends.begin(), backends.end(), user.mBackend) == backends.end()) {
                backends.push_back(user.mBackend);
            }
        }
        for (INetZeroConfBackend* backend : backends) {
            // A sink called by an earlier backend may have detached the last user of this one, so
            // its use is checked again just before the call.
            if (InUse(backend)) backend->Poll();
        }
        // Copied after the backends ran, so browsers attached during their polls are updated in
        // this round; those attached from an UpdateTask wait for the next.
        const std::vector<TUser> users = mUsers;
        for (const TUser& user : users) {
            // The copy may name a browser that detached during this loop and may be gone, so the
            // live list is asked before the pointer is used.
            if (user.mBrowser != nullptr && IsAttached(user)) user.mBrowser->UpdateTask();
        }
    }

private:
    struct TUser {
        INetZeroConfBackend* mBackend;
        CNetZeroConfServiceBrowserImp* mBrowser;  // null for a publication
    };

    bool InUse(const INetZeroConfBackend* backend) const {
        return std::any_of(mUsers.begin(), mUsers.end(), [&](const TUser& user) { return user.mBackend == backend; });
    }
    bool IsAttached(const TUser& wanted) const {
        return std::any_of(mUsers.begin(), mUsers.end(), [&](const TUser& user) {
            return user.mBackend == wanted.mBackend && user.mBrowser == wanted.mBrowser;
        });
    }

    krtTask::EState Update(int, krtTask, dtl::any_ptr&) {
        Poll();
        // Returning eRunning keeps the task going; Detach is what ends it.
        return krtTask::eRunning;
    }

    INetZeroConfBackend* mInstalled = nullptr;
    std::unique_ptr<INetZeroConfBackend> mDaemon;
    std::unique_ptr<INetZeroConfBackend> mFolder;
    std::vector<std::unique_ptr<INetZeroConfBackend>> mRetired;
    std::string mFolderPath;
    std::vector<TUser> mUsers;
    krtTask mTask;
};

}  // namespace

void SetNetZeroConfBackend(INetZeroConfBackend* backend) { CNetZeroConfHub::Get().Install(backend); }

INetZeroConfBackend& GetNetZeroConfBackend() { return CNetZeroConfHub::Get().Current(); }

void PollNetZeroConf() { CNetZeroConfHub::Get().Poll(); }

void NetZeroConfAttach(INetZeroConfBackend* backend, CNetZeroConfServiceBrowserImp* browser) {
    CNetZeroConfHub::Get().Attach(backend, browser);
}

void NetZeroConfDetach(INetZeroConfBackend* backend, CNetZeroConfServiceBrowserImp* browser) {
    CNetZeroConfHub::Get().Detach(backend, browser);
}

}  // namespace sal
}  // namespace vdl
