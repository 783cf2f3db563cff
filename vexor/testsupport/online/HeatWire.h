// The fake online server's own reading and writing of Heat payloads, kept
// apart from the SDK's encoder and decoder so that tests compare two
// implementations of the wire format. A payload is a record: members in the
// order given, each a tag and a typed value. Reading is strict: a payload
// that ends early or holds an unknown type is refused.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vexortest {

enum HeatType : uint8_t {
    HEAT_STRUCT = 0,
    HEAT_STRING = 1,
    HEAT_INT8 = 2,
    HEAT_UINT8 = 3,
    HEAT_INT16 = 4,
    HEAT_UINT16 = 5,
    HEAT_INT32 = 6,
    HEAT_UINT32 = 7,
    HEAT_INT64 = 8,
    HEAT_UINT64 = 9,
    HEAT_ARRAY = 10,
    HEAT_BLOB = 11,
    HEAT_MAP = 12,
    HEAT_UNION = 13,
};

struct HeatValue;
typedef std::pair<uint32_t, HeatValue> HeatMember;

// One value. Numbers keep their bits in `number`; strings and blobs their
// bytes (a string without terminator) in `text`; a record its members; a
// union its active index in `number` and at most one member (the
// alternative under its value tag); a list its element type and elements;
// a map its key and value types and entries.
struct HeatValue {
    uint8_t type = HEAT_STRUCT;
    uint64_t number = 0;
    std::string text;
    std::vector<HeatMember> members;
    uint8_t elementType = HEAT_STRUCT;
    uint8_t keyType = HEAT_STRING;
    std::vector<HeatValue> elements;
    std::vector<std::pair<HeatValue, HeatValue>> entries;

    static HeatValue Integer(uint8_t type, uint64_t value);
    static HeatValue String(const std::string& text);
    static HeatValue Record() { return HeatValue(); }
    static HeatValue List(uint8_t elementType);
    static HeatValue Map(uint8_t keyType, uint8_t valueType);
    static HeatValue Union(uint32_t tag, uint32_t index, const HeatValue* alternative);
    // A map of texts to texts, entries in the order given.
    static HeatValue TextMap(const std::vector<std::pair<std::string, std::string>>& entries);

    // Record building: members are kept in call order, which must be the tag order.
    HeatValue& add(uint32_t tag, const HeatValue& value) {
        members.emplace_back(tag, value);
        return *this;
    }
    HeatValue& str(uint32_t tag, const std::string& value) { return add(tag, String(value)); }
    HeatValue& u8(uint32_t tag, uint8_t value) { return add(tag, Integer(HEAT_UINT8, value)); }
    HeatValue& i8(uint32_t tag, int8_t value) { return add(tag, Integer(HEAT_INT8, static_cast<uint8_t>(value))); }
    HeatValue& u16(uint32_t tag, uint16_t value) { return add(tag, Integer(HEAT_UINT16, value)); }
    HeatValue& i32(uint32_t tag, int32_t value) { return add(tag, Integer(HEAT_INT32, static_cast<uint32_t>(value))); }
    HeatValue& u32(uint32_t tag, uint32_t value) { return add(tag, Integer(HEAT_UINT32, value)); }
    HeatValue& i64(uint32_t tag, int64_t value) { return add(tag, Integer(HEAT_INT64, static_cast<uint64_t>(value))); }
    HeatValue& u64(uint32_t tag, uint64_t value) { return add(tag, Integer(HEAT_UINT64, value)); }

    // Record reading: the first member with the tag, or null.
    const HeatValue* find(uint32_t tag) const;
    // The text of a string member, "" when absent.
    std::string textOf(uint32_t tag) const;
    // The number of an integer member, `otherwise` when absent.
    uint64_t numberOf(uint32_t tag, uint64_t otherwise = 0) const;
};

// Encodes a record's members as a payload (no terminator at the top level).
// Empty lists and maps are written like the SDK writes them: not at all.
std::vector<uint8_t> EncodeHeat(const HeatValue& record);
// Reads a whole payload as a record's members; false when it does not parse.
bool DecodeHeat(const std::vector<uint8_t>& payload, HeatValue* record);

}  // namespace vexortest
