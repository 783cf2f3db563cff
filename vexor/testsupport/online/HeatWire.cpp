#include "online/HeatWire.h"

namespace vexortest {

namespace {

uint32_t widthOf(uint8_t type) {
    switch (type) {
    case HEAT_INT8:
    case HEAT_UINT8:
        return 1;
    case HEAT_INT16:
    case HEAT_UINT16:
        return 2;
    case HEAT_INT32:
    case HEAT_UINT32:
        return 4;
    case HEAT_INT64:
    case HEAT_UINT64:
        return 8;
    default:
        return 0;
    }
}

void writeVarsize(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t groups[5];
    int count = 0;
    do {
        groups[count++] = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count > 1)
        out.push_back(static_cast<uint8_t>(groups[--count] | 0x80));
    out.push_back(groups[0]);
}

void writeTypeAndSize(std::vector<uint8_t>& out, uint8_t type, uint32_t size) {
    if (size < 15) {
        out.push_back(static_cast<uint8_t>((type << 4) | size));
    } else {
        out.push_back(static_cast<uint8_t>((type << 4) | 15));
        writeVarsize(out, size);
    }
}

void writeNumber(std::vector<uint8_t>& out, uint64_t value, uint32_t width) {
    for (uint32_t i = 0; i < width; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * (width - 1 - i))));
}

void writeText(std::vector<uint8_t>& out, const std::string& text, bool terminate) {
    out.insert(out.end(), text.begin(), text.end());
    if (terminate)
        out.push_back(0);
}

void writeMember(std::vector<uint8_t>& out, uint32_t tag, const HeatValue& value);

void writeMembers(std::vector<uint8_t>& out, const HeatValue& record) {
    for (const HeatMember& member : record.members)
        writeMember(out, member.first, member.second);
}

// An element of a list or a key or value of a map: the first of its column
// carries the type byte, the others only what their size needs.
void writeElement(std::vector<uint8_t>& out, const HeatValue& value, bool first) {
    switch (value.type) {
    case HEAT_STRING:
        if (first)
            out.push_back(static_cast<uint8_t>((HEAT_STRING << 4) | 15));
        writeVarsize(out, static_cast<uint32_t>(value.text.size() + 1));
        writeText(out, value.text, true);
        break;
    case HEAT_STRUCT:
        if (first)
            out.push_back(HEAT_STRUCT << 4);
        writeMembers(out, value);
        out.push_back(0);
        break;
    case HEAT_UNION:
        if (first)
            out.push_back(HEAT_UNION << 4);
        writeVarsize(out, static_cast<uint32_t>(value.number));
        writeMembers(out, value);
        break;
    default:
        if (first)
            writeTypeAndSize(out, value.type, widthOf(value.type));
        writeNumber(out, value.number, widthOf(value.type));
        break;
    }
}

void writeHeader(std::vector<uint8_t>& out, uint32_t tag, uint8_t type, uint32_t size) {
    out.push_back(static_cast<uint8_t>(tag >> 16));
    out.push_back(static_cast<uint8_t>(tag >> 8));
    out.push_back(static_cast<uint8_t>(tag));
    writeTypeAndSize(out, type, size);
}

void writeMember(std::vector<uint8_t>& out, uint32_t tag, const HeatValue& value) {
    switch (value.type) {
    case HEAT_STRING:
        writeHeader(out, tag, HEAT_STRING, static_cast<uint32_t>(value.text.size() + 1));
        writeText(out, value.text, true);
        break;
    case HEAT_BLOB:
        writeHeader(out, tag, HEAT_BLOB, static_cast<uint32_t>(value.text.size()));
        writeText(out, value.text, false);
        break;
    case HEAT_STRUCT:
        writeHeader(out, tag, HEAT_STRUCT, 0);
        writeMembers(out, value);
        out.push_back(0);
        break;
    case HEAT_UNION:
        writeHeader(out, tag, HEAT_UNION, 0);
        writeVarsize(out, static_cast<uint32_t>(value.number));
        writeMembers(out, value);
        break;
    case HEAT_ARRAY:
        if (value.elements.empty())
            break;
        writeHeader(out, tag, HEAT_ARRAY, 1);
        writeVarsize(out, static_cast<uint32_t>(value.elements.size()));
        for (size_t i = 0; i < value.elements.size(); ++i)
            writeElement(out, value.elements[i], i == 0);
        break;
    case HEAT_MAP:
        if (value.entries.empty())
            break;
        writeHeader(out, tag, HEAT_MAP, static_cast<uint32_t>(value.entries.size()));
        for (size_t i = 0; i < value.entries.size(); ++i) {
            writeElement(out, value.entries[i].first, i == 0);
            writeElement(out, value.entries[i].second, i == 0);
        }
        break;
    default:
        writeHeader(out, tag, value.type, widthOf(value.type));
        writeNumber(out, value.number, widthOf(value.type));
        break;
    }
}

