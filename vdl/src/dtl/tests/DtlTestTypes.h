// Element types shared by the container tests.
#pragma once

#include <vector>

namespace dtltest {

// Non-trivial element that logs copies and destructions by value. Valid when
// moved as bytes (no pointer to itself).
struct Tracked {
    static std::vector<int>& Destroyed() {
        static std::vector<int> sLog;
        return sLog;
    }
    static int& Live() {
        static int sLive = 0;
        return sLive;
    }
    static int& Copies() {
        static int sCopies = 0;
        return sCopies;
    }
    static void Reset() {
        Destroyed().clear();
        Live() = 0;
        Copies() = 0;
    }

    explicit Tracked(int value = 0) : mValue(value) { ++Live(); }
    Tracked(const Tracked& other) : mValue(other.mValue) {
        ++Live();
        ++Copies();
    }
    Tracked& operator=(const Tracked& other) {
        mValue = other.mValue;
        return *this;
    }
    ~Tracked() {
        Destroyed().push_back(mValue);
        --Live();
    }

    int mValue;
};

}  // namespace dtltest
