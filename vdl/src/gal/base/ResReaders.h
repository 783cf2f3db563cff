// Strict readers of shader-resource cells: each answers false for a cell of
// another kind, so malformed entries fail instead of reading defaults.
#pragma once

#include <cstdint>
#include <cstring>

#include "krt/strings/CRC32.h"
#include "krt/strings/HashString.h"
#include "res/CResContext.h"
#include "res/CResLock.h"

namespace vdl {
namespace gal {
namespace resread {

using TName = krt::HashString<krt::CHStrMgrNS>;

// An identifier cell.
inline bool Id(const res::CResLock& lock, TName& out) {
    if (lock.Type() != res::eId || lock.GetRes() == nullptr || lock.GetRes()->mContext == nullptr) return false;
    const TName* id = lock.GetRes()->mContext->GetID(lock.GetCell()->mValue);
    if (id == nullptr) return false;
    out = *id;
    return true;
}

// A single number (not a vector), its 32-bit payload as stored.
inline bool Bits(const res::CResLock& lock, uint32_t& out) {
    const res::CResData* cell = lock.GetCell();
    if (cell == nullptr || cell->Code() > 2 || cell->Count() != 0) return false;
    out = cell->mValue;
    return true;
}

inline bool IsNumber(const res::CResLock& lock) {
    uint32_t bits;
    return Bits(lock, bits);
}

// A single number read by its kind: unsigned and signed converted, float kept.
inline bool Float(const res::CResLock& lock, float& out) {
    if (!IsNumber(lock)) return false;
    out = lock.AsFloat(0.0f);
    return true;
}

inline float BitsToFloat(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A plain array (not a packed vector or binary array).
inline bool IsArray(const res::CResLock& lock) {
    return lock.GetCell() != nullptr && lock.GetCell()->IsPlainArray();
}

inline bool IsDict(const res::CResLock& lock) { return lock.Type() == res::eDict; }

// Name identity as hashed into run-time keys: every byte of the interned
// item's address.
inline void AddIdentity(krt::CRC32& crc, const TName& name) {
    const void* item = name.GetItem();
    uint8_t bytes[sizeof(void*)];
    std::memcpy(bytes, &item, sizeof bytes);
    crc.Add(bytes, sizeof bytes);
}

inline void AddU32(krt::CRC32& crc, uint32_t value) {
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    crc.Add(bytes, 4);
}

inline void AddPointer(krt::CRC32& crc, const void* pointer) {
    uint8_t bytes[sizeof(void*)];
    std::memcpy(bytes, &pointer, sizeof bytes);
    crc.Add(bytes, sizeof bytes);
}

}  // namespace resread
}  // namespace gal
}  // namespace vdl
