// Scope keys of stat values: units "name;value" joined by "|"
// (season;3|mode;total). Building appends to the text already in the buffer
// and never writes past `size` bytes (a key too long is cut); parsing
// appends one pair per unit holding ";".
#pragma once

#include "VexorSDK/allocator.h"
#include "VexorSDK/shared/framework/tdf/tdfmap.h"
#include "VexorSDK/shared/framework/tdf/tdfstring.h"

namespace Vexor {
namespace Stats {

// Two texts it does not own; pairs made by genScopeValueListFromKey and
// their texts come from memory group 4 and are freed with freeScopeValueList.
struct ScopeNameValue {
    char* mScopeName = nullptr;
    char* mScopeValue = nullptr;
};
typedef vector<ScopeNameValue*> ScopeNameValueList;
typedef TdfPrimitiveMap<TdfString<33>, TdfString<33>, false, false, TdfStringCompareIgnoreCase> ScopeNameValueMap;

bool genStatValueMapKeyForUnit(const char* scopeName, const char* scopeValue, char* buffer, uint32_t size);
bool genStatValueMapKeyForUnitMap(const ScopeNameValueList* list, char* buffer, uint32_t size);
bool genStatValueMapKeyForUnitMap(const ScopeNameValueMap* map, char* buffer, uint32_t size);
// Reads at most the key's first 99 characters; names and values are cut to 31.
void genScopeValueListFromKey(const char* key, ScopeNameValueList& list);
// Frees the pairs that genScopeValueListFromKey made and empties the list.
void freeScopeValueList(ScopeNameValueList& list);

}  // namespace Stats
}  // namespace Vexor
