// The text of one game-attribute census item: the attribute's name, its
// value, the number of games and the number of players, joined by the
// separator ",". Names and values cannot hold the separator.
#pragma once

#include "VexorSDK/shared/framework/tdf/tdfstring.h"

#include "gamemanager.h"

namespace Vexor {
namespace GameManager {

// Reads an item into the entry. Fields the text does not reach stay empty
// or 0: an item with fewer separators keeps what it has, and reading never
// leaves the text. Name and value are cut to their record sizes; the two
// counts are signed decimals as the server prints them.
void genDataItemForGameAttribute(const TdfString<513>& itemText, GameAttributeCensusData& entry);
// The item text of an entry, in the framework's temporary group.
TdfString<513> genDataItemForGameAttribute(const GameAttributeCensusData& entry);
// The name, the separator and the value, in the framework's temporary group.
TdfString<291> genAttrubteNameValueCombination(TdfString<33> name, TdfString<257> value);

}  // namespace GameManager
}  // namespace Vexor
