// What the two-client game test and its second client (a child process,
// tests/peer/GamePeerMain.cpp) share: a game mirror as one line of text,
// the interactive sign-in on a started hub, and the network library's calls
// for clients that run its socket layer alone.
#pragma once

#include "VexorSDK/gamemanager/gamemanagerapi.h"
#include "VexorSDK/loginmanager.h"
#include "VexorSDK/vexorhub.h"
#include "VexorSDK/vexornetworkadapter/connapicalls.h"
#include "TavvySDK/tests/TavvyTestSupport.h"

#include <TavvySDK/tavvysock/tavvynet.h>

#include "LoginTestSupport.h"

#include <chrono>
#include <functional>
#include <string>

namespace VexorTest {

// The game as the client holds it: identity, state, host, capacities, the
// active players in slot order, the queue and the admins. "none" when the
// API holds no game of that id. Nothing that differs between two members
// (such as which player is local) appears.
inline std::string MirrorText(const Vexor::GameManager::GameManagerAPI& api, uint32_t gameId) {
    using namespace Vexor::GameManager;
    const Game* game = api.getGameById(gameId);
    if (!game)
        return "none";
    std::string text = "game " + std::to_string(game->getId()) + " '" + game->getName() + "' " +
                       GameStateToString(game->getGameState()) + " host " + std::to_string(game->getHostId()) +
                       " slots " + std::to_string(game->getPlayerCapacity(SLOT_PUBLIC)) + "/" +
                       std::to_string(game->getPlayerCapacity(SLOT_PRIVATE)) + " players";
    for (uint16_t i = 0; i < game->getActivePlayerCount(); ++i) {
        const Player* player = game->getActivePlayerByIndex(i);
        text += " " + std::to_string(player->getId()) + ":" + player->getName() + "@" +
                std::to_string(player->getSlotId()) + ":" + PlayerStateToString(player->getPlayerState());
    }
    text += " queue";
    for (uint16_t i = 0; i < game->getQueuedPlayerCount(); ++i)
        text += " " + std::to_string(game->getQueuedPlayerByIndex(i)->getId());
    text += " admins";
    for (uint32_t admin : game->getAdminList())
        text += " " + std::to_string(admin);
    return text;
}

// Signs in on a started hub through `redirector`'s answer: connect, the
// login prompt, login with the password, then the first persona. `until`
// runs passes of everything the sign-in needs (servers, the hub) until its
// argument holds, false when its bound ends first.
inline bool SignInWith(Vexor::VexorHub& hub, LoginEvents& events, const char* email, const char* password,
                       const std::function<bool(const std::function<bool()>&)>& until) {
    hub.getLoginManager(0)->addListener(&events);
    hub.getConnectionManager()->connect(Vexor::ConnectionManager::ConnectionManager::ConnectCb(), false);
    bool signedIn = until([&] { return hub.getUserState(0) == Vexor::VexorStateProvider::CONNECTED; });
    Vexor::LoginManager::LoginManager* manager = hub.getLoginManager(0);
    if (signedIn && manager->getStateMachine()->getStateId() == 0) {
        manager->startLoginProcess();
        signedIn = until([&] { return events.has("displayLogin"); });
    }
    if (signedIn) {
        events.events.clear();
        manager->login(email, password, nullptr, Vexor::Authentication::UNKNOWN);
        signedIn = until([&] { return !events.events.empty(); });
    }
    if (signedIn && events.events[0].rfind("personas ", 0) == 0) {
        std::string first = events.events[0].substr(9);
        first = first.substr(0, first.find(','));
        manager->loginPersona(first.c_str());
    }
    if (signedIn)
        signedIn = until([&] { return hub.getUserState(0) == Vexor::VexorStateProvider::AUTHENTICATED; });
    hub.getLoginManager(0)->removeListener(&events);
    return signedIn;
}

// At most `passes` passes of `pass` for each step.
inline bool SignIn(Vexor::VexorHub& hub, LoginEvents& events, const char* email, const char* password,
                   const std::function<void()>& pass, int passes = 20000) {
    return SignInWith(hub, events, email, password,
                      [&](const std::function<bool()>& done) { return PassUntil(pass, done, passes); });
}

// All steps within `limit` of wall time: for peers whose timers follow the
// wall clock, however fast or slow the machine runs the passes.
inline bool SignIn(Vexor::VexorHub& hub, LoginEvents& events, const char* email, const char* password,
                   const std::function<void()>& pass, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    return SignInWith(hub, events, email, password, [&](const std::function<bool()>& done) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return tavvytest::RunUntil(pass, done, left);
    });
}

// The network library's calls with the socket controls and status sent to
// the socket layer itself. A title starts the network connection module,
// which passes them on; these clients run the socket layer without it, where
// the module's calls refuse everything, so the tunnel's virtual game and
// voice ports ('vadd') would never be registered and every game socket would
// bind the real port, which only one process on the machine can have.
inline const Vexor::VexorNetworkAdapter::ConnApiCalls& SocketLayerCalls() {
    static const Vexor::VexorNetworkAdapter::ConnApiCalls calls = [] {
        Vexor::VexorNetworkAdapter::ConnApiCalls table = Vexor::VexorNetworkAdapter::ConnApiCalls::Library();
        table.netConnControl = [](int32_t selector, int32_t value, int32_t, void* pointer, void* pointer2) {
            return SocketControl(nullptr, selector, value, pointer, pointer2);
        };
        table.netConnStatus = [](int32_t selector, int32_t value, void* buffer, int32_t size) {
            return SocketInfo(nullptr, selector, value, buffer, size);
        };
        return table;
    }();
    return calls;
}

}  // namespace VexorTest
