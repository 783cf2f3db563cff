/*
 * Turns one entry of a network's map into calls on the connection manager, made through the call
 * table that the network hands out. A connection holds either an endpoint or a mesh, and slot
 * lookup, removal and events branch on which of the two is set. The network translates each slot
 * first, because a client index can differ from the slot. A flag records that the client is in the
 * manager, and disconnect() does nothing without it. Since disconnect() also forgets the endpoint
 * or mesh, dispatchDisconnect() has to run before it.
 */
#include "VexorSDK/vexornetworkadapter/connection.h"

#include "VexorSDK/debug.h"
#include "VexorSDK/mesh.h"
#include "VexorSDK/vexornetworkadapter/network.h"

#include <cstring>
#include <new>

namespace Vexor {
namespace VexorNetworkAdapter {

Connection::Connection(const MeshEndpoint* endpoint, ConnApiRefT* connApi, Network* network,
                       MemoryGroupId memGroupId)
    : mNetwork(network), mMeshEndpoint(endpoint), mMesh(nullptr), mConnApiRef(connApi), mMemGroupId(memGroupId) {}

Connection::Connection(const Mesh* mesh, ConnApiRefT* connApi, Network* network, MemoryGroupId memGroupId)
    : mNetwork(network), mMeshEndpoint(nullptr), mMesh(mesh), mConnApiRef(connApi), mMemGroupId(memGroupId) {}

// The fallback 0 is no error mark: with both pointers cleared, getClientHandle() would go on to
// look up the client of slot 0.
uint8_t Connection::getClientSlotId() const {
    if (mMeshEndpoint != nullptr)
        return mMeshEndpoint->getSlotId();
    if (mMesh != nullptr)
        return mMesh->getHostSlotId();
    return 0;
}

void Connection::connect() {
    if (mMeshEndpoint == nullptr)
        return;
    QX::Allocator::ICoreAllocator* allocator = Allocator::getAllocator(mMemGroupId);
    // The record is needed just for the add call, so it is a temporary block, freed below before
    // the result is examined.
    void* block = allocator->Alloc(uint32_t(sizeof(ConnApiUserInfoT)), "ConnApiUserInfoT", allocationFlags(mMemGroupId));
    if (block == nullptr)
        return;
    // The fill step leaves address fields alone when the endpoint has no usable address, so they
    // must start as zero.
    std::memset(block, 0, sizeof(ConnApiUserInfoT));
    ConnApiUserInfoT* user = static_cast<ConnApiUserInfoT*>(block);
    Network::initConnApiUserInfoT(user, mMeshEndpoint);
    user->uSlotKind = mMeshEndpoint->getMeshEndpointSlotType() != 0 ? 2 : 1;
    const uint8_t slot = mMeshEndpoint->getSlotId();
    const uint8_t index = mNetwork->vexorSlotId2ConnapiIdx(slot);
    Debug::Logf("[CANA] Connection::connect(): ConnApiAddClient2: Player(%d:%s) with VexorSlotId(%d)/ConnApiClientIdx(%d)\n",
                int(mMeshEndpoint->getId()), mMeshEndpoint->getName(), int(slot), int(index));
    const int32_t result = mNetwork->getCalls().addClient2(mConnApiRef, user, index);
    allocator->Free(block, 0);
    // Only 0 marks the client as added and returns; each error case breaks out to the shared
    // report below.
    switch (result) {
    case 0:
        mConnected = true;
        return;
    case -1:
        Debug::Log("ERROR: Connection::connect: ConnApiAddClient2 failed with CONNAPI_ERROR_INVALID_STATE.)");
        break;
    case -2:
        Debug::Log("ERROR: Connection::connect: ConnApiAddClient2 failed with CONNAPI_ERROR_CLIENTLIST_FULL.)");
        break;
    case -3:
        Debug::Log("ERROR: Connection::connect: ConnApiAddClient2 failed with CONNAPI_ERROR_SLOT_USED.)");
        break;
    default:
        Debug::Logf("ERROR: Connection::connect: ConnApiAddClient2 failed with %d.)", int(result));
        break;
    }
    // The player has no link and never will: the listeners hear it as the
    // player's lost link, so that the server is told.
    if (Network::ListenerDispatcher* dispatcher = mNetwork->getDispatcher())
        dispatcher->dispatch(&GameNetworkListener::disconnectedFromPeer, mMeshEndpoint, true,
                             GameNetworkAdapter::ERR_OK);
}

void Connection::disconnect() {
    const uint8_t slot = getClientSlotId();
    const uint8_t index = mNetwork->vexorSlotId2ConnapiIdx(slot);
    // A refused or already removed client stops here, so calling this twice removes the client
    // once.
    if (!mConnected)
        return;
    if (mMeshEndpoint != nullptr) {
        Debug::Logf("[CANA] Connection::disconnect() -- Calling ConnApiRemoveClient2() for Player(%d:%s) with "
                    "VexorSlotId(%d)/ConnApiClientIdx(%d)\n",
                    int(mMeshEndpoint->getId()), mMeshEndpoint->getName(), int(slot), int(index));
        mNetwork->getCalls().removeClient2(mConnApiRef, mMeshEndpoint->getName(), index);
        mMeshEndpoint = nullptr;
    } else if (mMesh != nullptr) {
        Debug::Logf("[CANA] Connection::disconnect() -- Calling ConnApiRemoveClient2() for Topology Host Player of "
                    "game(%d:%s) with VexorSlotId(%d)/ConnApiClientIdx(%d)\n",
                    int(mMesh->getId()), mMesh->getName(), int(slot), int(index));
        mNetwork->getCalls().removeClient2(mConnApiRef, mMesh->getName(), index);
        mMesh = nullptr;
    }
    mConnected = false;
}

// A forced call for a player whose client is still active sends the flag as false; the same call
// after the link died sends true. Without force, the active player causes no event at all.
void Connection::dispatchDisconnect(bool force) const {
    const ConnApiClientT* client = getClientHandle();
    const bool linkDown = client == nullptr || client->GameInfo.eStatus != CONNAPI_STATUS_ACTV;
    if (!force && !linkDown)
        return;
    Network::ListenerDispatcher* dispatcher = mNetwork->getDispatcher();
    if (dispatcher == nullptr)
        return;
    if (mMeshEndpoint != nullptr)
        dispatcher->dispatch(&GameNetworkListener::disconnectedFromPeer, mMeshEndpoint, linkDown,
                             GameNetworkAdapter::ERR_OK);
    else if (mMesh != nullptr)
        dispatcher->dispatch(&GameNetworkListener::disconnectedFromHost, mMesh, linkDown, GameNetworkAdapter::ERR_OK);
}

// The bound is the list's own size: in a list of 8, index 7 gives the last record and index 8
// gives null. The result points into the manager's list and is not a copy.
const ConnApiClientT* Connection::getClientHandle() const {
    if (mConnApiRef == nullptr)
        return nullptr;
    const ConnApiClientListT* list = mNetwork->getCalls().getClientList(mConnApiRef);
    const int32_t index = mNetwork->vexorSlotId2ConnapiIdx(getClientSlotId());
    if (list == nullptr || index >= list->iMaxClients)
        return nullptr;
    return &list->Clients[index];
}

}  // namespace VexorNetworkAdapter
}  // namespace Vexor
