// Field tables of wire records. A table lists a record's fields in wire order;
// each field's offset follows from the widths of the fields before it, so a
// table states a layout once and the same table encodes a record struct into
// bytes, decodes bytes into it and checks what it read: numbers finite, a
// pose's quaternion near unit length, values below a field's bound, repeated
// entries no more than the bytes left hold. Little-endian throughout; halves
// are IEEE binary16, floats binary32.
//
// A table is built from constexpr fields that name the struct member holding
// each value, e.g.
//   constexpr TField kFields[] = {
//       Field<&TKill::victim>("victim", EWire::eU8).Bits(4, 4),
//       Field<&TKill::killer>("killer", EWire::eU8).Bits(0, 4).Shared(),
//   };
// Fields of a variable record may be conditional (present when given bits of
// the table's flags field are set) and a record may end in unused bytes.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "krt/net/krtNetInt64.h"
#include "numeric/GPosQuat.h"

namespace vdl {
namespace GR4 {
namespace wire {

enum class EWire : uint8_t {
    eU8,
    eU16,
    eU32,
    eF32,     // finite
    eHalf,    // finite
    eId,      // krtNetInt64: low word, then high word
    ePose,    // position (3 floats), quaternion x, y, z, w (4 floats): finite, |q|^2 in [0.25, 4]
    ePad,     // `count` bytes, written 0, not read
    eRepeat,  // entries of another table; the count is the value of field `countField`
};

// How a member holds its value.
enum class EHeld : uint8_t { eNone, eU8, eU16, eU32, eI32, eBool, eFloat, eId, ePose };

struct TTable;

struct TField {
    const char* name = "";
    EWire wire = EWire::ePad;
    EHeld held = EHeld::eNone;
    uint8_t count = 1;                    // array elements; pad bytes; the most entries of a repeat
    void* (*at)(void* record) = nullptr;  // the member, in the record passed to Encode or Decode
    uint8_t shift = 0;                    // a slice of the wire unit: bits [shift, shift + bits)
    uint8_t bits = 0;                     // 0: the whole unit
    bool shared = false;                  // in the previous field's unit
    uint32_t when = 0;                    // present when all these bits of the flags field are set
    uint32_t below = 0;                   // a decoded value must be below it; 0: unchecked
    const TTable* entry = nullptr;        // eRepeat: the entry's table
    uint16_t entrySize = 0;               // eRepeat: sizeof the entry struct
    uint8_t countField = 0;               // eRepeat: the field holding the entry count

