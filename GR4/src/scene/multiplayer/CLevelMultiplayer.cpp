/*
 * Runs one multiplayer match on a device, from Init through the loaded level and its ticks to End.
 * Incoming records pass through OnMatchMessage, which checks who may send them before the row's
 * handler sees them. OnTick drives the outgoing side and, on the host, the authority checks,
 * scores and end of the match. The link, roster, authority, damage, outcome, pick-ups and spawns
 * are member parts that share the session, the player rows and the world. Init must come before
 * NotifyLevelLoaded, which binds the messages; until then a tick finds no own player made by this
 * code.
 */
#include "scene/multiplayer/CLevelMultiplayer.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "scene/multiplayer/CMatchConfig.h"
#include "scene/multiplayer/CScoreBoard.h"
#include "krt/dbg/CDebugService_Watches.h"
#include "krt/net/krtNetMsg.h"

namespace vdl {
namespace GR4 {

// Returns the buffer it was given, so a null buffer comes back as null and a size of zero or less
// leaves the buffer untouched. Longer text is cut to fit, with its terminator.
char* PropToStr(char* buffer, int size, const TPlayerWatch& value) {
    if (buffer != nullptr && size > 0) {
        std::snprintf(buffer, size_t(size), "[Name:'%s' Life:%g Respawns:%d]", value.name, double(value.life),
                      int(value.respawns));
    }
    return buffer;
}

CLevelMultiplayer::CLevelMultiplayer() = default;

CLevelMultiplayer::~CLevelMultiplayer() { End(); }

// Closes a match still open before starting, so one object can be initialised again. The parts are
// started before the session is checked, because IsOk and Players are asked of the argument while
// the later code works through Session().
bool CLevelMultiplayer::Init(const comGameSession& session, IMatchWorld* world) {
    End();
    // Set before the checks below, since End returns at once while this is false and a refused
    // session would leave the parts started.
    mInitialised = true;
    mWorld = world;
    mLink.Start(session, world);
    mPickups.Start(world);
    mSpawns.Start(world);
    mAuthority.Start(world);
    mDamage.Start(world);
    mOutcome.Start(world);
    if (!session.IsOk() || session.Players().empty() || world == nullptr) {
        End();
        return false;
    }
    mAuthority.ReadRules();
    mWorld->GetScoreBoard().Init(Session());
    mWorld->OnMissionStart();
    return true;
}

void CLevelMultiplayer::End() {
    if (!mInitialised) return;
    if (!mOutcome.IsEnded() && !mConnectionErrorReported && mWorld != nullptr) {
        // Left before its end: counted as a connection error, once.
        mWorld->OnMPConnectionError();
        mConnectionErrorReported = true;
    }
    if (mWatching) {
        krt::dbg::RemoveWatchUpdater(krt::dbg::CDebugService_Watches::TUpdater(this, &CLevelMultiplayer::UpdateWatches));
        mWatching = false;
    }
    // The listener comes off before mLink.End, while Session() still reaches the session it was
    // added to.
    if (Session().IsOk()) {
        Session().RemoveResultDelegate(comGameSession::TResultListener(this, &CLevelMultiplayer::GameSessionResults));
    }
    mLink.End();
    mInitialised = false;
    mRoster.Clear();
    if (mWorld != nullptr) mWorld->GetScoreBoard().End();
}

// --- messages ---

void CLevelMultiplayer::RegisterNetworkMsgs() {
    // When the bind fails, the session's results are not listened to either.
    if (!mLink.Bind(TNetResponse(this, &CLevelMultiplayer::OnMatchMessage))) return;
    Session().AddResultDelegate(comGameSession::TResultListener(this, &CLevelMultiplayer::GameSessionResults));
}

// Checks run from cheap to specific: the record itself, its row, its shape, then its sender. A
// record without a row is dropped without a log line, as there is no message to name in the
// refusal.
void CLevelMultiplayer::OnMatchMessage(krtNetResponseParams* params) {
    if (params == nullptr || !params->mData.IsOk() || mWorld == nullptr || !Session().IsOk()) return;
    const TMatchMessage* message = mLink.RowOf(*params);
    if (message == nullptr) return;
    // A record is one item of its row's type (a variable one, its bytes).
    if (params->mData.TypeId() != message->type || (message->size != 0 && params->mData.ItemsCount() != 1)) {
        mLink.Refuse(*message, *params, "not one record");
        return;
    }
    if (IsServer()) {
        if (message->sender == EMatchSender::eHost) {
            mLink.Refuse(*message, *params, "only the host sends it");
            return;
        }
        // Only rows marked live are refused after the end, and only on the host; a client goes by
        // what its host relays.
        if (message->live && mOutcome.IsEnded()) {
            mLink.Refuse(*message, *params, "after the end of the match");
            return;
        }
    } else {
        if (!mLink.IsFromHost(*params)) {
            mLink.Refuse(*message, *params, "not from the host");
            return;
        }
        if (message->sender == EMatchSender::eToHost) {
            mLink.Refuse(*message, *params, "only the host takes it");
            return;
        }
    }
    message->handler(*this, *message, *params);
}

TMatchPlayer* CLevelMultiplayer::Speaker(const TMatchMessage& message, krtNetResponseParams& params,
                                                           uint8_t gamePlayerId) {
    return Heard(message, params, IsFromGamePlayer(params, gamePlayerId), mRoster.FindByGamePlayerId(gamePlayerId));
}

TMatchPlayer* CLevelMultiplayer::SpeakerById(const TMatchMessage& message,
                                                               krtNetResponseParams& params, const krtNetInt64& id) {
    return Heard(message, params, mLink.IsFromSessionPlayer(params, id), GetPlayerInfo(id));
}

// On the host, a record that names its sender can still return null when the roster has no row for
// that player yet, so handlers must test the result on either side.
TMatchPlayer* CLevelMultiplayer::Heard(const TMatchMessage& message, krtNetResponseParams& params, bool sendersOwn,
                                       TMatchPlayer* row) {
    if (IsServer()) {
        if (!sendersOwn) {
            mLink.Refuse(message, params, "not its own player");
            return nullptr;
        }
        return row;
    }
    // The host never hands a device its own player's records.
    if (row != nullptr && row == GetMyPlayerInfo()) {
        mLink.Refuse(message, params, "its own player's record from another device");
        return nullptr;
    }
    return row;
}

// With the format "%s left", the name "Ann" and a limit of 6, the text becomes "Ann left" and is
// cut to "Ann le". A "%s" inside the name is left as it is.
std::string CLevelMultiplayer::ReplaceName(const std::string& format, const std::string& name, size_t limit) {
    std::string text = format;
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, name);
    if (text.size() > limit) text.resize(limit);
    return text;
}

void CLevelMultiplayer::GameSessionResults(comGameSession&, comPlayerInfo* player, comGameSession::EResult result,
                                           const comGameSession::TStr&) {
    if (!mInitialised) return;
    switch (result) {
        case comGameSession::ePlayerRemoved:
            if (player != nullptr) OnPlayerLost(player->mPlayerId);
            break;
        case comGameSession::eConnectionFailed:
        case comGameSession::eKicked:
        case comGameSession::eKickedOther:
            OnConnectionError();
            break;
        default:
            break;
    }
}

// --- lifecycle ---

void CLevelMultiplayer::NotifyLevelLoaded() {
    if (!mInitialised || !Session().IsOk() || mLevelLoaded) return;
    RegisterNetworkMsgs();
    mLevelLoaded = true;
    if (IsServer()) {
        TCreatePlayerInfo record;
        FillNewCreatePlayer(Session().MyPlayerId(), record);
        CreatePlayer(record, false, false);
        mWorld->QueueAction("LoadingMP_Done");
        mWorld->EmptyPickupGrenades();
        std::vector<krtNetInt64> early;
        // The list is emptied into a local one first, so the loop is not disturbed if a call adds
        // to the member.
        early.swap(mEarlyLoadedPlayers);
        for (const krtNetInt64& id : early) ProcessRcvdLevelLoaded(id);
    } else {
        // The send may find the message id still unknown; the flag then stays set and OnTick tries
        // again each tick.
        mLevelLoadedPending = true;
        SendLevelLoaded();
        mWaitingForOwnPlayer = true;
        mOwnPlayerWaitTicks = 0;
    }
    mOutcome.OnScoresChanged();
    if (!mWatching) {
        krt::dbg::AddWatchUpdater(krt::dbg::CDebugService_Watches::TUpdater(this, &CLevelMultiplayer::UpdateWatches));
        mWatching = true;
    }
}

void CLevelMultiplayer::UpdateWatches() {
    if (mWorld == nullptr) return;
    for (const TMatchPlayer& row : mRoster.Players()) {
        TPlayerWatch watch;
        TMatchEntityInfo entity;
        // A row without a live entity is still shown, with an empty name and a life of 0.
        if (row.entity != 0 && mWorld->GetEntity(row.entity, entity)) {
            std::snprintf(watch.name, sizeof watch.name, "%s", entity.name.c_str());
            watch.life = entity.life;
        }
        watch.respawns = int32_t(row.respawns);
        char session[32];
        row.id.ToStr(session, sizeof session);
        char name[160];
        std::snprintf(name, sizeof name, "CLevelMultiplayer/0x%08" PRIxPTR "/mPlayers/%s/%08X",
                      reinterpret_cast<uintptr_t>(this), session, unsigned(row.entityId));
        krt::dbg::DoShow<TPlayerWatch>(nullptr, 0, 0, 0, watch, "%s", name);
    }
}

void CLevelMultiplayer::SendLevelLoaded() {
    // The host's message table may not have reached this device yet.
    if (!mLevelLoadedPending || !mLink.IsBound() ||
        mLink.Desc(EMatchMessage::eLevelLoaded).MsgId() == krtNetMsgIdNone) {
        return;
    }
    krtNetInt64 own = EncodeIdRecord(Session().MyPlayerId());
    mLink.SendToServer(EMatchMessage::eLevelLoaded, krtNetMakeData(&own, 1));
    mLevelLoadedPending = false;
}

void CLevelMultiplayer::OnTick() {
    if (!Session().IsOk() || mWorld == nullptr) return;
    SendLevelLoaded();
    // A host that never answers would leave the joiner waiting for its
    // player (the pause pop-up's leave is the player's own way out).
    if (mWaitingForOwnPlayer && ++mOwnPlayerWaitTicks == kHostWaitTicks) {
        std::printf("match: no player from the host after %u s\n", unsigned(kHostWaitTicks / kTicksPerSecond));
        mWorld->SetSettingText("error_message", "ERR_TIMEOUT");
        mWorld->QueueAction("JoinLocalGame_error");
    }
    mOutcome.CountTick();
    ++mPositionTicks;
    // Shots and blasts older than their window spend nothing more; hits that
    // waited for them too long are refused.
    mDamage.ExpireShotCredits();
    ProcessPendingDamage(true);
    if (IsServer()) {
        if (!mOutcome.IsEnded()) mAuthority.Update();
        std::vector<krtNetInt64> waiting;
        // Swapped out so that a joiner put back on the list during the loop waits for the next
        // tick instead of being tried again in this one.
        waiting.swap(mWaitingJoiners);
        for (const krtNetInt64& id : waiting) ProcessRcvdLevelLoaded(id);
    }
    TMatchPlayer* own = GetMyPlayerInfo();
    // Everything below needs an own row; a joiner whose player is not created yet stops here.
    if (own == nullptr) return;
    TMatchEntityInfo entity;
    if (own->entity != 0 && mWorld->GetEntity(own->entity, entity)) {
        // A dead player's body is not his to move: the host takes no move of it.
        const bool moving = entity.speed > 0.0f;
        // A position goes out on every third tick at most, about 10 a second, but at once when the
        // player starts or stops moving. If Refresh_Position returns false the count is kept, so
        // the next tick tries again.
        if (entity.life > 0.0f && (mPositionTicks > 2 || moving != mStatus.moving) && Refresh_Position(*own, mStatus)) {
            mPositionTicks = 0;
        }
        // The host's own player: its life is the host's to tell.
        if (IsServer() && !(entity.life > 0.0f)) OnVictimDeath(*own);
    }
    mPickups.UpdateDisabledPickups();
    // After the end nothing this device sends moves the match's state.
    if (++mStateTicks > 2 && !mOutcome.IsEnded()) {
        Refresh_State(*own, mStatus);
        mStateTicks = 0;
    }
    // Scores are synchronised before the end is decided, and the HUD is drawn after both, so it
    // shows this tick's result.
    if (IsServer()) mOutcome.SyncScores();
    if (mWorld->ClearGodMode()) mWorld->SetSetting("god_mode", 0.0f);
    if (IsServer()) mOutcome.Decide();
    mOutcome.ShowOnHUD();
    UpdatePlayerTags();
}

// Tags are placed relative to the local player's entity, so nothing is updated while that entity
// is absent. A dead player's tag keeps following the body but is hidden, and shows again once life
// is above 0.
void CLevelMultiplayer::UpdatePlayerTags() {
    TMatchPlayer* own = GetMyPlayerInfo();
    TMatchEntityInfo local;
    if (own == nullptr || own->entity == 0 || !mWorld->GetEntity(own->entity, local)) return;
    const uint32_t target = mWorld->GetLocalTargetId();
    for (const TMatchPlayer& row : mRoster.Players()) {
        TMatchEntityInfo entity;
        if (&row == own || row.entity == 0 || !mWorld->GetEntity(row.entity, entity)) continue;
        GVec3<float> position = entity.pose.mPos;
        position.z += entity.floorHeight;
        // A target id of 0 means no target, and is tested first so that it cannot match an entity
        // whose id is 0.
        mWorld->UpdateHUDPlayer(entity.id, position, local.pose.mPos, target != 0 && target == entity.id);
        mWorld->SetHUDPlayerVisible(entity.id, entity.life > 0.0f);
    }
}

}  // namespace GR4
}  // namespace vdl
