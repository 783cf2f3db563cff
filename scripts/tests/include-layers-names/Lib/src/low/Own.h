#pragma once

namespace lib {

// A class of the low layer that the high layer nests a namesake of.
struct TInner {
    int mValue = 0;
};

struct TRecord {
    int Get() const { return 0; }
};

}  // namespace lib
