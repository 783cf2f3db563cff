// The platform's network reachability monitor. This host has no monitor of
// its own: Start and Stop only mark it running, and the local status stays
// what was last set (by the platform glue or by tests).
#pragma once

namespace vdl {
namespace sal {

enum ENetStatus {
    NET_STATUS_UNKNOWN = 0,
    NET_STATUS_NOT_REACHABLE = 1,
    NET_STATUS_MOBILE = 2,
    NET_STATUS_WIFI = 3,
};

class CNetReachability {
public:
    static void Start();
    static void Stop();
    static bool IsRunning();

    static ENetStatus mLocalStatus;
};

}  // namespace sal
}  // namespace vdl
