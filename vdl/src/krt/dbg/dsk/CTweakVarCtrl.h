// The rows of a tweak panel: each shows an entry's name and value and offers
// buttons that change the value in place, then calls its change delegate with
// its entry index. A row points at a value it does not own (a table slot, or
// the object a pointer entry designates); slots are only 4-byte aligned, so
// rows read and write values bytewise.
#pragma once

#include <cstdint>

#include "dtl/delegate.h"
#include "dtl/svector.h"
#include "krt/dbg/dsk/CButtonCtrl.h"
#include "krt/dbg/dsk/ILayoutCtrl.h"
#include "numeric/GPosQuat.h"
#include "numeric/GVec3.h"
#include "numeric/TQuaternion.h"

namespace vdl {
namespace krt {
struct TEnumerated;
struct TFlagMask;
namespace dbg {
namespace dsk {

// A row as its panel sees it.
class CTweakVar {
public:
    using TOnChange = dtl::delegate<void(unsigned int)>;

    explicit CTweakVar(unsigned int entryIndex) : mEntryIndex(entryIndex) {}
    virtual ~CTweakVar() = default;
    virtual void SetDelegate(const TOnChange& onChange) { mOnChange = onChange; }
    // Calls the change delegate, when bound, with the entry index.
    void Touched() const;
    unsigned int GetEntryIndex() const { return mEntryIndex; }

protected:
    unsigned int mEntryIndex;
    TOnChange mOnChange;
};

// Name label, value text (refreshed on every update), then the row's parts.
class CTweakVarCtrl_Simple : public CHorizontalLayoutCtrl, public CTweakVar {
public:
    CTweakVarCtrl_Simple(const char* name, unsigned int entryIndex);

    bool Update(double elapsed) override;
    // Writes the value as text into a buffer of `size` bytes.
    virtual void ValueToStr(char* buffer, int size) const;

    const char* GetValueText() const { return mValueText.GetText(); }
    CStaticTextCtrl& GetNameLabel() { return mNameLabel; }

protected:
    CStaticTextCtrl mNameLabel;
    CStaticTextCtrl mValueText;
    void* mValue = nullptr;
};

// A number with "-", "+", "/" and "x" buttons; results are clamped to the
// row's range, computed without wrapping for the integer types.
template <class T>
class GTweakVarCtrl_NumberInRange : public CTweakVarCtrl_Simple {
public:
    GTweakVarCtrl_NumberInRange(const char* name, unsigned int entryIndex, T* value);

    // Copies a range and step, once.
    void SetRange(T minimum, T maximum, T step) {
        mMin = minimum;
        mMax = maximum;
        mStep = step;
    }
    T GetValue() const;
    void Decrease(void* unused);
    void Increase(void* unused);
    void Half(void* unused);
    void Twice(void* unused);

