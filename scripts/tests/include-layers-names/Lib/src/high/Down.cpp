/*
 * Takes a class of the high layer and reads a record of the low one.
 */
#include "high/CHigh.h"
#include "low/Own.h"
#include "low/Forward.h"

namespace lib {

int Use(const CHigh&, const TRecord& record) { return record.Get(); }

}  // namespace lib
