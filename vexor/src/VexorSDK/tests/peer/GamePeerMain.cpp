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
// It ends by itself after two minutes, so a test that dies leaves nothing running.
#include "VexorSDK/gamemanager/gamemanagerapi.h"

#include "GameTestSupport.h"
#include "GameTwoClientsSupport.h"
#include "HubTestSupport.h"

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

const int kPasses = 40000;

class Peer : public VexorTest::HubFixtureBase {
public:
    bool start(uint16_t redirectorPort) {
        Vexor::VexorHub::InitParameters params = Params();
        params.Secure = false;
        params.EnableQos = false;
        std::strcpy(params.RedirectorAddressOverride, "127.0.0.1");
        params.RedirectorPortOverride = redirectorPort;
        return HubFixtureBase::start(params) == Vexor::ERR_OK;
    }
    // The fake servers run in the test's process: a pass is the hub's idle.
    void step() {
        pass();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    bool until(const std::function<bool()>& done) {
        return VexorTest::PassUntil([this] { step(); }, done, kPasses);
    }
    std::string login(const std::string& email, const std::string& password) {
        VexorTest::LoginEvents events;
        if (!VexorTest::SignIn(*mHub, events, email.c_str(), password.c_str(), [this] { step(); }, kPasses))
            return "failed";
        mApi.reset(new GameManagerAPI(mHub, GameManagerAPI::GameManagerApiParams(), &mAdapter));
        return "ready";
    }
    std::string join(uint32_t gameId) {
        if (!mApi)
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
    void finish() {
        mApi.reset();
        for (int extra = 0; extra < 20; ++extra)
            step();
        stop();
    }

private:
    std::string mirror(uint32_t gameId) const { return mApi ? VexorTest::MirrorText(*mApi, gameId) : "none"; }
    void joined(const JoinGameResponse*, const Vexor::EntryCriteriaError*, Vexor::VexorError error, Vexor::JobId,
                uint32_t, Vexor::JobId, uint32_t) {
        mJoinError = error;
    }
    void left(Vexor::VexorError, Game*) {}

    VexorTest::RecordingNetworkAdapter mAdapter;
    std::unique_ptr<GameManagerAPI> mApi;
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
    if (argc != 2)
        return 2;
    fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
    Peer peer;
    if (!peer.start(static_cast<uint16_t>(std::atoi(argv[1]))))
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
        } else if (command == "leave") {
            answer(peer.leave(static_cast<uint32_t>(std::strtoul(rest.c_str(), nullptr, 10))));
        } else {
            answer("unknown " + command);
        }
    }
    peer.finish();
    return 0;
}
