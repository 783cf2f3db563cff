// Sample sequences: the most recent samples of a value in a ring, numbered
// with running sequence numbers (appending raises last, dropping the oldest
// raises first), so a reader that remembers (first, last) can tell appends
// from scrolling. Sample types are dtl::pair<time stamp, value>.
#pragma once

#include <cstdint>

#include "dtl/svector.h"

namespace vdl {
namespace krt {
namespace dbg {

template <class TSample>
class GISampleSeqAccessor {
public:
    virtual ~GISampleSeqAccessor() = default;
    // Writes the first and last sequence numbers; returns the count
    // (last - first + 1; 0 when empty).
    virtual unsigned int GetTimeStampRange(unsigned int& first, unsigned int& last) const = 0;
    // `number` must lie in first .. last.
    virtual TSample GetSample(unsigned int number) const = 0;
};

template <class TSample>
class GISampleSeq : public GISampleSeqAccessor<TSample> {
public:
    // Returns the new last sequence number.
    virtual unsigned int Add(const TSample& sample) = 0;
    virtual void Clear() = 0;
    virtual void Purge(unsigned int) = 0;
};

// Keeps the last `capacity` samples; storage is allocated once.
template <class TSample>
class GScrollingSampleSeq : public GISampleSeq<TSample> {
public:
    static constexpr unsigned int NONE = 0xFFFFFFFFu;

    // Storage of `capacity` zeroed samples; with no memory the capacity is 0
    // and every Add is refused.
    explicit GScrollingSampleSeq(unsigned int capacity = 100) {
        if (mStorage.reserve(capacity)) {
            const TSample zero{};
            for (unsigned int i = 0; i < capacity; ++i) {
                mStorage.push_back(zero);
            }
            mCapacity = capacity;
        }
    }

    unsigned int GetTimeStampRange(unsigned int& first, unsigned int& last) const override {
        first = mFirst;
        last = mLast;
        return mCount;
    }
    TSample GetSample(unsigned int number) const override {
        return mStorage[mCapacity != 0 ? (number - mFirst + mHead) % mCapacity : 0u];
    }
    unsigned int Add(const TSample& sample) override {
        if (mCapacity == 0) {
            return mLast;
        }
        if (mCount == mCapacity) {
            mHead = (mHead + 1) % mCapacity;
            --mCount;
            ++mFirst;
        }
        mTail = (mTail + 1) % mCapacity;
        mStorage[mTail] = sample;
        ++mCount;
        ++mLast;
        return mLast;
    }
    void Clear() override {
        mCount = 0;
        mHead = 0;
        mTail = NONE;
        mFirst = 0;
        mLast = NONE;
    }
    void Purge(unsigned int) override {}

    unsigned int GetCapacity() const { return mCapacity; }
    // The newest sample; the sequence must not be empty.
    TSample GetNewest() const { return mStorage[mTail]; }

private:
    unsigned int mCapacity = 0;
    unsigned int mCount = 0;
    unsigned int mHead = 0;
    unsigned int mTail = NONE;
    unsigned int mFirst = 0;
    unsigned int mLast = NONE;
    dtl::svector<TSample> mStorage;
};

}  // namespace dbg
}  // namespace krt
}  // namespace vdl
