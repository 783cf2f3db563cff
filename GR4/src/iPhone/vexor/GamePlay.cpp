/*
 * Keeps one current online game and turns its link traffic into packets for the session. setupGame
 * picks the game, idle then drains its links, and each delivery passes through OnLinkPacket
 * straight into NetworkSession. With no game set, idle does nothing.
 */
#include "iPhone/vexor/GamePlay.h"

#include "iPhone/vexor/NetworkSession.h"
#include "VexorSDK/gamemanager/game.h"
#include "VexorSDK/gamemanager/player.h"

namespace vdl {
namespace GR4 {

GamePlay* GamePlay::get() {
    static GamePlay* instance = new GamePlay();
    return instance;
}

void GamePlay::setupGame(Vexor::GameManager::Game* game) {
    // Naming the same game again keeps its running counters; a different one, or null, starts a
    // fresh record.
    if (game != mGame) {
        mCounters = NetGameDistPrivateData{};
        mCounters.words[Transmission::WORD_SYNC_INTERVAL] = 33;
        mCounters.words[6] = -1;
    }
    mGame = game;
    if (game != nullptr)
        mGameReportingId = game->getGameReportingId();
}

void GamePlay::idle() {
    if (mGame != nullptr)
        Transmission::ReceiveFromAll(mGame, Transmission::ReceiveCb(this, &GamePlay::OnLinkPacket));
}

void GamePlay::OnLinkPacket(Vexor::GameManager::Game* game, Vexor::GameManager::Player* sender,
                            Vexor::GameManager::Player* receiver, char* data, int32_t length, bool) {
    // Without a type byte there is no packet.
    if (game == nullptr || sender == nullptr || data == nullptr || length < 1)
        return;
    const Vexor::GameManager::Player* local = game->getLocalPlayer();
    if (receiver != nullptr && (local == nullptr || receiver->getId() != local->getId()))
        return;
    // A five-byte packet 9 a b c d from player 7 arrives as type 9 with body 7, a b c d.
    PacketWriter writer;
    writer.writeInt32(static_cast<int32_t>(sender->getId()));
    writer.writeBytes(data + 1, static_cast<unsigned long>(length - 1));
    PacketReader reader(writer.getData(), writer.getLength());
    NetworkSession::get()->handlePacket(static_cast<uint8_t>(data[0]), reader);
}

void GamePlay::reset() {
    mCounters = NetGameDistPrivateData{};
    mGame = nullptr;
    // Only forgotten here, since the builder of the report owns it.
    mTrafficReport = nullptr;
    mGameReportingId = 0;
}

}  // namespace GR4
}  // namespace vdl
