// Arbitrary bytes (a binary resource file, or else resource text) read as an
// animation rule, the cell a table's "links", "if", "ifnot", "enter" and
// "leave" entries hold: the root's "rule" when it has one, else the root.
// The rule is run in place, with the animator's modes, frame, fire period,
// field-of-view values and repeat count taken from the root's "state", on an
// animator that checks what the rule asks of it: no call past a bound the
// rule's own cells set (a binary resource may share a cell between places,
// so the same cell reached twice must not multiply the work without end) and
// a repeat started only by "cycle".
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "entity/CEntityIntention.h"
#include "LevelFuzzSupport.h"
#include "entity/IAnimator.h"
#include "res/CResLock.h"
#include "scene/CAnimationsTable.h"

using namespace vdl;
using GR4::TEntityName;

namespace {

// Cells below `cell`, counted up to `limit` (shared cells count each time
// they are reached, as the rule's run reaches them).
uint64_t CountCells(const res::CResLock& cell, uint32_t depth, uint64_t limit) {
    if (depth > GR4::CAnimationLink::kMaxDepth) return 0;
    uint64_t count = 1;
    if (cell.Type() != res::eArray) return count;
    for (uint32_t i = 0; i < cell.Size() && count < limit; ++i) count += CountCells(cell[i], depth + 1, limit - count);
    return count;
}

class CCheckingAnimator : public GR4::IAnimator {
public:
    uint64_t mCalls = 0;
    uint64_t mBound = 0;
    uint32_t mModes = 0;  // bit n: mode "mN" set
    uint32_t mFrame = 0;
    uint32_t mFirePeriod = 0;
    float mFovIdle = 0.6f;
    float mFovAim = 0.3f;
    int32_t mRepeat = 0;

    void Call() {
        if (++mCalls > mBound) std::abort();  // more work than the rule holds
    }
    bool IsModeSet(const TEntityName& mode) const override {
        const char* text = mode.GetText();
        return text[0] == 'm' && text[1] >= '0' && text[1] <= '9' && text[2] == 0 && (mModes >> (text[1] - '0')) & 1u;
    }
    void SetMode(const TEntityName&, bool) override { Call(); }
    const TEntityName& GetCurrentAnimation() const override { return mNone; }
    uint32_t GetAnimationTime() const override { return 0; }
    uint32_t GetAnimationLength() const override { return 0; }
    void GoToIdleAnimation() override { Call(); }
    float GetRunSpeed() const override { return 0.0f; }
    float GetStopSpeed() const override { return 0.0f; }
    const resFileId& GetWeaponTable() const override { return mTable; }
    void SetWeaponTable(const resFileId&) override { Call(); }
    void GoToAnimation(const TEntityName&, bool) override { Call(); }
    void Restart() override { Call(); }
    void Cancel() override { Call(); }
    void Stop() override { Call(); }
    uint32_t GetFrame() const override { return mFrame; }
    uint32_t GetWeaponFirePeriod() const override { return mFirePeriod; }
    float GetWeaponFovIdle() const override { return mFovIdle; }
    float GetWeaponFovAim() const override { return mFovAim; }
    int32_t GetRepeatCount() const override { return mRepeat; }
    void SetRepeatCount(int32_t count) override {
        if (count < 1) std::abort();  // "cycle" only ever starts a repeat
        mRepeat = count;
        Call();
    }
    void StartLocalEffect(const TEntityName&) override { Call(); }
    void StartGlobalEffect(const TEntityName&) override { Call(); }
    void SetScopeView(bool) override { Call(); }
    void SetBinocularsIcon(bool) override { Call(); }

private:
    TEntityName mNone;
    resFileId mTable;
};

float ReadFov(const res::CResLock& cell, float fallback) {
    const float value = cell.AsFloat(fallback);
    return std::isfinite(value) ? value : fallback;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gr4fuzz::Engine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return gr4fuzz::RunResourceInput(data, size, [](const res::CResLock& root, size_t) {
        const res::CResLock rule = root(TEntityName("rule")).IsOk() ? root(TEntityName("rule")) : root;
        const res::CResLock state = root(TEntityName("state"));
        CCheckingAnimator animator;
        animator.mModes = state(TEntityName("modes")).AsUnsigned(0);
        animator.mFrame = state(TEntityName("frame")).AsUnsigned(0);
        animator.mFirePeriod = state(TEntityName("fire")).AsUnsigned(0);
        animator.mFovIdle = ReadFov(state(TEntityName("fov_idle")), 0.6f);
        animator.mFovAim = ReadFov(state(TEntityName("fov_aim")), 0.3f);
        animator.mRepeat = state(TEntityName("repeat")).AsInt(0);
        // Each cell the run reaches does at most one thing.
        animator.mBound = CountCells(rule, 0, 1u << 20);
        GR4::CEntityIntention intention;
        GR4::CAnimationLink::Execute(rule, animator, intention);
        GR4::CAnimationLink link(TEntityName("fuzz"), rule);
        animator.mCalls = 0;
        link.Execute(animator, intention);
    });
}
