// The match's link to its peers: the session, the bindings of the message
// table on it, sending and relaying records, telling who sent one, and the
// refusal log. Knows nothing of the players' bodies; the match asks it who
// spoke and decides what the record does.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "scene/multiplayer/CMatchRoster.h"
#include "scene/multiplayer/MatchMessages.h"
#include "com/comGameSession.h"
#include "krt/net/krtNetInt64.h"
#include "krt/net/krtNetMsgDescContainer.h"

namespace vdl {
namespace GR4 {

class IMatchWorld;

class CMatchLink {
public:
    // Refusals logged per sender; past it, one line says they are not.
    static constexpr uint32_t kLoggedRefusalsPerSender = 100;

    // The session this link speaks on; `log` takes the refusal lines (null:
    // counted only).
    void Start(const comGameSession& session, IMatchWorld* log);
    // Unbinds and lets the session go; the refusal counts run on.
    void End();
    comGameSession& Session() { return mSession; }
    const comGameSession& Session() const { return mSession; }
    bool IsServer() const { return mSession.IsOk() && mSession.IsServer(); }
    // This device's session id; comPlayerIdInvalid without a session.
    krtNetInt64 OwnId() const { return mSession.IsOk() ? mSession.MyPlayerId() : comPlayerIdInvalid; }

    // Binds every row of the table to `response` (on the host, kept off the
    // engine's relay). False when already bound or the session gives no
    // container.
    bool Bind(const TNetResponse& response);
    bool IsBound() const { return mMsgDescs.IsOk(); }
    krtNetMsgDesc& Desc(EMatchMessage message);
    // The row a received record belongs to; null for a message not bound here.
    const TMatchMessage* RowOf(const krtNetResponseParams& params) const;

    void Broadcast(EMatchMessage message, krtNetData data);
    void SendToServer(EMatchMessage message, krtNetData data);
    void SendToPlayer(const krtNetInt64& id, EMatchMessage message, const krtNetData& data);
    // The host passes an accepted record to every client but its sender.
    void RelayToOthers(const TMatchMessage& message, const krtNetResponseParams& params);
    void RelayToOthers(EMatchMessage message, const krtNetData& data, const krtNetConnection& sender);

    // Who sent the record: the sender's session id on the host, the host's on
    // a client; comPlayerIdInvalid for a connection that is no player's.
    krtNetInt64 SenderOf(const krtNetResponseParams& params) const;
    // A client takes host records from the host's link only.
    bool IsFromHost(const krtNetResponseParams& params) const;
    bool IsFromSessionPlayer(const krtNetResponseParams& params, const krtNetInt64& id) const;
    // The record names the sender's player by its game player id (on the
    // host, as `players` hold it); a client hears every player through the
    // host.
    bool IsFromGamePlayer(const krtNetResponseParams& params, uint8_t gamePlayerId, const CMatchRoster& players) const;
    const comPlayerInfo* PlayerOf(const krtNetInt64& id) const;
    // The session player's name; empty for no such player.
    std::string PlayerName(const krtNetInt64& id) const;

    // Counts the record and logs it once: "refused <message> from <sender>",
    // and ": <reason>" when given.
    void Refuse(const TMatchMessage& message, const krtNetResponseParams& params, const char* reason = nullptr);
    void RefuseRecord(const char* message, const krtNetConnection& sender, const char* reason);

private:
    friend struct CLevelMultiplayerProbe;
    // The session player's name of a sender on the host, "the host" on a client.
    std::string SenderName(const krtNetConnection& sender) const;

    comGameSession mSession;
    IMatchWorld* mLog = nullptr;
    krtNetMsgDescContainer mMsgDescs;
    // The rows' names as the container keys them, in table order.
    std::vector<krt::HashString<krt::CHStrMgrNS>> mMessageNames;
    uint32_t mRefused = 0;
    // Refusals logged per sender connection.
    std::map<const void*, uint32_t> mLoggedRefusals;
};

}  // namespace GR4
}  // namespace vdl
