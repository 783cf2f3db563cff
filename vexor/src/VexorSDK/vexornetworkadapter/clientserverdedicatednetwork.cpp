/*
 * Adds each mesh endpoint as a player, fills the user list at the client indexes derived from the
 * slots, adds the server's own entry when TavvyCast is off, and then connects.
 */
#include "VexorSDK/vexornetworkadapter/clientserverdedicatednetwork.h"

#include "VexorSDK/debug.h"
#include "VexorSDK/mesh.h"

namespace Vexor {
namespace VexorNetworkAdapter {

uint16_t ClientServerDedicatedNetwork::getNetworkSize() const {
    return uint16_t(mMesh->getMeshEndpointCount() + 1);
}

void ClientServerDedicatedNetwork::initUserListAndConnect(ConnApiUserInfoT* list, uint16_t count, bool flag) {
    const uint16_t endpoints = mMesh->getMeshEndpointCount();
    // One list entry stays reserved for the server: with a count of 4, at most 3 endpoints are
    // added.
    for (uint16_t index = 0; index < endpoints && index + 1 < count; ++index) {
        const MeshEndpoint* endpoint = mMesh->getMeshEndpointByIndex(index);
        if (endpoint == nullptr)
            continue;
        addPlayer(endpoint);
        // Entries are placed by client index, not by loop index, so the list may have gaps.
        const uint8_t clientIndex = vexorSlotId2ConnapiIdx(endpoint->getSlotId());
        if (clientIndex > mMaxConnApiIdx)
            mMaxConnApiIdx = clientIndex;
        Debug::Logf("[CANA] Endpoint(%d) VexorSlotId(%d)/ConnApiClientIdx(%d) Player(%s)\n", int(index),
                    int(endpoint->getSlotId()), int(clientIndex), endpoint->getName());
        if (list != nullptr && clientIndex < mMaxNetSize) {
            initConnApiUserInfoT(&list[clientIndex], endpoint);
            list[clientIndex].uSlotKind = endpoint->getMeshEndpointSlotType() != 0 ? 2 : 1;
        }
    }
    // The server is not an endpoint, so the loop has not written its entry.
    if (!isUsingTavvyCast()) {
        const uint8_t serverIndex = vexorSlotId2ConnapiIdx(mMesh->getHostSlotId());
        if (list != nullptr && serverIndex < mMaxNetSize) {
            initConnApiUserInfoT(&list[serverIndex], mMesh, mVexorHub);
            const MeshEndpoint* hostEndpoint = mMesh->getHostMeshEndpoint();
            list[serverIndex].uSlotKind =
                hostEndpoint != nullptr && hostEndpoint->getMeshEndpointSlotType() != 0 ? 2 : 1;
        }
    }
    // The connection must exist before connect starts.
    addConnection(mMesh);
    connect(flag);
}

}  // namespace VexorNetworkAdapter
}  // namespace Vexor
