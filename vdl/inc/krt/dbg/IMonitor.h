// A monitor records how one named value changes over time. A push monitor is
// fed by its owner, which appends (time stamp, value) samples to its
// sequence.
#pragma once

#include "dtl/pair.h"
#include "krt/dbg/GSampleSeq.h"
#include "krt/strings/HashString.h"

namespace vdl {
namespace krt {
namespace dbg {

class IMonitor {
public:
    using TName = HashString<CHStrMgrNS>;

    virtual ~IMonitor() = default;
    virtual void SetName(const TName& name) = 0;
    virtual const TName& GetName() const = 0;
    // Fetches a sample from the watched value; a push monitor does nothing.
    virtual int Pull() = 0;
    virtual void Clear() = 0;
};

template <class TStamp, class TValue, template <class> class TSeq>
class GPushMonitor : public IMonitor {
public:
    using TSample = dtl::pair<TStamp, TValue>;
    using TSequence = TSeq<TSample>;

    explicit GPushMonitor(unsigned int capacity = 100) : mName("Unnamed"), mSequence(capacity) {}

    void SetName(const TName& name) override { mName = name; }
    const TName& GetName() const override { return mName; }
    int Pull() override { return 0; }
    void Clear() override { mSequence.Clear(); }

    TSequence& GetSequence() { return mSequence; }
    const TSequence& GetSequence() const { return mSequence; }

private:
    TName mName;
    TSequence mSequence;
};

}  // namespace dbg
}  // namespace krt
}  // namespace vdl
