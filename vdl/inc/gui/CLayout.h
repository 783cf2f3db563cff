// One loaded GUI screen: its controls, laid out by springs for the screen
// size, with one focused control and the routing of keys and touches to its
// controls. The GUI system owns a stack of them.
#pragma once

#include <cstdint>
#include <vector>

#include "krt/input/EKeyCode.h"
#include "krt/strings/HashString.h"
#include "res/CResLock.h"
#include "sal/display/GVec2.h"

namespace vdl {
namespace gui {

// Keeps one screen's controls in a list and refers to them by index, with separate indexes for the
// focused and the pressed control. Placement works per axis: FillSpringList turns declared springs
// into gap springs and size springs, FillChains derives paths from the gap springs, and
// ResizeWithSpringChains applies a size change along those paths. The chains hold positions in the
// spring list, so they are only meaningful beside the list they were made from. The horizontal and
// vertical sets are stored apart and share nothing.
class CCanvas;
class CControl;
class CGuiSystem;
class CTranslate;

// One spring of an axis: a gap between two ends, or a control's size.
struct guiSpring {
    // The fields have no initial values: a plain local guiSpring holds garbage, while guiSpring{}
    // or a vector's resize gives zeros. Brace initialisation goes by position, so reordering the
    // fields changes its meaning.
    int32_t mChange;
    int32_t mFrom;
    int32_t mTo;
    uint8_t mSoft;
    uint8_t mLocked;
    uint8_t mResized;
    uint8_t mConflict;
    uint8_t mApplied;
    int32_t mLength;
    float mPosition;
    uint8_t mNavigation;
    uint8_t mDeclared;
};

// One path of springs from the border, as indexes into the axis's springs.
struct guiSpringChain {
    static constexpr int32_t kMaxSprings = 8;
    // Only the first mCount slots are meaningful; the rest stay 0, which is also a valid spring
    // index. A path of three springs has mCount 3 and uses slots 0 to 2, and a full one has mCount
    // 8.
    int32_t mCount = 0;
    int32_t mSprings[kMaxSprings] = {};
};

// Takes two corners, not a corner and a size: a box at (10, 20) measuring 30 by 40 is passed as
// (10, 20) and (40, 60).
bool PointInside(const GVec2<float>& point, const GVec2<float>& min, const GVec2<float>& max);

class CLayout {
public:
    using TStr = krt::HashString<krt::CHStrMgrNS>;
    using EKeyCode = krt::input::EKeyCode;

    static constexpr int32_t kBorder = 4016;
    static constexpr int32_t kSizeEnd = 4080;
    // Paths kept per axis; a denser spring graph is cut with a report.
    static constexpr uint32_t kMaxChains = 256;

    struct TSpringDef {
        int32_t mType;
        int32_t mFrom;
        int32_t mTo;
    };

    // Loads the screen's root as its configuration unless it lists
    // "configurations" (those wait for Reconfigure).
    CLayout(const res::CResLock& screen, CGuiSystem* system, int32_t layer = 0);
    // A layout without a screen.
    explicit CLayout(CGuiSystem* system) : CLayout(res::CResLock(), system) {}
    ~CLayout();
    // A copy would hold the same raw control pointers, and Done on one of the two would leave the
    // other pointing at destroyed controls.
    CLayout(const CLayout&) = delete;
    CLayout& operator=(const CLayout&) = delete;

    void Reconfigure(uint32_t width, uint32_t height, const std::vector<TStr>& names);
    void LoadConfiguration(const res::CResLock& configuration);
    void LoadControls(const res::CResLock& layout);
    void LoadSprings(const res::CResLock& springs);
    void LoadClearColor(const res::CResLock& colour);
    void Resize(uint32_t width, uint32_t height, bool immediate);
    // Destroys the controls.
    void Done();

    void Focus();
    void Blur();
    bool HasFocusableElements() const;
    bool ReceiveElementFocus(bool fromEnd);
    void OnTick();
    void OnRender();
    void OnRender(int32_t milliseconds);

    bool OnKeyPress(EKeyCode key);
    bool OnKeyRelease(EKeyCode key);
    bool OnChar(uint32_t character);
    bool OnMousePress(int32_t x, int32_t y, int32_t margin);
    bool OnMouseRelease(int32_t x, int32_t y);
    bool OnMouseMove(int32_t x, int32_t y, bool drag);

    void SetOffset(int32_t x, int32_t y);
    void OnScreen(bool immediate);
    void OffScreen(bool immediate);
    bool IsAnimationFinished() const;
    void AddBackgroundMark(bool add);
    int32_t GetBackgroundMarks() const { return mBackgroundMarks; }
    void RaiseAction(const TStr& action);

    CControl* FindControl(const TStr& name) const;
    int32_t FindControlIndex(const TStr& name) const;
    // Hands out the vector's own storage without copying. The pointer is invalid once controls are
    // added or destroyed, so it must not be kept across LoadControls or Done.
    void GetControls(CControl* const*& controls, uint32_t& count) const {
        controls = mControls.data();
        count = uint32_t(mControls.size());
    }
    uint32_t GetControlCount() const { return uint32_t(mControls.size()); }
    // The -1 that stands for no focused control is safe to pass on: as an unsigned index it
    // becomes 4294967295, which lies past the end and gives null.
    CControl* GetControl(uint32_t index) const { return index < mControls.size() ? mControls[index] : nullptr; }
    static void ComputeCanvas(uint32_t width, uint32_t height, uint32_t& outWidth, uint32_t& outHeight,
                              int32_t& outX, int32_t& outY);

