// A joining player's side of a game session: one talker connection to the
// host's listener, a join request, and a mirror of what the server tells it
// (its own player id, the players, pings, the start with the host's start
// data, kicks). Session-control messages are taken only as the server sends
// them: a copy that another client had relayed (broadcast flag set) is
// ignored.
#pragma once

#include <cstdint>

#include "com/comGameSession.h"

namespace vdl {
namespace com {

class CGameSessionClient : public CGameSession {
public:
    CGameSessionClient();
    ~CGameSessionClient() override;

    bool Init(const char* host, uint16_t port, const krtNetInt64& listenerId, const krtNetInt64& serviceId,
              const char* playerName, bool remote, const TResultListener& listener);
    bool Init(const comServerAddr* address, const krtNetInt64& serviceId, const char* playerName, bool remote,
              const TResultListener& listener);
    void End() override;
    void Clear();
    bool IsServer() const override { return false; }
    krtNetConnection& Connection() override { return mConnection; }
    krtNetInt64 ServiceId() const override { return mServiceId; }
    bool IsRemote() const override { return mRemote; }
    bool CreateMsgDescContainer(krtNetMsgDescContainer* container) override;
    bool Send(krtNetMsgDesc& desc) override;
    bool Send(krtNetMsgDesc& desc, krtNetData& data) override;
    bool Broadcast(krtNetMsgDesc& desc) override;
    bool Broadcast(krtNetMsgDesc& desc, krtNetData& data) override;

private:
    void ConnectionResult(krtNetConnection& connection, krtNetConnection& other, krtNetConnection::EResult result);
    void MessagesResponse(krtNetResponseParams* params);

    bool mRemote;
    TText mPlayerName;
    krtNetConnection mConnection;
    krtNetInt64 mServiceId;
    krtNetMsgDescContainer mContainer;
};

}  // namespace com
}  // namespace vdl
