/*
 * Carries engine socket traffic over the peer links of the current game. Send cuts bytes into
 * pieces for Transmission; on the other side the single router copies each delivered piece into
 * the buffer of every socket bound to the sender, where Receive collects it. The router owns the
 * buffers and sockets hold plain pointers to them, so both sides test CPacketHandler::sInstance
 * before using one. Init creates the router when needed, and End deletes it with the last buffer.
 * A queued task reports going online and waiting data to the result delegates.
 */
#include "online/client/CNetSocket_vexor.h"

#include "online/client/GamePlay.h"
#include "online/client/LittleEndian.h"
#include "online/client/Transmission.h"
#include "VexorSDK/gamemanager/game.h"
#include "VexorSDK/gamemanager/player.h"

#include "krt/time/CQueueManager.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace vdl {
namespace GR4 {

namespace {

// Every socket, newest first.
CNetSocket_vexor* sSocketList = nullptr;

// One block holds the record and room for a whole piece's data.
constexpr size_t kPieceBlock = sizeof(TPacket) + CNetSocket_vexor::PIECE_DATA_MAX;

// `length` is at most PIECE_DATA_MAX; `block`, when given, is a spare one.
TPacket* MakePiece(void* block, int32_t receiverId, int32_t senderId, const uint8_t* bytes, int32_t length) {
    if (block == nullptr)
        block = new uint8_t[kPieceBlock];
    // The record is built at the start of the block and its data pointer aims just past it, so one
    // allocation holds both and a reused block needs no clearing.
    TPacket* piece =
        new (block) TPacket{receiverId, senderId, static_cast<uint8_t*>(block) + sizeof(TPacket), length};
    if (length > 0)
        std::memcpy(piece->data, bytes, static_cast<size_t>(length));
    return piece;
}

void FreePiece(TPacket* piece) {
    // The block was allocated as a uint8_t array and must be freed as one; TPacket has nothing to
    // destroy.
    delete[] reinterpret_cast<uint8_t*>(piece);
}

void DestroyBuffer(TPacketBuffer* buffer) {
    for (TPacket* piece : buffer->pieces)
        FreePiece(piece);
    delete buffer;
}

}  // namespace

CPacketHandler* CPacketHandler::sInstance = nullptr;

CPacketHandler::~CPacketHandler() {
    for (TPacketBuffer* buffer : mBuffers)
        DestroyBuffer(buffer);
    mBuffers.clear();
    for (TPacket* piece : mSpare)
        FreePiece(piece);
    mSpare.clear();
    // The session must let go of the listener before it is gone, or the next packet would reach a
    // deleted router.
    if (NetworkSession* session = NetworkSession::instance())
        session->registerPacketHandler(nullptr);
    if (sInstance == this)
        sInstance = nullptr;
}

void CPacketHandler::handlePacket(uint8_t, PacketReader& reader) {
    // Sender id and receiver id lead every piece; without both there is none.
    // A piece longer than any Send makes can only come from a hostile peer, and
    // it would hold a reader whose buffer fits every real piece for ever.
    const int32_t length = reader.getLength();
    if (length < 8 || length - 8 > CNetSocket_vexor::PIECE_DATA_MAX)
        return;
    const uint8_t* bytes = reader.getData();
    const int32_t senderId = GetLittleInt32(bytes);
    const int32_t receiverId = GetLittleInt32(bytes + 4);
    // The sender id alone selects buffers, and the loop does not stop at the first match: two
    // sockets to one player each get their own copy. A full buffer loses the piece without
    // affecting the others.
    for (TPacketBuffer* buffer : mBuffers) {
        if (buffer->playerId != senderId || buffer->pieces.size() >= CNetSocket_vexor::QUEUED_PIECES_MAX)
            continue;
        void* block = nullptr;
        if (!mSpare.empty()) {
            // All blocks have the size kPieceBlock, so a spare one fits a piece of any accepted
            // length.
            block = mSpare.back();
            mSpare.pop_back();
        }
        buffer->pieces.push_back(MakePiece(block, receiverId, senderId, bytes + 8, length - 8));
    }
}

void CPacketHandler::releasePiece(TPacket* piece) {
    if (mSpare.size() >= SPARE_PIECES) {
        FreePiece(piece);
        return;
    }
    // Reserving once is enough, as the list never grows past SPARE_PIECES.
    if (mSpare.capacity() == 0)
        mSpare.reserve(SPARE_PIECES);
    mSpare.push_back(piece);
}

CNetSocket_vexor::CNetSocket_vexor() {
    mNext = sSocketList;
    sSocketList = this;
}

CNetSocket_vexor::~CNetSocket_vexor() {
    End();
    // Walking the links rather than the sockets lets the head and a middle entry be unlinked in
    // the same way.
    for (CNetSocket_vexor** link = &sSocketList; *link != nullptr; link = &(*link)->mNext) {
        if (*link == this) {
            *link = mNext;
            break;
        }
    }
    mTask = krtTask();
    mResultDelegates.clear();
}

bool CNetSocket_vexor::Init(Vexor::GameManager::Game* game, int32_t playerId,
                            const krtNetSocket::TResultDelegate& delegate) {
    // Ending first lets a socket be initialised again without leaving its old buffer, task or
    // delegates behind.
    End();
    mGame = nullptr;
    mPacketBuffer = nullptr;
    INetSocket::Init();
    if (game == nullptr) {
        End();
        return false;
    }
    mGame = game;
    mPlayerId = playerId;
    AddResultDelegate(delegate);
    mOwnerDelegate = delegate;
    // No handshake is made here: the first run of UpdateTask moves the socket to online and tells
    // the delegates.
    mState = krtNetSocket::eState_Connecting;
    mTask = krtQueueManager::DefaultAsyncQueueAddTask(krtQueueManager::eNormal,
                                                     krtTask::TDelegate(this, &CNetSocket_vexor::UpdateTask),
                                                     dtl::any_ptr(),
                                                     krt::HashString<krt::CHStrMgrNS>("Socket_vexor update"));
    if (CPacketHandler::sInstance == nullptr)
        CPacketHandler::sInstance = new CPacketHandler();
    NetworkSession::get()->registerPacketHandler(CPacketHandler::sInstance);
    // The router owns this buffer; the socket's pointer is valid only while that router lives.
    mPacketBuffer = new TPacketBuffer{playerId, {}};
    CPacketHandler::sInstance->mBuffers.push_back(mPacketBuffer);
    return true;
}

void CNetSocket_vexor::End() {
    if (!IsInitialised())
        return;
    RemoveResultDelegate(mOwnerDelegate);
    mOwnerDelegate = krtNetSocket::TResultDelegate();
    mResultDelegates.clear();
    if (mTask.IsOk())
        krtQueueManager::DefaultAsyncQueueRemoveTask(mTask);
    if (mPacketBuffer != nullptr && CPacketHandler::sInstance != nullptr) {
        CPacketHandler* router = CPacketHandler::sInstance;
        NetworkSession::get()->registerPacketHandler(router);
        // The buffer is destroyed only if this router still lists it, so a pointer left from an
        // earlier router is just dropped.
        auto found = std::find(router->mBuffers.begin(), router->mBuffers.end(), mPacketBuffer);
        if (found != router->mBuffers.end()) {
            router->mBuffers.erase(found);
            DestroyBuffer(mPacketBuffer);
        }
        // The last buffer takes the router with it; its destructor also clears sInstance and the
        // session's listener.
        if (router->mBuffers.empty())
            delete router;
    }
    mPacketBuffer = nullptr;
    INetSocket::End();
}

void CNetSocket_vexor::Close() {
    // End does not change mState, so it is set here; UpdateTask then finishes if it runs once
    // more.
    mState = krtNetSocket::eState_Closed;
    End();
}

krtTask::EState CNetSocket_vexor::UpdateTask(int, krtTask task, dtl::any_ptr&) {
    switch (mState) {
    case krtNetSocket::eState_Connecting:
        // The state changes before the delegates run, so a delegate that closes the socket is not
        // overruled afterwards.
        mState = krtNetSocket::eState_Online;
        Notify(krtNetSocket::eResult_Online);
        return krtTask::eRunning;
    case krtNetSocket::eState_Online:
        // Unread data is reported again on every run until Receive has taken it; the task goes
        // idle only when nothing waits.
        if (DataToReceive() > 0)
            Notify(krtNetSocket::eResult_DataReceived);
        else
            task.MarkIdle();
        return krtTask::eRunning;
    case krtNetSocket::eState_ConnectError:
        task.MarkIdle();
        return krtTask::eRunning;
    default:
        return krtTask::eFinished;
    }
}

void CNetSocket_vexor::Notify(krtNetSocket::EResult result) {
    // Delegates may add, remove or release while called: work on a copy and
    // hold this socket for the duration.
    krtNetSocket self(this);
    krtNetSocket none;
    // Because of the copy, a delegate removed during this round is still called once more.
    const std::vector<krtNetSocket::TResultDelegate> delegates = mResultDelegates;
    for (const krtNetSocket::TResultDelegate& delegate : delegates)
        delegate(self, none, result);
}

void CNetSocket_vexor::AddResultDelegate(const krtNetSocket::TResultDelegate& delegate) {
    if (!delegate.empty())
        mResultDelegates.push_back(delegate);
}

void CNetSocket_vexor::RemoveResultDelegate(const krtNetSocket::TResultDelegate& delegate) {
    // Every equal entry goes, so a delegate added twice needs only one removal.
    mResultDelegates.erase(std::remove(mResultDelegates.begin(), mResultDelegates.end(), delegate),
                           mResultDelegates.end());
}

int CNetSocket_vexor::DataToReceive() {
    if (CPacketHandler::sInstance == nullptr || mPacketBuffer == nullptr)
        return 0;
    int total = 0;
    for (const TPacket* piece : mPacketBuffer->pieces)
        total += piece->length;
    return total;
}

int CNetSocket_vexor::Receive(void* destination, int len) {
    // The router freed its buffers when it was destroyed, so the pointer is cleared without being
    // followed.
    if (CPacketHandler::sInstance == nullptr) {
        mPacketBuffer = nullptr;
        return -1;
    }
    if (mPacketBuffer == nullptr)
        return -1;
    if (len <= 0 || destination == nullptr)
        return 0;
    uint8_t* out = static_cast<uint8_t*>(destination);
    int copied = 0;
    std::deque<TPacket*>& pieces = mPacketBuffer->pieces;
    // Only whole pieces are handed out. With 251, 251 and 100 bytes waiting, a len of 400 takes
    // the first piece and returns 251, since the second does not fit in the remaining 149.
    while (!pieces.empty() && pieces.front()->length <= len - copied) {
        TPacket* piece = pieces.front();
        if (piece->length > 0)
            std::memcpy(out + copied, piece->data, static_cast<size_t>(piece->length));
        copied += piece->length;
        pieces.pop_front();
        CPacketHandler::sInstance->releasePiece(piece);
    }
    // The tail is zeroed only when the queue ran empty: a len of 700 for those three pieces
    // returns 602 and clears the last 98 bytes. Otherwise the bytes past the returned count stay
    // as they were.
    if (pieces.empty() && copied < len)
        std::memset(out + copied, 0, static_cast<size_t>(len - copied));
    return copied;
}

int CNetSocket_vexor::Send(const void* bytes, int len) {
    GamePlay* play = GamePlay::get();
    // mGame is compared with the current game before it is dereferenced, because the socket can
    // outlast the game it was made for.
    if (play->getGame() == nullptr || play->getGame() != mGame || bytes == nullptr || len <= 0)
        return len;
    Vexor::GameManager::Player* local = mGame->getLocalPlayer();
    Vexor::GameManager::Player* remote = Transmission::getPlayerFromId(mGame, mPlayerId);
    if (local == nullptr || remote == nullptr)
        return len;
    NetGameLinkRefT* link = Transmission::getNetGameLinkForPlayer(remote);
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    // Type byte and receiver id, then the piece's engine bytes.
    uint8_t packet[PIECE_HEADER + PIECE_DATA_MAX];
    packet[0] = PIECE_TYPE;
    PutLittleInt32(packet + 1, static_cast<int32_t>(remote->getId()));
    Transmission::SendBatch pieces;
    // The header stays the same for all pieces; only data and length change. 600 bytes go out as
    // 251, 251 and 98, in packets of 256, 256 and 103 bytes.
    for (int offset = 0; offset < len;) {
        const int piece = std::min(len - offset, static_cast<int>(PIECE_DATA_MAX));
        std::memcpy(packet + PIECE_HEADER, data + offset, static_cast<size_t>(piece));
        Transmission::SendTo(local, remote, link, reinterpret_cast<const char*>(packet), PIECE_HEADER + piece, true);
        offset += piece;
    }
    return len;
}

void CNetSocket_vexor::ClearAll() {
    // End leaves the socket in the list, so mNext can still be followed; only the destructor
    // unlinks it.
    for (CNetSocket_vexor* socket = sSocketList; socket != nullptr; socket = socket->mNext)
        socket->End();
    // Ending the last socket may already have deleted the router. A fresh one is made so that its
    // destructor clears the session's listener in either case.
    if (CPacketHandler::sInstance == nullptr)
        CPacketHandler::sInstance = new CPacketHandler();
    delete CPacketHandler::sInstance;
}

bool krtNetSocket_CreateTalker_vexor(krtNetSocket* out, int32_t playerId,
                                     const krtNetSocket::TResultDelegate& delegate) {
    if (out == nullptr)
        return false;
    *out = krtNetSocket();
    CNetSocket_vexor* socket = new CNetSocket_vexor();
    if (socket == nullptr)
        return false;
    // From here the handle owns the socket, so no return path needs to delete it.
    krtNetSocket handle(socket);
    if (!socket->Init(GamePlay::get()->getGame(), playerId, delegate))
        return false;  // the handle's release destroys the socket
    *out = handle;
    return true;
}

}  // namespace GR4
}  // namespace vdl
