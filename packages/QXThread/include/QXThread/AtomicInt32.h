// 32-bit atomic integer. Add, Increment and Decrement return the new value.
#pragma once

#include <atomic>
#include <cstdint>

namespace QX {
namespace Thread {

class AtomicInt32 {
public:
    AtomicInt32() : mValue(0) {}
    explicit AtomicInt32(int32_t value) : mValue(value) {}
    AtomicInt32(const AtomicInt32&) = delete;
    AtomicInt32& operator=(const AtomicInt32&) = delete;

    int32_t GetValue() const { return mValue.load(); }
    // Returns the value replaced.
    int32_t SetValue(int32_t value) { return mValue.exchange(value); }
    // True when the value was `condition` and is now `value`.
    bool SetValueConditional(int32_t value, int32_t condition) {
        return mValue.compare_exchange_strong(condition, value);
    }
    int32_t Add(int32_t n) {
        // Wraps like the platform's add instead of overflowing.
        return static_cast<int32_t>(static_cast<uint32_t>(mValue.fetch_add(n)) + static_cast<uint32_t>(n));
    }
    int32_t Increment() { return Add(1); }
    int32_t Decrement() { return Add(-1); }

    operator int32_t() const { return GetValue(); }

private:
    std::atomic<int32_t> mValue;
};

}  // namespace Thread
}  // namespace QX
