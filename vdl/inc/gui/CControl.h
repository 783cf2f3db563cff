// Base of every GUI control: named, typed properties in one property table
// (handles fixed by registration order), animated real properties, data
// binding to game-data queries, the off-screen and background configurations,
// default input handling and the per-frame redraw decision.
#pragma once

#include <cstdint>
#include <vector>

#include "gal/TColor.h"
#include "gui/CGuiProperty.h"
#include "gui/IGameDataProvider.h"
#include "krt/input/EKeyCode.h"
#include "krt/ptable/CPropTable.h"
#include "krt/strings/HashString.h"
#include "res/CResLock.h"
#include "res/resFileId.h"
#include "sal/display/GVec2.h"

namespace vdl {
namespace gui {

class CCanvas;
struct CContext;
class CControlFactory;
class CGameDataManager;
class CLayout;
class CPicture;

enum ESpringType : int32_t {
    SPRING_HARD = 0,
    SPRING_SOFT = 1,
};

// Base property handles.
enum EControlProperty : uint32_t {
    PROP_NAME = 0,
    PROP_TYPE = 1,
    PROP_X = 2,
    PROP_Y = 3,
    PROP_WIDTH = 4,
    PROP_HEIGHT = 5,
    PROP_VSPRING = 6,
    PROP_HSPRING = 7,
    PROP_ALPHA = 8,
    PROP_FOCUSABLE = 9,
    PROP_OMNIFOCUS = 10,
    PROP_FOCUSED = 11,
    PROP_CENTER_HOTSPOT = 12,
    PROP_BASE_COUNT = 13,
};

// The type's name: "TReal", "StrId", "TextId", else "Unknown".
const char* GetPropertyTypeAsStr(CPropDef def);

class CControl {
public:
    using TStrId = krt::HashString<krt::CHStrMgrNS>;
    using TTextId = krt::HashString<krt::CHStrMgrCS>;
    using EKeyCode = krt::input::EKeyCode;

    static constexpr uint32_t kNoProperty = 0xF0DEADu;
    static constexpr uint32_t kMaxMaskedHandles = 64;

    struct TPropertyValues {
        uint32_t mHandle;
        float mDelta;
        bool mApplied;
    };

    CControl();
    virtual ~CControl();
    CControl(const CControl&) = delete;
    CControl& operator=(const CControl&) = delete;

    // Makes the control of the description's "type" through the factory,
    // attaches canvas and layout and runs Init; null for an unknown type.
    static CControl* Create(const res::CResLock& description, CCanvas* canvas, CContext* context,
                            CGameDataManager* manager, CLayout* layout, CControlFactory* factory);

    virtual const char* GetClassName() const = 0;
    virtual void OnRender(int32_t milliseconds);
    virtual void Redraw(CCanvas* canvas) = 0;
    virtual void OnTick() {}
    virtual bool OnKeyPress(EKeyCode) { return false; }
    virtual bool OnKeyRelease(EKeyCode) { return false; }
    virtual bool OnChar(uint32_t) { return false; }
    virtual void MoveDown() {}
    virtual void SendToBack() {}
    virtual bool OnMousePress(int32_t x, int32_t y);
    virtual bool OnMouseRelease(int32_t x, int32_t y);
    virtual bool OnMouseMove(int32_t x, int32_t y);
    virtual bool OnMouseDrag(int32_t, int32_t) { return false; }
    virtual bool OnMouseClick(int32_t, int32_t) { return false; }
    // Registers, applies defaults and loads the description. False for an
    // empty description; otherwise whether a data source was already newer.
    virtual bool Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) = 0;
    virtual void RegisterProperties() = 0;
    // A picture child for a widget's image; the caller owns it.
    virtual CPicture* CreatePicture(const res::CResLock& description, const resFileId& fallback);
    virtual void DefaultValues() {}

