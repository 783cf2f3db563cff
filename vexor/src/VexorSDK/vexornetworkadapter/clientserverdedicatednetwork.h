// The game network of topologies 1 and 132, whose topology host is a
// dedicated server that is not one of the mesh's endpoints. With TavvyCast
// the server is the connection manager's game server and the players after
// its slot move down one client index; without, the server is an ordinary
// client at its slot, described from the mesh.
#pragma once

#include "VexorSDK/vexornetworkadapter/network.h"

namespace Vexor {
namespace VexorNetworkAdapter {

class ClientServerDedicatedNetwork : public Network {
public:
    using Network::Network;
    // The endpoints and the server.
    uint16_t getNetworkSize() const override;
    void initUserListAndConnect(ConnApiUserInfoT* list, uint16_t count, bool flag) override;
};

}  // namespace VexorNetworkAdapter
}  // namespace Vexor
