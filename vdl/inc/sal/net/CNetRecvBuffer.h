// Receive buffer of a platform socket: bytes between the read and the write
// position are unread. The block grows to exactly what is needed, compacts in
// place before growing and never shrinks while the socket lives.
#pragma once

#include <cstdint>

namespace vdl {
namespace sal {

class CNetRecvBuffer {
public:
    CNetRecvBuffer() : mData(nullptr), mCapacity(0), mWrite(0), mRead(0) {}
    ~CNetRecvBuffer();
    CNetRecvBuffer(const CNetRecvBuffer&) = delete;
    CNetRecvBuffer& operator=(const CNetRecvBuffer&) = delete;

    // Room for n more bytes; false only when memory runs out (the old block
    // is then kept).
    bool SpaceNeeded(int n);
    // The first free byte, or null when no byte is free.
    uint8_t* WriteBufferPtr() { return FreeSize() > 0 ? mData + mWrite : nullptr; }
    int FreeSize() const { return mCapacity - mWrite; }
    // Advances the write position when n ≥ 0 and the bytes fit.
    void SetWrittenData(int n);
    int GetWrittenData() const { return mWrite - mRead; }
    // Copies min(len, unread) bytes and advances the read position; returns the count.
    int ReadData(void* destination, int len);
    int Capacity() const { return mCapacity; }

private:
    uint8_t* mData;  // pool 2
    int32_t mCapacity;
    int32_t mWrite;
    int32_t mRead;
};

}  // namespace sal
}  // namespace vdl
