#include "scene/multiplayer/CLevelMultiplayer.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "scene/CHUD.h"
#include "scene/multiplayer/CMatchConfig.h"
#include "scene/multiplayer/CScoreBoard.h"
#include "krt/dbg/CDebugService_Watches.h"
#include "krt/net/krtNetMsg.h"

namespace vdl {
namespace GR4 {

namespace {

using TName = krt::HashString<krt::CHStrMgrNS>;

}  // namespace

char* PropToStr(char* buffer, int size, const TPlayerWatch& value) {
    if (buffer != nullptr && size > 0) {
        std::snprintf(buffer, size_t(size), "[Name:'%s' Life:%g Respawns:%d]", value.name, double(value.life),
                      int(value.respawns));
    }
    return buffer;
}

CLevelMultiplayer::CLevelMultiplayer() = default;

CLevelMultiplayer::~CLevelMultiplayer() { End(); }

bool CLevelMultiplayer::Init(const comGameSession& session, IMatchWorld* world) {
    End();
    mInitialised = true;
    mWorld = world;
    if (!session.IsOk() || session.Players().empty() || world == nullptr) {
        mSession = session;
        End();
        return false;
    }
    mSession = session;
    mRules = world->GetPlayerRules();
    mFastestWeaponFactor = 0.0f;
    mWorld->GetScoreBoard().Init(mSession);
    mWorld->OnMissionStart();
    return true;
}

void CLevelMultiplayer::End() {
    if (!mInitialised) return;
    if (!mEndOfMatch && !mConnectionErrorReported && mWorld != nullptr) {
        // Left before its end: counted as a connection error, once.
        mWorld->OnMPConnectionError();
        mConnectionErrorReported = true;
    }
    if (mWatching) {
        krt::dbg::RemoveWatchUpdater(krt::dbg::CDebugService_Watches::TUpdater(this, &CLevelMultiplayer::UpdateWatches));
        mWatching = false;
    }
    if (mSession.IsOk()) {
        mSession.RemoveResultDelegate(comGameSession::TResultListener(this, &CLevelMultiplayer::GameSessionResults));
    }
    mMsgDescs.End();
    mMsgDescs = krtNetMsgDescContainer();
    mSession = comGameSession();
    mInitialised = false;
    mMyPlayerInfo = nullptr;
    mPlayers.clear();
    if (mWorld != nullptr) mWorld->GetScoreBoard().End();
}

bool CLevelMultiplayer::IsServer() const { return mSession.IsOk() && mSession.IsServer(); }

bool CLevelMultiplayer::IsTeamMatch() const {
    const CMatchConfig* config = mWorld != nullptr ? mWorld->GetMatchConfig() : nullptr;
    return config != nullptr && config->IsTeamGame();
}

// --- messages ---

void CLevelMultiplayer::RegisterNetworkMsgs() {
    if (!mSession.IsOk() || mMsgDescs.IsOk()) return;
    if (!mSession.CreateMsgDescContainer(&mMsgDescs)) return;
    const bool server = IsServer();
    const TNetResponse response(this, &CLevelMultiplayer::OnMatchMessage);
    const TMatchMessage* messages = GetMatchMessages();
    mMessageNames.clear();
    for (uint32_t index = 0; index < kMatchMessageCount; ++index) {
        const TMatchMessage& message = messages[index];
        const TName name(message.name);
        mMessageNames.push_back(name);
        if (message.size == 0) {
            mMsgDescs.BindResponseVariable(name, response);
        } else {
            mMsgDescs.BindResponse(name, message.type, message.size, response);
        }
        if (server) mSession.Get()->Connection().SetServerOnlyMsg(name);
    }
    mSession.AddResultDelegate(comGameSession::TResultListener(this, &CLevelMultiplayer::GameSessionResults));
}

void CLevelMultiplayer::OnMatchMessage(krtNetResponseParams* params) {
    if (params == nullptr || !params->mData.IsOk() || mWorld == nullptr || !mSession.IsOk()) return;
    const TName name = params->mDesc.MsgStrId();
    const TMatchMessage* messages = GetMatchMessages();
    const TMatchMessage* message = nullptr;
    for (uint32_t index = 0; index < mMessageNames.size() && message == nullptr; ++index) {
        if (mMessageNames[index] == name) message = &messages[index];
    }
    if (message == nullptr) return;
    // A record is one item of its row's type (a variable one, its bytes).
    if (params->mData.TypeId() != message->type || (message->size != 0 && params->mData.ItemsCount() != 1)) {
        Refuse(*message, *params, "not one record");
        return;
    }
    if (IsServer()) {
        if (message->sender == EMatchSender::eHost) {
            Refuse(*message, *params, "only the host sends it");
            return;
        }
        if (message->live && mEndOfMatch) {
            Refuse(*message, *params, "after the end of the match");
            return;
        }
    } else {
        if (!IsFromHost(*params)) {
            Refuse(*message, *params, "not from the host");
            return;
        }
        if (message->sender == EMatchSender::eToHost) {
            Refuse(*message, *params, "only the host takes it");
            return;
        }
    }
    (this->*message->handler)(*message, *params);
}

krtNetMsgDesc& CLevelMultiplayer::Desc(EMatchMessage message) { return mMsgDescs[TName(MatchMessage(message).name)]; }

void CLevelMultiplayer::Broadcast(EMatchMessage message, krtNetData data) {
    if (mSession.IsOk() && mMsgDescs.IsOk()) mSession.Broadcast(Desc(message), data);
}

void CLevelMultiplayer::SendToServer(EMatchMessage message, krtNetData data) {
    if (mSession.IsOk() && mMsgDescs.IsOk()) mSession.Send(Desc(message), data);
}

void CLevelMultiplayer::SendToPlayer(const krtNetInt64& id, EMatchMessage message, const krtNetData& data) {
    const comPlayerInfo* player = GetComPlayerInfo(id);
    if (player == nullptr || !player->mConnection.IsOk() || !mMsgDescs.IsOk()) return;
    player->mConnection.Send(Desc(message), data, 0);
}

void CLevelMultiplayer::RelayToOthers(const TMatchMessage& message, const krtNetResponseParams& params) {
    RelayToOthers(message.id, params.mData, params.mConnection);
}

void CLevelMultiplayer::RelayToOthers(EMatchMessage message, const krtNetData& data, const krtNetConnection& sender) {
    if (!IsServer() || !mMsgDescs.IsOk()) return;
    const krtNetMsgDesc& desc = Desc(message);
    const krtNetInt64 own = mSession.MyPlayerId();
    for (const comPlayerInfo& player : mSession.Players()) {
        if (player.mPlayerId == own || !player.mConnection.IsOk() || player.mConnection == sender) continue;
        player.mConnection.Send(desc, data, krtNetMsgFlag_Broadcast);
    }
}

krtNetInt64 CLevelMultiplayer::SenderOf(const krtNetResponseParams& params) const {
    if (!mSession.IsOk() || !params.mConnection.IsOk()) return comPlayerIdInvalid;
    // A client hears everyone through the host's link.
    if (!mSession.IsServer()) return comPlayerIdInvalid;
    for (const comPlayerInfo& player : mSession.Players()) {
        if (player.mPlayerId != mSession.MyPlayerId() && player.mConnection.IsOk() &&
            player.mConnection == params.mConnection) {
            return player.mPlayerId;
        }
    }
    return comPlayerIdInvalid;
}

bool CLevelMultiplayer::IsFromHost(const krtNetResponseParams& params) const {
    if (!mSession.IsOk() || mSession.IsServer()) return false;
    return params.mConnection.IsOk() && params.mConnection == mSession.Get()->Connection();
}

bool CLevelMultiplayer::IsFromSessionPlayer(const krtNetResponseParams& params, const krtNetInt64& id) const {
    if (!mSession.IsOk() || id == comPlayerIdInvalid) return false;
    if (!mSession.IsServer()) return IsFromHost(params);
    return SenderOf(params) == id;
}

bool CLevelMultiplayer::IsFromGamePlayer(const krtNetResponseParams& params, uint8_t gamePlayerId) const {
    if (gamePlayerId == 0 || gamePlayerId > 15 || !mSession.IsOk()) return false;
    if (!mSession.IsServer()) return IsFromHost(params);
    const krtNetInt64 sender = SenderOf(params);
    const TPlayerInfo* row = GetPlayerInfo(sender);
    return row != nullptr && GetParentEntityIdShort(row->entityId) == gamePlayerId;
}

CLevelMultiplayer::TPlayerInfo* CLevelMultiplayer::Speaker(const TMatchMessage& message, krtNetResponseParams& params,
                                                           uint8_t gamePlayerId) {
    return Heard(message, params, IsFromGamePlayer(params, gamePlayerId), GetPlayerInfoByGamePlayerId(gamePlayerId));
}

CLevelMultiplayer::TPlayerInfo* CLevelMultiplayer::SpeakerById(const TMatchMessage& message,
                                                               krtNetResponseParams& params, const krtNetInt64& id) {
    return Heard(message, params, IsFromSessionPlayer(params, id), GetPlayerInfo(id));
}

CLevelMultiplayer::TPlayerInfo* CLevelMultiplayer::Heard(const TMatchMessage& message, krtNetResponseParams& params,
                                                         bool sendersOwn, TPlayerInfo* row) {
    if (IsServer()) {
        if (!sendersOwn) {
            Refuse(message, params, "not its own player");
            return nullptr;
        }
        return row;
    }
    // The host never hands a device its own player's records.
    if (row != nullptr && row == GetMyPlayerInfo()) {
        Refuse(message, params, "its own player's record from another device");
        return nullptr;
    }
    return row;
}

void CLevelMultiplayer::Refuse(const TMatchMessage& message, const krtNetResponseParams& params, const char* reason) {
    RefuseRecord(message.name, params.mConnection, reason);
}

void CLevelMultiplayer::RefuseRecord(const char* message, const krtNetConnection& sender, const char* reason) {
    ++mRefused;
    if (mWorld == nullptr) return;
    // Logged as they come, up to a bound per sender: a flood fills no log.
    uint32_t& logged = mLoggedRefusals[sender.Get()];
    if (logged > kLoggedRefusalsPerSender) return;
    const std::string from = SenderName(sender);
    std::string line;
    if (++logged > kLoggedRefusalsPerSender) {
        line = "further refusals from " + from + " are not logged";
    } else {
        line = std::string("refused ") + (message != nullptr ? message : "") + " from " + from;
        if (reason != nullptr) line += std::string(": ") + reason;
    }
    mWorld->LogRefusal(line.c_str());
}

std::string CLevelMultiplayer::SenderName(const krtNetConnection& sender) const {
    if (!mSession.IsOk() || !mSession.IsServer()) return "the host";
    for (const comPlayerInfo& player : mSession.Players()) {
        if (player.mPlayerId != mSession.MyPlayerId() && player.mConnection.IsOk() && player.mConnection == sender) {
            return "\"" + GetPlayerName(player.mPlayerId) + "\"";
        }
    }
    return "a connection that is no player";
}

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
    if (!mInitialised || !mSession.IsOk() || mLevelLoaded) return;
    RegisterNetworkMsgs();
    mLevelLoaded = true;
    if (IsServer()) {
        TCreatePlayerInfo record;
        FillNewCreatePlayer(mSession.MyPlayerId(), record);
        CreatePlayer(record, false, false);
        mWorld->QueueAction("LoadingMP_Done");
        mWorld->EmptyPickupGrenades();
        std::vector<krtNetInt64> early;
        early.swap(mEarlyLoadedPlayers);
        for (const krtNetInt64& id : early) ProcessRcvdLevelLoaded(id);
    } else {
        mLevelLoadedPending = true;
        SendLevelLoaded();
        mWaitingForOwnPlayer = true;
        mOwnPlayerWaitTicks = 0;
    }
    if (IsTeamMatch()) PublishTeamVictorySettings();
    if (!mWatching) {
        krt::dbg::AddWatchUpdater(krt::dbg::CDebugService_Watches::TUpdater(this, &CLevelMultiplayer::UpdateWatches));
        mWatching = true;
    }
}

void CLevelMultiplayer::UpdateWatches() {
    if (mWorld == nullptr) return;
    for (const TPlayerInfo& row : mPlayers) {
        TPlayerWatch watch;
        TMatchEntityInfo entity;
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
    if (!mLevelLoadedPending || !mMsgDescs.IsOk() || Desc(EMatchMessage::eLevelLoaded).MsgId() == krtNetMsgIdNone) {
        return;
    }
    krtNetInt64 own = EncodeIdRecord(mSession.MyPlayerId());
    SendToServer(EMatchMessage::eLevelLoaded, krtNetMakeData(&own, 1));
    mLevelLoadedPending = false;
}

void CLevelMultiplayer::OnTick() {
    if (!mSession.IsOk() || mWorld == nullptr) return;
    SendLevelLoaded();
    // Until its player is created the joiner shows no pause button: a host
    // that never answers would leave it waiting with no way out.
    if (mWaitingForOwnPlayer && ++mOwnPlayerWaitTicks == kHostWaitTicks) {
        std::printf("match: no player from the host after %u s\n", unsigned(kHostWaitTicks / kTicksPerSecond));
        mWorld->SetSettingText("error_message", "ERR_TIMEOUT");
        mWorld->QueueAction("JoinLocalGame_error");
    }
    // The clock stops at the end: the HUD under the board shows when it ended.
    if (!mEndOfMatch) ++mElapsedMatchTicks;
    if (mEndOfMatch && ++mTicksSinceEnd == kSettledTicks) mWorld->OnMatchSettled();
    ++mTimeSyncTicks;
    ++mScoreSyncTicks;
    ++mPositionTicks;
    // Shots and blasts older than their window spend nothing more; hits that
    // waited for them too long are refused.
    const uint32_t now = mWorld->GetElapsedTicks();
    mShotCredits.erase(std::remove_if(mShotCredits.begin(), mShotCredits.end(),
                                      [&](const TShotCredit& credit) { return now - credit.tick > kShotCreditTicks; }),
                       mShotCredits.end());
    ProcessPendingDamage(true);
    if (IsServer()) {
        UpdateAuthority();
        std::vector<krtNetInt64> waiting;
        waiting.swap(mWaitingJoiners);
        for (const krtNetInt64& id : waiting) ProcessRcvdLevelLoaded(id);
    }
    TPlayerInfo* own = GetMyPlayerInfo();
    if (own == nullptr) return;
    TMatchEntityInfo entity;
    if (own->entity != 0 && mWorld->GetEntity(own->entity, entity)) {
        const bool moving = entity.speed > 0.0f;
        if ((mPositionTicks > 2 || moving != mStatus.moving) && Refresh_Position(*own, mStatus)) mPositionTicks = 0;
        // The host's own player: its life is the host's to tell.
        if (IsServer() && !(entity.life > 0.0f)) OnVictimDeath(*own);
    }
    UpdateDisabledPickups();
    // After the end nothing this device sends moves the match's state.
    if (++mStateTicks > 2 && !mEndOfMatch) {
        Refresh_State(*own, mStatus);
        mStateTicks = 0;
    }
    if (IsServer() && mScoreSyncTicks >= kScoresSyncTicks) {
        SendScores(comPlayerIdInvalid);
        mScoreSyncTicks = 0;
    }
    if (mWorld->ClearGodMode()) mWorld->SetSetting("god_mode", 0.0f);
    const CMatchConfig* config = mWorld->GetMatchConfig();
    if (IsServer() && config != nullptr && !mEndOfMatch) {
        const CScoreBoard& board = mWorld->GetScoreBoard();
        const uint32_t highest = config->IsTeamGame() ? board.GetTeamMaxKills() : board.GetMaxKills();
        const uint32_t timeLimit = config->GetTimeLimitInSeconds();
        if (highest >= config->GetKillsLimit()) {
            EndOfMatch(false);
        } else if (timeLimit != kNoLimit) {
            if (mTimeSyncTicks >= kTimeSyncTicks) {
                SendRemainingTimeSync(comPlayerIdInvalid);
                mTimeSyncTicks = 0;
            }
            if (float(mElapsedMatchTicks) / float(kTicksPerSecond) >= float(timeLimit)) EndOfMatch(false);
        }
    }
    THUDMultiplayerInfo info;
    FillHUDInfo(info);
    mWorld->SetHUDInfo(info);
    UpdatePlayerTags();
}

void CLevelMultiplayer::UpdatePlayerTags() {
    TPlayerInfo* own = GetMyPlayerInfo();
    TMatchEntityInfo local;
    if (own == nullptr || own->entity == 0 || !mWorld->GetEntity(own->entity, local)) return;
    const uint32_t target = mWorld->GetLocalTargetId();
    for (const TPlayerInfo& row : mPlayers) {
        TMatchEntityInfo entity;
        if (&row == own || row.entity == 0 || !mWorld->GetEntity(row.entity, entity)) continue;
        GVec3<float> position = entity.pose.mPos;
        position.z += entity.floorHeight;
        mWorld->UpdateHUDPlayer(entity.id, position, local.pose.mPos, target != 0 && target == entity.id);
        mWorld->SetHUDPlayerVisible(entity.id, entity.life > 0.0f);
    }
}

void CLevelMultiplayer::OnEntityDeath(TMatchEntity entity) {
    if (entity == 0) return;
    for (TPlayerInfo& row : mPlayers) {
        if (row.entity == entity) row.entity = 0;
    }
}

// --- queries ---

uint32_t CLevelMultiplayer::GetNextPlayerEntityId() const {
    for (uint32_t candidate = 1; candidate <= 15; ++candidate) {
        bool used = false;
        for (const TPlayerInfo& row : mPlayers) used = used || GetParentEntityIdShort(row.entityId) == candidate;
        if (!used) return candidate << 28;
    }
    return 0;
}

uint32_t CLevelMultiplayer::GetMyNextEntityId() {
    const TPlayerInfo* own = GetMyPlayerInfo();
    if (own == nullptr) return 0;
    const uint32_t id = GetParentEntityId(own->entityId) | (mNextEntitySeq & 0x0FFFFFFFu);
    ++mNextEntitySeq;
    return id;
}

const CLevelMultiplayer::TPlayerInfo* CLevelMultiplayer::GetPlayerInfo(const krtNetInt64& id) const {
    for (const TPlayerInfo& row : mPlayers) {
        if (row.id == id) return &row;
    }
    return nullptr;
}

CLevelMultiplayer::TPlayerInfo* CLevelMultiplayer::GetPlayerInfo(const krtNetInt64& id) {
    for (TPlayerInfo& row : mPlayers) {
        if (row.id == id) return &row;
    }
    return nullptr;
}

CLevelMultiplayer::TPlayerInfo* CLevelMultiplayer::GetPlayerInfoFromEntity(uint32_t entityId) {
    for (TPlayerInfo& row : mPlayers) {
        if (row.entityId == entityId) return &row;
    }
    return nullptr;
}

CLevelMultiplayer::TPlayerInfo* CLevelMultiplayer::GetPlayerInfoByGamePlayerId(uint8_t gamePlayerId) {
    if (gamePlayerId == 0) return nullptr;
    for (TPlayerInfo& row : mPlayers) {
        if (GetParentEntityIdShort(row.entityId) == gamePlayerId) return &row;
    }
    return nullptr;
}

CLevelMultiplayer::TPlayerInfo* CLevelMultiplayer::GetMyPlayerInfo() {
    if (mMyPlayerInfo == nullptr && mSession.IsOk()) mMyPlayerInfo = GetPlayerInfo(mSession.MyPlayerId());
    return mMyPlayerInfo;
}

krtNetInt64 CLevelMultiplayer::GetPlayerIdFromEntity(uint32_t entityId) {
    const TPlayerInfo* row = GetPlayerInfoFromEntity(GetParentEntityId(entityId));
    return row != nullptr && GetParentEntityId(entityId) != 0 ? row->id : comPlayerIdInvalid;
}

TMatchEntity CLevelMultiplayer::GetEntityFromGamePlayerId(uint8_t gamePlayerId) {
    const TPlayerInfo* row = GetPlayerInfoByGamePlayerId(gamePlayerId);
    return row != nullptr ? row->entity : 0;
}

int32_t CLevelMultiplayer::GetPlayerRespawnCount(const krtNetInt64& id) const {
    const TPlayerInfo* row = GetPlayerInfo(id);
    return row != nullptr ? int32_t(row->respawns) : -1;
}

const comPlayerInfo* CLevelMultiplayer::GetComPlayerInfo(const krtNetInt64& id) const {
    if (!mSession.IsOk()) return nullptr;
    for (const comPlayerInfo& player : mSession.Players()) {
        if (player.mPlayerId == id) return &player;
    }
    return nullptr;
}

std::string CLevelMultiplayer::GetPlayerName(const krtNetInt64& id) const {
    const comPlayerInfo* player = GetComPlayerInfo(id);
    if (player == nullptr) return std::string();
    return std::string(player->mName, strnlen(player->mName, sizeof player->mName));
}

}  // namespace GR4
}  // namespace vdl