    // Registration (in both passes, in handle order).
    template <class T>
    void RegisterProperty(uint32_t handle, const TStrId& name, const T& value);
    void RegisterProperty(uint32_t handle, const TStrId& name, float value, bool animated, ECurveType curve,
                          int32_t duration);
    uint32_t GetPropertiesSize() const { return mPropertiesSize; }
    uint32_t GetPropertyCount() const { return mProperties.GetSize(); }
    uint32_t FindPropertyHandle(const TStrId& name) const;
    TStrId GetName() const { return GetPropertyStrId(PROP_NAME); }
    // GetName() == name, the stored name compared without a copy of it.
    bool HasName(const TStrId& name) const;

    static uint32_t GetMaskPropertyHandle(uint32_t handle, uint64_t mask);
    static uint32_t GetPropertyHandleFromMask(uint32_t n, uint64_t mask);

    // Reads.
    bool GetPropertyBool(uint32_t handle) const;
    float GetPropertyTReal(uint32_t handle) const;
    float GetVisiblePropertyTReal(uint32_t handle) const;
    gal::TColor GetPropertyTColor(uint32_t handle) const;
    gal::TColor GetVisiblePropertyTColor(uint32_t handle) const;
    TStrId GetPropertyStrId(uint32_t handle) const;
    TTextId GetPropertyTextId(uint32_t handle) const;
    // GetPropertyTextId(handle) == text; a bound text whose characters are
    // `text`'s own is told without interning them.
    bool PropertyTextIs(uint32_t handle, const TTextId& text) const;
    TTextId GetVisiblePropertyTextId(uint32_t handle) const;

    // Writes; each marks the entry modified and advances the value counter.
    void SetPropertyBool(uint32_t handle, bool value);
    void SetPropertyTColor(uint32_t handle, const gal::TColor& value);
    void SetPropertyStrId(uint32_t handle, const TStrId& value);
    void SetPropertyTextId(uint32_t handle, const TTextId& value);
    void SetPropertyTReal(uint32_t handle, float value, bool immediate);
    void SetVisiblePropertyTReal(uint32_t handle, float value);
    void SetProperty(uint32_t handle, const res::CResLock& cell, bool immediate);
    static float AsReal(const res::CResLock& cell);

    void SetAnimatedPropertyParameters(uint32_t handle, ECurveType curve, int32_t duration);
    bool IsAnimationFinished() const;
    CGameDataQuery& AddDataSource(uint32_t handle);
    bool UpdateDynamicProperties();

    // Loading.
    void LoadFromResource(const res::CResLock& description);
    void LoadAnimationsFromResource(const res::CResLock& value);
    void LoadDataSourcesFromResource(const res::CResLock& value);
    void LoadPropertyValuesFromResource(const res::CResLock& value, std::vector<TPropertyValues>& list);
    void SetValues(std::vector<TPropertyValues>& list, bool immediate);
    void RestoreValues(std::vector<TPropertyValues>& list, bool immediate);
    void Background(bool immediate) { SetValues(mBackgroundValues, immediate); }
    void Foreground(bool immediate) { RestoreValues(mBackgroundValues, immediate); }
    void OffScreen(bool immediate) { SetValues(mOffScreenValues, immediate); }
    void OnScreen(bool immediate) { RestoreValues(mOffScreenValues, immediate); }

    // Focus and geometry.
    void Focus();
    void Blur();
    bool IsFocused() const { return GetPropertyBool(PROP_FOCUSED); }
    bool IsFocusable() const { return GetPropertyBool(PROP_FOCUSABLE); }
    bool HasOmniFocus() const { return GetPropertyBool(PROP_OMNIFOCUS); }
    GVec2<float> GetPosition() const;
    GVec2<float> GetSize() const;
    GVec2<float> GetVisiblePosition() const;
    GVec2<float> GetVisibleSize() const;
    void SetPosition(const GVec2<float>& position, bool immediate);
    void SetSize(const GVec2<float>& size, bool immediate);
    ESpringType GetHSpringType() const;
    ESpringType GetVSpringType() const;
    void SetHSpringType(ESpringType type) { SetPropertyTReal(PROP_HSPRING, float(type), false); }
    void SetVSpringType(ESpringType type) { SetPropertyTReal(PROP_VSPRING, float(type), false); }

    // Drawing.
    void Update();
    void Draw(CCanvas* canvas, const GVec2<float>& offset);

