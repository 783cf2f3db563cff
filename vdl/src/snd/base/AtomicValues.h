// Single values that the main thread stores and the audio thread reads
// without the output's lock; relaxed order is enough, nothing else is
// published through them.
#pragma once

#include <atomic>

#include "numeric/GVec3.h"

namespace vdl {
namespace snd {

template <class T>
class TRelaxed {
public:
    TRelaxed(T value = T()) : mValue(value) {}
    T load() const { return mValue.load(std::memory_order_relaxed); }
    void store(T value) { mValue.store(value, std::memory_order_relaxed); }
    operator T() const { return load(); }
    TRelaxed& operator=(T value) {
        store(value);
        return *this;
    }

private:
    std::atomic<T> mValue;
};

class TRelaxedVec3 {
public:
    TRelaxedVec3(const GVec3<float>& value = GVec3<float>()) { store(value); }
    GVec3<float> load() const { return GVec3<float>(mX.load(), mY.load(), mZ.load()); }
    void store(const GVec3<float>& value) {
        mX.store(value.x);
        mY.store(value.y);
        mZ.store(value.z);
    }

private:
    TRelaxed<float> mX, mY, mZ;
};

}  // namespace snd
}  // namespace vdl
