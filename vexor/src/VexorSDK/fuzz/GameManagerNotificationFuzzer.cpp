// Drives the game-manager proxy's handleNotification: the first byte picks
// one of the 28 notification types or an unknown one, the rest is the
// payload. A handler is installed on every slot; whatever reaches it must
// encode and decode back to the same bytes.
#include "gamemanagercomponent.h"

#include "RecordFuzzSupport.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using namespace Vexor::GameManager;

// Shared body of the 28 handlers. It encodes the delivered record, decodes those bytes into a
// fresh record and encodes that one again; a failed decode or a different second encoding aborts
// the run. Comparing bytes instead of members lets one template serve each record type.
template <typename Record>
void handled(const Record* record) {
    std::vector<uint8_t> first = vexorfuzz::encode(*record);
    // The decode gets its own copy, so first stays untouched as the reference for the comparison.
    std::vector<uint8_t> copy = first;
    Record again(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    if (!vexorfuzz::decode(copy, again, false) || vexorfuzz::encode(again) != first)
        abort();
}

// The template argument has to be the record its slot delivers. A type whose slot is left out here
// would go without the round-trip check.
void install(Vexor::GameManager::GameManager& p) {
    p.setNotifyMatchmakingFinishedHandler(&handled<NotifyMatchmakingFinished>);
    p.setNotifyMatchmakingAsyncStatusHandler(&handled<NotifyMatchmakingAsyncStatus>);
    p.setNotifyGameCreatedHandler(&handled<NotifyGameCreated>);
    p.setNotifyGameRemovedHandler(&handled<NotifyGameRemoved>);
    p.setNotifyJoinGameHandler(&handled<NotifyJoinGame>);
    p.setNotifyPlayerJoiningHandler(&handled<NotifyPlayerJoining>);
    p.setNotifyPlayerJoinCompletedHandler(&handled<NotifyPlayerJoinCompleted>);
    p.setNotifyGroupPreJoinedGameHandler(&handled<NotifyGroupPreJoinedGame>);
    p.setNotifyPlayerRemovedHandler(&handled<NotifyPlayerRemoved>);
    p.setNotifyQueueChangedHandler(&handled<NotifyQueueChanged>);
    p.setNotifyHostMigrationFinishedHandler(&handled<NotifyHostMigrationFinished>);
    p.setNotifyHostMigrationStartHandler(&handled<NotifyHostMigrationStart>);
    p.setNotifyPlatformHostInitializedHandler(&handled<NotifyPlatformHostInitialized>);
    p.setNotifyGameAttribChangeHandler(&handled<NotifyGameAttribChange>);
    p.setNotifyPlayerAttribChangeHandler(&handled<NotifyPlayerAttribChange>);
    p.setNotifyPlayerCustomDataChangeHandler(&handled<NotifyPlayerCustomDataChange>);
    p.setNotifyGameStateChangeHandler(&handled<NotifyGameStateChange>);
    p.setNotifyGameSettingsChangeHandler(&handled<NotifyGameSettingsChange>);
    p.setNotifyGameCapacityChangeHandler(&handled<NotifyGameCapacityChange>);
    p.setNotifyGameResetHandler(&handled<NotifyGameReset>);
    p.setNotifyGameReportingIdChangeHandler(&handled<NotifyGameReportingIdChange>);
    p.setNotifyGameSessionUpdatedHandler(&handled<GameSessionUpdatedNotification>);
    p.setNotifyGamePlayerStateChangeHandler(&handled<NotifyGamePlayerStateChange>);
    p.setNotifyGamePlayerTeamChangeHandler(&handled<NotifyGamePlayerTeamChange>);
    p.setNotifyGameTeamIdChangeHandler(&handled<NotifyGameTeamIdChange>);
    p.setNotifyGameListUpdateHandler(&handled<NotifyGameListUpdate>);
    p.setNotifyAdminListChangeHandler(&handled<NotifyAdminListChange>);
    p.setNotifyCreateDynamicDedicatedServerGameHandler(&handled<NotifyCreateDynamicDedicatedServerGame>);
}

// The 28 types, then three the proxy does not know.
const uint16_t kTypes[] = {10,  12,  15,  16,  20,  21,  30,  35,  40,  41,  60,  70,  71,  80,  90, 95,
                           100, 110, 111, 112, 113, 115, 116, 117, 118, 201, 202, 220, 11,  114, 221};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // This return has to come before data[0] and size - 1 are used, as both need at least one
    // byte.
    if (!vexorfuzz::beginInput(size))
        return 0;
    // No manager: the handlers take the record alone, and logging is static.
    static Vexor::GameManager::GameManager* proxy = [] {
        // Built and given its handlers on the first input, then reused by later ones; being
        // static, it outlives the lambda that returns its address.
        static Vexor::GameManager::GameManager instance(nullptr);
        install(instance);
        return &instance;
    }();
    // The table has 31 entries, so byte 59 gives index 28, which is type 11, one of the unknown
    // ones. Adding or removing an entry changes which type an existing input selects.
    const uint16_t type = kTypes[data[0] % (sizeof(kTypes) / sizeof(kTypes[0]))];
    // A one-byte input arrives here as an empty payload of length 0.
    proxy->handleNotification(type, data + 1, static_cast<uint32_t>(size - 1));
    return 0;
}
