// The online layer's packet session: starts, pumps and stops the online
// layer, and queues typed packets (one type byte, then a payload of
// little-endian fields) for the one registered listener, delivering them once
// per frame after the game's peer link is up.
#pragma once

#include "VexorSDK/vexorstateprovider.h"

#include <cstdint>
#include <ctime>

namespace vdl {
namespace GR4 {

class PacketWriter {
public:
    enum : int32_t { INITIAL_CAPACITY = 1024 };
    PacketWriter();
    PacketWriter(const PacketWriter& other);
    PacketWriter& operator=(const PacketWriter& other);
    ~PacketWriter();

    void writeByte(uint8_t value);
    void writeBoolean(bool value);
    void writeInt32(int32_t value);
    // The low 32 bits, then the high 32 bits.
    void writeInt64(int64_t value);
    void writeBytes(const void* data, unsigned long length);
    const char* getData() const { return reinterpret_cast<const char*>(mBuffer); }
    int32_t getLength() const { return mLength; }

private:
    friend struct PacketWriterProbe;
    void reserve(unsigned long size);
    uint8_t* mBuffer;
    int32_t mLength = 0;
    int32_t mCapacity;
};

// Reads its own copy of the bytes. A read past the end is reported
// ("Reached end of stream. No more data left to read."), reads nothing and
// returns 0; the position then stays where it was.
class PacketReader {
public:
    PacketReader(const void* data, int32_t length);
    // A delivered packet's layout: the sender's id (little-endian), then
    // `length` payload bytes (none when `length` is not positive).
    PacketReader(int32_t senderId, const void* payload, int32_t length);
    PacketReader(const PacketReader& other);
    PacketReader& operator=(const PacketReader&) = delete;
    ~PacketReader();

    uint8_t readByte();
    bool readBoolean();
    int32_t readInt32();
    int64_t readInt64();
    int32_t getLength() const { return mLength; }
    int32_t remaining() const { return mLength - mPosition; }
    // The whole copy, from offset 0 (getLength bytes).
    const uint8_t* getData() const { return mData; }
    // Whether a read went past the end.
    bool overrun() const { return mOverrun; }

private:
    friend class NetworkSession;
    friend struct PacketReaderProbe;
    bool take(int32_t size);
    // Holds the delivered layout of `senderId` and the payload in place of its
    // bytes, in its own buffer while that is large enough; back to the start.
    void refill(int32_t senderId, const void* payload, int32_t length);
    uint8_t* mData;
    int32_t mPosition = 0;
    int32_t mLength;
    bool mOverrun = false;
    int32_t mCapacity = 0;  // bytes of mData
};

class INetworkListener {
public:
    virtual void connected() {}
    virtual void disconnected() {}
    virtual void onGameCreated() {}
    virtual void onError() {}
    virtual void onClientDisconnected(int32_t playerId) { (void)playerId; }
    // The reader holds the sender's id (int32), then the payload.
    virtual void handlePacket(uint8_t type, PacketReader& reader) = 0;
    virtual ~INetworkListener() = default;
};

class NetworkSession : public INetworkListener {
public:
    enum : uint8_t { PACKET_ENGINE_DATA = 116, PACKET_STATUS = 117, PACKET_HOST_LOGIN = 108 };

    static NetworkSession* get();
    // Deletes the session with its queued packets; nothing when there is none.
    // Asked for inside the session's update (from an SDK callback or a
    // listener) it is held: the session is no longer the instance at once,
    // delivers nothing more and is deleted when its update returns.
    static void destroy();
    static NetworkSession* instance() { return mInstance; }

    void connect(const char* userName, const char* country, const char* language);
    void update();
    void registerPacketHandler(INetworkListener* listener) { mListener = listener; }
    void setState(int32_t state);
    void setHostId(int32_t id) { mHostId = id; }
    int32_t queuedCount() const;

    void handlePacket(uint8_t type, PacketReader& reader) override;
    // The same as handlePacket with a reader over the sender's id and the
    // payload, the queued reader made from them directly.
    void queuePacket(uint8_t type, int32_t senderId, const void* payload, int32_t length);
    void connected() override {}
    void disconnected() override;
    void onGameCreated() override;
    void onError() override;
    void onClientDisconnected(int32_t playerId) override;

    ~NetworkSession() override;

private:
    friend struct NetworkSessionProbe;
    NetworkSession() = default;
    NetworkSession(const NetworkSession&) = delete;
    NetworkSession& operator=(const NetworkSession&) = delete;
    struct TEntry {
        uint8_t type;
        PacketReader reader;
        TEntry* next;
    };
    // Queues `entry` behind the others; the session owns it.
    void append(TEntry* entry);
    // A delivered entry is kept, its reader's buffer with it, for a later
    // queuePacket; beyond SPARE_ENTRIES it is deleted.
    void release(TEntry* entry);
    enum : int32_t { SPARE_ENTRIES = 64 };

    static NetworkSession* mInstance;
    INetworkListener* mListener = nullptr;
    TEntry* mHead = nullptr;
    TEntry* mTail = nullptr;
    TEntry* mSpare = nullptr;  // linked by next
    int32_t mSpareCount = 0;
    int32_t mState = 0;
    int32_t mHostId = 0;
    char* mUserName = nullptr;
    bool mUpdating = false;
    bool mDestroyHeld = false;
};

// The diagnostic listener of the test-data exchange: checks type-116 test
// data (a count, then that many values each equal to its index).
class GamePacketHandler : public Vexor::VexorStateEventHandler, public INetworkListener {
public:
    struct TTestData {
        int32_t senderId = 0;
        int32_t count = 0;
        bool receivedProperly = false;
        time_t receiveTime = 0;
    };

    static GamePacketHandler* get();
    void handlePacket(uint8_t type, PacketReader& reader) override;
    void onVexorStateChange(Vexor::VexorStateProvider* provider, uint32_t userIndex,
                            Vexor::VexorStateProvider::VexorState oldState,
                            Vexor::VexorStateProvider::VexorState newState, Vexor::VexorError error) override;
    void connected() override;
    void disconnected() override;
    void onGameCreated() override;
    void onError() override;
    void onClientDisconnected(int32_t playerId) override;

    // Raised by each test-data record.
    bool mNewData = false;

private:
    friend struct GamePacketHandlerProbe;
    GamePacketHandler() = default;
    static GamePacketHandler* m_Instance;
    TTestData* mData = nullptr;
};

}  // namespace GR4
}  // namespace vdl
