#include "VexorSDK/statsapi/scope.h"

#include "stats.h"

#include <cstring>

namespace Vexor {
namespace Stats {

namespace {

const uint32_t kWorkSize = 100;
const uint32_t kPartSize = 32;

// Appends while the buffer holds fewer than size - 1 characters.
void append(char* buffer, uint32_t size, const char* text) {
    if (size == 0)
        return;
    size_t length = std::strlen(buffer);
    while (*text != 0 && length + 1 < size)
        buffer[length++] = *text++;
    buffer[length] = 0;
}

char* newPart(const char* text, size_t length) {
    QX::Allocator::ICoreAllocator* allocator = Allocator::getAllocator(MEM_GROUP_STATS);
    char* part = static_cast<char*>(allocator->Alloc(kPartSize, "ScopeNameValue", allocationFlags(MEM_GROUP_STATS)));
    if (part == nullptr)
        return nullptr;
    std::memset(part, 0, kPartSize);
    std::memcpy(part, text, length < kPartSize - 1 ? length : kPartSize - 1);
    return part;
}

void addUnit(const char* unit, size_t length, ScopeNameValueList& list) {
    const char* separator = static_cast<const char*>(std::memchr(unit, SCOPE_NAME_VALUE_SEPARATOR[0], length));
    if (separator == nullptr)
        return;
    QX::Allocator::ICoreAllocator* allocator = Allocator::getAllocator(MEM_GROUP_STATS);
    char* name = newPart(unit, static_cast<size_t>(separator - unit));
    char* value = newPart(separator + 1, length - static_cast<size_t>(separator - unit) - 1);
    void* block = allocator->Alloc(sizeof(ScopeNameValue), "ScopeNameValue", allocationFlags(MEM_GROUP_STATS));
    ScopeNameValue* pair = block ? new (block) ScopeNameValue : nullptr;
    if (name == nullptr || value == nullptr || pair == nullptr || !list.push_back(pair)) {
        for (void* part : {static_cast<void*>(name), static_cast<void*>(value), block})
            if (part != nullptr)
                allocator->Free(part, 0);
        return;
    }
    pair->mScopeName = name;
    pair->mScopeValue = value;
}

}  // namespace

bool genStatValueMapKeyForUnit(const char* scopeName, const char* scopeValue, char* buffer, uint32_t size) {
    if (buffer == nullptr)
        return false;
    append(buffer, size, scopeName);
    append(buffer, size, SCOPE_NAME_VALUE_SEPARATOR);
    append(buffer, size, scopeValue);
    return true;
}

bool genStatValueMapKeyForUnitMap(const ScopeNameValueList* list, char* buffer, uint32_t size) {
    if (list == nullptr || buffer == nullptr)
        return false;
    for (uint32_t i = 0; i < list->size(); ++i) {
        if (i != 0)
            append(buffer, size, SCOPE_UNIT_SEPARATOR);
        genStatValueMapKeyForUnit((*list)[i]->mScopeName, (*list)[i]->mScopeValue, buffer, size);
    }
    return true;
}

bool genStatValueMapKeyForUnitMap(const ScopeNameValueMap* map, char* buffer, uint32_t size) {
    if (map == nullptr || buffer == nullptr)
        return false;
    bool first = true;
    for (const auto& entry : *map) {
        if (!first)
            append(buffer, size, SCOPE_UNIT_SEPARATOR);
        first = false;
        genStatValueMapKeyForUnit(entry.first.c_str(), entry.second.c_str(), buffer, size);
    }
    return true;
}

void genScopeValueListFromKey(const char* key, ScopeNameValueList& list) {
    if (key == nullptr)
        return;
    char work[kWorkSize];
    size_t length = 0;
    while (key[length] != 0 && length + 1 < kWorkSize) {
        work[length] = key[length];
        ++length;
    }
    const char* unit = work;
    const char* end = work + length;
    while (unit < end) {
        const char* bar = static_cast<const char*>(std::memchr(unit, SCOPE_UNIT_SEPARATOR[0], end - unit));
        const char* unitEnd = bar ? bar : end;
        addUnit(unit, static_cast<size_t>(unitEnd - unit), list);
        unit = bar ? bar + 1 : end;
    }
}

void freeScopeValueList(ScopeNameValueList& list) {
    QX::Allocator::ICoreAllocator* allocator = Allocator::getAllocator(MEM_GROUP_STATS);
    for (ScopeNameValue* pair : list) {
        allocator->Free(pair->mScopeName, 0);
        allocator->Free(pair->mScopeValue, 0);
        allocator->Free(pair, 0);
    }
    list.clear();
}

}  // namespace Stats
}  // namespace Vexor