    const GVec2<uint32_t>& GetCurrentSize() const { return mCurrentSize; }
    const GVec2<uint32_t>& GetDesignSize() const { return mDesignSize; }
    const GVec2<uint32_t>& GetRequestedSize() const { return mRequestedSize; }
    // For layouts built in code: both sizes at once.
    void SetSizes(const GVec2<uint32_t>& current, const GVec2<uint32_t>& design) {
        // The requested size keeps its old value, and no spring is solved here, so controls stay
        // where they are.
        mCurrentSize = current;
        mDesignSize = design;
    }
    CGuiSystem* GetGuiSystem() const { return mGuiSystem; }
    CTranslate* GetTranslations() const;
    CCanvas* GetCanvas() const { return mCanvas; }
    int32_t GetFocusedIndex() const { return mFocusedIndex; }
    int32_t GetPressedIndex() const { return mPressedIndex; }
    int32_t GetConfigurationIndex() const { return mConfigurationIndex; }
    bool IsFocused() const { return mFocused; }
    const res::CResLock& GetScreen() const { return mScreen; }
    // The number of the GUI layer ("0" to "16") the layout draws on.
    int32_t GetLayer() const { return mLayer; }

    // A reference to the live list, whose contents change with later solving; copy it to compare
    // the state before and after a resize.
    const std::vector<guiSpring>& GetSprings(bool vertical) const { return vertical ? mVSprings : mHSprings; }
    const std::vector<guiSpring>& GetSizeSprings(bool vertical) const {
        return vertical ? mVSizeSprings : mHSizeSprings;
    }
    const std::vector<guiSpringChain>& GetChains(bool vertical) const { return vertical ? mVChains : mHChains; }

    // Solver steps, public for the tests.
    void FillSpringList(const TSpringDef* declared, uint32_t count, std::vector<guiSpring>& springs,
                        std::vector<guiSpring>& sizes, bool vertical);
    void FillChains(const std::vector<guiSpring>& springs, std::vector<guiSpringChain>& chains);
    // The springs, sizes, chains and the vertical flag must all belong to the same axis. Both axes
    // use the same types, so the compiler accepts a mixture.
    void ResizeWithSpringChains(int32_t change, std::vector<guiSpring>& springs, std::vector<guiSpring>& sizes,
                                const std::vector<guiSpringChain>& chains, bool vertical, bool immediate);
    static int32_t CountChilds(const std::vector<guiSpring>& springs, int32_t control);
    // Reads the springs without changing them; ResolveConflictWithSpring is the step that can
    // write to them.
    static int32_t CheckConflict(const std::vector<guiSpring>& springs);

private:
    // The chain is passed by value, so a call can extend its own copy without disturbing the
    // caller's path where springs branch. The cut flag is a reference, so one set deep in the
    // search reaches the caller.
    void FillChain(const std::vector<guiSpring>& springs, int32_t spring, guiSpringChain chain,
                   std::vector<guiSpringChain>& chains, bool& cut);
    int32_t CountSoftSpringsWeight(const std::vector<guiSpring>& springs, const std::vector<guiSpring>& sizes,
                                   const guiSpringChain& chain) const;
    int32_t CountSoftSprings(const std::vector<guiSpring>& springs, const std::vector<guiSpring>& sizes,
                             const guiSpringChain& chain) const;
    void ComputeResizeForSpringChain(int32_t change, std::vector<guiSpring>& springs, std::vector<guiSpring>& sizes,
                                     const guiSpringChain& chain);
    static void ResizeASpring(int32_t share, guiSpring& spring);
    void ResolveConflictWithSpring(int32_t spring, int32_t change, std::vector<guiSpring>& springs,
                                   std::vector<guiSpring>& sizes, const std::vector<guiSpringChain>& chains);
    int32_t ResolveName(const res::CResLock& name) const;
    bool CanFocus(int32_t index) const;
    void MoveFocus(int32_t index);
    bool Navigate(EKeyCode key);

    std::vector<CControl*> mControls;
    GVec2<uint32_t> mRequestedSize;
    GVec2<uint32_t> mCurrentSize;
    GVec2<int32_t> mOffset;
    int32_t mBackgroundMarks = 0;
    // An index into mControls, -1 for none. It is separate from mFocused, which concerns the
    // layout as a whole.
    int32_t mFocusedIndex = -1;
    // Indexes into mHSprings, never into mHSizeSprings; they go stale when that list is refilled.
    std::vector<guiSpringChain> mHChains;
    std::vector<guiSpringChain> mVChains;
    std::vector<guiSpring> mHSprings;
    std::vector<guiSpring> mVSprings;
    std::vector<guiSpring> mHSizeSprings;
    std::vector<guiSpring> mVSizeSprings;
    bool mFocused = false;
    bool mFirstChange = true;
    int32_t mPressedIndex = -1;
    // Not owned: the system holds the layouts. It has no initial value here, so a new constructor
    // must set it or delegate to one that does.
    CGuiSystem* mGuiSystem;
    // Held for the layout's lifetime, so that a screen listing configurations still has them when
    // Reconfigure comes after construction.
    res::CResLock mScreen;
    int32_t mConfigurationIndex = -1;
    GVec2<uint32_t> mDesignSize;
    CCanvas* mCanvas = nullptr;
    bool mNoAutoSprings = false;
    // Meant to lie in 0 to 16; CGuiSystem::GetScreenLayer answers null for a number outside that
    // range.
    int32_t mLayer = 0;
};

}  // namespace gui
}  // namespace vdl