    float _FixDelta(uint32_t handle, float delta) const;
    TTextId _GetText(const char* text) const;

    // State for the owner and the tests.
    CCanvas* GetCanvas() const { return mCanvas; }
    void SetCanvas(CCanvas* canvas) { mCanvas = canvas; }
    CLayout* GetLayout() const { return mLayout; }
    void SetLayout(CLayout* layout) { mLayout = layout; }
    CContext* GetContext() const { return mContext; }
    CGameDataManager* GetGameDataManager() const { return mGameDataManager; }
    const CPropTable& GetProperties() const { return mProperties; }
    uint64_t GetAnimatedMask() const { return mAnimatedMask; }
    uint64_t GetDataBoundMask() const { return mDataBoundMask; }
    uint32_t GetAnimationCount() const { return uint32_t(mAnimations.size()); }
    const impl::CGuiPropAnimation* GetAnimation(uint32_t handle) const;
    uint32_t GetValueCounter() const { return mValueCounter; }
    const GVec2<float>& GetPressPos() const { return mPressPos; }
    const GVec2<float>& GetPointerPos() const { return mPointerPos; }

protected:
    void RegisterBaseProperties();
    // The bound query of a handle; null when it is not bound.
    const CGameDataQuery* BoundQuery(uint32_t handle) const;
    CGameDataQuery* BoundQuery(uint32_t handle);
    impl::CGuiPropAnimation* Animation(uint32_t handle);
    const impl::CGuiPropAnimation* Animation(uint32_t handle) const { return GetAnimation(handle); }
    // Type check of an entry.
    template <class T>
    bool IsOfType(uint32_t handle) const;
    // Stores a value directly (modified mark, counter advanced).
    template <class T>
    void Store(uint32_t handle, const T& value);
    void StoreText(uint32_t handle, const char* text, bool caseSensitive);
    float CurrentValue(uint32_t handle) const;
    void CountProperty(uint32_t bytes) { mPropertiesSize += bytes; }

    CPropTable mProperties;
    uint32_t mPropertiesSize;
    bool mCounting;
    uint32_t mLastValueStamp;
    uint32_t mValueCounter;
    uint32_t mReserveBytes;
    std::vector<impl::CGuiPropAnimation> mAnimations;
    uint64_t mAnimatedMask;
    std::vector<CGameDataQuery> mDataSources;
    uint64_t mDataBoundMask;
    int32_t mLastDataStamp;
    // The newest stamp was of the millisecond of the last read: read it again.
    bool mDataRecheck = false;
    std::vector<TPropertyValues> mBackgroundValues;
    std::vector<TPropertyValues> mOffScreenValues;
    CCanvas* mCanvas;
    bool mRedrawAlways;
    GVec2<float> mPointerPos;
    GVec2<float> mPressPos;
    CContext* mContext;
    CLayout* mLayout;
    CGameDataManager* mGameDataManager;
};

// Byte counts of the counting pass: 4 plus the value's size.
template <class T>
struct TPropertyCount;
template <>
struct TPropertyCount<bool> {
    static constexpr uint32_t kBytes = 5;
};
template <>
struct TPropertyCount<float> {
    static constexpr uint32_t kBytes = 8;
};
template <>
struct TPropertyCount<gal::TColor> {
    static constexpr uint32_t kBytes = 20;
};
template <>
struct TPropertyCount<krt::HashString<krt::CHStrMgrNS>> {
    static constexpr uint32_t kBytes = 8;
};
template <>
struct TPropertyCount<krt::HashString<krt::CHStrMgrCS>> {
    static constexpr uint32_t kBytes = 8;
};

template <class T>
void CControl::RegisterProperty(uint32_t, const TStrId& name, const T& value) {  // NOLINT
    if (mCounting) {
        CountProperty(TPropertyCount<T>::kBytes);
        mReserveBytes += 8u + vdl::impl::PropRoundTo4(uint32_t(sizeof(T)));
        return;
    }
    mProperties.Add(PropDefOf<T>(name), value);
}

}  // namespace gui
}  // namespace vdl
