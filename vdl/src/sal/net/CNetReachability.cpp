/*
 * Tracks whether the machine has a network and keeps three process-wide statuses: local, internet
 * and host name. A routing socket, drained by a queued task or by PollReachability, tells when
 * links or IPv4 addresses change; only then are the interfaces read again. Each notifying monitor
 * whose last reported status differs is passed to the change handler, which copies the result into
 * CNetReachability. The socket and the task are shared by all monitors and live only while at
 * least one is notifying.
 */
#include "sal/net/CNetReachability.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "krt/time/CQueueManager.h"
#include "sal/libc/libc.h"
#include "sal/net/NetInterfaces.h"
#include "sal/platform/CHostSettings.h"

namespace vdl {
namespace sal {

// These stay unknown until Start() stores the first reading; TranslateStatus itself never yields
// the unknown value.
CNetReachability::ENetStatus CNetReachability::mLocalStatus = NET_STATUS_UNKNOWN;
CNetReachability::ENetStatus CNetReachability::mInternetStatus = NET_STATUS_UNKNOWN;
CNetReachability::ENetStatus CNetReachability::mHostNameStatus = NET_STATUS_UNKNOWN;

// Any value other than the two reachable ones, the not-reachable one included, falls to the
// default.
CNetReachability::ENetStatus TranslateStatus(int monitorStatus) {
    switch (monitorStatus) {
        case eMonitor_ReachableViaWiFi:
            return NET_STATUS_WIFI;
        case eMonitor_ReachableViaWWAN:
            return NET_STATUS_MOBILE;
        default:
            return NET_STATUS_NOT_REACHABLE;
    }
}

const char* CNetReachability::GetStatusStr(int status) {
    switch (status) {
        case NET_STATUS_UNKNOWN:
            return "eNetStatus_Unknown";
        case NET_STATUS_NOT_REACHABLE:
            return "eNetStatus_NotReachable";
        case NET_STATUS_MOBILE:
            return "eNetStatus_ReachableViaWWAN";
        case NET_STATUS_WIFI:
            return "eNetStatus_ReachableViaWiFi";
        default:
            return "**** Unknown ****";
    }
}

// An empty setting counts as absent, so the result is never null or empty.
const char* GetReachabilityHostName() {
    const char* name = CHostSettings::Get().Find(CHostSettings::SECTION_BUNDLE, "ReachabilityHost");
    return name != nullptr && *name != 0 ? name : "www.example.com";
}

// The monitors alive and the routing socket that wakes them. Heap-held and
// never destroyed, so that no task handle outlives the kernel at exit.
class CReachabilityMonitors {
public:
    static CReachabilityMonitors& Get() {
        static auto* sMonitors = new CReachabilityMonitors();
        return *sMonitors;
    }

    void Add(CReachabilityMonitor* monitor) { mMonitors.push_back(monitor); }
    // The monitor leaves the list before the idle check, so a dying monitor cannot keep the socket
    // open.
    void Remove(CReachabilityMonitor* monitor) {
        mMonitors.erase(std::remove(mMonitors.begin(), mMonitors.end(), monitor), mMonitors.end());
        CloseWhenIdle();
    }
    // Compares addresses only and never reads through the pointer, so it may be asked about a
    // monitor already deleted.
    bool IsAlive(const CReachabilityMonitor* monitor) const {
        return std::find(mMonitors.begin(), mMonitors.end(), monitor) != mMonitors.end();
    }

