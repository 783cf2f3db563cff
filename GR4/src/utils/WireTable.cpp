/*
 * Moves records between their in-memory members and packed little-endian bytes by walking a table
 * of field descriptions. Encoding works out which conditional fields to send, writes the fields in
 * table order and ends with a zeroed trailer; decoding walks the same order and reads the flags
 * back from the record to learn which conditional fields follow. Both keep `at` for the next unit
 * and `unitAt` for the last one, so bit fields can share a unit. Half floats wait in a queue that
 * must be flushed before the result is complete. Repeat entries go through the same functions with
 * their own table.
 */
#include "utils/WireTable.h"

#include <cmath>
#include <cstring>

#include "utils/GameMath.h"

namespace vdl {
namespace GR4 {
namespace wire {

namespace {

uint32_t HeldSize(EHeld held) {
    switch (held) {
        case EHeld::eU8:
            return 1;
        case EHeld::eU16:
            return 2;
        case EHeld::eU32:
        case EHeld::eI32:
        case EHeld::eFloat:
            return 4;
        case EHeld::eBool:
            return sizeof(bool);
        case EHeld::eId:
            return sizeof(krtNetInt64);
        case EHeld::ePose:
            return sizeof(GPosQuat<float>);
        case EHeld::eNone:
            break;
    }
    return 0;
}

// Signed values travel as their two's complement word, -1 as 0xFFFFFFFF; kinds that are not
// integers give 0.
uint32_t GetInt(EHeld held, const void* value) {
    switch (held) {
        case EHeld::eU8:
            return *static_cast<const uint8_t*>(value);
        case EHeld::eU16:
            return *static_cast<const uint16_t*>(value);
        case EHeld::eU32:
            return *static_cast<const uint32_t*>(value);
        case EHeld::eI32:
            return uint32_t(*static_cast<const int32_t*>(value));
        case EHeld::eBool:
            return *static_cast<const bool*>(value) ? 1 : 0;
        default:
            return 0;
    }
}

// Narrow members keep the low bits, so 0x1FF put into an eU8 becomes 0xFF; a bool takes any
// nonzero word as true.
void SetInt(EHeld held, void* value, uint32_t word) {
    switch (held) {
        case EHeld::eU8:
            *static_cast<uint8_t*>(value) = uint8_t(word);
            break;
        case EHeld::eU16:
            *static_cast<uint16_t*>(value) = uint16_t(word);
            break;
        case EHeld::eU32:
            *static_cast<uint32_t*>(value) = word;
            break;
        case EHeld::eI32:
            *static_cast<int32_t*>(value) = int32_t(word);
            break;
        case EHeld::eBool:
            *static_cast<bool*>(value) = word != 0;
            break;
        default:
            break;
    }
}

// Low byte first whatever the processor's own order: 0x34, 0x12 give 0x1234. `width` may be at
// most 4, or the shift would pass the word's 32 bits.
uint32_t GetUnit(const uint8_t* bytes, uint32_t width) {
    uint32_t word = 0;
    for (uint32_t i = 0; i < width; ++i) word |= uint32_t(bytes[i]) << (8 * i);
    return word;
}

void PutUnit(uint8_t* bytes, uint32_t width, uint32_t word) {
    for (uint32_t i = 0; i < width; ++i) bytes[i] = uint8_t(word >> (8 * i));
}

// Shifting a 32-bit one by 32 is undefined, hence the separate case for a full word; 3 bits give
// the mask 7.
uint32_t SliceMask(const TField& field) { return field.bits >= 32 ? 0xFFFFFFFFu : (1u << field.bits) - 1; }

float GetFloat(const uint8_t* bytes) {
    const uint32_t word = GetUnit(bytes, 4);
    float value;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

void PutFloat(uint8_t* bytes, float value) {
    uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    PutUnit(bytes, 4, word);
}

// Elements lie side by side in the record, one held size apart. The const is cast away because
// `at` takes a mutable pointer; the encoder only reads through the result.
uint8_t* ElementOf(const TField& field, const void* record, uint32_t index) {
    return static_cast<uint8_t*>(field.at(const_cast<void*>(record))) + index * HeldSize(field.held);
}

// Halves are converted in one pass per record: the encoder queues the floats
// with their places, the decoder the halves with their members.
struct THalfQueue {
    // WriteElement and ReadElement flush a full queue before adding the next half, which keeps
    // `count` within these arrays.
    static constexpr uint32_t kSize = 16;
    float floats[kSize];
    uint16_t halves[kSize];
    // Borrowed places, in the output here and in the record below; both must stay valid until the
    // flush.
    uint8_t* bytes[kSize];
    float* values[kSize];
    uint32_t count = 0;
};

void FlushEncoded(THalfQueue& queue) {
    Float2Half(queue.halves, queue.floats, queue.count);
    for (uint32_t i = 0; i < queue.count; ++i) {
        queue.bytes[i][0] = uint8_t(queue.halves[i]);
        queue.bytes[i][1] = uint8_t(queue.halves[i] >> 8);
    }
    // Emptied, the queue can take further halves of the same record.
    queue.count = 0;
}

// False when a half read is not finite.
bool FlushDecoded(THalfQueue& queue) {
    Half2Float(queue.floats, queue.halves, queue.count);
    bool finite = true;
    for (uint32_t i = 0; i < queue.count; ++i) {
        *queue.values[i] = queue.floats[i];
        // A bad half does not stop the loop, so every queued value is stored even when the result
        // is false.
        finite = finite && std::isfinite(queue.floats[i]);
    }
    queue.count = 0;
    return finite;
}

// One element of a scalar field into `bytes` (its unit when shared).
void WriteElement(const TField& field, const void* value, uint8_t* bytes, uint32_t flagsValue, bool isFlags,
                  uint32_t whenBits, THalfQueue* queue = nullptr) {
    const uint32_t width = WireSize(field.wire);
    switch (field.wire) {
        case EWire::eU8:
        case EWire::eU16:
        case EWire::eU32: {
            uint32_t word = GetInt(field.held, value);
            // The record's own `When` bits are replaced by the ones really sent: held 0x0B with
            // whenBits 0x06 and nothing sent goes out as 0x09.
            if (isFlags) word = (word & ~whenBits) | flagsValue;
            if (field.bits == 0) {
                PutUnit(bytes, width, word);
            } else {
                // A field that is not shared starts its unit from zero and shared ones OR into it,
                // so the unit's owner must come first in the table. The shift binds tighter than
                // the OR: 0xD in 3 bits at shift 5 adds 0xA0.
                const uint32_t unit = field.shared ? GetUnit(bytes, width) : 0;
                PutUnit(bytes, width, unit | (word & SliceMask(field)) << field.shift);
            }
            break;
        }
        case EWire::eF32:
            PutFloat(bytes, *static_cast<const float*>(value));
            break;
        case EWire::eHalf: {
            // A queued half's bytes are filled in by a later flush. Without a queue it is written
            // at once, which Decode relies on when it rebuilds a cut field.
            if (queue != nullptr) {
                if (queue->count == THalfQueue::kSize) FlushEncoded(*queue);
                queue->floats[queue->count] = *static_cast<const float*>(value);
                queue->bytes[queue->count++] = bytes;
                break;
            }
            uint16_t half;
            Float2Half(&half, static_cast<const float*>(value), 1);
            PutUnit(bytes, 2, half);
            break;
        }
        case EWire::eId: {
            const krtNetInt64& id = *static_cast<const krtNetInt64*>(value);
            PutUnit(bytes, 4, id.mLow);
            PutUnit(bytes + 4, 4, id.mHigh);
            break;
        }
        case EWire::ePose: {
            const GPosQuat<float>& pose = *static_cast<const GPosQuat<float>*>(value);
            // Position, then quaternion with w last, 28 bytes in all; ReadElement expects the same
            // order.
            const float values[7] = {pose.mPos.x,  pose.mPos.y,  pose.mPos.z, pose.mQuat.x,
                                     pose.mQuat.y, pose.mQuat.z, pose.mQuat.w};
            for (uint32_t i = 0; i < 7; ++i) PutFloat(bytes + 4 * i, values[i]);
            break;
        }
        case EWire::ePad:
        case EWire::eRepeat:
            break;
    }
}

// One element from `bytes`; false when a check fails.
bool ReadElement(const TField& field, const uint8_t* bytes, void* value, THalfQueue* queue = nullptr) {
    switch (field.wire) {
        case EWire::eU8:
        case EWire::eU16:
        case EWire::eU32: {
            uint32_t word = GetUnit(bytes, WireSize(field.wire));
            if (field.bits != 0) word = (word >> field.shift) & SliceMask(field);
            // The limit is exclusive and 0 means none: `below` 5 accepts 0 to 4. It is tested on
            // the extracted slice, before the member is touched.
            if (field.below != 0 && word >= field.below) return false;
            SetInt(field.held, value, word);
            return true;
        }
        case EWire::eF32: {
            const float read = GetFloat(bytes);
            *static_cast<float*>(value) = read;
            return std::isfinite(read);
        }
        case EWire::eHalf: {
            const uint16_t half = uint16_t(GetUnit(bytes, 2));
            // True here means just that the half was queued; whether it is finite comes out in
            // FlushDecoded.
            if (queue != nullptr) {
                if (queue->count == THalfQueue::kSize && !FlushDecoded(*queue)) return false;
                queue->halves[queue->count] = half;
                queue->values[queue->count++] = static_cast<float*>(value);
                return true;
            }
            float read;
            Half2Float(&read, &half, 1);
            *static_cast<float*>(value) = read;
            return std::isfinite(read);
        }
        case EWire::eId: {
            krtNetInt64& id = *static_cast<krtNetInt64*>(value);
            id.mLow = GetUnit(bytes, 4);
            id.mHigh = GetUnit(bytes + 4, 4);
            return true;
        }
        case EWire::ePose: {
            float values[7];
            double length2 = 0.0;
            for (uint32_t i = 0; i < 7; ++i) {
                values[i] = GetFloat(bytes + 4 * i);
                if (!std::isfinite(values[i])) return false;
                // Summed in double, where even the largest float squared stays finite. The bounds
                // below admit lengths from 0.5 to 2, and the quaternion is stored as read, not
                // normalized.
                if (i >= 3) length2 += double(values[i]) * values[i];
            }
            // Far from unit length, an orientation's direction would overflow.
            if (!(length2 >= 0.25 && length2 <= 4.0)) return false;
            GPosQuat<float>& pose = *static_cast<GPosQuat<float>*>(value);
            pose.mPos = GVec3<float>(values[0], values[1], values[2]);
            pose.mQuat = GQuat(values[3], values[4], values[5], values[6]);
            return true;
        }
        case EWire::ePad:
        case EWire::eRepeat:
            break;
    }
    return true;
}

uint32_t FieldBytes(const TField& field) {
    // A shared field lives in bytes its unit's owner has already counted, and a repeat's size
    // depends on its entry count, so neither has a size of its own here.
    if (field.shared || field.wire == EWire::eRepeat) return 0;
    return WireSize(field.wire) * field.count;
}

// The flags the record carries: its `When` bits only with the fields they announce.
uint32_t SentFlags(const TTable& table, uint32_t held) {
    // With one bit per `when`, masking gives the same answer as the loop. A `when` of several bits
    // is sent whole or not at all: for 0x06, held 0x02 sends nothing and held 0x06 sends both
    // bits.
    if (table.singleBitWhens) return held & table.whenBits;
    uint32_t sent = 0;
    for (uint32_t index = 0; index < table.count; ++index) {
        const uint32_t when = table.fields[index].when;
        if (when != 0 && (held & when) == when) sent |= when;
    }
    return sent;
}

uint32_t HeldFlags(const TTable& table, const void* record) {
    const TField& flags = table.fields[table.flagsField];
    return flags.at != nullptr ? GetInt(flags.held, ElementOf(flags, record, 0)) : 0;
}

uint32_t EncodeFields(const TTable& table, const void* record, uint8_t* out, uint32_t fieldCount) {
    const uint32_t whenBits = table.whenBits;
    const uint32_t sent = whenBits != 0 ? SentFlags(table, HeldFlags(table, record)) : 0;
    THalfQueue halves;
    uint32_t at = 0, unitAt = 0;
    for (uint32_t index = 0; index < fieldCount; ++index) {
        const TField& field = table.fields[index];
        if (field.when != 0 && (sent & field.when) != field.when) continue;
        // A shared field goes back to the last unit: after a two-byte owner at offset 4, `at` is 6
        // but the slice is written at 4.
        const uint32_t offset = field.shared ? unitAt : at;
        if (field.wire == EWire::ePad) {
            std::memset(out + offset, 0, field.count);
        } else if (field.wire == EWire::eRepeat) {
            const TField& countField = table.fields[field.countField];
            uint32_t entries = GetInt(countField.held, ElementOf(countField, record, 0));
            if (entries > field.count) entries = field.count;
            const uint8_t* first = static_cast<const uint8_t*>(field.at(const_cast<void*>(record)));
            for (uint32_t entry = 0; entry < entries; ++entry) {
                // The nested call flushes its own halves and adds its own trailer before it
                // returns the bytes written.
                at += Encode(*field.entry, first + entry * field.entrySize, out + at);
            }
            continue;
        } else {
            const bool isFlags = whenBits != 0 && index == table.flagsField;
            for (uint32_t element = 0; element < field.count; ++element) {
                WriteElement(field, ElementOf(field, record, element), out + offset + element * WireSize(field.wire),
                             sent, isFlags, whenBits, &halves);
            }
        }
        if (!field.shared) {
            unitAt = offset;
            at = offset + FieldBytes(field);
        }
    }
    // Until this flush the places of the last queued halves in `out` are still unwritten.
    FlushEncoded(halves);
    std::memset(out + at, 0, table.trailer);
    return at + table.trailer;
}

// The bytes of the run of conditional fields starting at `first`.
uint32_t RunBytes(const TTable& table, uint32_t first) {
    uint32_t bytes = 0;
    for (uint32_t index = first; index < table.count && table.fields[index].when == table.fields[first].when; ++index) {
        bytes += FieldBytes(table.fields[index]);
    }
    return bytes;
}

}  // namespace

uint32_t Encode(const TTable& table, const void* record, uint8_t* out) {
    return EncodeFields(table, record, out, table.count);
}

// Stops before the first field past the required ones, but still appends the trailer.
uint32_t EncodeRequired(const TTable& table, const void* record, uint8_t* out) {
    return EncodeFields(table, record, out, table.required);
}

// `ok` is set at the very end, so an early return means failure. By then the record may be partly
// overwritten, and halves still queued have not reached it.
TRead Decode(const TTable& table, const uint8_t* bytes, uint32_t size, void* record, ECut cut) {
    TRead read;
    if (bytes == nullptr) return read;
    const bool keep = cut == ECut::eKeepHeld;
    THalfQueue halves;
    uint32_t end = size, at = 0, unitAt = 0;
    uint32_t flags = 0;
    for (uint32_t index = 0; index < table.count; ++index) {
        const TField& field = table.fields[index];
        // With trailer 4 and `at` 12, size 20 leaves the optional fields bytes 12 to 15, while
        // size 14 leaves them none.
        if (index == table.required && table.trailer != 0) {
            // Past the required fields the last `trailer` bytes hold nothing.
            end = size - at >= table.trailer ? size - table.trailer : at;
        }
        if (field.when != 0) {
            // `flags` stays 0 until the flags field has been read, so that field must precede the
            // conditional ones.
            if ((flags & field.when) != field.when) continue;
            const bool runStarts = index == 0 || table.fields[index - 1].when != field.when;
            // The test is made once, at the run's first field. A run that does not fit ends the
            // reading altogether, and the record still counts as read.
            if (table.wholeParts && runStarts && !keep && end - at < RunBytes(table, index)) break;
        }
        const uint32_t offset = field.shared ? unitAt : at;
        if (field.wire == EWire::eRepeat) {
            const TField& countField = table.fields[field.countField];
            // The count is taken from the record, so its field has to be decoded before the
            // repeat.
            void* countValue = ElementOf(countField, record, 0);
            const uint32_t entryBytes = MaxSize(*field.entry);
            uint32_t entries = GetInt(countField.held, countValue);
            if (entries > field.count) entries = field.count;
            // The count is cut to what the array holds and then to the whole entries present: a
            // count of 5 with room for 4, 30 bytes left and 12-byte entries gives 2.
            if (entries > (end - at) / entryBytes) entries = (end - at) / entryBytes;
            uint8_t* first = static_cast<uint8_t*>(field.at(record));
            for (uint32_t entry = 0; entry < entries; ++entry, at += entryBytes) {
                if (!Decode(*field.entry, bytes + at, entryBytes, first + entry * field.entrySize).ok) return read;
            }
            // The member must match the entries really decoded, not the number the bytes claimed.
            SetInt(countField.held, countValue, entries);
            continue;
        }
        const uint32_t width = WireSize(field.wire);
        // FieldBytes gives 0 for a shared field, yet its unit still has to lie within the bytes
        // present.
        const uint32_t fieldBytes = field.shared ? width * field.count : FieldBytes(field);
        const uint32_t left = offset <= end ? end - offset : 0;
        if (left < fieldBytes) {
            if (!keep) {
                // A record may end after its required fields; one cut inside them fails.
                if (index < table.required) return read;
                break;
            }
            // The bytes there are, over the held value's; the rest keeps it.
            if (field.wire != EWire::ePad && left != 0) {
                // Large enough for the longest element, the 28-byte pose.
                uint8_t unit[32] = {};
                const uint32_t whole = left / width;
                for (uint32_t element = 0; element <= whole && element < field.count; ++element) {
                    void* value = ElementOf(field, record, element);
                    const uint32_t have = element < whole ? width : left - whole * width;
                    if (have == 0) break;
                    // The held value is encoded first and the bytes present are laid over it. As
                    // the low bytes come first, a held 0x11223344 that receives just 0x88, 0x99
                    // becomes 0x11229988. No queue is passed, because the unit is read back
                    // straight away.
                    WriteElement(field, value, unit, 0, false, 0);
                    std::memcpy(unit, bytes + offset + element * width, have);
                    if (!ReadElement(field, unit, value)) return read;
                }
            }
            break;
        }
        if (field.wire != EWire::ePad) {
            for (uint32_t element = 0; element < field.count; ++element) {
                if (!ReadElement(field, bytes + offset + element * width, ElementOf(field, record, element), &halves)) {
                    return read;
                }
            }
            // Pads, repeats and fields completed from held values are not counted.
            ++read.fields;
            read.present |= field.when;
            // Integer members are stored at once, not queued, so the flags just read are already
            // in the record.
            if (index == table.flagsField && table.whenBits != 0) flags = HeldFlags(table, record);
        }
        if (!field.shared) {
            unitAt = offset;
            at = offset + fieldBytes;
        }
    }
    // The last halves are stored and checked here, so `ok` must wait for this result.
    if (!FlushDecoded(halves)) return read;
    read.ok = true;
    return read;
}

namespace unrolled {

// Unlike the queue's flush above, this leaves `count` as it was; a second flush of the same state
// would convert and write the same halves again.
void FlushEncoded(TState& state) {
    Float2Half(state.halves, state.floats, state.count);
    for (uint32_t i = 0; i < state.count; ++i) {
        state.places[i][0] = uint8_t(state.halves[i]);
        state.places[i][1] = uint8_t(state.halves[i] >> 8);
    }
}

// Stores every value even after one that is not finite, and leaves `count` unchanged too.
bool FlushDecoded(TState& state) {
    Half2Float(state.floats, state.halves, state.count);
    bool finite = true;
    for (uint32_t i = 0; i < state.count; ++i) {
        *state.values[i] = state.floats[i];
        finite = finite && std::isfinite(state.floats[i]);
    }
    return finite;
}

}  // namespace unrolled

}  // namespace wire
}  // namespace GR4
}  // namespace vdl
