// A game network of four players built by the connection-manager adapter
// over the recording connection manager, fed fuzzed server data and events.
// Input: [shape][tprt length][tprt text][vprt length][vprt text][blob
// length][Xbox address blob of player 3], then up to 256 frames of four
// bytes [client index][event kind][old status][new status]; an event kind
// of 8 or more joins (even status) or removes (odd) the player at the index.
// Every report must name this game or one of its players.
#include "VexorSDK/vexorhub.h"
#include "VexorSDK/vexornetworkadapter/connapiadapter.h"

#include "../tests/FakeMesh.h"
#include "../tests/RecordingConnApi.h"
#include "RecordFuzzSupport.h"

#include <TavvySDK/tavvysock/tavvynet.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using Vexor::VexorNetworkAdapter::ConnApiAdapter;
using Vexor::VexorNetworkAdapter::GameNetworkAdapter;

// Aborts the run on a report that names a foreign game or player; the error codes and flags are
// ignored. It keeps a reference to the mesh, which therefore has to outlive it.
class CheckingListener : public Vexor::VexorNetworkAdapter::GameNetworkListener {
public:
    explicit CheckingListener(const VexorTest::FakeMesh& mesh) : mMesh(mesh) {}
    void gameNetworkCreated(const Vexor::Mesh* mesh, GameNetworkError) override { check(mesh); }
    void gameNetworkDestroyed(const Vexor::Mesh* mesh, GameNetworkError) override { check(mesh); }
    void connectedToHost(const Vexor::Mesh* mesh, GameNetworkError) override { check(mesh); }
    void disconnectedFromHost(const Vexor::Mesh* mesh, bool, GameNetworkError) override { check(mesh); }
    void connectedToPeer(const Vexor::MeshEndpoint* endpoint, GameNetworkError) override { check(endpoint); }
    void disconnectedFromPeer(const Vexor::MeshEndpoint* endpoint, bool, GameNetworkError) override {
        check(endpoint);
    }

private:
    void check(const Vexor::Mesh* mesh) const {
        if (mesh != &mMesh)
            abort();
    }
    void check(const Vexor::MeshEndpoint* endpoint) const {
        // The lookup by id must give back the very same pointer, so a report about a player
        // already taken out of the mesh aborts even though that object still exists.
        if (endpoint == nullptr || endpoint->getMesh() != &mMesh || mMesh.endpoint(endpoint->getId()) != endpoint)
            abort();
    }
    const VexorTest::FakeMesh& mMesh;
};

// Reads a length byte, then that many characters. The length is taken modulo 16 and cut to what is
// left: a length byte of 25 asks for 9, and with 3 bytes left it gives 3. Past the end it gives an
// empty string and leaves the position alone.
std::string take(const uint8_t* data, size_t size, size_t& at) {
    if (at >= size)
        return std::string();
    size_t length = data[at++] % 16;
    if (length > size - at)
        length = size - at;
    std::string text(reinterpret_cast<const char*>(data + at), length);
    at += length;
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!vexorfuzz::beginInput(size))
        return 0;
    // A static initializer, so the socket layer is started by the first input only.
    static const bool sockets = SocketCreate(0) == 0;
    (void)sockets;
    Vexor::VexorHub::InitParameters::GamePort = 0;
    static const int32_t kTopologies[] = {0, 1, 130, 131, 132, 7};
    // One byte sets several values from overlapping bits. For 0x2C (44): 44 % 6 = 2 picks topology
    // 130, voipTopology is 5 % 3 = 2, hostSlot 1, platformHostSlot 0, hosting false, and bit 0x04
    // turns on the adapter's first flag.
    const uint8_t shape = data[0];
    size_t at = 1;
    VexorTest::FakeMesh mesh(900, kTopologies[shape % 6]);
    mesh.voipTopology = (shape >> 3) % 3;
    mesh.hostSlot = (shape >> 5) % 5;
    mesh.platformHostSlot = (shape >> 6) % 4;
    mesh.hosting = (shape & 0x80) != 0;
    mesh.platformHost = mesh.hosting;
    mesh.hostId = 1000;
    mesh.setServerAddress(0x0A000009, 3659);
    mesh.setAttribute("tprt", take(data, size, at).c_str());
    mesh.setAttribute("VPRT", take(data, size, at).c_str());
    // The last argument runs 0, 2, 3, 4, leaving 1 unused, while hostSlot and platformHostSlot can
    // still come out as 1.
    for (uint32_t player = 0; player < 4; ++player)
        mesh.add(player + 1, "player" + std::to_string(player + 1), uint8_t(player + (player >= 1 ? 1 : 0)))
            .setIpPair(0x0A000001 + player, 3659, 0xC0A80001 + player, uint16_t(player * 1000));
    const std::string blob = take(data, size, at);
    Vexor::XboxClientAddress xbox(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
    xbox.getXnAddr().setData(reinterpret_cast<const uint8_t*>(blob.data()), uint32_t(blob.size()));
    mesh.endpoints[2]->address.setXboxClientAddress(xbox);
    mesh.endpoints[0]->local = true;
    {
        Vexor::VexorHub hub(1);
        VexorTest::RecordingConnApi connApi;
        ConnApiAdapter adapter(&hub, (shape & 0x04) != 0, false, nullptr, 8, true, Vexor::MEM_GROUP_FRAMEWORK_TEMP,
                               357, Vexor::VexorNetworkAdapter::PLATFORM_TYPE_DEFAULT,
                               VexorTest::RecordingConnApi::Calls());
        CheckingListener listener(mesh);
        adapter.addListener(&listener);
        adapter.hostGame("QXO/Vexor/GameManager", &hub, &mesh, 1899, GameNetworkAdapter::IdCb(), false, false);
        // Removed players are parked here, so they stay alive through the later events and the
        // destroy call.
        std::vector<std::unique_ptr<VexorTest::FakeEndpoint>> gone;
        for (int frame = 0; frame < 256 && at + 4 <= size; ++frame, at += 4) {
            // Read as signed, so a byte of 0xFF becomes index -1 and negative indexes are
            // exercised too.
            const int32_t index = int8_t(data[at]);
            const uint8_t kind = data[at + 1];
            if (kind >= 8) {
                // An emptied mesh would make the modulo below divide by zero. The loop header
                // still steps over the frame.
                if (mesh.endpoints.empty())
                    continue;
                const size_t player = size_t(data[at + 2]) % mesh.endpoints.size();
                if ((data[at + 3] & 1) == 0) {
                    adapter.hostConnectPlayer(0, mesh.endpoints[player].get(), GameNetworkAdapter::IdCb());
                } else {
                    adapter.peerDisconnectPlayer(0, mesh.endpoints[player].get(), GameNetworkAdapter::IdCb());
                    // The game drops the player after the adapter let it go.
                    gone.push_back(std::move(mesh.endpoints[player]));
                    mesh.endpoints.erase(mesh.endpoints.begin() + long(player));
                }
                continue;
            }
            connApi.event(index, kind % 4, data[at + 2] % 8, data[at + 3] % 8);
        }
        // The game is destroyed while the listener is still attached, so these last reports are
        // checked as well. The listener is destroyed before the adapter and has to be removed
        // first.
        adapter.peerDestroyGame(0, &mesh, GameNetworkAdapter::MeshCb());
        adapter.removeListener(&listener);
    }
    return 0;
}