    // Opens the routing socket (link and IPv4 address groups) and queues the
    // drain task, each unless there already.
    void Watch() {
        if (mSocket < 0) {
            mSocket = socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
            if (mSocket >= 0) {
                sockaddr_nl address;
                std::memset(&address, 0, sizeof address);
                address.nl_family = AF_NETLINK;
                address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
                if (bind(mSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                    // Back to -1, so that the next Watch() tries again from the start.
                    close(mSocket);
                    mSocket = -1;
                }
            }
        }
        // Queued even if the socket could not be opened; Poll() then finds nothing and the task
        // marks itself idle. The delegate holds this object's address, which stays good because
        // the object is never destroyed.
        if (mTask.GetState() != krtTask::eRunning && krtQueueManager::GetDefault().IsOk()) {
            mTask = krtQueueManager::DefaultAsyncQueueAddTask(
                krtQueueManager::eNormal, krtTask::TDelegate(this, &CReachabilityMonitors::Update), dtl::any_ptr(),
                krt::HashString<krt::CHStrMgrNS>("NetReachability"));
        }
    }

    // Does nothing while any monitor is notifying. The task goes before the socket, and both
    // members return to their empty values, which is what Watch() tests before opening and queuing
    // again.
    void CloseWhenIdle() {
        for (const CReachabilityMonitor* monitor : mMonitors) {
            if (monitor->IsNotifying()) return;
        }
        if (mTask.IsOk()) {
            krtQueueManager::DefaultAsyncQueueRemoveTask(mTask);
            mTask = krtTask();
        }
        if (mSocket >= 0) {
            close(mSocket);
            mSocket = -1;
        }
    }

    // Whether the routing socket had news (the status was then read again).
    bool Poll() {
        bool changed = false;
        if (mSocket >= 0) {
            alignas(nlmsghdr) char buffer[8192];
            // Reads until the socket is empty. The messages are not parsed: their arrival alone is
            // the news, so a burst of ten changes leads to a single reading of the status.
            for (;;) {
                const ssize_t count = recv(mSocket, buffer, sizeof buffer, MSG_DONTWAIT);
                if (count <= 0) break;
                changed = true;
            }
        }
        if (!changed) {
            return false;
        }
        const int status = ReadStatus();
        // A handler may make or destroy monitors: walk a copy, skipping the gone.
        const std::vector<CReachabilityMonitor*> monitors = mMonitors;
        for (CReachabilityMonitor* monitor : monitors) {
            // IsAlive must come first, since the later tests read the monitor and an earlier
            // handler call may have deleted it.
            if (!IsAlive(monitor) || !monitor->IsNotifying() || monitor->mReportedStatus == status) continue;
            // Stored before the call, so a handler that polls again does not get the same change
            // reported twice.
            monitor->mReportedStatus = status;
            if (mHandler != nullptr) mHandler(monitor);
        }
        return true;
    }

    // One interface that is up and is not the loopback is enough, and it reads as WiFi whatever
    // its real kind, a wired one included. With only the loopback up the result is not reachable.
    static int ReadStatus() {
        bool reachable = false;
        WalkUpInterfaces(
            [](const char*, const ifreq&, uint32_t flags, void* context) {
                if ((flags & IFF_LOOPBACK) == 0) *static_cast<bool*>(context) = true;
            },
            &reachable);
        return reachable ? eMonitor_ReachableViaWiFi : eMonitor_NotReachable;
    }

    TReachabilityChangeHandler mHandler = nullptr;

private:
    // The task returns eRunning whether or not there was news, so it stays queued until
    // CloseWhenIdle() removes it.
    krtTask::EState Update(int, krtTask task, dtl::any_ptr&) {
        if (!Poll()) task.MarkIdle();
        return krtTask::eRunning;
    }

    std::vector<CReachabilityMonitor*> mMonitors;
    int mSocket = -1;
    krtTask mTask;
};

// Registers itself in the shared list, from which the destructor takes it out. A reported status
// of -1 means that nothing has been reported yet.
CReachabilityMonitor::CReachabilityMonitor(EKind kind, const char* hostName)
    : mKind(kind), mNotifying(false), mReportedStatus(-1) {
    mTag[0] = 0;
    mHostName[0] = 0;
    // StrCopy leaves the buffer alone when the name does not fit, so a name that is too long reads
    // as empty thanks to the zero stored above.
    if (hostName != nullptr) StrCopy(mHostName, sizeof mHostName, hostName, -1);
    CReachabilityMonitors::Get().Add(this);
}

CReachabilityMonitor::~CReachabilityMonitor() {
    mNotifying = false;
    CReachabilityMonitors::Get().Remove(this);
}

void CReachabilityMonitor::SetTag(const char* tag) {
    mTag[0] = 0;
    if (tag != nullptr) StrCopy(mTag, sizeof mTag, tag, -1);
}

// The present status becomes the baseline, so the handler hears only of later changes. Callers who
// need the first value must read CurrentStatus() themselves.
void CReachabilityMonitor::StartNotifier() {
    mReportedStatus = CurrentStatus();
    mNotifying = true;
    CReachabilityMonitors::Get().Watch();
}

void CReachabilityMonitor::StopNotifier() {
    mNotifying = false;
    CReachabilityMonitors::Get().CloseWhenIdle();
}

// Looks at neither the kind nor the host name: at a given moment all monitors read the same
// status.
int CReachabilityMonitor::CurrentStatus() const { return CReachabilityMonitors::ReadStatus(); }

void SetReachabilityChangeHandler(TReachabilityChangeHandler handler) {
    CReachabilityMonitors::Get().mHandler = handler;
}

void PollReachability() { CReachabilityMonitors::Get().Poll(); }

namespace {

// The reachability manager: the three monitors of the process.
struct ReachabilityMgr {
    CReachabilityMonitor* hostReach = nullptr;
    CReachabilityMonitor* internetReach = nullptr;
    CReachabilityMonitor* wifiReach = nullptr;

