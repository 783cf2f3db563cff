// Packed property table: one memory block (pool 2) holding `count` 8-byte
// entries followed by the value slots in entry order. An entry's offset is the
// address of its slot minus the address of the entry. Slot sizes come from the
// ids' types: the stored size for direct values (a multiple of 4),
// sizeof(void*) for pointer values, 0 otherwise; slots are 4-byte aligned.
// The raw table moves bytes only and never runs value code.
#pragma once

#include <cstdint>

#include "krt/ptable/CPropDef.h"

namespace vdl {

class ptable_raw {
public:
    static constexpr uint32_t INVALID_PROPERTY = 0xFFFFFFFF;

    struct TEntry {
        uint32_t mOffset;    // slot address - entry address
        uint16_t mId;        // CPropDef id
        uint16_t mModified;  // 1 when the value changed since the flag was cleared
    };
    static_assert(sizeof(TEntry) == 8, "entries are 8 bytes");

    constexpr ptable_raw() : mBlock(nullptr), mCount(0), mValueBytes(0), mCapacity(0) {}
    // Frees the block; values are not destroyed.
    ~ptable_raw();
    ptable_raw(const ptable_raw&) = delete;
    ptable_raw& operator=(const ptable_raw&) = delete;

    // Opens n entries with the given ids at `position` (at most the count) and
    // their slots. New entries are flagged modified; the others keep their
    // flags. Returns the first new slot (values unconstructed); null for n = 0,
    // a position past the end (reported) or when no memory could be had (the
    // table is then unchanged).
    void* insert(uint32_t position, const CPropDef* ids, uint32_t n);
    // Removes entries [first, end) and their slots without destroying values.
    // Nothing when first is not below end; `end` is clamped to the count.
    void remove(uint32_t first, uint32_t end);
    // Grows the block to exactly `bytes` when the capacity is smaller. False
    // when no memory could be had.
    bool reserve(uint32_t bytes);
    // Shrinks the block to exactly the bytes in use; frees it when that is 0.
    void compact_memory();

    // Bytes of the slots of entries [first, end).
    uint32_t get_total_size(uint32_t first, uint32_t end) const;
    // Bytes of slots for these ids.
    static uint32_t get_total_size(const CPropDef* ids, uint32_t n);
    // Slot bytes of one id (0 for ids without a type).
    static uint32_t get_slot_size(CPropDef id);

    // CRC-32 of the value area.
    uint32_t compute_data_crc32() const;
    // Text-rule CRC-32 (bytes of 0x80 and above count as 0) of entries and values.
    uint32_t compute_full_crc32() const;

    uint32_t size() const { return mCount; }
    uint32_t get_value_bytes() const { return mValueBytes; }
    uint32_t get_capacity() const { return mCapacity; }
    const void* get_block() const { return mBlock; }

    TEntry& entry(uint32_t index) { return reinterpret_cast<TEntry*>(mBlock)[index]; }
    const TEntry& entry(uint32_t index) const {
        return reinterpret_cast<const TEntry*>(mBlock)[index];
    }
    // Slot of an entry (index below the count).
    void* slot(uint32_t index) {
        return reinterpret_cast<uint8_t*>(&entry(index)) + entry(index).mOffset;
    }
    const void* slot(uint32_t index) const {
        return reinterpret_cast<const uint8_t*>(&entry(index)) + entry(index).mOffset;
    }

protected:
    uint8_t* values() { return static_cast<uint8_t*>(mBlock) + 8u * mCount; }
    const uint8_t* values() const { return static_cast<const uint8_t*>(mBlock) + 8u * mCount; }
    // Offset of entry `index`'s slot in the value area; the value bytes for index = count.
    uint32_t value_offset(uint32_t index) const;

    void* mBlock;
    uint32_t mCount;
    uint32_t mValueBytes;
    uint32_t mCapacity;
};

}  // namespace vdl
