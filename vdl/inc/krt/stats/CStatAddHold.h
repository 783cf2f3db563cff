// Deferred adds to N int statistics, so that a run of updates reaches them
// once. Hold() and Release() pair and nest; between the outermost pair Add()
// only sums, and the outermost Release() adds each sum to its statistic when
// any sum is non-zero (the zero ones too, as adds outside a hold would); held
// sums that are all zero add nothing. Outside a hold Add() adds at once. A
// Release() that follows no Hold() does nothing. Nothing may read the
// statistics while held.
//
// The ids come from `ids`, a callable returning N statistic ids, invoked only
// when an amount really reaches the statistics: a resolver that creates them
// on first use makes a hold alone create nothing. Main thread only.
#pragma once

#include <cstdint>

#include "krt/stats/Stats.h"

namespace vdl {
namespace krt {

template <unsigned N>
class CStatAddHold {
public:
    void Hold() { ++mHolds; }

    template <class TIds>
    void Release(const TIds& ids) {
        if (mHolds == 0 || --mHolds != 0 || !AnySum()) return;
        const uint32_t* statIds = ids();
        for (unsigned i = 0; i < N; ++i) {
            stat_add<int>(statIds[i], mSums[i]);
            mSums[i] = 0;
        }
    }

    // amounts: N ints, one per statistic, in the order of the ids.
    template <class TIds>
    void Add(const TIds& ids, const int* amounts) {
        if (mHolds != 0) {
            for (unsigned i = 0; i < N; ++i) mSums[i] += amounts[i];
        } else {
            const uint32_t* statIds = ids();
            for (unsigned i = 0; i < N; ++i) stat_add<int>(statIds[i], amounts[i]);
        }
    }

private:
    bool AnySum() const {
        for (unsigned i = 0; i < N; ++i)
            if (mSums[i] != 0) return true;
        return false;
    }

    uint32_t mHolds = 0;
    int mSums[N] = {};
};

}  // namespace krt
}  // namespace vdl
