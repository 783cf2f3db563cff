// The console sample's game controller on the signed-in layer's hub, over
// the fake online server on loopback and the hub's virtual clock: the
// per-game record and player texts its set-up attaches and releases, and
// the game messages it prints.
#include "online/client/Transmission.h"
#include "online/client/VexorCore.h"
#include "online/client/tests/OnlineGameFixture.h"

#include "BaseSampleApp.h"
#include "GameController.h"

#include "VexorSDK/messagingapi.h"

#include <gtest/gtest.h>

#include <string>

namespace vdl {
namespace GR4 {
namespace test {
namespace {

class GameControllerTest : public OnlineGameTest {
protected:
    typedef Vexor::GameManager::Game Game;

    void SetUp() override {
        OnlineGameTest::SetUp();
        signIn();
        BaseSampleApp::mVexorHub = hub();
        BaseSampleApp::gameController = &mController;
        mController.init(VexorCore::get()->getConnApiAdapter(), VexorCore::gamePort());
    }
    void TearDown() override {
        mController.shutDown();
        BaseSampleApp::gameController = nullptr;
        BaseSampleApp::mVexorHub = nullptr;
        OnlineGameTest::TearDown();
    }
    Game* joined(uint32_t gameId) {
        mController.joinGame(gameId);
        if (!framesUntil([this] { return mController.mJoinStatus != GameController::STATUS_SENT; }) ||
            mController.mJoinStatus != GameController::STATUS_DONE)
            return nullptr;
        return mController.mGame;
    }
    // What a game message to the game prints, the message handed to the
    // messaging API as its notification would be.
    std::string printed(uint32_t gameId, const char* sender, const char* text) {
        Vexor::Messaging::ServerMessage message(Vexor::MEM_GROUP_FRAMEWORK_TEMP);
        message.setSourceName(sender);
        message.getPayload().setTarget((uint64_t(Game::OBJECT_TYPE) << 32) | gameId);
        if (text != nullptr) {
            Vexor::TdfString<1025> value;
            value.set(text);
            message.getPayload().getAttrMap()[0xFF01] = value;
        }
        testing::internal::CaptureStdout();
        Vexor::Messaging::MessagingAPI::getAPI(hub())->onMessageNotification(&message);
        const std::string output = testing::internal::GetCapturedStdout();
        // The game's own GamePlay hears the message too: its lines go to the
        // layer's log ("Vexor: ...").
        std::string lines;
        for (size_t start = 0; start < output.size();) {
            size_t end = output.find('\n', start);
            end = end == std::string::npos ? output.size() : end + 1;
            if (output.compare(start, 7, "Vexor: ") != 0)
                lines += output.substr(start, end - start);
            start = end;
        }
        return lines;
    }
    GameController mController;
};

// A joined game gets its counters record (word 1 = 33, word 6 = -1) and an
// empty text on each of its players; a removed player's text goes with it,
// and the game's end releases the record and the other texts.
TEST_F(GameControllerTest, TheSetUpAttachesTheRecordAndPlayerTextsUntilTheyGo) {
    table(900, {7, 8});
    Game* game = joined(900);
    ASSERT_NE(game, nullptr) << "the join succeeds";
    const NetGameDistPrivateData* record = Transmission::CountersOf(game);
    ASSERT_NE(record, nullptr) << "the set-up attaches the game's record";
    for (int word = 0; word < 12; ++word)
        EXPECT_EQ(record->words[word], word == 1 ? 33 : word == 6 ? -1 : 0) << "word " << word;
    for (uint32_t player : {7u, 8u, uint32_t(LOCAL)}) {
        const std::string* text = mController.playerText(900, player);
        ASSERT_NE(text, nullptr) << "player " << player << " has its text";
        EXPECT_TRUE(text->empty()) << "player " << player;
    }

    mServer.notify(0, 4, 40, vexortest::FakeGameManager::NotifyPlayerRemovedPayload(900, 8, 6));  // PLAYER_LEFT
    ASSERT_TRUE(framesUntil([game] { return game->getPlayerById(8) == nullptr; }));
    EXPECT_EQ(mController.playerText(900, 8), nullptr) << "the removed player's text is released";
    EXPECT_NE(mController.playerText(900, 7), nullptr) << "the others keep theirs";

    mServer.notify(0, 4, 40, vexortest::FakeGameManager::NotifyPlayerRemovedPayload(900, LOCAL, 4));  // GAME_DESTROYED
    ASSERT_TRUE(framesUntil([this] { return api()->getGameById(900) == nullptr; }));
    EXPECT_TRUE(mController.mGameDestroyed);
    EXPECT_EQ(mController.mGame, nullptr);
    EXPECT_EQ(mController.playerText(900, 7), nullptr) << "the game's end releases its players' texts";
    EXPECT_EQ(mController.playerText(900, LOCAL), nullptr);
    EXPECT_EQ(Transmission::CountersOf(900), nullptr) << "the game's end releases its record";
}

// Registered by init: a message to a game prints its text (attribute 0xFF01)
// after the sender's name, control characters shown as '?'; a message
// without a text prints nothing, and after shutDown nothing is printed.
TEST_F(GameControllerTest, AGameMessagePrintsItsTextAfterTheSender) {
    table(900, {7});
    ASSERT_NE(joined(900), nullptr);
    const struct {
        const char* sender;
        const char* text;
        std::string expected;
    } cases[] = {
        {"Oska", "gg", "Oska> gg\n"},
        {"Oska", "", "Oska> \n"},
        {"Os\x1b]0;x\x07ka", "clear\x1b[2J\r\nnext", "Os?]0;x?ka> clear?[2J??next\n"},
        {"Oska", nullptr, ""},
    };
    for (const auto& message : cases)
        EXPECT_EQ(printed(900, message.sender, message.text), message.expected)
            << "text " << (message.text != nullptr ? message.text : "(none)");

    mController.shutDown();
    EXPECT_EQ(printed(900, "Oska", "gg"), "") << "shutDown removes the callback";
}

// Its callbacks bound in the SDK's functor types, as the online layer's are.
TEST(OnlineCallbackBindingTest, TheSampleGameControllerHearsAFailedCreateAndJoin) {
    GameController controller;
    Vexor::GameManager::GameManagerAPI::CreateGameCb created(&controller, &GameController::CreateGameCb);
    created(Vexor::ERR_SYSTEM, Vexor::JobId(9), nullptr);
    EXPECT_EQ(controller.mCreateStatus, GameController::STATUS_FAILED);
    Vexor::GameManager::GameManagerAPI::JoinGameCb joined(&controller, &GameController::joinGameCb);
    joined(Vexor::ERR_SYSTEM, Vexor::JobId(10), nullptr, "");
    EXPECT_EQ(controller.mJoinStatus, GameController::STATUS_FAILED);
}

}  // namespace
}  // namespace test
}  // namespace GR4
}  // namespace vdl
