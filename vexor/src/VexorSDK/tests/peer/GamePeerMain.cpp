// The second client of the two-client game test (GameTwoClientsTest): an
// SDK hub of its own in a process of its own, signed in at the fake server
// that the test runs and pumps. It follows the test's commands, one per line
// on standard input, and answers each with one line on standard output:
//   login <email> <password>   "ready" once signed in, else "failed"
//   join <game id>             "joined" once the game is mirrored, else "refused"
//   until <game id> <mirror>   "mirror <text>" once its mirror reads <mirror>,
//                              or when the wait ends
//   leave <game id>            "left" once its mirror of the game is gone
//   quit                       ends the process
// With a second argument "connapi=<tunnel port>" the games' networks are
// built by the connection-manager adapter over the real network library,
// whose idle each pass pumps, and these commands come too:
//   titlejoin <game id>        the title's join: "join <error> <game id> '<text>'"
//   linked <game id>           "linked" once the link to the topology host is up
//   send <game id> <text>      "sent" once <text> went to the host's game link
//   recv <game id>             "got <text>" from the host's game link, or "none"
//   logcheck <text>            "absent" when no line of this client's log holds <text>
//   pgjoin <playgroup id>      "pgjoin <error>" once the join called back (for a
//                              voice playgroup, once its network is up), or
//                              "pgjoin none"
//   pgvoice <playgroup id>     "pgvoice <host's client id> status <voice status>
//                              tunnel|direct heard|unheard" once the voice
//                              channel to the host is up through a tunnel and
//                              the listeners heard connectedToPeer for the
//                              host (or when the wait ends), "pgvoice none"
//                              when the host has no client entry
//   pgleave <playgroup id>     "pgleft" once the playgroup is gone
// It ends by itself after two minutes, so a test that dies leaves nothing running.
#include "VexorSDK/gamemanager/gamemanagerapi.h"
#include "VexorSDK/playgroups/playgroupapi.h"
#include "VexorSDK/vexornetworkadapter/connapiadapter.h"

#include <TavvySDK/game/netgamelink.h>
#include <TavvySDK/comm/commudp.h>
#include <TavvySDK/game/connapi.h>

#include "GameTestSupport.h"
#include "GameTwoClientsSupport.h"
#include "HubTestSupport.h"
#include "LinkReportLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace Vexor::GameManager;

// Every wait on the other client or the servers ends after this much wall
// time, before the test's own wait for the answer does.
constexpr std::chrono::seconds kWait(40);

