/*
 * Relays voice for dedicated client-server meshes through one voice tunnel, driven by the game
 * network adapter's listener callbacks. A successful network creation registers the idler that
 * updates the tunnel and, for a relayed mesh, claims a game slot; peers that connect later are
 * filed under that slot. The tunnel exists only while some slot is taken: the first relayed mesh
 * creates it and the last one to go destroys it. A slot's position in mMeshIds is the game index
 * given to the tunnel.
 */
#include "VexorSDK/vexornetworkadapter/connapivoipmanager.h"

#include "VexorSDK/debug.h"
#include "VexorSDK/mesh.h"
#include "VexorSDK/vexorhub.h"

#include <TavvySDK/tavvysock/tavvymem.h>
#include <TavvySDK/voip/voiptunnel.h>

#include <cstring>

namespace Vexor {

ConnApiVoipManager::ConnApiVoipManager(VexorHub* hub, VexorNetworkAdapter::GameNetworkAdapter* adapter,
                                       uint32_t port, int32_t maxClients, bool isDedicatedServer,
                                       MemoryGroupId memGroupId)
    : mAdapter(adapter),
      mHub(hub),
      mPort(port),
      mMaxClients(maxClients),
      mMeshIds(memGroupId, "ConnApiVoipManager::mMeshIds"),
      mIsDedicatedServer(isDedicatedServer),
      mMemGroupId(memGroupId) {
    if (mAdapter != nullptr)
        mAdapter->addListener(this);
}

ConnApiVoipManager::~ConnApiVoipManager() {
    // The idler is registered only while the count is above zero, so the count tells whether there
    // is one to remove.
    if (mNetworkCount > 0) {
        if (mHub != nullptr)
            mHub->removeIdler(this);
        mNetworkCount = 0;
    }
    if (mAdapter != nullptr) {
        mAdapter->removeListener(this);
        mAdapter = nullptr;
    }
    if (mVoipTunnel != nullptr) {
        VoipTunnelDestroy(mVoipTunnel);
        mVoipTunnel = nullptr;
    }
}

void ConnApiVoipManager::idle(uint32_t, uint32_t) {
    if (mVoipTunnel != nullptr)
        VoipTunnelUpdate(mVoipTunnel);
}

// Returns the slot holding the mesh id, or -1. Free slots hold 0.
int32_t ConnApiVoipManager::getGameIndexFromId(uint32_t meshId) const {
    for (uint32_t index = 0; index < mMeshIds.size(); ++index) {
        if (mMeshIds[index] == meshId)
            return int32_t(index);
    }
    return -1;
}

// False for a null mesh, so callers may use the mesh once this returns true.
bool ConnApiVoipManager::isRelayed(const Mesh* mesh) const {
    return mIsDedicatedServer && mesh != nullptr && mesh->getNetworkTopology() == CLIENT_SERVER_DEDICATED;
}

void ConnApiVoipManager::gameNetworkCreated(const Mesh* mesh, GameNetworkError error) {
    if (error != VexorNetworkAdapter::GameNetworkAdapter::ERR_OK)
        return;
    if (mNetworkCount == 0 && mHub != nullptr)
        mHub->addIdler(this);
    // Counts networks that are not relayed too, since the count governs the idler and not the
    // tunnel.
    ++mNetworkCount;
    if (!isRelayed(mesh))
        return;
    if (mMeshIds.empty()) {
        mMeshIds.reserve(GAME_SLOTS);
        // Enter and leave must stay paired around the create, so that the library allocates from
        // this manager's memory group only here.
        TavvyMemGroupEnter(TAVVY_MEMGROUP_SDK, Allocator::getAllocator(mMemGroupId));
        mVoipTunnel = VoipTunnelCreate(mPort, mMaxClients, GAME_SLOTS);
        TavvyMemGroupLeave();
        if (mVoipTunnel == nullptr)
            Debug::Logf("ConnApiVoipManager: Failed to create VoipTunnel instance on port %u (maxClients=%u)\n", mPort,
                        unsigned(mMaxClients));
    }
    if (mVoipTunnel == nullptr)
        return;
    int32_t slot = -1;
    // Appends until the table is full and only then reuses freed slots. With meshes 7 and 8 in
    // slots 0 and 1, destroying 7 leaves 0, 8; mesh 9 then takes slot 2 if GAME_SLOTS allows it,
    // otherwise slot 0.
    if (mMeshIds.size() < uint32_t(GAME_SLOTS)) {
        mMeshIds.push_back(mesh->getId());
        slot = int32_t(mMeshIds.size()) - 1;
    } else {
        for (uint32_t index = 0; index < mMeshIds.size(); ++index) {
            if (mMeshIds[index] == 0) {
                mMeshIds[index] = mesh->getId();
                slot = int32_t(index);
                break;
            }
        }
    }
    if (slot >= 0) {
        VoipTunnelGameListAdd(mVoipTunnel, slot);
    } else {
        Debug::Logf("ConnApiVoipManager: Failed to create VoipTunnel instance for MeshId=%u on port %u "
                    "(maxClients=%u)\n",
                    mesh->getId(), mPort, unsigned(mMaxClients));
    }
}

void ConnApiVoipManager::gameNetworkDestroyed(const Mesh* mesh, GameNetworkError) {
    if (isRelayed(mesh)) {
        const int32_t slot = getGameIndexFromId(mesh->getId());
        if (slot < 0) {
            Debug::Logf("ConnApiVoipManager : failed to remove meshId=%u from game list.\n", mesh->getId());
            return;
        }
        if (mVoipTunnel != nullptr)
            VoipTunnelGameListDel(mVoipTunnel, slot);
        // Zeroed, not erased: erasing would shift later meshes to indexes the tunnel does not know
        // them by.
        mMeshIds[uint32_t(slot)] = 0;
        bool allFree = true;
        for (unsigned int id : mMeshIds)
            allFree = allFree && id == 0;
        if (allFree) {
            // An empty table is what makes the next relayed mesh create a new tunnel.
            mMeshIds.clear();
            if (mVoipTunnel != nullptr)
                VoipTunnelDestroy(mVoipTunnel);
            mVoipTunnel = nullptr;
        }
    }
    if (mNetworkCount > 0 && --mNetworkCount == 0 && mHub != nullptr)
        mHub->removeIdler(this);
}

void ConnApiVoipManager::connectedToPeer(const MeshEndpoint* endpoint, GameNetworkError) {
    const Mesh* mesh = endpoint != nullptr ? endpoint->getMesh() : nullptr;
    if (!isRelayed(mesh) || mVoipTunnel == nullptr)
        return;
    VoipTunnelClientT* client = VoipTunnelClientListMatchId(mVoipTunnel, endpoint->getId());
    if (client != nullptr) {
        Debug::Logf("ConnApiVoipManager : attempting to add existing peer id=%u into tunnel client list.\n",
                    endpoint->getId());
    } else {
        // Zeroed first so that the fields not set below do not carry stack garbage into the
        // tunnel.
        VoipTunnelClientT record;
        std::memset(&record, 0, sizeof(record));
        record.uClientId = endpoint->getId();
        record.iGameIdx = int16_t(getGameIndexFromId(mesh->getId()));
        client = VoipTunnelClientListAdd(mVoipTunnel, &record);
        if (client == nullptr) {
            Debug::Logf("ConnApiVoipManager : attempt to add peer id=%u to tunnel client list failed.\n",
                        endpoint->getId());
            return;
        }
    }
    // The list includes the new peer itself and stops at MAX_SEND_TO. If 13 joins a mesh of 11 and
    // 12, all three records get 11, 12, 13 with a count of 3.
    uint32_t sendTo[MAX_SEND_TO];
    int32_t count = 0;
    for (uint16_t index = 0; index < mesh->getMeshEndpointCount() && count < MAX_SEND_TO; ++index) {
        if (const MeshEndpoint* member = mesh->getMeshEndpointByIndex(index))
            sendTo[count++] = member->getId();
    }
    auto fill = [&](VoipTunnelClientT* target) {
        std::memcpy(target->aTalkerIds, sendTo, sizeof(uint32_t) * uint32_t(count));
        target->iNumTalkers = count;
        VoipTunnelClientRefreshSendMask(mVoipTunnel, target);
    };
    fill(client);
    // Existing members must learn of the new peer as well. A member without a record yet is
    // skipped and gets its list when it connects.
    for (uint16_t index = 0; index < mesh->getMeshEndpointCount(); ++index) {
        const MeshEndpoint* member = mesh->getMeshEndpointByIndex(index);
        if (member == nullptr || member->getId() == endpoint->getId())
            continue;
        if (VoipTunnelClientT* other = VoipTunnelClientListMatchId(mVoipTunnel, member->getId()))
            fill(other);
    }
}

void ConnApiVoipManager::disconnectedFromPeer(const MeshEndpoint* endpoint, bool, GameNetworkError) {
    const Mesh* mesh = endpoint != nullptr ? endpoint->getMesh() : nullptr;
    if (!isRelayed(mesh) || mVoipTunnel == nullptr)
        return;
    // A peer without a record is ignored, so a repeated disconnect does nothing.
    if (VoipTunnelClientT* client = VoipTunnelClientListMatchId(mVoipTunnel, endpoint->getId()))
        VoipTunnelClientListDel(mVoipTunnel, client, getGameIndexFromId(mesh->getId()));
}

}  // namespace Vexor
