#pragma once

namespace lib {

// Nested: no class of the layer.
class CHigh {
public:
    struct TInner {
        int mValue = 0;
    };
    template <class T>
    T Get() const;
};

enum class EHighKind : int { eOne, eTwo };

}  // namespace lib