    static void OnChange(CReachabilityMonitor* changed);

    // Each deletion unregisters its monitor, and the last one to go lets the shared socket and
    // task close. The pointers are cleared so that a second call deletes nothing.
    void Release() {
        delete hostReach;
        delete internetReach;
        delete wifiReach;
        hostReach = internetReach = wifiReach = nullptr;
    }

    // May be called again: the former monitors are released before new ones are made. The tags set
    // here are the texts OnChange compares, so the two places must change together.
    void Start() {
        SetReachabilityChangeHandler(&ReachabilityMgr::OnChange);
        Release();
        hostReach = new CReachabilityMonitor(CReachabilityMonitor::eHostName, GetReachabilityHostName());
        hostReach->SetTag("hostReach");
        hostReach->StartNotifier();
        // Stored by hand because StartNotifier() only takes its baseline and calls no handler.
        CNetReachability::SetHostNameStatus(TranslateStatus(hostReach->CurrentStatus()));
        internetReach = new CReachabilityMonitor(CReachabilityMonitor::eInternet, "0.0.0.0");
        internetReach->SetTag("internetReach");
        internetReach->StartNotifier();
        CNetReachability::SetInternetStatus(TranslateStatus(internetReach->CurrentStatus()));
        wifiReach = new CReachabilityMonitor(CReachabilityMonitor::eLocalWiFi, "169.254.0.0");
        wifiReach->SetTag("wifiReach");
        wifiReach->StartNotifier();
        CNetReachability::SetLocalStatus(TranslateStatus(wifiReach->CurrentStatus()));
    }

    // Stops the wifi monitor alone, which is the one IsRunning() asks. The other two go on
    // notifying, so the socket and the task stay open until they are released.
    void Stop() {
        if (wifiReach != nullptr) wifiReach->StopNotifier();
    }
};

ReachabilityMgr& sReachabilityMgr() {
    static auto* sManager = new ReachabilityMgr();
    return *sManager;
}

// The tag decides how far a change spreads: internetReach sets all three statuses, hostReach the
// host name and local ones, wifiReach only the local one. Other tags change nothing.
void ReachabilityMgr::OnChange(CReachabilityMonitor* changed) {
    if (changed == nullptr) return;
    const CNetReachability::ENetStatus status = TranslateStatus(changed->CurrentStatus());
    if (std::strcmp(changed->Tag(), "internetReach") == 0) {
        CNetReachability::SetInternetStatus(status);
        CNetReachability::SetHostNameStatus(status);
        CNetReachability::SetLocalStatus(status);
    } else if (std::strcmp(changed->Tag(), "hostReach") == 0) {
        CNetReachability::SetHostNameStatus(status);
        CNetReachability::SetLocalStatus(status);
    } else if (std::strcmp(changed->Tag(), "wifiReach") == 0) {
        CNetReachability::SetLocalStatus(status);
    }
}

}  // namespace

void CNetReachability::Start() { sReachabilityMgr().Start(); }

void CNetReachability::Stop() { sReachabilityMgr().Stop(); }

bool CNetReachability::IsRunning() {
    const CReachabilityMonitor* wifi = sReachabilityMgr().wifiReach;
    return wifi != nullptr && wifi->IsNotifying();
}

}  // namespace sal
}  // namespace vdl
