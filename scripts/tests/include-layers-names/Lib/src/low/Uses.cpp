// CHigh named in a comment, "CHigh" in a string: neither counts.
#include "low/Own.h"

namespace lib {

const char* kName = "CHigh";
int Read(const TInner& inner) { return inner.mValue; }
int Kind(int k) { return k == static_cast<int>(EHighKind::eTwo) ? 2 : 1; }

}  // namespace lib
