// Facts of the Heat encoding shared by the encoder, decoder and iterator.
#pragma once

#include <cstdint>

namespace Vexor {

class RawBuffer;

namespace HeatUtil {

enum ElementType : uint8_t {
    HEAT_TYPE_STRUCT = 0,
    HEAT_TYPE_STRING = 1,
    HEAT_TYPE_INT8 = 2,
    HEAT_TYPE_UINT8 = 3,
    HEAT_TYPE_INT16 = 4,
    HEAT_TYPE_UINT16 = 5,
    HEAT_TYPE_INT32 = 6,
    HEAT_TYPE_UINT32 = 7,
    HEAT_TYPE_INT64 = 8,
    HEAT_TYPE_UINT64 = 9,
    HEAT_TYPE_ARRAY = 10,
    HEAT_TYPE_BLOB = 11,
    HEAT_TYPE_MAP = 12,
    HEAT_TYPE_UNION = 13,
};

// Frames open at once: the root and at most 31 nested containers.
constexpr int32_t kMaxDepth = 32;
// Largest size or count a three-byte varsize holds.
constexpr uint32_t kMaxVarsize = 0x1FFFFF;
constexpr uint32_t kSizeFollows = 15;

// The tag value of a name of one to four characters, or 0.
uint32_t makeTag(const char* name);
// Writes the tag's characters (at least 5 bytes of output) and returns their count.
uint32_t decodeTag(uint32_t tag, char* output, uint32_t outputSize, bool lowerCase);
// Prints an encoded buffer as text for diagnosis. Never run it over traffic:
// records may hold secrets.
char* log(char* text, uint32_t size, RawBuffer* buffer, uint32_t indent);

}  // namespace HeatUtil
}  // namespace Vexor
