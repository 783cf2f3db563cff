/*
 * Keeps a float property that can be tied to an entry of a property table and can glide to new
 * values instead of jumping. CGuiProperty::SetValue passes a value to the binding and the
 * animation, while Update first pulls a changed table value and then advances the animation to the
 * given clock. The property's own mValue is the value last set or read, not the position the
 * animation has reached. The animation needs regular Update calls, because it measures time
 * between them.
 */
#include "gui/CGuiProperty.h"

#include "krt/ptable/CPropTable.h"
#include "krt/ptable/CPropTypeBuilder.h"

namespace vdl {
namespace gui {
namespace impl {

CGuiPropAnimation::CGuiPropAnimation(float value, ECurveType curve, int32_t duration)
    : mCurrent(value), mStart(value), mControl1(value), mControl2(value), mTarget(value), mCurve(curve),
      mDuration(duration), mRemaining(0), mLastTime(-1), mJump(false) {}

// The clock and remaining time are not copied, so a copy taken in mid-motion lands on its target
// at its first Update.
CGuiPropAnimation::CGuiPropAnimation(const CGuiPropAnimation& other)
    : mCurrent(other.mCurrent), mStart(other.mStart), mControl1(other.mControl1), mControl2(other.mControl2),
      mTarget(other.mTarget), mCurve(other.mCurve), mDuration(other.mDuration), mRemaining(0), mLastTime(-1),
      mJump(false) {}

void CGuiPropAnimation::Init(float value) {
    mCurrent = mStart = mControl1 = mControl2 = mTarget = value;
    mRemaining = 0;
}

void CGuiPropAnimation::Value(float target, bool immediate) {
    if (immediate) {
        mCurrent = target;
        mJump = true;
    }
    // Asking again for the current target leaves a running motion undisturbed.
    if (mTarget == target) {
        return;
    }
    const bool atRest = mCurrent == mTarget;
    mStart = mCurrent;
    switch (mCurve) {
        // Control points at the quarter marks make the blend in Update exactly linear: from 0 to
        // 100 they are 25 and 75, and t 0.5 gives 50.
        case CURVE_LINEAR:
            mControl1 = 0.75f * mStart + 0.25f * target;
            mControl2 = 0.25f * mStart + 0.75f * target;
            break;
        case CURVE_BEZIER:
            // A running motion bends through its old target; a fresh one leaves fast.
            mControl1 = atRest ? 0.3f * mCurrent + 0.7f * target : mTarget;
            mControl2 = target;
            break;
        default:
            break;
    }
    mTarget = target;
    mRemaining = immediate ? 0 : mDuration;
}

bool CGuiPropAnimation::Update(int32_t now) {
    if (mLastTime == -1) {
        mLastTime = now;
    }
    // Wrap-safe difference of two clock readings.
    const int32_t elapsed = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(mLastTime));
    // Stored even at rest, so idle time is not charged to the next motion.
    mLastTime = now;
    // Reports an immediate change once, although mCurrent may already equal mTarget.
    if (mJump) {
        mJump = false;
        return true;
    }
    if (mCurrent == mTarget) {
        return false;
    }
    mRemaining -= elapsed;
    if (mRemaining <= 0) {
        mRemaining = 0;
        mCurrent = mStart = mControl1 = mControl2 = mTarget;
        return true;
    }
    // With 200 in total and 150 left, t is 0.25.
    const float t = static_cast<float>(mDuration - mRemaining) / static_cast<float>(mDuration);
    mCurrent = Lerp(Lerp(mStart, mControl1, t), Lerp(mControl2, mTarget, t), t);
    return true;
}

CGuiPropDataBinding::CGuiPropDataBinding(CPropTable* table, const krt::HashString<krt::CHStrMgrNS>& name)
    : mTable(table), mIndex(kNoEntry) {
    if (mTable != nullptr) {
        // The lookup includes the float type, so an entry of another type does not bind.
        const uint32_t index = mTable->Find(name, CPropTypeBuilder<float>::Type());
        mIndex = index == CPropTableConst::INVALID_PROPERTY ? kNoEntry : index;
    }
}

bool CGuiPropDataBinding::HasChanged() const {
    return IsBound() && mIndex < mTable->GetSize() && mTable->IsModified(mIndex);
}

void CGuiPropDataBinding::Value(float value) {
    if (IsBound() && mIndex < mTable->GetSize()) {
        mTable->SetValue<float>(mIndex, value);
    }
}

float CGuiPropDataBinding::Value() const {
    return IsBound() && mIndex < mTable->GetSize() ? mTable->GetValue<float>(mIndex) : 0.0f;
}

}  // namespace impl

void CGuiProperty::SetValue(float value) {
    if (mBinding != nullptr) {
        mBinding->Value(value);
    }
    if (mAnimation != nullptr) {
        mAnimation->Value(value, false);
    }
    mValue = value;
}

void CGuiProperty::Update(int32_t now) {
    if (mBinding != nullptr && mBinding->HasChanged()) {
        mValue = mBinding->Value();
        // A value that SetValue wrote itself comes back equal to the target and does not restart
        // the motion.
        if (mAnimation != nullptr && mAnimation->GetTarget() != mValue) {
            mAnimation->Value(mValue, false);
        }
    }
    if (mAnimation != nullptr) {
        mAnimation->Update(now);
    }
}

}  // namespace gui
}  // namespace vdl