    constexpr TField Bits(uint8_t from, uint8_t width) const {
        TField field = *this;
        field.shift = from, field.bits = width;
        return field;
    }
    constexpr TField Shared() const {
        TField field = *this;
        field.shared = true;
        return field;
    }
    constexpr TField When(uint32_t flagBits) const {
        TField field = *this;
        field.when = flagBits;
        return field;
    }
    constexpr TField Below(uint32_t bound) const {
        TField field = *this;
        field.below = bound;
        return field;
    }
};

struct TTable {
    const char* name;
    const TField* fields;
    uint8_t count;
    uint8_t required;       // leading fields a record must hold whole
    uint8_t flagsField;     // the field `When` refers to
    uint8_t trailer;        // unused bytes after the fields, written 0
    bool wholeParts;        // a run of conditional fields is read whole or not at all
    uint32_t whenBits;      // every field's `When` bits together
    bool singleBitWhens;    // each `When` is one bit
};

// How Decode treats a record that ends inside a field past the required ones.
enum class ECut : uint8_t {
    eStop,      // reading stops before the field
    eKeepHeld,  // the field takes the bytes there are over the value held (an
                // absent field keeps the held value whole)
};

struct TRead {
    bool ok = false;       // false: shorter than the required fields, or a check failed
    uint32_t fields = 0;   // fields read whole (pads and repeats not counted)
    uint32_t present = 0;  // the `When` bits of the conditional fields read whole
};

// The bytes of the record with every field present (repeats at their most).
constexpr uint32_t WireSize(EWire wire) {
    switch (wire) {
        case EWire::eU8:
        case EWire::ePad:
            return 1;
        case EWire::eU16:
        case EWire::eHalf:
            return 2;
        case EWire::eU32:
        case EWire::eF32:
            return 4;
        case EWire::eId:
            return 8;
        case EWire::ePose:
            return 28;
        case EWire::eRepeat:
            return 0;
    }
    return 0;
}
constexpr uint32_t MaxSize(const TTable& table) {
    uint32_t size = table.trailer;
    for (uint32_t index = 0; index < table.count; ++index) {
        const TField& field = table.fields[index];
        if (field.shared) continue;
        size += field.wire == EWire::eRepeat ? field.count * MaxSize(*field.entry) : WireSize(field.wire) * field.count;
    }
    return size;
}

// Writes the record's present fields; returns the length (at most MaxSize).
uint32_t Encode(const TTable& table, const void* record, uint8_t* out);
// Writes only the required fields and the trailer.
uint32_t EncodeRequired(const TTable& table, const void* record, uint8_t* out);
// Reads `size` bytes into the record's members; members of fields not read
// keep their values.
TRead Decode(const TTable& table, const uint8_t* bytes, uint32_t size, void* record, ECut cut = ECut::eStop);

// A fixed record (a struct of `mBytes`) or a plain item (an id, a word) holding
// the bytes `info` encodes to.
template <class TRecord, class TInfo>
TRecord EncodeAs(const TTable& table, const TInfo& info) {
    uint8_t bytes[sizeof(TRecord)] = {};
    Encode(table, &info, bytes);
    TRecord record;
    std::memcpy(&record, bytes, sizeof record);
    return record;
}
template <class TInfo>
bool DecodeInto(const TTable& table, const uint8_t* bytes, uint32_t size, TInfo& out) {
    return Decode(table, bytes, size, &out).ok;
}

// --- the same tables unrolled at compile time ---
//
// For records on a hot path: EncodeUnrolled<kTable> and DecodeUnrolled<kTable>
// do what Encode and Decode (ECut::eStop) do, with the table's fields known
// to the compiler. They take tables of whole-unit integers, floats, halves
// and pads, conditional fields included, without bit slices, repeats or a
// trailer (a static_assert says so).

namespace unrolled {

struct TState {
    static constexpr uint32_t kHalves = 16;
    uint32_t at = 0;
    uint32_t flags = 0;
    uint32_t count = 0;
    uint32_t fields = 0;
    uint32_t present = 0;
    bool failed = false;
    float floats[kHalves];
    uint16_t halves[kHalves];
    uint8_t* places[kHalves];
    float* values[kHalves];
};

template <EHeld H>
uint32_t Get(const void* value) {
    if constexpr (H == EHeld::eU8) return *static_cast<const uint8_t*>(value);
    if constexpr (H == EHeld::eU16) return *static_cast<const uint16_t*>(value);
    if constexpr (H == EHeld::eU32) return *static_cast<const uint32_t*>(value);
    if constexpr (H == EHeld::eI32) return uint32_t(*static_cast<const int32_t*>(value));
    if constexpr (H == EHeld::eBool) return *static_cast<const bool*>(value) ? 1 : 0;
    return 0;
}
template <EHeld H>
void Set(void* value, uint32_t word) {
    if constexpr (H == EHeld::eU8) *static_cast<uint8_t*>(value) = uint8_t(word);
    if constexpr (H == EHeld::eU16) *static_cast<uint16_t*>(value) = uint16_t(word);
    if constexpr (H == EHeld::eU32) *static_cast<uint32_t*>(value) = word;
    if constexpr (H == EHeld::eI32) *static_cast<int32_t*>(value) = int32_t(word);
    if constexpr (H == EHeld::eBool) *static_cast<bool*>(value) = word != 0;
}

template <const TTable& T, size_t I>
void EncodeField(const void* record, uint8_t* out, uint32_t sent, TState& state) {
    constexpr TField field = T.fields[I];
    static_assert(field.bits == 0 && !field.shared && field.wire != EWire::eRepeat && field.wire != EWire::ePose &&
                      field.wire != EWire::eId && (field.count == 1 || field.wire == EWire::ePad),
                  "an unrolled table holds whole-unit scalars and pads");
    if constexpr (field.when != 0) {
        if ((sent & field.when) != field.when) return;
    }
    uint8_t* place = out + state.at;
    if constexpr (field.wire == EWire::ePad) {
        std::memset(place, 0, field.count);
        state.at += field.count;
    } else {
        const void* value = field.at(const_cast<void*>(record));
        if constexpr (field.wire == EWire::eHalf) {
            state.floats[state.count] = *static_cast<const float*>(value);
            state.places[state.count++] = place;
        } else if constexpr (field.wire == EWire::eF32) {
            uint32_t word;
            std::memcpy(&word, value, 4);
            for (uint32_t byte = 0; byte < 4; ++byte) place[byte] = uint8_t(word >> (8 * byte));
        } else {
            uint32_t word = Get<field.held>(value);
            if constexpr (T.whenBits != 0 && I == T.flagsField) word = (word & ~T.whenBits) | sent;
            for (uint32_t byte = 0; byte < WireSize(field.wire); ++byte) place[byte] = uint8_t(word >> (8 * byte));
        }
        state.at += WireSize(field.wire);
    }
}

// False to stop reading (state.failed tells a refusal).
template <const TTable& T, size_t I>
bool DecodeField(const uint8_t* bytes, uint32_t size, void* record, TState& state) {
    constexpr TField field = T.fields[I];
    if constexpr (field.when != 0) {
        if ((state.flags & field.when) != field.when) return true;
    }
    constexpr uint32_t width = field.wire == EWire::ePad ? field.count : WireSize(field.wire);
    if (size - state.at < width) {
        state.failed = I < T.required;
        return false;
    }
    const uint8_t* place = bytes + state.at;
    state.at += width;
    if constexpr (field.wire != EWire::ePad) {
        void* value = field.at(record);
        if constexpr (field.wire == EWire::eHalf) {
            state.halves[state.count] = uint16_t(place[0] | place[1] << 8);
            state.values[state.count++] = static_cast<float*>(value);
        } else if constexpr (field.wire == EWire::eF32) {
            const uint32_t word = uint32_t(place[0]) | uint32_t(place[1]) << 8 | uint32_t(place[2]) << 16 |
                                  uint32_t(place[3]) << 24;
            float read;
            std::memcpy(&read, &word, 4);
            *static_cast<float*>(value) = read;
            if (!std::isfinite(read)) {
                state.failed = true;
                return false;
            }
        } else {
            uint32_t word = 0;
            for (uint32_t byte = 0; byte < width; ++byte) word |= uint32_t(place[byte]) << (8 * byte);
            if constexpr (field.below != 0) {
                if (word >= field.below) {
                    state.failed = true;
                    return false;
                }
            }
            Set<field.held>(value, word);
            if constexpr (I == T.flagsField) state.flags = word;
        }
        ++state.fields;
        state.present |= field.when;
    }
    return true;
}

void FlushEncoded(TState& state);
bool FlushDecoded(TState& state);

constexpr uint32_t HalfCount(const TTable& table) {
    uint32_t count = 0;
    for (uint32_t index = 0; index < table.count; ++index) count += table.fields[index].wire == EWire::eHalf ? 1 : 0;
    return count;
}

template <const TTable& T, size_t... I>
uint32_t Encode(const void* record, uint8_t* out, std::index_sequence<I...>) {
    static_assert(HalfCount(T) <= TState::kHalves, "the halves fit one conversion pass");
    static_assert(T.trailer == 0 && !T.wholeParts, "an unrolled table has no trailer and reads fields one by one");
    uint32_t sent = 0;
    if constexpr (T.whenBits != 0) {
        static_assert(T.singleBitWhens, "an unrolled table's conditions are single flag bits");
        sent = Get<T.fields[T.flagsField].held>(T.fields[T.flagsField].at(const_cast<void*>(record))) & T.whenBits;
    }
    TState state;
    (EncodeField<T, I>(record, out, sent, state), ...);
    FlushEncoded(state);
    return state.at;
}

template <const TTable& T, size_t... I>
TRead Decode(const uint8_t* bytes, uint32_t size, void* record, std::index_sequence<I...>) {
    static_assert(HalfCount(T) <= TState::kHalves, "the halves fit one conversion pass");
    TRead read;
    if (bytes == nullptr) return read;
    TState state;
    (DecodeField<T, I>(bytes, size, record, state) && ...);
    if (state.failed || !FlushDecoded(state)) return read;
    read.ok = true;
    read.fields = state.fields;
    read.present = state.present;
    return read;
}

}  // namespace unrolled

template <const TTable& T>
uint32_t EncodeUnrolled(const void* record, uint8_t* out) {
    return unrolled::Encode<T>(record, out, std::make_index_sequence<T.count>());
}
// As Decode with ECut::eStop.
template <const TTable& T>
TRead DecodeUnrolled(const uint8_t* bytes, uint32_t size, void* record) {
    return unrolled::Decode<T>(bytes, size, record, std::make_index_sequence<T.count>());
}

// --- building fields ---

template <class>
struct TMemberOf;
template <class C, class M>
struct TMemberOf<M C::*> {
    using Class = C;
    using Member = M;
};

template <class T>
constexpr EHeld HeldOf() {
    using U = std::remove_cv_t<std::remove_all_extents_t<T>>;
    if (std::is_same<U, bool>::value) return EHeld::eBool;
    if (std::is_same<U, uint8_t>::value) return EHeld::eU8;
    if (std::is_same<U, uint16_t>::value) return EHeld::eU16;
    if (std::is_same<U, uint32_t>::value) return EHeld::eU32;
    if (std::is_same<U, int32_t>::value) return EHeld::eI32;
    if (std::is_same<U, float>::value) return EHeld::eFloat;
    if (std::is_same<U, krtNetInt64>::value) return EHeld::eId;
    if (std::is_same<U, GPosQuat<float>>::value) return EHeld::ePose;
    return EHeld::eNone;
}

template <auto M>
void* MemberAt(void* record) {
    using C = typename TMemberOf<decltype(M)>::Class;
    return &(static_cast<C*>(record)->*M);
}
template <auto M, unsigned I>
void* ElementAt(void* record) {
    using C = typename TMemberOf<decltype(M)>::Class;
    return &(static_cast<C*>(record)->*M)[I];
}

// A field held by member M (an array member: all its elements in a row).
template <auto M>
constexpr TField Field(const char* name, EWire wire) {
    using T = typename TMemberOf<decltype(M)>::Member;
    static_assert(HeldOf<T>() != EHeld::eNone, "a member type the tables hold");
    TField field;
    field.name = name, field.wire = wire, field.held = HeldOf<T>();
    field.count = uint8_t(std::is_array<T>::value ? std::extent<T>::value : 1);
    field.at = &MemberAt<M>;
    return field;
}
// A field held by element I of array member M.
template <auto M, unsigned I>
constexpr TField Element(const char* name, EWire wire) {
    using T = typename TMemberOf<decltype(M)>::Member;
    static_assert(std::is_array<T>::value && I < std::extent<T>::value, "an element of an array member");
    TField field;
    field.name = name, field.wire = wire, field.held = HeldOf<T>();
    field.at = &ElementAt<M, I>;
    return field;
}
constexpr TField Pad(uint8_t bytes) {
    TField field;
    field.name = "unused", field.count = bytes;
    return field;
}
// Up to `most` entries of struct E (table `entry`) in array member M; the
// count is held by field number `countField`.
template <auto M, class E>
constexpr TField Repeat(const char* name, const TTable& entry, uint8_t most, uint8_t countField) {
    TField field;
    field.name = name, field.wire = EWire::eRepeat, field.count = most, field.at = &ElementAt<M, 0>;
    field.entry = &entry, field.entrySize = uint16_t(sizeof(E)), field.countField = countField;
    return field;
}

// A variable record: `required` leading fields, the flags field, the unused
// bytes at its end, and whether conditional runs are read whole.
template <size_t N>
constexpr TTable Variable(const char* name, const TField (&fields)[N], uint8_t required, uint8_t flagsField = 0,
                          uint8_t trailer = 0, bool wholeParts = false) {
    uint32_t whenBits = 0;
    bool singleBits = true;
    for (size_t index = 0; index < N; ++index) {
        const uint32_t when = fields[index].when;
        whenBits |= when;
        if ((when & (when - 1)) != 0) singleBits = false;
    }
    return TTable{name, fields, uint8_t(N), required, flagsField, trailer, wholeParts, whenBits, singleBits};
}
template <size_t N>
constexpr TTable Table(const char* name, const TField (&fields)[N]) {
    return Variable(name, fields, uint8_t(N));
}

}  // namespace wire
}  // namespace GR4
}  // namespace vdl
