// The engine socket over the current online game's peer links: one per
// remote player. Send cuts engine bytes into type-116 pieces of at most 251
// bytes for Transmission::SendTo; the router CPacketHandler, the packet
// session's listener while any socket lives, files each delivered piece
// under the sockets of the player that sent it, and Receive hands whole
// pieces back. Main thread only.
#pragma once

#include "online/client/NetworkSession.h"

#include "krt/net/krtNetSocket.h"
#include "krt/time/CTask.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace Vexor {
namespace GameManager {
class Game;
}
}  // namespace Vexor

namespace vdl {
namespace GR4 {

// One received piece; its data lies in the same block, right behind it.
struct TPacket {
    int32_t receiverId;
    int32_t senderId;
    uint8_t* data;
    int32_t length;
};

// The pieces of one socket, oldest first; owned by the router.
struct TPacketBuffer {
    int32_t playerId;
    std::deque<TPacket*> pieces;
};

class CPacketHandler : public INetworkListener {
public:
    // Delivered packets: sender id, receiver id, engine bytes. One without
    // both ids is dropped.
    void handlePacket(uint8_t type, PacketReader& reader) override;
    ~CPacketHandler() override;
    // A piece read off a socket: its block is kept for the next piece filed
    // (up to SPARE_PIECES blocks), else freed.
    void releasePiece(TPacket* piece);

    static CPacketHandler* sInstance;
    std::vector<TPacketBuffer*> mBuffers;

private:
    enum : size_t { SPARE_PIECES = 64 };
    // Blocks of a whole piece (CNetSocket_vexor::PIECE_DATA_MAX bytes of data).
    std::vector<TPacket*> mSpare;
};

class CNetSocket_vexor : public krt::INetSocket {
public:
    enum : int32_t { PIECE_DATA_MAX = 251, PIECE_HEADER = 5, SOCKET_TYPE = 1 };
    // Pieces a socket keeps waiting for its reader (about 1 MiB of data);
    // what a peer sends beyond them is dropped.
    enum : uint32_t { QUEUED_PIECES_MAX = 4096 };
    enum : uint8_t { PIECE_TYPE = 116 };
    enum : uint16_t { SOCKET_PORT = 0xFFFF };

    CNetSocket_vexor();
    ~CNetSocket_vexor() override;

    bool Init(Vexor::GameManager::Game* game, int32_t playerId, const krtNetSocket::TResultDelegate& delegate);
    void End() override;
    int32_t GetType() const override { return SOCKET_TYPE; }
    int32_t GetState() const override { return mState; }
    uint16_t GetPort() const override { return SOCKET_PORT; }
    void SetVersionError() override {}
    int DataToReceive() override;
    int Receive(void* destination, int len) override;
    // Always `len`: a send that cannot be made is dropped silently.
    int Send(const void* bytes, int len) override;
    void AddResultDelegate(const krtNetSocket::TResultDelegate& delegate) override;
    void RemoveResultDelegate(const krtNetSocket::TResultDelegate& delegate) override;
    bool Reconnect() override { return false; }
    bool ReconnectionFrom(krt::INetSocket*) override { return false; }
    void Close() override;

    // Ends every socket and removes the router: the session has no listener.
    static void ClearAll();

private:
    krtTask::EState UpdateTask(int calls, krtTask task, dtl::any_ptr& userData);
    void Notify(krtNetSocket::EResult result);

    int32_t mState = 0;
    std::vector<krtNetSocket::TResultDelegate> mResultDelegates;
    krtNetSocket::TResultDelegate mOwnerDelegate;
    krtTask mTask;
    Vexor::GameManager::Game* mGame = nullptr;
    int32_t mPlayerId = 0;
    TPacketBuffer* mPacketBuffer = nullptr;
    CNetSocket_vexor* mNext = nullptr;
};

// Makes `*out` a peer-link socket to `playerId` in the current game; false,
// `*out` empty, when there is no current game.
bool krtNetSocket_CreateTalker_vexor(krtNetSocket* out, int32_t playerId,
                                     const krtNetSocket::TResultDelegate& delegate);

}  // namespace GR4
}  // namespace vdl
