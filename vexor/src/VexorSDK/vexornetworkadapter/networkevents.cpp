// The connection manager's events of a game network: every change of a
// client's game link, voice link or session is logged; game links that come
// up or go down become the listener events, and so do the voice links of a
// voice-only network as they come up. Clients are matched to players
// by their client id, which the network wrote from the player's id.
#include "VexorSDK/vexornetworkadapter/network.h"

#include "VexorSDK/debug.h"
#include "VexorSDK/mesh.h"

#include <TavvySDK/tavvysock/tavvylib.h>

namespace Vexor {
namespace VexorNetworkAdapter {

namespace {

// Turns a status number straight into an index, so the array must stay in the numeric order of the
// statuses: 3 gives "CONNECTED", while -1 or 7 gives "UNKNOWN" instead of reading outside the
// array. Voice events use it too, so both kinds of link are logged with the same words.
const char* gameStatusName(int32_t status) {
    // Static, so the returned pointer stays valid after the call.
    static const char* const names[] = {"INIT", "CONNECTING", "MNGL", "CONNECTED", "CLOSED", "DISCONNECTED",
                                        "DESTROYED"};
    return status >= 0 && status <= 6 ? names[status] : "UNKNOWN";
}

}  // namespace

// The connection manager calls a plain function, so the object has to travel as user data. That
// pointer must be a Network*, because the cast cannot check it; an event with no user data or no
// info is dropped.
void Network::connApiCallBack(ConnApiRefT*, ConnApiCbInfoT* info, void* userData) {
    if (userData != nullptr && info != nullptr)
        static_cast<Network*>(userData)->onConnApiEvent(*info);
}

// Has the same signature as connApiCallBack but ignores its arguments, so a connection manager
// that holds this callback reaches no Network through it.
void Network::connApiNoOpCallBack(ConnApiRefT*, ConnApiCbInfoT*, void*) {}

// Routes by event type alone. The status is left to the handlers, since each one gives the same
// status change different consequences.
void Network::onConnApiEvent(const ConnApiCbInfoT& info) {
    switch (info.eType) {
    case CONNAPI_CBTYPE_GAMEEVENT:
        onConnApiGameEvent(info);
        break;
    case CONNAPI_CBTYPE_VOIPEVENT:
        onConnApiVoipEvent(info);
        break;
    case CONNAPI_CBTYPE_SESSEVENT:
        onConnApiSessionEvent(info);
        break;
    default:
        Debug::Logf("[CONN] Error: Unexpected ConnApi event type(%u) State(%u=>%u)Client(%u)...\n",
                    unsigned(info.eType), unsigned(info.eOldStatus), unsigned(info.eNewStatus),
                    unsigned(info.iClientIndex));
        break;
    }
}

void Network::onConnApiGameEvent(const ConnApiCbInfoT& info) {
    // The event carries only an index. One beyond the client list yields null, and the event is
    // then dropped without a log line.
    const ConnApiClientT* client = clientAt(info.iClientIndex);
    if (client == nullptr)
        return;
    const int32_t index = info.iClientIndex;
    const uint32_t playerId = client->UserInfo.uClientId;
    const char* name = client->UserInfo.strName;
    const int32_t topology = mMesh->getNetworkTopology();
    const bool tavvyCast = isUsingTavvyCast();
    // Mesh slots and connection manager indices are different numberings. The host's slot is
    // converted here so that it can be compared with the event's index further down.
    const int32_t hostIndex = vexorSlotId2ConnapiIdx(mMesh->getHostSlotId());
    switch (info.eNewStatus) {
    // These steps are only logged. Even a closed link tells the listeners nothing here; they hear
    // of a loss at DISC or DEST.
    case CONNAPI_STATUS_INIT:
    case CONNAPI_STATUS_CONN:
    case CONNAPI_STATUS_MNGL:
    case CONNAPI_STATUS_CLSE:
        Debug::Logf("[CONN] Game channel[%d] for Player(%u:%s) %s\n", int(index), playerId, name,
                    gameStatusName(info.eNewStatus));
        return;
    case CONNAPI_STATUS_ACTV: {
        Debug::Logf("[CONN] Game channel[%d] for Player(%u:%s) CONNECTED\n", int(index), playerId, name);
        // A link normally counts only if its player is in the network. The exception is a
        // dedicated topology over TavvyCast, where the link is reported as the one to the host and
        // no player entry is needed for it.
        if (!isExist(playerId) && !(topology == CLIENT_SERVER_DEDICATED && tavvyCast)) {
            Debug::Logf("[CONN] Game channel[%d] connected but no Player(%u:%s) in network.\n", int(index), playerId,
                        name);
            return;
        }
        // Shared by the branches below that report a peer. The listeners receive a mesh endpoint,
        // so a player the mesh no longer knows produces no event.
        auto toPeer = [&] {
            const MeshEndpoint* endpoint = mMesh->getMeshEndpointById(playerId);
            if (endpoint == nullptr)
                return;
            Debug::Log("[CONN] .... notifying listeners that we have connected to peer\n");
            mDispatcher->dispatch(&GameNetworkListener::connectedToPeer, endpoint, GameNetworkAdapter::ERR_OK);
        };
        // Tested before the host index, so in this topology even the link at the host's index is
        // reported as a peer.
        if (topology == DEDICATED_PEER_MESH) {
            toPeer();
        } else if (topology == CLIENT_SERVER_DEDICATED && tavvyCast) {
            // No index is compared here: over TavvyCast, any active link of a dedicated game means
            // the host has been reached.
            Debug::Log("[CONN] .... notifying listeners that we have connected to the topolgoy host "
                       "(dedicated/tavvycast-based)\n");
            mDispatcher->dispatch(&GameNetworkListener::connectedToHost, mMesh, GameNetworkAdapter::ERR_OK);
        } else if (topology == CLIENT_SERVER_DEDICATED) {
            // Without TavvyCast the host is one client among the others. With the host at index 0,
            // an event for index 0 reports the host and one for index 2 reports a peer.
            if (index == hostIndex) {
                Debug::Log("[CONN] .... notifying listeners that we have connected to the topolgoy host "
                           "(dedicated/not-tavvycast-based)\n");
                mDispatcher->dispatch(&GameNetworkListener::connectedToHost, mMesh, GameNetworkAdapter::ERR_OK);
            } else {
                toPeer();
            }
        } else if (index == hostIndex) {
            Debug::Log("[CONN] .... notifying listeners that we have connected to peer host\n");
            mDispatcher->dispatch(&GameNetworkListener::connectedToHost, mMesh, GameNetworkAdapter::ERR_OK);
        } else {
            toPeer();
        }
        return;
    }
    case CONNAPI_STATUS_DISC:
    case CONNAPI_STATUS_DEST: {
        Debug::Logf("[CONN] Game channel[%d] for Player(%u:%s) %s\n", int(index), playerId, name,
                    gameStatusName(info.eNewStatus));
        if (mMesh == nullptr) {
            Debug::Log("[CONN] .......................... The Game for the disconnected player has already been "
                       "destroyed. Do nothing.\n");
            return;
        }
        // A player who has already left the connection map gets no disconnect event from here.
        if (!isExist(playerId)) {
            Debug::Logf("[CONN] .... Can't find connection with id(%d) \n", int(playerId));
            return;
        }
        Debug::Logf("[CONN] .... Player(%d) disconnected. \n", int(playerId));
        // By id, as the connection side: a persona name may be longer than
        // the client name's 31 characters, or shared by two players.
        const MeshEndpoint* endpoint = mMesh->getMeshEndpointById(playerId);
        // The map and the mesh are separate records, so a player can still be in the first and be
        // gone from the second. Without an endpoint there is nothing to hand to the listeners.
        if (endpoint == nullptr) {
            Debug::Logf("[CONN] .......................... The disconnected player(%d) has already been removed. Do "
                        "nothing.\n",
                        int(index));
            return;
        }
        // With TavvyCast the topology decides and the index is ignored; without it the index
        // decides. A TavvyCast network that is neither CLIENT_SERVER_DEDICATED nor
        // DEDICATED_PEER_MESH matches neither branch, so its listeners are not told.
        const bool toHost = tavvyCast ? topology == CLIENT_SERVER_DEDICATED : index == hostIndex;
        if (toHost) {
            Debug::Logf("[CONN] .... notifying listeners that the topology host (%s) has been disconnected.\n",
                        tavvyCast ? "tavvycast-based" : "not tavvycast-based");
            mDispatcher->dispatch(&GameNetworkListener::disconnectedFromHost, mMesh, true,
                                  GameNetworkAdapter::ERR_OK);
        } else if (!tavvyCast || topology == DEDICATED_PEER_MESH) {
            Debug::Log("[CONN] .... notifying listeners that a peer player has been disconnected.\n");
            mDispatcher->dispatch(&GameNetworkListener::disconnectedFromPeer, endpoint, true,
                                  GameNetworkAdapter::ERR_OK);
        }
        return;
    }
    // A status without a case of its own is logged as raw numbers and changes nothing.
    default:
        Debug::Logf("[CONN] GAMEEVENT(%u) State(%u=>%u)Client(%u)...\n", unsigned(info.eType),
                    unsigned(info.eOldStatus), unsigned(info.eNewStatus), unsigned(index));
        return;
    }
}

void Network::onConnApiVoipEvent(const ConnApiCbInfoT& info) {
    const ConnApiClientT* client = clientAt(info.iClientIndex);
    if (client == nullptr)
        return;
    const uint32_t playerId = client->UserInfo.uClientId;
    const char* name = client->UserInfo.strName;
    switch (info.eNewStatus) {
    // Losing a voice link is only logged, in a voice-only network as well; just the ACTV case
    // below can reach the listeners.
    case CONNAPI_STATUS_CONN:
    case CONNAPI_STATUS_MNGL:
    case CONNAPI_STATUS_CLSE:
    case CONNAPI_STATUS_DISC:
        Debug::Logf("[CONN] Voip channel[%d] for Player(%u:%s) %s\n", int(info.iClientIndex), playerId, name,
                    gameStatusName(info.eNewStatus));
        return;
    case CONNAPI_STATUS_ACTV:
        Debug::Logf("[CONN] Voip channel[%d] for Player(%u:%s) CONNECTED\n", int(info.iClientIndex), playerId,
                    name);
        // Both controls are sent each time a voice link becomes active, before the voice-only
        // test, so they also apply to networks that have game links.
        control("voig", TavvyFourCC("umic"), -1);
        control("voig", TavvyFourCC("uspk"), -1);
        // A voice-only network (a playgroup's) has no game links: its voice
        // links are the links to its peers.
        if (mVoipOnly && mMesh != nullptr && isExist(playerId)) {
            // The event is the same one a game link to a peer raises, so listeners need no
            // separate handling for voice-only networks.
            if (const MeshEndpoint* endpoint = mMesh->getMeshEndpointById(playerId)) {
                Debug::Log("[CONN] .... notifying listeners that we have connected to peer (voice)\n");
                mDispatcher->dispatch(&GameNetworkListener::connectedToPeer, endpoint, GameNetworkAdapter::ERR_OK);
            }
        }
        return;
    default:
        Debug::Logf("[CONN] VOIPEVENT(%u) State(%u=>%u)Client(%u)...\n", unsigned(info.eType),
                    unsigned(info.eOldStatus), unsigned(info.eNewStatus), unsigned(info.iClientIndex));
        return;
    }
}

// Session changes are only logged; no listener event comes from them.
void Network::onConnApiSessionEvent(const ConnApiCbInfoT& info) {
    const ConnApiClientT* client = clientAt(info.iClientIndex);
    if (client == nullptr)
        return;
    // The empty first entry lets the status index the array directly: 1 gives "CONNECTING" and 5
    // gives "DISCONNECTED". Status 0 and anything above 5 go to the numeric log line at the end.
    static const char* const names[] = {"", "CONNECTING", "MNGL", "ACTIVE", "CLOSED", "DISCONNECTED"};
    if (info.eNewStatus >= 1 && info.eNewStatus <= 5) {
        Debug::Logf("[CONN] Session[%d] for Player(%u:%s) %s\n", int(info.iClientIndex), client->UserInfo.uClientId,
                    client->UserInfo.strName, names[info.eNewStatus]);
        return;
    }
    Debug::Logf("[CONN] SESSEVENT(%u) State(%u=>%u)Client(%u)...\n", unsigned(info.eType), unsigned(info.eOldStatus),
                unsigned(info.eNewStatus), unsigned(info.iClientIndex));
}

}  // namespace VexorNetworkAdapter
}  // namespace Vexor
