/*
 * Ties the table of match messages to a game session: it binds the rows, sends by row and works
 * out whom a received record came from. The two roles differ here: the host tells senders apart by
 * their connections, while a client can only check that a record came over the host's link. Bind
 * needs the session given to Start and refuses to run twice before End. Until it has succeeded,
 * sends quietly do nothing.
 */
#include "scene/multiplayer/CMatchLink.h"

#include <cstring>

#include "entity/EntityIds.h"
#include "scene/multiplayer/IMatchWorld.h"
#include "krt/net/krtNetMsg.h"

namespace vdl {
namespace GR4 {

namespace {

using TName = krt::HashString<krt::CHStrMgrNS>;

}  // namespace

void CMatchLink::Start(const comGameSession& session, IMatchWorld* log) {
    mSession = session;
    mLog = log;
}

void CMatchLink::End() {
    // The descriptors were created from the session, so they are ended before it is dropped. The
    // fresh container lets a later Bind pass its test that nothing is bound yet.
    mMsgDescs.End();
    mMsgDescs = krtNetMsgDescContainer();
    mSession = comGameSession();
}

bool CMatchLink::Bind(const TNetResponse& response) {
    if (!mSession.IsOk() || mMsgDescs.IsOk()) return false;
    if (!mSession.CreateMsgDescContainer(&mMsgDescs)) return false;
    const bool server = IsServer();
    const TMatchMessage* messages = GetMatchMessages();
    mMessageNames.clear();
    for (uint32_t index = 0; index < kMatchMessageCount; ++index) {
        const TMatchMessage& message = messages[index];
        const TName name(message.name);
        // Stored in table order, so entry 5 here is row 5 of the table. RowOf depends on this to
        // turn a name back into its row.
        mMessageNames.push_back(name);
        // A size of 0 in the table marks a message of variable length; other rows are bound with
        // their fixed type and size.
        if (message.size == 0) {
            mMsgDescs.BindResponseVariable(name, response);
        } else {
            mMsgDescs.BindResponse(name, message.type, message.size, response);
        }
        if (server) mSession.Get()->Connection().SetServerOnlyMsg(name);
    }
    return true;
}

// Null for a message that is not in the table, and also before the first Bind, while the name list
// is still empty.
const TMatchMessage* CMatchLink::RowOf(const krtNetResponseParams& params) const {
    const TName name = params.mDesc.MsgStrId();
    const TMatchMessage* messages = GetMatchMessages();
    for (uint32_t index = 0; index < mMessageNames.size(); ++index) {
        if (mMessageNames[index] == name) return &messages[index];
    }
    return nullptr;
}

// Call only once mMsgDescs.IsOk() holds, as the senders below check; before Bind there is no
// descriptor to find.
krtNetMsgDesc& CMatchLink::Desc(EMatchMessage message) { return mMsgDescs[TName(MatchMessage(message).name)]; }

void CMatchLink::Broadcast(EMatchMessage message, krtNetData data) {
    if (mSession.IsOk() && mMsgDescs.IsOk()) mSession.Broadcast(Desc(message), data);
}

void CMatchLink::SendToServer(EMatchMessage message, krtNetData data) {
    if (mSession.IsOk() && mMsgDescs.IsOk()) mSession.Send(Desc(message), data);
}

// A player who is not in the session, or to whom this device has no connection, is skipped without
// any sign to the caller.
void CMatchLink::SendToPlayer(const krtNetInt64& id, EMatchMessage message, const krtNetData& data) {
    const comPlayerInfo* player = PlayerOf(id);
    if (player == nullptr || !player->mConnection.IsOk() || !mMsgDescs.IsOk()) return;
    player->mConnection.Send(Desc(message), data, 0);
}

void CMatchLink::RelayToOthers(const TMatchMessage& message, const krtNetResponseParams& params) {
    RelayToOthers(message.id, params.mData, params.mConnection);
}

// Returns at once on a client, so a handler may call it in either role. With clients B, C and D, a
// record from B goes to C and D: B does not get his own record back, and the host's own row is
// passed over.
void CMatchLink::RelayToOthers(EMatchMessage message, const krtNetData& data, const krtNetConnection& sender) {
    if (!IsServer() || !mMsgDescs.IsOk()) return;
    const krtNetMsgDesc& desc = Desc(message);
    const krtNetInt64 own = mSession.MyPlayerId();
    for (const comPlayerInfo& player : mSession.Players()) {
        if (player.mPlayerId == own || !player.mConnection.IsOk() || player.mConnection == sender) continue;
        player.mConnection.Send(desc, data, krtNetMsgFlag_Broadcast);
    }
}

// Goes by the connection alone, not by any id written in the record. The invalid id stands for no
// session, for a client, and for a connection that belongs to no other player.
krtNetInt64 CMatchLink::SenderOf(const krtNetResponseParams& params) const {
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

bool CMatchLink::IsFromHost(const krtNetResponseParams& params) const {
    if (!mSession.IsOk() || mSession.IsServer()) return false;
    return params.mConnection.IsOk() && params.mConnection == mSession.Get()->Connection();
}

bool CMatchLink::IsFromSessionPlayer(const krtNetResponseParams& params, const krtNetInt64& id) const {
    // The invalid id must be ruled out first: SenderOf returns that same value for an unknown
    // connection, and the comparison at the end would then hold.
    if (!mSession.IsOk() || id == comPlayerIdInvalid) return false;
    if (!mSession.IsServer()) return IsFromHost(params);
    return SenderOf(params) == id;
}

bool CMatchLink::IsFromGamePlayer(const krtNetResponseParams& params, uint8_t gamePlayerId,
                                  const CMatchRoster& players) const {
    // Accepts ids 1 to 15. On the host, a record naming player 4 fails if the roster row of its
    // sender gives 3; a client takes any id in the range, provided the host sent it.
    if (gamePlayerId == 0 || gamePlayerId > 15 || !mSession.IsOk()) return false;
    if (!mSession.IsServer()) return IsFromHost(params);
    const TMatchPlayer* row = players.Find(SenderOf(params));
    return row != nullptr && GamePlayerIdOf(row->entityId) == gamePlayerId;
}

// The result points into the session's player list and is no copy, so do not keep it while players
// may join or leave.
const comPlayerInfo* CMatchLink::PlayerOf(const krtNetInt64& id) const {
    if (!mSession.IsOk()) return nullptr;
    for (const comPlayerInfo& player : mSession.Players()) {
        if (player.mPlayerId == id) return &player;
    }
    return nullptr;
}

std::string CMatchLink::PlayerName(const krtNetInt64& id) const {
    const comPlayerInfo* player = PlayerOf(id);
    if (player == nullptr) return std::string();
    // The bound covers a name that fills its whole array with no terminating zero.
    return std::string(player->mName, strnlen(player->mName, sizeof player->mName));
}

void CMatchLink::Refuse(const TMatchMessage& message, const krtNetResponseParams& params, const char* reason) {
    RefuseRecord(message.name, params.mConnection, reason);
}

void CMatchLink::RefuseRecord(const char* message, const krtNetConnection& sender, const char* reason) {
    ++mRefused;
    if (mLog == nullptr) return;
    // Logged as they come, up to a bound per sender: a flood fills no log.
    uint32_t& logged = mLoggedRefusals[sender.Get()];
    // If the limit were 3, refusals 1 to 3 would be logged in full, the fourth would write the
    // closing notice and raise the count to 4, and later ones would return here. mRefused still
    // counts them all.
    if (logged > kLoggedRefusalsPerSender) return;
    const std::string from = SenderName(sender);
    std::string line;
    if (++logged > kLoggedRefusalsPerSender) {
        line = "further refusals from " + from + " are not logged";
    } else {
        line = std::string("refused ") + (message != nullptr ? message : "") + " from " + from;
        if (reason != nullptr) line += std::string(": ") + reason;
    }
    mLog->LogRefusal(line.c_str());
}

std::string CMatchLink::SenderName(const krtNetConnection& sender) const {
    if (!mSession.IsOk() || !mSession.IsServer()) return "the host";
    for (const comPlayerInfo& player : mSession.Players()) {
        if (player.mPlayerId != mSession.MyPlayerId() && player.mConnection.IsOk() && player.mConnection == sender) {
            return "\"" + PlayerName(player.mPlayerId) + "\"";
        }
    }
    return "a connection that is no player";
}

}  // namespace GR4
}  // namespace vdl
