// Probes of the online layer: what the tests read of its classes whose
// callers in the game do not need it. Apart from TestProbes.h so that only
// the online layer's tests see the online SDK's headers. Each class
// befriends its probe; the probe holds a reference to the object it reads
// and lives no longer than the expression it is in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "online/client/GamePlay.h"
#include "online/client/GameReporter.h"
#include "online/client/NetworkSession.h"
#include "online/client/VexorCore.h"
#include "online/community/CCommunityGameModule_vexor.h"
#include "online/community/CGameSession_vexor.h"
#include "online/community/PushNotification.h"

namespace vdl {
namespace GR4 {

// The community module's fields that only its tests read.
struct CCommunityGameModule_vexorProbe {
    explicit CCommunityGameModule_vexorProbe(CCommunityGameModule_vexor& object) : mObject(object) {}
    bool IsEntered() const { return mObject.mEntered; }
    // The friends grid "player_friends", made and published while entered.
    CPlayerFriendsList* FriendsList() const { return mObject.mFriendsList; }
    const std::vector<std::string>& PendingNotifications() const { return mObject.mPendingNotifications; }
    CHostsList& HostsList() const { return mObject.mHostsList; }
    const CMatchConfig* MatchConfig() const { return mObject.mMatchConfig; }

    CCommunityGameModule_vexor& mObject;
};

// The engine game session's fields that only its tests read.
struct CGameSession_vexorProbe {
    explicit CGameSession_vexorProbe(const CGameSession_vexor& object) : mObject(object) {}
    int32_t EndState() const { return mObject.mEndState; }
    bool Started() const { return mObject.mStarted; }
    size_t CustomDataCount() const { return mObject.mCustomData.size(); }

    const CGameSession_vexor& mObject;
};

// The current-game keeper's game id as the tests set it.
struct GamePlayProbe {
    static void SetGameId(GamePlay& play, int32_t id) { play.mGameId = id; }
};

// The report keeper back to a report being built, nothing changed.
struct GameReporterProbe {
    static void Reset(GameReporter& reporter) {
        reporter.mReportStatus = GameReporter::STATUS_BUILDING;
        reporter.mReportStatusChanged = false;
    }
};

// The test-data listener's last record (null before the first).
struct GamePacketHandlerProbe {
    explicit GamePacketHandlerProbe(const GamePacketHandler& object) : mObject(object) {}
    const GamePacketHandler::TTestData* LastData() const { return mObject.mData; }

    const GamePacketHandler& mObject;
};

// The packet session's host id, read by the tests' typed sends.
struct NetworkSessionProbe {
    explicit NetworkSessionProbe(const NetworkSession& object) : mObject(object) {}
    int32_t GetHostId() const { return mObject.mHostId; }

    const NetworkSession& mObject;
};

struct PacketReaderProbe {
    explicit PacketReaderProbe(const PacketReader& object) : mObject(object) {}
    int32_t GetPosition() const { return mObject.mPosition; }

    const PacketReader& mObject;
};

struct PacketWriterProbe {
    // Length back to 0; the buffer is kept.
    static void Reset(PacketWriter& writer) { writer.mLength = 0; }
};

// The push object's endpoints, read and set by its tests.
struct PushNotificationProbe {
    explicit PushNotificationProbe(PushNotification& object) : mObject(object) {}
    const std::string& StoreKernovaIdURL() const { return mObject.mStoreKernovaIdURL; }
    const std::string& SendPushNotificationTemplateURL() const { return mObject.mSendPushNotificationTemplateURL; }
    void SetStoreKernovaIdURL(const std::string& url) const { mObject.mStoreKernovaIdURL = url; }
    void SetSendPushNotificationTemplateURL(const std::string& url) const {
        mObject.mSendPushNotificationTemplateURL = url;
    }

    PushNotification& mObject;
};

// The hub owner's fields that only its tests read, and the lock-step switch
// they set.
struct VexorCoreProbe {
    explicit VexorCoreProbe(VexorCore& object) : mObject(object) {}
    const char* GetUserName() const { return mObject.mUserName; }
    // The start-up parameters the last runInitialize handed to the hub.
    const Vexor::VexorHub::InitParameters& LastParameters() const { return mObject.mLastParameters; }
    // Set by the start-up (runInitialize) in the game.
    void SetUsingNetGameDist(bool on) const { mObject.mUseNetGameDist = on; }

    VexorCore& mObject;
};

}  // namespace GR4
}  // namespace vdl