class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& bytes) : mBytes(bytes) {}

    bool atEnd() const { return mAt >= mBytes.size(); }
    bool byte(uint8_t* value) {
        if (atEnd())
            return false;
        *value = mBytes[mAt++];
        return true;
    }
    bool varsize(uint32_t* value) {
        *value = 0;
        for (int i = 0; i < 5; ++i) {
            uint8_t next;
            if (!byte(&next))
                return false;
            *value = (*value << 7) | (next & 0x7F);
            if ((next & 0x80) == 0)
                return true;
        }
        return false;
    }
    bool typeAndSize(uint8_t* type, uint32_t* size) {
        uint8_t first;
        if (!byte(&first))
            return false;
        *type = first >> 4;
        *size = first & 15;
        return *size != 15 || varsize(size);
    }
    bool number(uint32_t width, uint64_t* value) {
        if (width == 0 || width > 8 || mBytes.size() - mAt < width)
            return false;
        *value = 0;
        for (uint32_t i = 0; i < width; ++i)
            *value = (*value << 8) | mBytes[mAt++];
        return true;
    }
    bool text(uint32_t size, bool terminated, std::string* value) {
        if (mBytes.size() - mAt < size || (terminated && size == 0))
            return false;
        value->assign(reinterpret_cast<const char*>(mBytes.data() + mAt), size - (terminated ? 1 : 0));
        mAt += size;
        return !terminated || mBytes[mAt - 1] == 0;
    }

    // Members until the end of the payload (top level) or a zero byte.
    bool members(HeatValue* record, bool topLevel, int depth) {
        if (depth > 32)
            return false;
        for (;;) {
            if (atEnd())
                return topLevel;
            if (!topLevel && mBytes[mAt] == 0) {
                ++mAt;
                return true;
            }
            if (mBytes.size() - mAt < 4)
                return false;
            uint32_t tag = (uint32_t(mBytes[mAt]) << 16) | (uint32_t(mBytes[mAt + 1]) << 8) | mBytes[mAt + 2];
            mAt += 3;
            uint8_t type;
            uint32_t size;
            if (!typeAndSize(&type, &size))
                return false;
            HeatValue value;
            if (!member(type, size, &value, depth))
                return false;
            record->members.emplace_back(tag, std::move(value));
        }
    }

    bool member(uint8_t type, uint32_t size, HeatValue* value, int depth) {
        value->type = type;
        switch (type) {
        case HEAT_STRING:
            return text(size, true, &value->text);
        case HEAT_BLOB:
            return text(size, false, &value->text);
        case HEAT_STRUCT:
            return members(value, false, depth + 1);
        case HEAT_UNION:
            return unionBody(value, depth);
        case HEAT_ARRAY: {
            uint32_t count;
            if (size != 1 || !varsize(&count) || count > mBytes.size())
                return false;
            Column column;
            for (uint32_t i = 0; i < count; ++i) {
                HeatValue element;
                if (!this->element(&column, &element, depth))
                    return false;
                value->elements.push_back(std::move(element));
            }
            value->elementType = column.type;
            return true;
        }
        case HEAT_MAP: {
            if (size > mBytes.size())
                return false;
            Column keys, values;
            for (uint32_t i = 0; i < size; ++i) {
                HeatValue key, mapped;
                if (!element(&keys, &key, depth) || !element(&values, &mapped, depth))
                    return false;
                value->entries.emplace_back(std::move(key), std::move(mapped));
            }
            value->keyType = keys.type;
            value->elementType = values.type;
            return true;
        }
        default:
            if (widthOf(type) == 0 || size != widthOf(type))
                return false;
            return number(size, &value->number);
        }
    }