    CButtonCtrl& GetButton(int index) { return *mButtons[index]; }

protected:
    T mMin;
    T mMax;
    T mStep;
    CButtonCtrl mDecrease;
    CButtonCtrl mIncrease;
    CButtonCtrl mHalf;
    CButtonCtrl mTwice;
    CButtonCtrl* mButtons[4];
};

class CTweakVarCtrl_int32 : public GTweakVarCtrl_NumberInRange<int> {
public:
    using GTweakVarCtrl_NumberInRange::GTweakVarCtrl_NumberInRange;
    void ValueToStr(char* buffer, int size) const override;
};
class CTweakVarCtrl_uint32 : public GTweakVarCtrl_NumberInRange<unsigned int> {
public:
    using GTweakVarCtrl_NumberInRange::GTweakVarCtrl_NumberInRange;
    void ValueToStr(char* buffer, int size) const override;
};
class CTweakVarCtrl_float : public GTweakVarCtrl_NumberInRange<float> {
public:
    using GTweakVarCtrl_NumberInRange::GTweakVarCtrl_NumberInRange;
    void ValueToStr(char* buffer, int size) const override;
};
class CTweakVarCtrl_double : public GTweakVarCtrl_NumberInRange<double> {
public:
    using GTweakVarCtrl_NumberInRange::GTweakVarCtrl_NumberInRange;
    void ValueToStr(char* buffer, int size) const override;
};

// "<!>" flips the stored byte's lowest bit.
class CTweakVarCtrl_bool : public CTweakVarCtrl_Simple {
public:
    CTweakVarCtrl_bool(const char* name, unsigned int entryIndex, bool* value);
    void ValueToStr(char* buffer, int size) const override;
    void Toggle(void* unused);
    CButtonCtrl& GetToggleButton() { return mToggle; }

private:
    CButtonCtrl mToggle;
};

// A row with an expander button ("<+>" collapsed, "<->" expanded) that shows
// or hides its list of sub-editors; the list is in the control tree only
// while expanded.
class CTweakVarCtrl_Expander : public CTweakVarCtrl_Simple {
public:
    CTweakVarCtrl_Expander(const char* name, unsigned int entryIndex);
    void Tweak(void* unused);
    bool IsExpanded() const { return mSubEditors.IsVisible(); }
    CButtonCtrl& GetExpander() { return mExpander; }
    CVerticalLayoutCtrl& GetSubEditors() { return mSubEditors; }

protected:
    CButtonCtrl mExpander;
    CVerticalLayoutCtrl mSubEditors;
};

// One button per entry; a click selects the clicked entry and closes the list.
class CTweakVarCtrl_TEnumerated : public CTweakVarCtrl_Expander {
public:
    CTweakVarCtrl_TEnumerated(const char* name, unsigned int entryIndex, TEnumerated* value);
    ~CTweakVarCtrl_TEnumerated() override;
    // An index outside the entries shows an empty value.
    void ValueToStr(char* buffer, int size) const override;
    // userData: the position of the clicked entry.
    void Select(void* userData);
    CButtonCtrl& GetEntryButton(uint32_t index) { return *mEntryButtons[index]; }
    uint32_t GetEntryButtonCount() const { return mEntryButtons.size(); }

private:
    dtl::svector<CButtonCtrl*> mEntryButtons;
};

// One bit row per bit name; white text for a set bit, black for a clear one.
class CTweakVarCtrl_TFlagMask : public CTweakVarCtrl_Expander {
public:
    class CTweakVarCtrl_Bit : public CHorizontalLayoutCtrl, public CTweakVar {
    public:
        CTweakVarCtrl_Bit(TFlagMask* mask, unsigned int bit, const char* name, unsigned int entryIndex);
        bool Update(double elapsed) override;
        // Inverts the bit (bits from 32 on change nothing), then Touched.
        void Toggle(void* unused);
        void Recolour();
        CButtonCtrl& GetButton() { return mButton; }

    private:
        TFlagMask* mMask;
        unsigned int mBit;
        CButtonCtrl mButton;
    };

    CTweakVarCtrl_TFlagMask(const char* name, unsigned int entryIndex, TFlagMask* value);
    ~CTweakVarCtrl_TFlagMask() override;
    void SetDelegate(const TOnChange& onChange) override;
    void ValueToStr(char* buffer, int size) const override;
    CTweakVarCtrl_Bit& GetBitRow(uint32_t index) { return *mBitRows[index]; }

private:
    dtl::svector<CTweakVarCtrl_Bit*> mBitRows;
};

class CTweakVarCtrl_TVec3f : public CTweakVarCtrl_Expander {
public:
    CTweakVarCtrl_TVec3f(const char* name, unsigned int entryIndex, GVec3<float>* value);
    void SetDelegate(const TOnChange& onChange) override;
    void ValueToStr(char* buffer, int size) const override;
    CTweakVarCtrl_float& GetComponent(int index) { return index == 0 ? mX : index == 1 ? mY : mZ; }

private:
    CTweakVarCtrl_float mX;
    CTweakVarCtrl_float mY;
    CTweakVarCtrl_float mZ;
};

// Any component change renormalises the quaternion; a zero quaternion
// becomes (0, 0, 0, 1).
class CTweakVarCtrl_TQuatf : public CTweakVarCtrl_Expander {
public:
    CTweakVarCtrl_TQuatf(const char* name, unsigned int entryIndex, numeric::TQuaternion<float>* value);
    void ValueToStr(char* buffer, int size) const override;
    void NotifyComponentChange(unsigned int entryIndex);
    CTweakVarCtrl_float& GetComponent(int index) { return *mComponents[index]; }

private:
    CTweakVarCtrl_float mX;
    CTweakVarCtrl_float mY;
    CTweakVarCtrl_float mZ;
    CTweakVarCtrl_float mW;
    CTweakVarCtrl_float* mComponents[4];
};

class CTweakVarCtrl_TPosQuatf : public CTweakVarCtrl_Expander {
public:
    CTweakVarCtrl_TPosQuatf(const char* name, unsigned int entryIndex, GPosQuat<float>* value);
    void SetDelegate(const TOnChange& onChange) override;
    void ValueToStr(char* buffer, int size) const override;
    CTweakVarCtrl_TVec3f& GetPosition() { return mP; }
    CTweakVarCtrl_TQuatf& GetRotation() { return mQ; }

private:
    CTweakVarCtrl_TVec3f mP;
    CTweakVarCtrl_TQuatf mQ;
};

}  // namespace dsk
}  // namespace dbg
}  // namespace krt
}  // namespace vdl
