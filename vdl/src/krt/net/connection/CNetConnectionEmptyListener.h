// A listening connection without a socket of its own: its owner hands it
// engine sockets made elsewhere (AddExternalSocket), each of which becomes an
// accepted connection with the kernel handshake, connection id, keep-alive,
// message registry and broadcast relay of a local listener's clients. It never
// goes online, keeps no connection id and refuses reconnections; it learns of
// lost clients only through their accepted connections.
#pragma once

#include <cstdint>
#include <vector>

#include "krt/net/connection/CNetConnectionListener.h"

namespace vdl {
namespace krt {

class CNetConnectionEmptyListener : public CNetConnection {
public:
    using TInfoClient = CNetConnectionListener::TInfoClient;

    ~CNetConnectionEmptyListener() override;

    bool Init(uint16_t port, const TResultListener& listener);
    void End() override;
    uint16_t Port() const override { return mPort; }
    bool IsListener() const override { return true; }
    int ClientsCount() const override { return int(mClients.size()); }
    using CNetConnection::Send;
    bool Send(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) override;
    bool Send__(const krtNetMsgDesc& desc, const krtNetData& data, uint32_t flags) override;
    void SetServerOnlyMsg(const HashString<CHStrMgrNS>& name) override;
    // The accepted connection over the socket, or an empty handle (nothing
    // recorded) when none can be made over it.
    krtNetConnection AddExternalSocket(krtNetSocket& socket) override;
    // Forgets the client silently; its connection lives while handles hold it.
    void RemoveExternalSocket(krtNetConnection& client) override;

    const std::vector<TInfoClient>& Clients() const { return mClients; }

private:
    void InitMessages();
    void AcceptedResults(krtNetConnection& connection, krtNetConnection& client, EResult result);
    void ReconnectionResults(bool* answer, CNetConnectionAccepted* asking, const krtNetInt64& id,
                             CNetConnectionAccepted::EResult result);
    void MsgsResponses(krtNetResponseParams* params);
    void Detach(const krtNetConnection& client);

    krtNetMsgReg mOwnRegistry;
    // Names never relayed from a client.
    std::vector<HashString<CHStrMgrNS>> mServerOnly;
    krtNetMsgDesc mAskLocalBroadcastingEnabled;
    uint16_t mPort = 0;
    std::vector<TInfoClient> mClients;
};

}  // namespace krt
}  // namespace vdl
