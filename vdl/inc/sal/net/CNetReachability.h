// Reachability: three statuses of the device's network (local, internet,
// host name) kept up to date by the reachability manager's three monitors.
// On this platform a monitor watches the kernel's routing socket (link and
// IPv4 address changes) and reads its status from the interface list: Wi-Fi
// (3) while a non-loopback IPv4 interface is up, otherwise not reachable (1);
// the host-name monitor follows the internet status (no name lookup). The
// routing socket is drained by the task "NetReachability" of the default
// asynchronous queue. Main thread only.
#pragma once

namespace vdl {
namespace sal {

enum ENetStatus {
    NET_STATUS_UNKNOWN = 0,
    NET_STATUS_NOT_REACHABLE = 1,
    NET_STATUS_MOBILE = 2,  // reachable through the cellular network
    NET_STATUS_WIFI = 3,
};

class CNetReachability {
public:
    using ENetStatus = sal::ENetStatus;

    // Starts the manager: registers its change handler and makes the host,
    // internet and Wi-Fi monitors (tags "hostReach", "internetReach",
    // "wifiReach"), each starting its notifications and setting its status.
    // A second start makes new monitors.
    static void Start();
    // Stops the Wi-Fi monitor's notifications only; the host and internet
    // monitors keep reporting.
    static void Stop();
    // Whether the Wi-Fi monitor reports (between Start and Stop).
    static bool IsRunning();

    // "eNetStatus_Unknown", "eNetStatus_NotReachable", "eNetStatus_ReachableViaWWAN",
    // "eNetStatus_ReachableViaWiFi"; any other value "**** Unknown ****".
    static const char* GetStatusStr(int status);

    static void SetLocalStatus(ENetStatus status) { mLocalStatus = status; }
    static void SetInternetStatus(ENetStatus status) { mInternetStatus = status; }
    static void SetHostNameStatus(ENetStatus status) { mHostNameStatus = status; }

    // Unknown until the manager starts; never reset.
    static ENetStatus mLocalStatus;
    static ENetStatus mInternetStatus;
    static ENetStatus mHostNameStatus;
};

// Status of a monitor, as the monitor reports it.
enum EMonitorStatus {
    eMonitor_NotReachable = 0,
    eMonitor_ReachableViaWiFi = 1,
    eMonitor_ReachableViaWWAN = 2,
};

// Wi-Fi → 3, cellular → 2, anything else → 1.
CNetReachability::ENetStatus TranslateStatus(int monitorStatus);

// The reachability monitor: one per watched target, carrying its owner's tag;
// its change notifications reach the handler installed with
// SetReachabilityChangeHandler, with the monitor that changed.
class CReachabilityMonitor {
public:
    enum EKind { eHostName = 0, eInternet = 1, eLocalWiFi = 2 };

    CReachabilityMonitor(EKind kind, const char* hostName);
    ~CReachabilityMonitor();
    CReachabilityMonitor(const CReachabilityMonitor&) = delete;
    CReachabilityMonitor& operator=(const CReachabilityMonitor&) = delete;

    EKind Kind() const { return mKind; }
    void SetTag(const char* tag);
    const char* Tag() const { return mTag; }
    // Notifications are delivered from the next drain of the routing socket
    // on, whenever the monitor's status differs from the last one it reported.
    void StartNotifier();
    void StopNotifier();
    bool IsNotifying() const { return mNotifying; }
    // EMonitorStatus read now from the interface list.
    int CurrentStatus() const;

private:
    friend class CReachabilityMonitors;
    EKind mKind;
    char mTag[32];
    char mHostName[256];
    bool mNotifying;
    int mReportedStatus;
};

using TReachabilityChangeHandler = void (*)(CReachabilityMonitor* changed);
void SetReachabilityChangeHandler(TReachabilityChangeHandler handler);
// Drains the routing socket and notifies every notifying monitor whose status
// changed; run by the task "NetReachability", callable by tests.
void PollReachability();

// The host name the host-name monitor watches: the host setting
// "ReachabilityHost", or "www.example.com" when it is not set.
const char* GetReachabilityHostName();

}  // namespace sal
}  // namespace vdl
