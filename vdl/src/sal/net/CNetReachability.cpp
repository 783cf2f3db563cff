#include "sal/net/CNetReachability.h"

namespace vdl {
namespace sal {

namespace {
bool sReachabilityRunning = false;
}

ENetStatus CNetReachability::mLocalStatus = NET_STATUS_UNKNOWN;

void CNetReachability::Start() { sReachabilityRunning = true; }

void CNetReachability::Stop() { sReachabilityRunning = false; }

bool CNetReachability::IsRunning() { return sReachabilityRunning; }

}  // namespace sal
}  // namespace vdl