private:
    struct Column {
        bool seen = false;
        uint8_t type = HEAT_STRUCT;
        uint32_t size = 0;
    };

    bool unionBody(HeatValue* value, int depth) {
        uint32_t index;
        if (!varsize(&index))
            return false;
        value->number = index;
        if (index == 127)
            return true;
        if (mBytes.size() - mAt < 4)
            return false;
        uint32_t tag = (uint32_t(mBytes[mAt]) << 16) | (uint32_t(mBytes[mAt + 1]) << 8) | mBytes[mAt + 2];
        mAt += 3;
        uint8_t type;
        uint32_t size;
        HeatValue alternative;
        if (!typeAndSize(&type, &size) || !member(type, size, &alternative, depth + 1))
            return false;
        value->members.emplace_back(tag, std::move(alternative));
        return true;
    }

    bool element(Column* column, HeatValue* value, int depth) {
        uint32_t size = column->size;
        if (!column->seen) {
            if (!typeAndSize(&column->type, &column->size))
                return false;
            column->seen = true;
            size = column->size;
        } else if (column->type == HEAT_STRING) {
            if (!varsize(&size))
                return false;
        }
        value->type = column->type;
        switch (column->type) {
        case HEAT_STRING:
            return text(size, true, &value->text);
        case HEAT_STRUCT:
            return members(value, false, depth + 1);
        case HEAT_UNION:
            return unionBody(value, depth);
        default:
            return widthOf(column->type) != 0 && number(widthOf(column->type), &value->number);
        }
    }

    const std::vector<uint8_t>& mBytes;
    size_t mAt = 0;
};

}  // namespace

HeatValue HeatValue::Integer(uint8_t type, uint64_t value) {
    HeatValue result;
    result.type = type;
    result.number = value;
    return result;
}

HeatValue HeatValue::String(const std::string& text) {
    HeatValue result;
    result.type = HEAT_STRING;
    result.text = text;
    return result;
}

HeatValue HeatValue::List(uint8_t elementType) {
    HeatValue result;
    result.type = HEAT_ARRAY;
    result.elementType = elementType;
    return result;
}

HeatValue HeatValue::TextMap(const std::vector<std::pair<std::string, std::string>>& entries) {
    HeatValue map = Map(HEAT_STRING, HEAT_STRING);
    for (const auto& entry : entries)
        map.entries.emplace_back(String(entry.first), String(entry.second));
    return map;
}

HeatValue HeatValue::Map(uint8_t keyType, uint8_t valueType) {
    HeatValue result;
    result.type = HEAT_MAP;
    result.keyType = keyType;
    result.elementType = valueType;
    return result;
}

HeatValue HeatValue::Union(uint32_t tag, uint32_t index, const HeatValue* alternative) {
    HeatValue result;
    result.type = HEAT_UNION;
    result.number = index;
    if (alternative != nullptr && index != 127)
        result.members.emplace_back(tag, *alternative);
    return result;
}

const HeatValue* HeatValue::find(uint32_t tag) const {
    for (const HeatMember& member : members)
        if (member.first == tag)
            return &member.second;
    return nullptr;
}

std::string HeatValue::textOf(uint32_t tag) const {
    const HeatValue* value = find(tag);
    return value != nullptr ? value->text : std::string();
}

uint64_t HeatValue::numberOf(uint32_t tag, uint64_t otherwise) const {
    const HeatValue* value = find(tag);
    return value != nullptr ? value->number : otherwise;
}

std::vector<uint8_t> EncodeHeat(const HeatValue& record) {
    std::vector<uint8_t> out;
    writeMembers(out, record);
    return out;
}

bool DecodeHeat(const std::vector<uint8_t>& payload, HeatValue* record) {
    *record = HeatValue();
    Reader reader(payload);
    return reader.members(record, true, 0);
}

}  // namespace vexortest
