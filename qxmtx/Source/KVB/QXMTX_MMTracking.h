// The advertising conversion ping: one GET of
// "<MMConversionAddr>/handleConversion?goalid=..&auid=.." per application,
// remembered by "<CFBundleDisplayName>_MMIRegister" in the defaults section of
// the host settings. Any completed answer sets the flag; a failure does not.
// An empty address setting or an empty goal sends nothing.
#pragma once

#include <memory>
#include <string>

namespace qxmtx {

class CUrlConnection;

class QXMTX_MMTracking {
public:
    // Starts a ping that owns itself until it ends. False when nothing was sent.
    static bool startConversionTrackerWithGoalId(const std::string& goalId);
    static std::string DoneKey();
    static bool IsDone();
    // Pings in flight (tests and clean-up).
    static size_t InFlight();
    static void CancelAll();

    struct TPing;
};

}  // namespace qxmtx
