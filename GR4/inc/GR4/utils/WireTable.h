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

#include <cstdint>
#include <cstring>
#include <type_traits>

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

template <size_t N>
constexpr TTable Table(const char* name, const TField (&fields)[N]) {
    return TTable{name, fields, uint8_t(N), uint8_t(N), 0, 0, false};
}
// A variable record: `required` leading fields, the flags field, the unused
// bytes at its end, and whether conditional runs are read whole.
template <size_t N>
constexpr TTable Variable(const char* name, const TField (&fields)[N], uint8_t required, uint8_t flagsField = 0,
                          uint8_t trailer = 0, bool wholeParts = false) {
    return TTable{name, fields, uint8_t(N), required, flagsField, trailer, wholeParts};
}

}  // namespace wire
}  // namespace GR4
}  // namespace vdl
