#include "low/Own.h"

namespace lib {

// A member access after "." or "->" names no class.
struct THolder {
    TRecord mRecord;
};
int Value(const THolder& holder, const THolder* other) { return holder.mRecord.Get() + other->mRecord.Get(); }

}  // namespace lib
