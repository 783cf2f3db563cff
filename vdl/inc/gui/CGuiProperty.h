// Animated and data-bound real values of the GUI. An animation keeps the value
// shown now and moves it toward a target along a four-point curve over a
// duration; times are the engine clock in milliseconds.
#pragma once

#include <cstdint>

#include "krt/strings/HashString.h"

namespace vdl {

class CPropTable;

namespace gui {

enum ECurveType : int32_t {
    CURVE_LINEAR = 0,
    CURVE_BEZIER = 1,
    CURVE_NONE = 2,
};

namespace impl {

inline float Lerp(float a, float b, float t) { return a + t * (b - a); }

class CGuiPropAnimation {
public:
    CGuiPropAnimation(float value, ECurveType curve, int32_t duration);
    CGuiPropAnimation(ECurveType curve, int32_t duration) : CGuiPropAnimation(0.0f, curve, duration) {}
    // Copies the curve points, curve and duration; the copy is at rest in time
    // (nothing remaining, no update seen, no jump pending).
    CGuiPropAnimation(const CGuiPropAnimation& other);
    CGuiPropAnimation& operator=(const CGuiPropAnimation& other) = default;

    // Every curve point becomes `value`; curve, duration, last time and a
    // pending jump stay.
    void Init(float value);
    void SetParameters(ECurveType curve, int32_t duration) {
        mCurve = curve;
        mDuration = duration;
    }
    // Retargets to `target`; `immediate` shows it at once and reports one
    // change at the next Update.
    void Value(float target, bool immediate);
    const float& Value() const { return mCurrent; }
    // Advances to `now` (milliseconds); true when the shown value changed or a
    // jump was reported.
    bool Update(int32_t now);
    bool IsFinished() const { return mCurrent == mTarget; }

    float GetTarget() const { return mTarget; }
    ECurveType GetCurve() const { return mCurve; }
    int32_t GetDuration() const { return mDuration; }
    int32_t GetRemaining() const { return mRemaining; }

private:
    float mCurrent;
    float mStart;
    float mControl1;
    float mControl2;
    float mTarget;
    ECurveType mCurve;
    int32_t mDuration;
    int32_t mRemaining;
    int32_t mLastTime;
    bool mJump;
};

// One float entry of a property table. The table is not owned and must
// outlive the binding. A name the table lacks (as a float) binds nothing: the
// binding then reads 0, never reports a change and ignores writes.
class CGuiPropDataBinding {
public:
    CGuiPropDataBinding(CPropTable* table, const krt::HashString<krt::CHStrMgrNS>& name);

    bool IsBound() const { return mIndex != kNoEntry; }
    bool HasChanged() const;
    void Value(float value);
    float Value() const;

private:
    static constexpr uint32_t kNoEntry = 0xFFFFFFFFu;
    CPropTable* mTable;
    uint32_t mIndex;
};

}  // namespace impl

// A logical value with an optional animation and an optional binding, both
// owned by the caller and outliving the property.
class CGuiProperty {
public:
    explicit CGuiProperty(float value = 0.0f, impl::CGuiPropAnimation* animation = nullptr,
                          impl::CGuiPropDataBinding* binding = nullptr)
        : mValue(value), mAnimation(animation), mBinding(binding) {}

    float GetValue() const { return mValue; }
    float GetVisibleValue() const { return mAnimation != nullptr ? mAnimation->Value() : mValue; }
    void SetValue(float value);
    void Update(int32_t now);

private:
    float mValue;
    impl::CGuiPropAnimation* mAnimation;
    impl::CGuiPropDataBinding* mBinding;
};

}  // namespace gui
}  // namespace vdl
