/*
 * Queues typed packets for one registered listener and supplies the byte writer and reader that
 * encode their fields. queuePacket and handlePacket append entries to a linked list; update runs
 * the core's idle step and then delivers them in arrival order while the state is 1. Delivered
 * entries move to a spare list, whose buffers later queuePacket calls refill. Connection events
 * bypass the queue and reach the listener at once. GamePacketHandler is such a listener: it checks
 * test records and logs the rest.
 */
#include "online/client/NetworkSession.h"

#include "online/client/GamePlay.h"
#include "online/client/LittleEndian.h"
#include "online/client/Transmission.h"
#include "online/client/VexorCore.h"
#include "VexorSDK/gamemanager/game.h"
#include "VexorSDK/gamemanager/player.h"
#include "online/client/OnlineLog.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace vdl {
namespace GR4 {

// ---- PacketWriter ----

PacketWriter::PacketWriter() : mBuffer(new uint8_t[INITIAL_CAPACITY]()), mCapacity(INITIAL_CAPACITY) {}

PacketWriter::PacketWriter(const PacketWriter& other)
    : mBuffer(new uint8_t[other.mCapacity]), mLength(other.mLength), mCapacity(other.mCapacity) {
    // Copying the whole capacity is defined because reserve and the constructor zero-fill their
    // buffers, so the bytes past mLength are initialized too.
    std::memcpy(mBuffer, other.mBuffer, static_cast<size_t>(mCapacity));
}

PacketWriter& PacketWriter::operator=(const PacketWriter& other) {
    if (this != &other) {
        // Allocated before the old buffer goes, so a throwing new leaves this writer unchanged.
        uint8_t* copy = new uint8_t[other.mCapacity];
        std::memcpy(copy, other.mBuffer, static_cast<size_t>(other.mCapacity));
        delete[] mBuffer;
        mBuffer = copy;
        mLength = other.mLength;
        mCapacity = other.mCapacity;
    }
    return *this;
}

PacketWriter::~PacketWriter() { delete[] mBuffer; }

void PacketWriter::reserve(unsigned long size) {
    unsigned long needed = static_cast<unsigned long>(mLength) + size;
    // Strictly less, so at least one byte stays free behind the data: at length 1020 a 4-byte
    // write needs 1024 and already grows a 1024-byte buffer to 2048.
    if (needed < static_cast<unsigned long>(mCapacity))
        return;
    // Doubling, at least to what this write needs; a packet never nears 2 GiB.
    unsigned long capacity = static_cast<unsigned long>(mCapacity) * 2;
    // One doubling may not be enough: 5000 bytes into an empty 1024-byte writer give 2048, so the
    // capacity becomes 5001.
    if (capacity <= needed)
        capacity = needed + 1;
    // Lengths are kept as int32_t. The throw comes before any member changes, so the packet
    // written so far survives.
    if (capacity > 0x7FFFFFFFul)
        throw std::bad_alloc();
    uint8_t* grown = new uint8_t[capacity]();
    std::memcpy(grown, mBuffer, static_cast<size_t>(mLength));
    delete[] mBuffer;
    mBuffer = grown;
    mCapacity = static_cast<int32_t>(capacity);
}

void PacketWriter::writeByte(uint8_t value) {
    reserve(1);
    mBuffer[mLength++] = value;
}

void PacketWriter::writeBoolean(bool value) { writeByte(value ? 1 : 0); }

void PacketWriter::writeInt32(int32_t value) {
    reserve(4);
    uint32_t bits = static_cast<uint32_t>(value);
    // Lowest byte first whatever the machine's byte order: 0x01020304 is stored as 04 03 02 01.
    // The shifts work on the unsigned copy, so a negative value is well defined.
    for (int shift = 0; shift < 32; shift += 8)
        mBuffer[mLength++] = static_cast<uint8_t>(bits >> shift);
}

void PacketWriter::writeInt64(int64_t value) {
    uint64_t bits = static_cast<uint64_t>(value);
    writeInt32(static_cast<int32_t>(static_cast<uint32_t>(bits)));
    writeInt32(static_cast<int32_t>(static_cast<uint32_t>(bits >> 32)));
}

void PacketWriter::writeBytes(const void* data, unsigned long length) {
    // Lets a null pointer with length 0 pass without reaching memcpy.
    if (length == 0)
        return;
    reserve(length);
    std::memcpy(mBuffer + mLength, data, length);
    mLength += static_cast<int32_t>(length);
}

// ---- PacketReader ----

PacketReader::PacketReader(const void* data, int32_t length) : mLength(length > 0 && data != nullptr ? length : 0) {
    // An empty reader still owns one byte, so getData is not null.
    mCapacity = mLength > 0 ? mLength : 1;
    mData = new uint8_t[mCapacity];
    if (mLength > 0)
        std::memcpy(mData, data, static_cast<size_t>(mLength));
}

PacketReader::PacketReader(int32_t senderId, const void* payload, int32_t length)
    : mData(nullptr), mLength(0) {
    refill(senderId, payload, length);
}

// The read position and the overrun flag come along, so the copy goes on reading where the other
// stands. The capacity shrinks to the bytes held.
PacketReader::PacketReader(const PacketReader& other)
    : mData(new uint8_t[other.mLength > 0 ? other.mLength : 1]), mPosition(other.mPosition), mLength(other.mLength),
      mOverrun(other.mOverrun), mCapacity(other.mLength > 0 ? other.mLength : 1) {
    if (mLength > 0)
        std::memcpy(mData, other.mData, static_cast<size_t>(mLength));
}

void PacketReader::refill(int32_t senderId, const void* payload, int32_t length) {
    const int32_t total = 4 + (length > 0 && payload != nullptr ? length : 0);
    // The payload constructor starts with capacity 0 and total is at least 4, so its first refill
    // always allocates.
    if (total > mCapacity) {
        uint8_t* grown = new uint8_t[total];
        delete[] mData;
        mData = grown;
        mCapacity = total;
    }
    PutLittleInt32(mData, senderId);
    if (total > 4)
        std::memcpy(mData + 4, payload, static_cast<size_t>(total - 4));
    mLength = total;
    mPosition = 0;
    mOverrun = false;
}

PacketReader::~PacketReader() { delete[] mData; }

bool PacketReader::take(int32_t size) {
    if (mLength - mPosition < size) {
        // Logged once per fill, however many reads fail afterwards. The flag stays set even if a
        // shorter read then succeeds, so a caller can check overrun once at the end.
        if (!mOverrun)
            OnlineLog("Reached end of stream. No more data left to read.");
        mOverrun = true;
        return false;
    }
    return true;
}

uint8_t PacketReader::readByte() {
    if (!take(1))
        return 0;
    return mData[mPosition++];
}

bool PacketReader::readBoolean() { return readByte() != 0; }

int32_t PacketReader::readInt32() {
    if (!take(4))
        return 0;
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<uint32_t>(mData[mPosition++]) << (8 * i);
    return static_cast<int32_t>(bits);
}

int64_t PacketReader::readInt64() {
    // All eight bytes are checked up front. With 6 left, two separate readInt32 calls would
    // consume 4 and then fail; this way the position does not move.
    if (!take(8))
        return 0;
    uint32_t low = static_cast<uint32_t>(readInt32());
    uint32_t high = static_cast<uint32_t>(readInt32());
    return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
}

// ---- NetworkSession ----

NetworkSession* NetworkSession::mInstance = nullptr;

NetworkSession* NetworkSession::get() {
    if (mInstance == nullptr)
        mInstance = new NetworkSession();
    return mInstance;
}

void NetworkSession::destroy() {
    NetworkSession* session = mInstance;
    // Cleared before anything is deleted, so a get() from here on makes a new session, even while
    // the old one is still finishing its update.
    mInstance = nullptr;
    if (session != nullptr && session->mUpdating)
        session->mDestroyHeld = true;
    else
        delete session;
}

NetworkSession::~NetworkSession() {
    // Frees both the undelivered entries and the spare ones. The listener is not owned and stays.
    for (TEntry* list : {mHead, mSpare}) {
        while (list != nullptr) {
            TEntry* entry = list;
            list = entry->next;
            delete entry;
        }
    }
    delete[] mUserName;
}

void NetworkSession::connect(const char* userName, const char* country, const char* language) {
    const char* name = userName != nullptr ? userName : "";
    size_t length = std::strlen(name);
    char* copy = new char[length + 1];
    std::memcpy(copy, name, length + 1);
    delete[] mUserName;
    mUserName = copy;
    VexorCore* core = VexorCore::get();
    core->setUserName(mUserName);
    core->initializePlatform();
    core->actionStartupVexor(country, language);
    core->runConnect();
}

void NetworkSession::update() {
    // A listener or callback that calls update again would otherwise deliver the head entry a
    // second time, as it stays linked during its delivery.
    if (mUpdating)
        return;
    mUpdating = true;
    VexorCore::get()->onIdle();
    // Checked anew for each entry: a listener that changes the state or destroys the session stops
    // the delivery. Packets that arrive before state 1 wait here; with no listener registered they
    // are taken off undelivered.
    while (mState == 1 && !mDestroyHeld && mHead != nullptr) {
        TEntry* entry = mHead;
        if (mListener != nullptr)
            mListener->handlePacket(entry->type, entry->reader);
        // The listener may have queued more behind this entry.
        mHead = entry->next;
        // Without this the next append would link behind an entry that is already spare or
        // deleted.
        if (mHead == nullptr)
            mTail = nullptr;
        release(entry);
    }
    mUpdating = false;
    // Must stay the last step, since no member may be touched after it.
    if (mDestroyHeld)
        delete this;
}

// Counts the entry being delivered too when called from a listener; spare entries are left out.
int32_t NetworkSession::queuedCount() const {
    int32_t count = 0;
    for (const TEntry* entry = mHead; entry != nullptr; entry = entry->next)
        ++count;
    return count;
}

void NetworkSession::setState(int32_t state) {
    if (state == mState)
        return;
    mState = state;
    // Told only on the change into state 1; setting 1 again returns above, and a listener
    // registered later is not told.
    if (mState == 1 && mListener != nullptr)
        mListener->connected();
}

// The entry holds its own copy of the reader, position included, so the caller may drop or reuse
// its own.
void NetworkSession::handlePacket(uint8_t type, PacketReader& reader) { append(new TEntry{type, reader, nullptr}); }

void NetworkSession::queuePacket(uint8_t type, int32_t senderId, const void* payload, int32_t length) {
    TEntry* entry = mSpare;
    if (entry == nullptr) {
        append(new TEntry{type, PacketReader(senderId, payload, length), nullptr});
        return;
    }
    mSpare = entry->next;
    --mSpareCount;
    entry->type = type;
    entry->reader.refill(senderId, payload, length);
    // The link still points into the spare list; append expects a null one, which ends the queue.
    entry->next = nullptr;
    append(entry);
}

void NetworkSession::release(TEntry* entry) {
    // After a burst of 100 packets with no spares, 64 entries are kept and 36 deleted.
    if (mSpareCount >= SPARE_ENTRIES) {
        delete entry;
        return;
    }
    entry->next = mSpare;
    mSpare = entry;
    ++mSpareCount;
}

void NetworkSession::append(TEntry* entry) {
    if (mTail != nullptr)
        mTail->next = entry;
    else
        mHead = entry;
    mTail = entry;
}

// Passed on immediately, so the listener can hear of it while earlier packets are still queued.
void NetworkSession::disconnected() {
    if (mListener != nullptr)
        mListener->disconnected();
}

void NetworkSession::onGameCreated() {
    if (mListener != nullptr)
        mListener->onGameCreated();
}

void NetworkSession::onError() {
    if (mListener != nullptr)
        mListener->onError();
}

void NetworkSession::onClientDisconnected(int32_t playerId) {
    if (mListener != nullptr)
        mListener->onClientDisconnected(playerId);
}

// ---- GamePacketHandler ----

GamePacketHandler* GamePacketHandler::m_Instance = nullptr;

GamePacketHandler* GamePacketHandler::get() {
    if (m_Instance == nullptr)
        m_Instance = new GamePacketHandler();
    return m_Instance;
}

void GamePacketHandler::handlePacket(uint8_t type, PacketReader& reader) {
    if (type == NetworkSession::PACKET_ENGINE_DATA) {
        // The sender comes first because refill puts it ahead of the payload.
        int32_t sender = reader.readInt32();
        int32_t count = reader.readInt32();
        if (mData == nullptr)
            mData = new TTestData();
        mData->senderId = sender;
        mData->count = count;
        mData->receivedProperly = false;
        mData->receiveTime = std::time(nullptr);
        // The count is the sender's word: never more values than the bytes hold.
        bool proper = !reader.overrun() && count >= 0 && count <= reader.remaining() / 4;
        // Twelve bytes left allow a count up to 3, and the values must then be 0, 1, 2. A count of
        // 4 fails before the loop; a count of 0 passes.
        for (int32_t i = 0; proper && i < count; ++i)
            proper = reader.readInt32() == i;
        mData->receivedProperly = proper;
        // Raised for a bad record as well, so receivedProperly has to be looked at. The next
        // record overwrites this one.
        mNewData = true;
    } else if (type == NetworkSession::PACKET_STATUS) {
        int32_t sender = reader.readInt32();
        int32_t packets = reader.readInt32();
        OnlineLog("GamePacketHandler: %d packets from %d", packets, sender);
    }
}

void GamePacketHandler::onVexorStateChange(Vexor::VexorStateProvider*, uint32_t, Vexor::VexorStateProvider::VexorState,
                                           Vexor::VexorStateProvider::VexorState newState, Vexor::VexorError) {
    if (newState == Vexor::VexorStateProvider::AUTHENTICATED)
        OnlineLog("GamePacketHandler: authenticated");
}

void GamePacketHandler::connected() { OnlineLog("GamePacketHandler::connected"); }
void GamePacketHandler::disconnected() { OnlineLog("GamePacketHandler::disconnected"); }
void GamePacketHandler::onGameCreated() { OnlineLog("GamePacketHandler::onGameCreated"); }
void GamePacketHandler::onError() { OnlineLog("GamePacketHandler::onError"); }
void GamePacketHandler::onClientDisconnected(int32_t playerId) {
    OnlineLog("GamePacketHandler::onClientDisconnected %d", playerId);
}

}  // namespace GR4
}  // namespace vdl
