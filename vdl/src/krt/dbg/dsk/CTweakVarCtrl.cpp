#include "krt/dbg/dsk/CTweakVarCtrl.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "krt/dbg/dsk/CtrlMemory.h"
#include "krt/dbg/dsk/DskColors.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "krt/ptable/PropValueTypes.h"
#include "sal/libc/libc.h"

namespace vdl {
namespace krt {
namespace dbg {
namespace dsk {

namespace {

// Values may sit in 4-byte aligned table slots: scalars move with memcpy.
template <class T>
T LoadScalar(const void* value) {
    T result;
    std::memcpy(&result, value, sizeof result);
    return result;
}
template <class T>
void StoreScalar(void* value, T scalar) {
    std::memcpy(value, &scalar, sizeof scalar);
}

// A bytewise view of a value that may be under-aligned; the view is never
// destroyed, so the value keeps what it owns. Store writes plain member
// changes back.
template <class T>
struct TBorrowedValue {
    explicit TBorrowedValue(const void* value) { mBytes.From(value); }
    T& Get() { return *mBytes.Get(); }
    void Store(void* value) const { mBytes.To(value); }
    typename PropValueOps<T, false>::Scratch mBytes;
};


// Exact arithmetic of a number row: integers in 64 bits, floats in their type.
template <class T>
using TWide = typename std::conditional<std::is_integral<T>::value, int64_t, T>::type;

template <class T>
T ClampWide(TWide<T> value, T minimum, T maximum) {
    if (value < static_cast<TWide<T>>(minimum)) {
        return minimum;
    }
    if (value > static_cast<TWide<T>>(maximum)) {
        return maximum;
    }
    return static_cast<T>(value);
}

template <class T>
TWide<T> HalfOf(T value) {
    if (std::is_integral<T>::value) {
        // Rounds towards minus infinity: -3 gives -2.
        const int64_t wide = static_cast<int64_t>(value);
        return static_cast<TWide<T>>(wide >= 0 ? wide / 2 : -((-wide + 1) / 2));
    }
    return static_cast<TWide<T>>(value * static_cast<T>(0.5));
}

}  // namespace

void CTweakVar::Touched() const {
    if (!mOnChange.empty()) {
        mOnChange(mEntryIndex);
    }
}

CTweakVarCtrl_Simple::CTweakVarCtrl_Simple(const char* name, unsigned int entryIndex)
    : CTweakVar(entryIndex), mNameLabel(name), mValueText("invalid") {
    mNameLabel.SetTextColor(DskBlack());
    mNameLabel.SetColor(DskClear());
    mValueText.SetTextColor(DskWhite());
    mValueText.SetColor(DskClear());
    AddChild(&mNameLabel);
    AddChild(&mValueText);
}

bool CTweakVarCtrl_Simple::Update(double elapsed) {
    char text[CStaticTextCtrl::TEXT_CAPACITY];
    text[0] = '\0';
    ValueToStr(text, sizeof text);
    mValueText.SetText(text);
    return CHorizontalLayoutCtrl::Update(elapsed);
}

void CTweakVarCtrl_Simple::ValueToStr(char* buffer, int size) const { sal::SPrintf(buffer, size, "invalid"); }

template <class T>
GTweakVarCtrl_NumberInRange<T>::GTweakVarCtrl_NumberInRange(const char* name, unsigned int entryIndex, T* value)
    : CTweakVarCtrl_Simple(name, entryIndex),
      mMin(std::is_integral<T>::value ? static_cast<T>(std::is_signed<T>::value ? -std::numeric_limits<T>::max() : 0)
                                      : -std::numeric_limits<T>::max()),
      mMax(std::numeric_limits<T>::max()),
      mStep(std::is_integral<T>::value ? T(1) : std::is_same<T, float>::value ? T(0.1f) : T(0.001)),
      mDecrease("-", nullptr),
      mIncrease("+", nullptr),
      mHalf("/", nullptr),
      mTwice("x", nullptr),
      mButtons{&mDecrease, &mIncrease, &mHalf, &mTwice} {
    mValue = value;
    using TSelf = GTweakVarCtrl_NumberInRange<T>;
    mDecrease.mOnClick = CButtonCtrl::TOnClick(this, &TSelf::Decrease);
    mIncrease.mOnClick = CButtonCtrl::TOnClick(this, &TSelf::Increase);
    mHalf.mOnClick = CButtonCtrl::TOnClick(this, &TSelf::Half);
    mTwice.mOnClick = CButtonCtrl::TOnClick(this, &TSelf::Twice);
    for (CButtonCtrl* button : mButtons) {
        AddChild(button);
    }
}

template <class T>
T GTweakVarCtrl_NumberInRange<T>::GetValue() const {
    return LoadScalar<T>(mValue);
}

template <class T>
void GTweakVarCtrl_NumberInRange<T>::Decrease(void*) {
    StoreScalar(mValue, ClampWide<T>(TWide<T>(GetValue()) - TWide<T>(mStep), mMin, mMax));
    Touched();
}

template <class T>
void GTweakVarCtrl_NumberInRange<T>::Increase(void*) {
    StoreScalar(mValue, ClampWide<T>(TWide<T>(GetValue()) + TWide<T>(mStep), mMin, mMax));
    Touched();
}

template <class T>
void GTweakVarCtrl_NumberInRange<T>::Half(void*) {
    StoreScalar(mValue, ClampWide<T>(HalfOf(GetValue()), mMin, mMax));
    Touched();
}

template <class T>
void GTweakVarCtrl_NumberInRange<T>::Twice(void*) {
    StoreScalar(mValue, ClampWide<T>(TWide<T>(GetValue()) * TWide<T>(2), mMin, mMax));
    Touched();
}

template class GTweakVarCtrl_NumberInRange<int>;
template class GTweakVarCtrl_NumberInRange<unsigned int>;
template class GTweakVarCtrl_NumberInRange<float>;
template class GTweakVarCtrl_NumberInRange<double>;

void CTweakVarCtrl_int32::ValueToStr(char* buffer, int size) const { sal::SPrintf(buffer, size, "%5d", GetValue()); }
void CTweakVarCtrl_uint32::ValueToStr(char* buffer, int size) const {
    sal::SPrintf(buffer, size, "%5u", GetValue());
}
void CTweakVarCtrl_float::ValueToStr(char* buffer, int size) const {
    sal::SPrintf(buffer, size, "%2.3f", double(GetValue()));
}
void CTweakVarCtrl_double::ValueToStr(char* buffer, int size) const {
    sal::SPrintf(buffer, size, "%2.3lf", GetValue());
}

CTweakVarCtrl_bool::CTweakVarCtrl_bool(const char* name, unsigned int entryIndex, bool* value)
    : CTweakVarCtrl_Simple(name, entryIndex), mToggle("<!>", nullptr) {
    mValue = value;
    mToggle.mOnClick = CButtonCtrl::TOnClick(this, &CTweakVarCtrl_bool::Toggle);
    AddChild(&mToggle);
}

void CTweakVarCtrl_bool::ValueToStr(char* buffer, int size) const {
    sal::SPrintf(buffer, size, "%s", LoadScalar<uint8_t>(mValue) != 0 ? "true" : "false");
}

void CTweakVarCtrl_bool::Toggle(void*) {
    StoreScalar<uint8_t>(mValue, LoadScalar<uint8_t>(mValue) ^ 1u);
    Touched();
}

CTweakVarCtrl_Expander::CTweakVarCtrl_Expander(const char* name, unsigned int entryIndex)
    : CTweakVarCtrl_Simple(name, entryIndex), mExpander("<+>", nullptr) {
    mExpander.mOnClick = CButtonCtrl::TOnClick(this, &CTweakVarCtrl_Expander::Tweak);
    AddChild(&mExpander);
    mSubEditors.SetVisible(false);
}

void CTweakVarCtrl_Expander::Tweak(void*) {
    if (!mSubEditors.IsVisible()) {
        AddChild(&mSubEditors);
        mExpander.SetText("<->");
        mSubEditors.SetVisible(true);
    } else {
        RemoveChild(&mSubEditors);
        mExpander.SetText("<+>");
        mSubEditors.SetVisible(false);
    }
}

CTweakVarCtrl_TEnumerated::CTweakVarCtrl_TEnumerated(const char* name, unsigned int entryIndex, TEnumerated* value)
    : CTweakVarCtrl_Expander(name, entryIndex) {
    mValue = value;
    TBorrowedValue<TEnumerated> enumerated(value);
    const uint32_t count = enumerated.Get().mEntries.size();
    for (uint32_t position = 0; position < count; ++position) {
        CButtonCtrl* button = NewCtrl<CButtonCtrl>(enumerated.Get().mEntries[position].second.GetText(),
                                                   reinterpret_cast<void*>(uintptr_t(position)));
        if (button == nullptr) {
            break;
        }
        button->mOnClick = CButtonCtrl::TOnClick(this, &CTweakVarCtrl_TEnumerated::Select);
        if (mEntryButtons.push_back(button) == nullptr) {
            DeleteCtrl(button);
            break;
        }
        mSubEditors.AddChild(button);
    }
}

CTweakVarCtrl_TEnumerated::~CTweakVarCtrl_TEnumerated() {
    for (CButtonCtrl* button : mEntryButtons) {
        mSubEditors.RemoveChild(button);
        DeleteCtrl(button);
    }
}

void CTweakVarCtrl_TEnumerated::ValueToStr(char* buffer, int size) const {
    TBorrowedValue<TEnumerated> enumerated(mValue);
    const char* current = enumerated.Get().GetCurrentName();
    sal::SPrintf(buffer, size, "%s", current != nullptr ? current : "");
}

void CTweakVarCtrl_TEnumerated::Select(void* userData) {
    const uint32_t position = uint32_t(reinterpret_cast<uintptr_t>(userData));
    TBorrowedValue<TEnumerated> enumerated(mValue);
    if (position < enumerated.Get().mEntries.size()) {
        enumerated.Get().mCurrent = position;
        enumerated.Store(mValue);
    }
    Touched();
    Tweak(nullptr);
}

CTweakVarCtrl_TFlagMask::CTweakVarCtrl_Bit::CTweakVarCtrl_Bit(TFlagMask* mask, unsigned int bit, const char* name,
                                                              unsigned int entryIndex)
    : CTweakVar(entryIndex), mMask(mask), mBit(bit), mButton(name, nullptr) {
    mButton.mOnClick = CButtonCtrl::TOnClick(this, &CTweakVarCtrl_Bit::Toggle);
    mButton.SetColor(DskClear());
    AddChild(&mButton);
    Recolour();
}

void CTweakVarCtrl_TFlagMask::CTweakVarCtrl_Bit::Recolour() {
    const uint32_t mask = TBorrowedValue<TFlagMask>(mMask).Get().mMask;
    const bool set = mBit < 32 && (mask & (1u << mBit)) != 0;
    mButton.SetTextColors(set ? DskWhite() : DskBlack());
}

bool CTweakVarCtrl_TFlagMask::CTweakVarCtrl_Bit::Update(double elapsed) {
    Recolour();
    return CHorizontalLayoutCtrl::Update(elapsed);
}

void CTweakVarCtrl_TFlagMask::CTweakVarCtrl_Bit::Toggle(void*) {
    if (mBit < 32) {
        TBorrowedValue<TFlagMask> mask(mMask);
        mask.Get().mMask ^= 1u << mBit;
        mask.Store(mMask);
    }
    Touched();
}

CTweakVarCtrl_TFlagMask::CTweakVarCtrl_TFlagMask(const char* name, unsigned int entryIndex, TFlagMask* value)
    : CTweakVarCtrl_Expander(name, entryIndex) {
    mValue = value;
    TBorrowedValue<TFlagMask> mask(value);
    const uint32_t count = mask.Get().mNames.size();
    for (uint32_t bit = 0; bit < count; ++bit) {
        CTweakVarCtrl_Bit* row = NewCtrl<CTweakVarCtrl_Bit>(value, bit, mask.Get().mNames[bit].GetText(), entryIndex);
        if (row == nullptr) {
            break;
        }
        if (mBitRows.push_back(row) == nullptr) {
            DeleteCtrl(row);
            break;
        }
        mSubEditors.AddChild(row);
    }
}

CTweakVarCtrl_TFlagMask::~CTweakVarCtrl_TFlagMask() {
    for (CTweakVarCtrl_Bit* row : mBitRows) {
        mSubEditors.RemoveChild(row);
        DeleteCtrl(row);
    }
}

void CTweakVarCtrl_TFlagMask::SetDelegate(const TOnChange& onChange) {
    CTweakVar::SetDelegate(onChange);
    for (CTweakVarCtrl_Bit* row : mBitRows) {
        row->SetDelegate(onChange);
    }
}

void CTweakVarCtrl_TFlagMask::ValueToStr(char* buffer, int size) const {
    sal::SPrintf(buffer, size, "%x", TBorrowedValue<TFlagMask>(mValue).Get().mMask);
}

CTweakVarCtrl_TVec3f::CTweakVarCtrl_TVec3f(const char* name, unsigned int entryIndex, GVec3<float>* value)
    : CTweakVarCtrl_Expander(name, entryIndex),
      mX("x", entryIndex, &value->x),
      mY("y", entryIndex, &value->y),
      mZ("z", entryIndex, &value->z) {
    mValue = value;
    mSubEditors.AddChild(&mX);
    mSubEditors.AddChild(&mY);
    mSubEditors.AddChild(&mZ);
}

void CTweakVarCtrl_TVec3f::SetDelegate(const TOnChange& onChange) {
    CTweakVar::SetDelegate(onChange);
    mX.SetDelegate(onChange);
    mY.SetDelegate(onChange);
    mZ.SetDelegate(onChange);
}

void CTweakVarCtrl_TVec3f::ValueToStr(char* buffer, int size) const {
    const GVec3<float>* v = static_cast<const GVec3<float>*>(mValue);
    sal::SPrintf(buffer, size, "(%2.2f,%2.2f,%2.2f)", double(v->x), double(v->y), double(v->z));
}

CTweakVarCtrl_TQuatf::CTweakVarCtrl_TQuatf(const char* name, unsigned int entryIndex,
                                           numeric::TQuaternion<float>* value)
    : CTweakVarCtrl_Expander(name, entryIndex),
      mX("x", entryIndex, &value->x),
      mY("y", entryIndex, &value->y),
      mZ("z", entryIndex, &value->z),
      mW("w", entryIndex, &value->w),
      mComponents{&mX, &mY, &mZ, &mW} {
    mValue = value;
    for (CTweakVarCtrl_float* component : mComponents) {
        component->SetDelegate(TOnChange(this, &CTweakVarCtrl_TQuatf::NotifyComponentChange));
        mSubEditors.AddChild(component);
    }
}

void CTweakVarCtrl_TQuatf::ValueToStr(char* buffer, int size) const {
    const numeric::TQuaternion<float>* q = static_cast<const numeric::TQuaternion<float>*>(mValue);
    sal::SPrintf(buffer, size, "[%1.2f,%1.2f,%1.2f,%1.2f]", double(q->x), double(q->y), double(q->z), double(q->w));
}

void CTweakVarCtrl_TQuatf::NotifyComponentChange(unsigned int) {
    numeric::TQuaternion<float>* q = static_cast<numeric::TQuaternion<float>*>(mValue);
    const float length = std::sqrt(q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w);
    if (length > 0.0f && std::isfinite(length)) {
        q->x /= length;
        q->y /= length;
        q->z /= length;
        q->w /= length;
    } else {
        q->x = 0.0f;
        q->y = 0.0f;
        q->z = 0.0f;
        q->w = 1.0f;
    }
    Touched();
}

CTweakVarCtrl_TPosQuatf::CTweakVarCtrl_TPosQuatf(const char* name, unsigned int entryIndex, GPosQuat<float>* value)
    : CTweakVarCtrl_Expander(name, entryIndex), mP("p", entryIndex, &value->mPos), mQ("q", entryIndex, &value->mQuat) {
    mValue = value;
    mSubEditors.AddChild(&mP);
    mSubEditors.AddChild(&mQ);
}

void CTweakVarCtrl_TPosQuatf::SetDelegate(const TOnChange& onChange) {
    CTweakVar::SetDelegate(onChange);
    mP.SetDelegate(onChange);
    mQ.CTweakVar::SetDelegate(onChange);
}

void CTweakVarCtrl_TPosQuatf::ValueToStr(char* buffer, int size) const { sal::SPrintf(buffer, size, "[p,q]"); }

}  // namespace dsk
}  // namespace dbg
}  // namespace krt
}  // namespace vdl