class Peer : public VexorTest::HubFixtureBase {
public:
    ~Peer() { finish(); }
    bool start(uint16_t redirectorPort, uint16_t tunnelPort) {
        Vexor::VexorHub::InitParameters params = Params();
        params.Secure = false;
        params.EnableQos = false;
        std::strcpy(params.RedirectorAddressOverride, "127.0.0.1");
        params.RedirectorPortOverride = redirectorPort;
        if (HubFixtureBase::start(params) != Vexor::ERR_OK)
            return false;
        // Before the sign-in: the API binds its handlers as the user connects.
        mAdapter.createAtOnce = true;
        Vexor::VexorNetworkAdapter::GameNetworkAdapter* adapter = &mAdapter;
        if (tunnelPort != 0) {
            Vexor::VexorHub::InitParameters::GamePort = tunnelPort;
            VexorTest::HubEnvironment::localAddr() = 0x7F000001;
            mConnApiAdapter.reset(new Vexor::VexorNetworkAdapter::ConnApiAdapter(
                mHub, true, false, nullptr, 21, false, Vexor::MEM_GROUP_FRAMEWORK_TEMP, 357,
                Vexor::VexorNetworkAdapter::PLATFORM_TYPE_DEFAULT, VexorTest::SocketLayerCalls()));
            mConnApiAdapter->addListener(&mWatch);
            adapter = mConnApiAdapter.get();
        }
        GameManagerAPI::createAPI(mHub, VexorTest::ApiParams(adapter, 0));
        mApi = mHub->getGameManagerAPI();
        if (mConnApiAdapter) {
            Vexor::Playgroups::PlaygroupAPI::PlaygroupApiParams playgroupParams;
            playgroupParams.mNetworkAdapter = mConnApiAdapter.get();
            Vexor::Playgroups::PlaygroupAPI::createAPI(mHub, playgroupParams);
            mPlaygroups = mHub->getPlaygroupAPI();
        }
        return mApi != nullptr && (!mConnApiAdapter || mPlaygroups != nullptr);
    }
    // The fake servers run in the test's process: a pass is the hub's idle.
    void step() {
        if (mConnApiAdapter) {
            // The network library's idle: the game's connection manager and
            // the transport. The clock follows the wall clock, as the other
            // client's does, so that both link timers run at one rate.
            Game* game = mApi && mGameId ? mApi->getGameById(mGameId) : nullptr;
            if (ConnApiRefT* connApi = game ? mConnApiAdapter->getConnApiRefT(game) : nullptr)
                ConnApiUpdate(connApi);
            Vexor::Playgroups::Playgroup* playgroup =
                mPlaygroups && mPlaygroupId ? mPlaygroups->getPlaygroupById(mPlaygroupId) : nullptr;
            if (ConnApiRefT* voice = playgroup ? mConnApiAdapter->getConnApiRefT(playgroup) : nullptr)
                ConnApiUpdate(voice);
            CommUDPEvent(nullptr, 0, nullptr);
            const auto elapsed = std::chrono::steady_clock::now() - mWallStart;
            mClock.set(mClockBase +
                       uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
        }
        pass();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    bool until(const std::function<bool()>& done) { return tavvytest::RunUntil([this] { step(); }, done, kWait); }
    std::string login(const std::string& email, const std::string& password) {
        VexorTest::LoginEvents events;
        if (!VexorTest::SignIn(*mHub, events, email.c_str(), password.c_str(), [this] { step(); }, kWait))
            return "failed";
        mSignedIn = true;
        return "ready";
    }
    std::string join(uint32_t gameId) {
        if (!mSignedIn)
            return "refused";
        JoinGameRequest request(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
        request.setGameId(gameId);
        request.setGameProtocolVersionString("v1");
        mJoinError = 1;
        typedef Vexor::RpcFunctorOf<JoinGameResponse, Vexor::EntryCriteriaError, uint32_t, Vexor::JobId,
                                    uint32_t>::type Join;
        mApi->getGameManagerComponent()->joinGame(request, Join(this, &Peer::joined), gameId, Vexor::JobId(7), 0u);
        bool done = until([&] { return mApi->getGameById(gameId) != nullptr || (mJoinError != 0 && mJoinError != 1); });
        return done && mApi->getGameById(gameId) ? "joined" : "refused";
    }
    std::string waitFor(uint32_t gameId, const std::string& expected) {
        until([&] { return mirror(gameId) == expected; });
        return "mirror " + mirror(gameId);
    }
    std::string leave(uint32_t gameId) {
        Game* game = mApi ? mApi->getGameById(gameId) : nullptr;
        if (!game)
            return "failed";
        game->leaveGame(Game::ChangeGameStateCb(this, &Peer::left));
        return until([&] { return mApi->getGameById(gameId) == nullptr; }) ? "left" : "failed";
    }
    std::string titleJoin(uint32_t gameId) {
        mJoinAnswer.clear();
        mGameId = gameId;
        mApi->joinGameById(gameId, JOIN_BY_BROWSING, GameManagerAPI::JoinGameCb(this, &Peer::titleJoined));
        until([&] { return !mJoinAnswer.empty(); });
        return mJoinAnswer.empty() ? "join none" : mJoinAnswer;
    }
    std::string linked(uint32_t gameId) {
        return until([&] { return mWatch.heard("connectedToHost " + std::to_string(gameId)); }) ? "linked" : "unlinked";
    }
    NetGameLinkRefT* hostLink(uint32_t gameId) const {
        Game* game = mApi->getGameById(gameId);
        const ConnApiClientT* host = game && mConnApiAdapter ? mConnApiAdapter->getClientHandleForHost(game) : nullptr;
        return host ? host->pGameLinkRef : nullptr;
    }
    std::string send(uint32_t gameId, const std::string& text) {
        NetGameLinkRefT* link = hostLink(gameId);
        alignas(8) uint8_t record[128] = {};
        auto* head = reinterpret_cast<GamePacketRecord*>(record);
        head->length = static_cast<uint16_t>(text.size() < 64 ? text.size() : 64);
        head->kind = GAME_KIND_GAME;
        std::memcpy(head->payload, text.data(), head->length);
        return link && NetGameLinkSend(link, head, 1) > 0 ? "sent" : "refused";
    }
    std::string recv(uint32_t gameId) {
        std::string got;
        until([&] {
            NetGameLinkRefT* link = hostLink(gameId);
            alignas(8) uint8_t record[256] = {};
            if (link && NetGameLinkRecv(link, record, sizeof(record), 0) > 0) {
                auto* head = reinterpret_cast<GamePacketRecord*>(record);
                got.assign(reinterpret_cast<const char*>(head->payload), head->length);
                return true;
            }
            return false;
        });
        return got.empty() ? "none" : "got " + got;
    }
    std::string playgroupJoin(uint32_t playgroupId) {
        if (!mPlaygroups)
            return "pgjoin none";
        mPlaygroupId = playgroupId;
        mPlaygroupAnswer.clear();
        mPlaygroups->joinPlaygroupById(playgroupId,
                                       Vexor::Playgroups::PlaygroupAPI::JoinPlaygroupCb(this, &Peer::playgroupJoined));
        until([&] { return !mPlaygroupAnswer.empty(); });
        return mPlaygroupAnswer.empty() ? "pgjoin none" : mPlaygroupAnswer;
    }
    std::string playgroupLeave(uint32_t playgroupId) {
        Vexor::Playgroups::Playgroup* playgroup = mPlaygroups ? mPlaygroups->getPlaygroupById(playgroupId) : nullptr;
        if (!playgroup)
            return "failed";
        playgroup->leave(Vexor::Playgroups::Playgroup::PlaygroupCb(this, &Peer::playgroupLeft));
        return until([&] { return mPlaygroups->getPlaygroupById(playgroupId) == nullptr; }) ? "pgleft" : "failed";
    }
    // The joiner's voice channel to the playgroup's host.
    std::string playgroupVoice(uint32_t playgroupId) {
        const ConnApiClientT* host = nullptr;
        auto heard = [&] {
            return host && mWatch.heard("connectedToPeer " + std::to_string(host->UserInfo.uClientId));
        };
        until([&] {
            Vexor::Playgroups::Playgroup* playgroup = mPlaygroups ? mPlaygroups->getPlaygroupById(playgroupId) : nullptr;
            host = playgroup ? mConnApiAdapter->getClientHandleForHost(playgroup) : nullptr;
            return host && host->bAllocated && host->iTunnelId > 0 && host->VoipInfo.eStatus == CONNAPI_STATUS_ACTV &&
                   heard();
        });
        if (!host || !host->bAllocated)
            return "pgvoice none";
        char line[80];
        std::snprintf(line, sizeof(line), "pgvoice %u status %d %s %s", unsigned(host->UserInfo.uClientId),
                      int(host->VoipInfo.eStatus), host->iTunnelId > 0 ? "tunnel" : "direct",
                      heard() ? "heard" : "unheard");
        return line;
    }
    std::string logCheck(const std::string& text) const {
        for (const std::string& line : mLog) {
            if (line.find(text) != std::string::npos)
                return "present";
        }
        return "absent";
    }
    void finish() {
        if (!mHub)
            return;
        for (int extra = 0; extra < 20; ++extra)
            step();
        if (mConnApiAdapter)
            mConnApiAdapter->detachHub();
        stop();
        mApi = nullptr;
    }

private:
    std::string mirror(uint32_t gameId) const { return mSignedIn ? VexorTest::MirrorText(*mApi, gameId) : "none"; }
    void joined(const JoinGameResponse*, const Vexor::EntryCriteriaError*, Vexor::VexorError error, Vexor::JobId,
                uint32_t, Vexor::JobId, uint32_t) {
        mJoinError = error;
    }
    void left(Vexor::VexorError, Game*) {}
    void playgroupJoined(Vexor::VexorError error, Vexor::Playgroups::Playgroup*) {
        char line[32];
        std::snprintf(line, sizeof(line), "pgjoin 0x%08X", unsigned(error));
        mPlaygroupAnswer = line;
    }
    void playgroupLeft(Vexor::VexorError, Vexor::Playgroups::Playgroup*) {}
    std::string mPlaygroupAnswer;
    uint32_t mPlaygroupId = 0;
    // The hub's, freed by its shutdown.
    Vexor::Playgroups::PlaygroupAPI* mPlaygroups = nullptr;
    void titleJoined(Vexor::VexorError error, Vexor::JobId, Game* game, const char* text) {
        char line[160];
        std::snprintf(line, sizeof(line), "join 0x%08X %u '%s'", unsigned(error), game ? game->getId() : 0u,
                      text ? text : "(null)");
        mJoinAnswer = line;
    }
    std::string mJoinAnswer;
    VexorTest::LinkReportLog mWatch;
    uint32_t mGameId = 0;
    const uint32_t mClockBase = mClock.now();
    const std::chrono::steady_clock::time_point mWallStart = std::chrono::steady_clock::now();
    std::unique_ptr<Vexor::VexorNetworkAdapter::ConnApiAdapter> mConnApiAdapter;

    VexorTest::RecordingNetworkAdapter mAdapter;
    // The hub's, freed by its shutdown.
    GameManagerAPI* mApi = nullptr;
    bool mSignedIn = false;
    Vexor::VexorError mJoinError = 0;
};

// One line of standard input, or false while none is complete.
bool readLine(std::string& pending, std::string* line) {
    char chunk[512];
    ssize_t got;
    while ((got = read(0, chunk, sizeof(chunk))) > 0)
        pending.append(chunk, static_cast<size_t>(got));
    size_t end = pending.find('\n');
    if (end == std::string::npos)
        return false;
    *line = pending.substr(0, end);
    pending.erase(0, end + 1);
    return true;
}

void answer(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C");
    alarm(120);
    if (argc != 2 && argc != 3)
        return 2;
    uint16_t tunnelPort = 0;
    if (argc == 3 && std::strncmp(argv[2], "connapi=", 8) == 0)
        tunnelPort = static_cast<uint16_t>(std::atoi(argv[2] + 8));
    fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
    Peer peer;
    if (!peer.start(static_cast<uint16_t>(std::atoi(argv[1])), tunnelPort))
        return 3;
    std::string pending;
    std::string line;
    for (;;) {
        if (!readLine(pending, &line)) {
            peer.step();
            continue;
        }
        std::string command = line.substr(0, line.find(' '));
        std::string rest = line.find(' ') == std::string::npos ? "" : line.substr(line.find(' ') + 1);
        if (command == "quit")
            break;
        if (command == "login") {
            answer(peer.login(rest.substr(0, rest.find(' ')), rest.substr(rest.find(' ') + 1)));
        } else if (command == "join") {
            answer(peer.join(static_cast<uint32_t>(std::strtoul(rest.c_str(), nullptr, 10))));
        } else if (command == "until") {
            uint32_t gameId = static_cast<uint32_t>(std::strtoul(rest.c_str(), nullptr, 10));
            answer(peer.waitFor(gameId, rest.substr(rest.find(' ') + 1)));
        } else if (command == "titlejoin") {
            answer(peer.titleJoin(static_cast<uint32_t>(std::strtoul(rest.c_str(), nullptr, 10))));
        } else if (command == "linked") {
            answer(peer.linked(static_cast<uint32_t>(std::strtoul(rest.c_str(), nullptr, 10))));
        } else if (command == "send") {
            const uint32_t gameId = static_cast<uint32_t>(std::strtoul(rest.c_str(), nullptr, 10));
            answer(peer.send(gameId, rest.substr(rest.find(' ') + 1)));
        } else if (command == "recv") {
            answer(peer.recv(static_cast<uint32_t>(std::strtoul(rest.c_str(), nullptr, 10))));
        } else if (command == "logcheck") {
            answer(peer.logCheck(rest));
        } else if (command == "pgjoin") {
            answer(peer.playgroupJoin(static_cast<uint32_t>(std::strtoul(rest.c_str(), nullptr, 10))));
        } else if (command == "pgvoice") {
            answer(peer.playgroupVoice(static_cast<uint32_t>(std::strtoul(rest.c_str(), nullptr, 10))));
        } else if (command == "pgleave") {
            answer(peer.playgroupLeave(static_cast<uint32_t>(std::strtoul(rest.c_str(), nullptr, 10))));
        } else if (command == "leave") {
            answer(peer.leave(static_cast<uint32_t>(std::strtoul(rest.c_str(), nullptr, 10))));
        } else {
            answer("unknown " + command);
        }
    }
    peer.finish();
    return 0;
}
