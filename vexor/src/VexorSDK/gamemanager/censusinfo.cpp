#include "VexorSDK/gamemanager/censusinfo.h"

#include "VexorSDK/shared/framework/util/vexorstring.h"

#include <cstdint>
#include <cstring>

namespace Vexor {
namespace GameManager {

namespace {

const char kSeparator = ',';

// One field: from `begin` to the next separator or the end of the text.
struct Field {
    const char* begin;
    size_t length;
    // Where the next field starts, null when this was the last.
    const char* next;
};

Field fieldAt(const char* begin) {
    const char* separator = std::strchr(begin, kSeparator);
    if (!separator)
        return Field{begin, std::strlen(begin), nullptr};
    return Field{begin, static_cast<size_t>(separator - begin), separator + 1};
}

// At most `capacity` - 1 characters of the field, terminated.
template <size_t N>
void copyField(const Field& field, char (&out)[N], size_t capacity) {
    size_t length = field.length < capacity - 1 ? field.length : capacity - 1;
    std::memcpy(out, field.begin, length);
    out[length] = 0;
}

// A signed decimal as the server prints it: leading spaces, an optional
// sign, then digits up to the first other character; none gives 0. Values
// beyond 32 bits saturate.
int32_t decimalOf(const Field& field) {
    char text[32];
    copyField(field, text, sizeof(text));
    const char* at = text;
    while (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r' || *at == '\f' || *at == '\v')
        ++at;
    bool negative = false;
    if (*at == '+' || *at == '-')
        negative = *at++ == '-';
    int64_t value = 0;
    for (; *at >= '0' && *at <= '9'; ++at) {
        if (value <= int64_t(INT32_MAX) + 1)
            value = value * 10 + (*at - '0');
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

}  // namespace

void genDataItemForGameAttribute(const TdfString<513>& itemText, GameAttributeCensusData& entry) {
    const char* text = itemText.c_str();
    char name[33] = "";
    char value[257] = "";
    int32_t games = 0;
    int32_t players = 0;
    Field field = fieldAt(text);
    copyField(field, name, sizeof(name));
    if (field.next) {
        field = fieldAt(field.next);
        copyField(field, value, sizeof(value));
        if (field.next) {
            field = fieldAt(field.next);
            games = decimalOf(field);
            // The rest is the players' text: a further separator ends the number.
            if (field.next)
                players = decimalOf(Field{field.next, std::strlen(field.next), nullptr});
        }
    }
    entry.setAttributeName(name);
    entry.setAttributevalue(value);
    entry.setNumOfGames(static_cast<uint32_t>(games));
    entry.setNumOfPlayers(static_cast<uint32_t>(players));
}

TdfString<513> genDataItemForGameAttribute(const GameAttributeCensusData& entry) {
    char item[512] = "";
    char number[32];
    vexor_strnzcat(item, entry.getAttributeName(), sizeof(item));
    vexor_strnzcat(item, ATTRIBUTE_NAME_VALUE_SEPARATOR, sizeof(item));
    vexor_strnzcat(item, entry.getAttributevalue(), sizeof(item));
    vexor_strnzcat(item, ATTRIBUTE_NAME_VALUE_SEPARATOR, sizeof(item));
    vexor_snzprintf(number, sizeof(number), "%d", static_cast<int32_t>(entry.getNumOfGames()));
    vexor_strnzcat(item, number, sizeof(item));
    vexor_strnzcat(item, ATTRIBUTE_NAME_VALUE_SEPARATOR, sizeof(item));
    vexor_snzprintf(number, sizeof(number), "%d", static_cast<int32_t>(entry.getNumOfPlayers()));
    vexor_strnzcat(item, number, sizeof(item));
    return TdfString<513>(item, MEM_GROUP_FRAMEWORK_TEMP);
}

TdfString<291> genAttrubteNameValueCombination(TdfString<33> name, TdfString<257> value) {
    char combination[291] = "";
    vexor_strnzcat(combination, name.c_str(), sizeof(combination));
    vexor_strnzcat(combination, ATTRIBUTE_NAME_VALUE_SEPARATOR, sizeof(combination));
    vexor_strnzcat(combination, value.c_str(), sizeof(combination));
    return TdfString<291>(combination, MEM_GROUP_FRAMEWORK_TEMP);
}

}  // namespace GameManager
}  // namespace Vexor
