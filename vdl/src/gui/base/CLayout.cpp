/*
 * Builds the controls of a screen from its resource, ties them together with springs and routes
 * focus, key, character and mouse events to them. Loading a configuration deletes the old
 * controls, creates the new ones, then derives a spring list per axis and from it the chains,
 * which are paths that start at the border. A resize shares the change in size among the soft
 * parts of each chain and then walks the chains to place the controls. Springs, chains, focus and
 * mouse capture all refer to a control by its index in one shared vector, so those indices hold
 * only until the next load.
 */
#include "gui/CLayout.h"

#include <algorithm>
#include <cmath>

#include "gui/GuiConvert.h"
#include "gui/CCanvas.h"
#include "gui/CControl.h"
#include "gui/CGuiSystem.h"
#include "gui/guiGID.h"
#include "krt/dbg/Notify.h"
#include "krt/time/Clock.h"
#include "sal/display/ReferenceResolution.h"

namespace vdl {
namespace gui {

namespace {

constexpr int32_t kKeyUp = 12;
constexpr int32_t kKeyDown = 13;
constexpr int32_t kKeyLeft = 14;
constexpr int32_t kKeyRight = 15;

// Screen keys that the identifier table does not hold. Static identifiers,
// so that they are interned again whenever the shared-string manager starts.
const TGID sLayoutKeyConfigurations("configurations"), sLayoutKeyLayout("layout"),
    sLayoutKeyNoAutoSprings("no_auto_springs"), sLayoutKeySprings("springs"), sLayoutKeyClearColor("clear_color");

// Tells the keys apart by their first letter, and by the second where two begin with 'c'. The text
// is never compared as a whole, so any unknown key yields the springs key, and a new key needs its
// own case here.
const krt::HashString<krt::CHStrMgrNS>& ScreenKey(const char* text) {
    switch (text[0]) {
        case 'c': return text[1] == 'o' ? sLayoutKeyConfigurations : sLayoutKeyClearColor;
        case 'l': return sLayoutKeyLayout;
        case 'n': return sLayoutKeyNoAutoSprings;
        default: return sLayoutKeySprings;
    }
}

// A control counts as held when it is at either end of a spring in the chain. The chain stores
// indices, so it must be read with the same spring list it was built from.
bool ChainHolds(const guiSpringChain& chain, const std::vector<guiSpring>& springs, int32_t control) {
    for (int32_t i = 0; i < chain.mCount; ++i) {
        const guiSpring& spring = springs[size_t(chain.mSprings[i])];
        if (spring.mFrom == control || spring.mTo == control) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The range is half open: a point on the left or top edge is inside, one on the right or bottom
// edge is not. Two boxes that share an edge therefore never both claim a point, and a box of zero
// size holds none.
bool PointInside(const GVec2<float>& point, const GVec2<float>& min, const GVec2<float>& max) {
    return min.x <= point.x && point.x < max.x && min.y <= point.y && point.y < max.y;
}

CLayout::CLayout(const res::CResLock& screen, CGuiSystem* system, int32_t layer)
    : mRequestedSize(480, 320), mCurrentSize(480, 320), mOffset(0, 0), mGuiSystem(system), mScreen(screen),
      mDesignSize(480, 320), mLayer(layer) {
    // Without a GUI system there is no canvas either. The rest of the class tests both pointers
    // before use, so such a layout still loads controls and springs.
    mCanvas = mGuiSystem != nullptr
                  ? mGuiSystem->GetNewCanvas(mGuiSystem->GetScreenLayer(layer), GVec2<float>(0, 0),
                                             GVec2<float>(0, 0),
                                             GVec2<float>(float(mCurrentSize.x), float(mCurrentSize.y)))
                  : nullptr;
    // A screen without a list of configurations is itself the only configuration and is loaded at
    // once, with the default design size of 480 by 320. One that has the list stays without
    // controls until Reconfigure picks an entry.
    if (mScreen.Type() == res::eDict && !mScreen.DictFind(ScreenKey("configurations")).IsOk()) {
        LoadConfiguration(mScreen);
    }
}

CLayout::~CLayout() {
    // The controls were created with sections of this canvas, so they are deleted before it is
    // given back.
    Done();
    if (mGuiSystem != nullptr && mCanvas != nullptr) {
        mGuiSystem->FreeCanvas(mCanvas);
    }
}

CTranslate* CLayout::GetTranslations() const {
    return mGuiSystem != nullptr ? mGuiSystem->GetTranslations() : nullptr;
}

void CLayout::RaiseAction(const TStr& action) {
    if (mGuiSystem != nullptr) {
        mGuiSystem->RaiseAction(action);
    }
}

// Picks a configuration by name and reloads only when the choice differs from the loaded one. The
// size passed in becomes the design size, the one that later resizes are measured against; if
// nothing is reloaded, it is ignored.
void CLayout::Reconfigure(uint32_t width, uint32_t height, const std::vector<TStr>& names) {
    const res::CResLock configurations = mScreen.DictFind(ScreenKey("configurations"));
    int32_t chosen = -1;
    if (configurations.Type() == res::eArray && configurations.Size() > 0) {
        if (names.empty()) {
            chosen = 0;
        } else {
            // Names are tried from last to first, so later names take precedence: with
            // configurations a, b and names a, b the search begins with b and picks index 1. The
            // decrement sits in the condition so that the unsigned counter can reach 0 without
            // wrapping.
            for (size_t n = names.size(); n-- > 0 && chosen < 0;) {
                for (uint32_t i = 0; i < configurations.Size(); ++i) {
                    if (configurations[i].AsStrId(TStr()) == names[n]) {
                        chosen = int32_t(i);
                        break;
                    }
                }
            }
        }
    }
    if (chosen < 0 || chosen == mConfigurationIndex) {
        // Nothing reloaded: the controls keep the design they were laid out for.
        return;
    }
    const res::CResLock configuration = mScreen.DictFind(configurations[uint32_t(chosen)].AsStrId(TStr()));
    // Must be set before loading, because FillSpringList measures the springs that end at the far
    // border from the design size.
    mDesignSize = GVec2<uint32_t>(width, height);
    LoadConfiguration(configuration);
    mConfigurationIndex = chosen;
    // The controls now stand as designed, so a Resize whose target equals this size has nothing to
    // do and returns early.
    mCurrentSize = mDesignSize;
}

// The order matters: springs name their ends by control, so the controls must exist first, and the
// flag for automatic springs must be known before the lists are filled.
void CLayout::LoadConfiguration(const res::CResLock& configuration) {
    Done();
    const res::CResLock layout = configuration.DictFind(ScreenKey("layout"));
    if (layout.IsOk()) {
        LoadControls(layout);
    }
    const res::CResLock noAuto = configuration.DictFind(ScreenKey("no_auto_springs"));
    // Automatic springs are turned off only by the identifier for true; a missing entry or one of
    // another type leaves them on.
    mNoAutoSprings = noAuto.Type() == res::eId && noAuto.AsStrId(TStr()) == Key(gid_true);
    LoadSprings(configuration.DictFind(ScreenKey("springs")));
    for (CControl* control : mControls) {
        control->Update();
    }
    LoadClearColor(configuration.DictFind(ScreenKey("clear_color")));
}

// Fills the control vector, which owns its controls until Done deletes them, and takes the
// starting focus from their own state.
void CLayout::LoadControls(const res::CResLock& layout) {
    if (mCanvas != nullptr) {
        mCanvas->Clear();
    }
    if (layout.Type() != res::eArray) {
        return;
    }
    mControls.reserve(layout.Size());
    CContext* context = mGuiSystem != nullptr ? mGuiSystem->GetContext() : nullptr;
    CGameDataManager* manager = mGuiSystem != nullptr ? mGuiSystem->GetGameDataManager() : nullptr;
    CControlFactory* factory = mGuiSystem != nullptr ? &mGuiSystem->GetControlFactory() : nullptr;
    for (uint32_t i = 0; i < layout.Size(); ++i) {
        // Each control gets a section of its own, which is left again even when creation fails, so
        // that enter and leave stay paired.
        CCanvas* section = mCanvas != nullptr ? mCanvas->EnterSection() : nullptr;
        CControl* control = CControl::Create(layout[i], section, context, manager, this, factory);
        if (mCanvas != nullptr) {
            mCanvas->LeaveSection();
        }
        // An entry that yields no control is skipped, so an index in mControls can be lower than
        // the position in the layout array. Springs are unaffected, since they look controls up by
        // name.
        if (control != nullptr) {
            mControls.push_back(control);
        }
    }
    mFocusedIndex = -1;
    // The first control that is both focusable and already focused becomes the current one. Its
    // Focus is not called here; with no such control the index stays at -1.
    for (uint32_t i = 0; i < mControls.size(); ++i) {
        if (mControls[i]->IsFocusable() && mControls[i]->IsFocused()) {
            mFocusedIndex = int32_t(i);
            break;
        }
    }
}

void CLayout::LoadClearColor(const res::CResLock& colour) {
    if (colour.Type() != res::eArray || mGuiSystem == nullptr) {
        return;
    }
    // Components are bytes scaled to the range 0 to 1, so 51 becomes 0.2. An element that is not
    // an unsigned number counts as 0, and alpha is fixed at 1.
    float components[3] = {0.0f, 0.0f, 0.0f};
    for (uint32_t i = 0; i < 3; ++i) {
        const res::CResLock element = colour[i];
        components[i] = element.Type() == res::eUInt ? float(element.AsUnsigned(0)) / 255.0f : 0.0f;
    }
    mGuiSystem->SetClearActive(true, gal::TColor(components[0], components[1], components[2], 1.0f));
}

void CLayout::Done() {
    for (CControl* control : mControls) {
        delete control;
    }
    mControls.clear();
    // Both indices point into the vector just emptied, so they are reset with it. Springs and
    // chains are left alone here; LoadConfiguration rebuilds them after the new controls.
    mFocusedIndex = -1;
    mPressedIndex = -1;
}

// Returns kBorder both for the border's own name and for a name no control has, so a spring with
// an unknown end is attached to the border. The border name is tested first, and among controls
// that share a name the first one wins.
int32_t CLayout::FindControlIndex(const TStr& name) const {
    if (name == Key(gid_border)) {
        return kBorder;
    }
    for (uint32_t i = 0; i < mControls.size(); ++i) {
        if (mControls[i]->HasName(name)) {
            return int32_t(i);
        }
    }
    return kBorder;
}

CControl* CLayout::FindControl(const TStr& name) const {
    const int32_t index = FindControlIndex(name);
    return index == kBorder ? nullptr : mControls[size_t(index)];
}

void CLayout::ComputeCanvas(uint32_t width, uint32_t height, uint32_t& outWidth, uint32_t& outHeight, int32_t& outX,
                            int32_t& outY) {
    outWidth = width;
    outHeight = height;
    outX = 0;
    outY = 0;
}

int32_t CLayout::ResolveName(const res::CResLock& name) const { return FindControlIndex(name.AsStrId(TStr())); }

// ---------------------------------------------------------------------------
// Springs

void CLayout::LoadSprings(const res::CResLock& springs) {
    // Both axes run through the same code with different keys. An entry joins an axis only if it
    // names both ends there, so one entry with all four ends adds a spring to each list.
    for (int axis = 0; axis < 2; ++axis) {
        const bool vertical = axis == 1;
        const TStr& nearKey = vertical ? Key(gid_top) : Key(gid_left);
        const TStr& farKey = vertical ? Key(gid_bottom) : Key(gid_right);
        std::vector<TSpringDef> declared;
        if (springs.Type() == res::eArray) {
            declared.reserve(springs.Size());
            for (uint32_t i = 0; i < springs.Size(); ++i) {
                const res::CResLock entry = springs[i];
                const res::CResLock nearEnd = entry.DictFind(nearKey);
                const res::CResLock farEnd = entry.DictFind(farKey);
                if (nearEnd.Type() != res::eId || farEnd.Type() != res::eId) {
                    continue;
                }
                const TStr type = entry.DictFind(Key(gid_type)).AsStrId(TStr());
                // The numbers are the ones FillSpringList tests: 1 is soft, 0 is hard, and 2, used
                // for any other or missing type, is a link that serves navigation only.
                const int32_t kind = type == Key(gid_soft) ? 1 : type == Key(gid_hard) ? 0 : 2;
                declared.push_back(TSpringDef{kind, ResolveName(nearEnd), ResolveName(farEnd)});
            }
        }
        std::vector<guiSpring>& list = vertical ? mVSprings : mHSprings;
        std::vector<guiSpring>& sizes = vertical ? mVSizeSprings : mHSizeSprings;
        FillSpringList(declared.data(), uint32_t(declared.size()), list, sizes, vertical);
        // Chains hold indices into the finished list, so they are built last, after the automatic
        // springs have been added.
        FillChains(list, vertical ? mVChains : mHChains);
    }
}

// Turns declared springs into lengths and positions taken from the current control geometry, then
// adds one size entry per control and, unless switched off, soft springs to the border for
// controls that lack a neighbour on a side.
void CLayout::FillSpringList(const TSpringDef* declared, uint32_t count, std::vector<guiSpring>& springs,
                             std::vector<guiSpring>& sizes, bool vertical) {
    const float design = float(vertical ? mDesignSize.y : mDesignSize.x);
    auto position = [&](int32_t index) {
        const GVec2<float> p = mControls[size_t(index)]->GetPosition();
        return vertical ? p.y : p.x;
    };
    auto extent = [&](int32_t index) {
        const GVec2<float> s = mControls[size_t(index)]->GetSize();
        return vertical ? s.y : s.x;
    };
    auto isControl = [&](int32_t index) { return index >= 0 && size_t(index) < mControls.size(); };

    springs.clear();
    for (uint32_t i = 0; i < count; ++i) {
        const TSpringDef& def = declared[i];
        // A spring runs from the far edge of one control to the near edge of the next; the border
        // stands for 0 on the near side and the design size on the far side. With a design width
        // of 480, a control at 20 that is 160 wide has 480 - 180 = 300 to the right border.
        // Overlapping controls give a negative length.
        const float nearEdge = isControl(def.mFrom) ? position(def.mFrom) + extent(def.mFrom) : 0.0f;
        const float farEdge = isControl(def.mTo) ? position(def.mTo) : design;
        guiSpring spring{};
        spring.mFrom = isControl(def.mFrom) ? def.mFrom : kBorder;
        spring.mTo = isControl(def.mTo) ? def.mTo : kBorder;
        spring.mSoft = def.mType == 1;
        spring.mNavigation = def.mType == 2;
        spring.mDeclared = 1;
        spring.mLength = SaturateToInt(farEdge - nearEdge);
        // Keeps the designed position of the target, so that a resize always starts from the
        // design and not from where the control was last put.
        spring.mPosition = isControl(def.mTo) ? position(def.mTo) : design;
        springs.push_back(spring);
    }
    sizes.clear();
    // There is exactly one size entry per control, in the same order, so sizes[i] describes
    // mControls[i]. The resize code depends on this when it indexes sizes with the end of a
    // spring.
    for (uint32_t i = 0; i < mControls.size(); ++i) {
        const int32_t index = int32_t(i);
        const CControl* control = mControls[i];
        guiSpring size{};
        size.mFrom = size.mTo = kSizeEnd;
        size.mSoft = (vertical ? control->GetVSpringType() : control->GetHSpringType()) == SPRING_SOFT;
        size.mLength = SaturateToInt(extent(index));
        size.mPosition = extent(index);
        sizes.push_back(size);
        if (mNoAutoSprings) {
            continue;
        }
        const bool reached = std::any_of(springs.begin(), springs.end(), [&](const guiSpring& s) { return s.mTo == index; });
        // Chains start only at the border, so a control that no spring leads to would be in none
        // of them and would never be moved. The added spring is soft and as long as the gap before
        // the control.
        if (!reached) {
            guiSpring in{};
            in.mFrom = kBorder;
            in.mTo = index;
            in.mSoft = 1;
            in.mLength = SaturateToInt(position(index));
            in.mPosition = position(index);
            springs.push_back(in);
        }
        const bool leaves = std::any_of(springs.begin(), springs.end(), [&](const guiSpring& s) { return s.mFrom == index; });
        // The counterpart on the far side takes up the remaining space. Neither added spring is
        // marked as declared, which keeps arrow keys from following them.
        if (!leaves) {
            guiSpring out{};
            out.mFrom = index;
            out.mTo = kBorder;
            out.mSoft = 1;
            out.mLength = SaturateToInt(design - (position(index) + extent(index)));
            out.mPosition = design;
            springs.push_back(out);
        }
    }
}

// Leaves out navigation links, the same filter FillChain uses to pick followers, so a count of 0
// means that the recursion would find nothing to follow.
int32_t CLayout::CountChilds(const std::vector<guiSpring>& springs, int32_t control) {
    int32_t count = 0;
    for (const guiSpring& spring : springs) {
        if (spring.mFrom == control && !spring.mNavigation) {
            ++count;
        }
    }
    return count;
}

void CLayout::FillChains(const std::vector<guiSpring>& springs, std::vector<guiSpringChain>& chains) {
    chains.clear();
    bool cut = false;
    for (size_t i = 0; i < springs.size(); ++i) {
        // Every spring that leaves the border starts a path of its own. The cut flag is shared by
        // all of them, so that the notice appears at most once per axis.
        if (springs[i].mFrom == kBorder && !springs[i].mNavigation) {
            FillChain(springs, int32_t(i), guiSpringChain(), chains, cut);
        }
    }
    if (cut) {
        VDL_NOTIFY(krt::dbg::LIB_GUI, "springs form more than %u paths on an axis; the rest are left out",
                   kMaxChains);
    }
}

// Follows the springs depth first and stores one chain per complete path. The chain is passed by
// value, so each branch extends its own copy and siblings do not see each other's springs.
void CLayout::FillChain(const std::vector<guiSpring>& springs, int32_t spring, guiSpringChain chain,
                        std::vector<guiSpringChain>& chains, bool& cut) {
    if (chains.size() >= kMaxChains) {
        cut = true;
        return;
    }
    const guiSpring& current = springs[size_t(spring)];
    // A path ends at the border, at a control without followers, at its
    // eighth spring, or where it would come back to a control it holds.
    const bool loops = current.mTo != kBorder && ChainHolds(chain, springs, current.mTo);
    // The loop test has to come before this append, since afterwards the chain would always hold
    // the target. With border to A, A to B and B to A, the third spring finds A already held; it
    // is still added, and the path ends with three springs.
    chain.mSprings[chain.mCount++] = spring;
    if (current.mTo == kBorder || loops || chain.mCount == guiSpringChain::kMaxSprings ||
        CountChilds(springs, current.mTo) == 0) {
        chains.push_back(chain);
        return;
    }
    for (size_t i = 0; i < springs.size(); ++i) {
        if (springs[i].mFrom == current.mTo && !springs[i].mNavigation) {
            FillChain(springs, int32_t(i), chain, chains, cut);
        }
    }
}

// The arguments are only recorded as the requested size; the target comes from the reference
// resolution when that is enabled, otherwise from the display size. When the target equals the
// current size nothing changes, not even the recorded request.
void CLayout::Resize(uint32_t width, uint32_t height, bool immediate) {
    GVec2<uint32_t> target;
    if (sal::ReferenceResolution::mEnabled) {
        target = GVec2<uint32_t>(uint32_t(std::max(sal::ReferenceResolution::mReferenceWidth, 0)),
                                 uint32_t(std::max(sal::ReferenceResolution::mReferenceHeight, 0)));
    } else {
        target = GVec2<uint32_t>(uint32_t(std::max(sal::ReferenceResolution::GetDisplayWidth(), 0.0f)),
                                 uint32_t(std::max(sal::ReferenceResolution::GetDisplayHeight(), 0.0f)));
    }
    if (target == mCurrentSize) {
        return;
    }
    // The change is measured from the design size, so repeated resizes do not pile up rounding
    // errors. Going through 64 bits keeps the difference of unsigned sizes signed: 320 - 480 gives
    // -160 and does not wrap.
    ResizeWithSpringChains(int32_t(int64_t(target.x) - int64_t(mDesignSize.x)), mHSprings, mHSizeSprings, mHChains,
                           false, immediate);
    ResizeWithSpringChains(int32_t(int64_t(target.y) - int64_t(mDesignSize.y)), mVSprings, mVSizeSprings, mVChains,
                           true, immediate);
    mRequestedSize = GVec2<uint32_t>(width, height);
    mCurrentSize = target;
    for (CControl* control : mControls) {
        control->Update();
    }
}

// Adds up the designed lengths of everything in the chain that may stretch: its soft springs and
// the soft controls they start from. A control is counted by the spring that leaves it, so one at
// which the chain ends adds nothing.
int32_t CLayout::CountSoftSpringsWeight(const std::vector<guiSpring>& springs, const std::vector<guiSpring>& sizes,
                                        const guiSpringChain& chain) const {
    int64_t weight = 0;
    for (int32_t i = 0; i < chain.mCount; ++i) {
        const guiSpring& spring = springs[size_t(chain.mSprings[i])];
        if (spring.mSoft) weight += spring.mLength;
        if (spring.mFrom >= 0 && size_t(spring.mFrom) < sizes.size() && sizes[size_t(spring.mFrom)].mSoft) {
            weight += sizes[size_t(spring.mFrom)].mLength;
        }
    }
    // The sum is built in 64 bits and clamped, as long springs could overflow 32 bits.
    return int32_t(std::max<int64_t>(std::min<int64_t>(weight, 2147483647), -2147483647));
}

// Counts soft springs and soft controls alike, so the result can exceed the number of springs: two
// soft springs with a soft control between them give 3.
int32_t CLayout::CountSoftSprings(const std::vector<guiSpring>& springs, const std::vector<guiSpring>& sizes,
                                  const guiSpringChain& chain) const {
    int32_t count = 0;
    for (int32_t i = 0; i < chain.mCount; ++i) {
        const guiSpring& spring = springs[size_t(chain.mSprings[i])];
        if (spring.mSoft) ++count;
        if (spring.mFrom >= 0 && size_t(spring.mFrom) < sizes.size() && sizes[size_t(spring.mFrom)].mSoft) ++count;
    }
    return count;
}

// Chains can have springs in common, so a spring may be offered several shares. The first one is
// kept; a later one that is equal is fine, while a different one only marks the conflict.
void CLayout::ResizeASpring(int32_t share, guiSpring& spring) {
    if (!spring.mResized) {
        spring.mChange = share;
        spring.mResized = 1;
    } else if (spring.mChange != share) {
        spring.mConflict = 1;
    }
}

void CLayout::ComputeResizeForSpringChain(int32_t change, std::vector<guiSpring>& springs,
                                          std::vector<guiSpring>& sizes, const guiSpringChain& chain) {
    const int32_t weight = CountSoftSpringsWeight(springs, sizes, chain);
    // A chain with nothing to stretch keeps its lengths, and the division below never sees a zero.
    if (weight == 0) {
        return;
    }
    // Each soft part changes in proportion to its designed length. Soft springs of 20 and 300
    // around a hard control 160 wide weigh 320; growing from 480 to 640 gives a ratio of 160 / 320
    // = 0.5 and shares of 10 and 150, so the control moves from 20 to 30.
    const float ratio = float(change) / float(weight);
    for (int32_t i = 0; i < chain.mCount; ++i) {
        guiSpring& spring = springs[size_t(chain.mSprings[i])];
        if (spring.mSoft) {
            ResizeASpring(SaturateToInt(float(spring.mLength) * ratio), spring);
        }
        if (spring.mFrom >= 0 && size_t(spring.mFrom) < sizes.size() && sizes[size_t(spring.mFrom)].mSoft) {
            guiSpring& size = sizes[size_t(spring.mFrom)];
            ResizeASpring(SaturateToInt(float(size.mLength) * ratio), size);
        }
    }
}

// Returns the lowest index when several springs are marked, or -1 when none is.
int32_t CLayout::CheckConflict(const std::vector<guiSpring>& springs) {
    for (size_t i = 0; i < springs.size(); ++i) {
        if (springs[i].mConflict) return int32_t(i);
    }
    return -1;
}

// Looks among the chains that do not contain the conflicting spring for the one with the most hard
// parts and computes its shares anew. If every chain contains the spring, the shares stay as they
// are.
void CLayout::ResolveConflictWithSpring(int32_t spring, int32_t change, std::vector<guiSpring>& springs,
                                        std::vector<guiSpring>& sizes, const std::vector<guiSpringChain>& chains) {
    const guiSpringChain* chosen = nullptr;
    int32_t best = 0;
    for (const guiSpringChain& chain : chains) {
        if (std::find(chain.mSprings, chain.mSprings + chain.mCount, spring) == chain.mSprings + chain.mCount) {
            continue;
        }
        const int32_t hard = chain.mCount - CountSoftSprings(springs, sizes, chain);
        // The null test admits the first candidate even when its count is 0 or negative, which
        // happens when soft controls are counted on top of soft springs. On a tie the earlier
        // chain stays.
        if (chosen == nullptr || hard > best) {
            chosen = &chain;
            best = hard;
        }
    }
    if (chosen == nullptr) {
        return;
    }
    // The old shares have to be cleared first, because ResizeASpring keeps whatever share is
    // already set and would ignore the new one.
    for (int32_t i = 0; i < chosen->mCount; ++i) {
        guiSpring& member = springs[size_t(chosen->mSprings[i])];
        member.mChange = 0;
        member.mResized = 0;
        member.mLocked = 1;
        if (member.mFrom >= 0 && size_t(member.mFrom) < sizes.size()) {
            guiSpring& size = sizes[size_t(member.mFrom)];
            size.mChange = 0;
            size.mResized = 0;
            size.mLocked = 1;
        }
    }
    ComputeResizeForSpringChain(change, springs, sizes, *chosen);
}

// Works in four steps: clear the marks of the last resize, compute shares for all chains, settle a
// conflict, then place the controls. Only the coordinate of the given axis is changed.
void CLayout::ResizeWithSpringChains(int32_t change, std::vector<guiSpring>& springs, std::vector<guiSpring>& sizes,
                                     const std::vector<guiSpringChain>& chains, bool vertical, bool immediate) {
    for (std::vector<guiSpring>* list : {&springs, &sizes}) {
        for (guiSpring& spring : *list) {
            spring.mChange = 0;
            spring.mResized = spring.mConflict = spring.mLocked = spring.mApplied = 0;
        }
    }
    for (const guiSpringChain& chain : chains) {
        ComputeResizeForSpringChain(change, springs, sizes, chain);
    }
    const int32_t conflict = CheckConflict(springs);
    if (conflict >= 0) {
        ResolveConflictWithSpring(conflict, change, springs, sizes, chains);
    }
    for (const guiSpringChain& chain : chains) {
        // Gathers the growth of all that lies before the current control in this chain. In the
        // example of 20, 160 and 300 it is 10 at the control, so the position becomes 20 + 10.
        float offset = 0.0f;
        for (int32_t i = 0; i < chain.mCount; ++i) {
            guiSpring& spring = springs[size_t(chain.mSprings[i])];
            const int32_t target = spring.mTo;
            // A spring that ends at the border has no control to place.
            if (target < 0 || size_t(target) >= mControls.size()) {
                continue;
            }
            CControl* control = mControls[size_t(target)];
            if (spring.mSoft) {
                offset += float(spring.mChange);
            }
            // A spring shared by several chains places its control only once, but its change is
            // still added to the offset above, so that controls further along each chain come out
            // right.
            if (!spring.mApplied) {
                // The current position is read so that the coordinate of the other axis is carried
                // over unchanged.
                GVec2<float> position = control->GetPosition();
                (vertical ? position.y : position.x) = spring.mPosition + offset;
                control->SetPosition(position, immediate);
                spring.mApplied = 1;
            }
            guiSpring& size = sizes[size_t(target)];
            // Added after the control is placed: its own growth does not move it, only what
            // follows it.
            offset += float(size.mChange);
            if (size.mSoft && !size.mApplied) {
                GVec2<float> extent = control->GetSize();
                (vertical ? extent.y : extent.x) = size.mPosition + float(size.mChange);
                control->SetSize(extent, immediate);
                size.mApplied = 1;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Focus and input

bool CLayout::CanFocus(int32_t index) const {
    // Navigate passes the ends of springs in as they are, the border included, so the range test
    // has to come before the access.
    return index >= 0 && size_t(index) < mControls.size() && mControls[size_t(index)]->IsFocusable();
}

// The old control loses focus before the new one gains it. An index outside the vector leaves no
// control focused.
void CLayout::MoveFocus(int32_t index) {
    if (mFocusedIndex >= 0 && size_t(mFocusedIndex) < mControls.size()) {
        mControls[size_t(mFocusedIndex)]->Blur();
    }
    mFocusedIndex = index;
    if (index >= 0 && size_t(index) < mControls.size()) {
        mControls[size_t(index)]->Focus();
    }
}

// Does its work only when the state changes, or on the very first call of Focus or Blur, whatever
// the flag says then. The focus index survives Blur, so the control that had the focus gets it
// back.
void CLayout::Focus() {
    if (!mFocused || mFirstChange) {
        if (mFocusedIndex >= 0 && size_t(mFocusedIndex) < mControls.size()) {
            mControls[size_t(mFocusedIndex)]->Focus();
        }
        for (CControl* control : mControls) {
            control->Foreground(false);
        }
    }
    mFocused = true;
    mFirstChange = false;
}

void CLayout::Blur() {
    if (mFocused || mFirstChange) {
        if (mFocusedIndex >= 0 && size_t(mFocusedIndex) < mControls.size()) {
            mControls[size_t(mFocusedIndex)]->Blur();
        }
        for (CControl* control : mControls) {
            // Tells the controls whether this is the first change, so the flag may be cleared only
            // after the loop.
            control->Background(mFirstChange);
        }
    }
    mFocused = false;
    mFirstChange = false;
}

bool CLayout::HasFocusableElements() const {
    return std::any_of(mControls.begin(), mControls.end(), [](const CControl* c) { return c->IsFocusable(); });
}

bool CLayout::ReceiveElementFocus(bool fromEnd) {
    int32_t found = -1;
    for (size_t n = 0; n < mControls.size(); ++n) {
        const size_t i = fromEnd ? mControls.size() - 1 - n : n;
        if (mControls[i]->IsFocusable()) {
            found = int32_t(i);
            break;
        }
    }
    // Focus is refused when no control can take it, and also when the layout has no current focus
    // index to move from.
    if (found < 0 || mFocusedIndex < 0 || size_t(mFocusedIndex) >= mControls.size()) {
        return false;
    }
    MoveFocus(found);
    return true;
}

void CLayout::OnTick() {
    for (CControl* control : mControls) {
        control->OnTick();
    }
    // Checked after the ticks, so that a control which stops being focusable during its own tick
    // loses the focus at once.
    if (mFocusedIndex < 0 || size_t(mFocusedIndex) >= mControls.size() ||
        mControls[size_t(mFocusedIndex)]->IsFocusable()) {
        return;
    }
    const int32_t start = mFocusedIndex;
    const int32_t count = int32_t(mControls.size());
    int32_t next = -1;
    // Searches onwards from the lost control and wraps around: with 4 controls and start 2 it
    // tries 3, 0 and 1. If none can take focus, the index becomes -1.
    for (int32_t step = 1; step < count; ++step) {
        const int32_t i = (start + step) % count;
        if (mControls[size_t(i)]->IsFocusable()) {
            next = i;
            break;
        }
    }
    mControls[size_t(start)]->Blur();
    mFocusedIndex = next;
    if (next >= 0) {
        mControls[size_t(next)]->Focus();
    }
}

void CLayout::OnRender() { OnRender(int32_t(krt::time::GetCurrentMili())); }

void CLayout::OnRender(int32_t milliseconds) {
    for (CControl* control : mControls) {
        control->OnRender(milliseconds);
    }
    if (mCanvas != nullptr) {
        mCanvas->OnRender();
    }
}

// Walks the springs of the key's axis from the focused control until one can take focus. Down and
// right follow a spring from its start to its end, up and left the other way. With A to B to C and
// B not focusable, right from A passes through B and focuses C.
bool CLayout::Navigate(EKeyCode key) {
    const bool vertical = key == kKeyUp || key == kKeyDown;
    const bool forward = key == kKeyDown || key == kKeyRight;
    const std::vector<guiSpring>& springs = vertical ? mVSprings : mHSprings;
    auto nearOf = [&](const guiSpring& s) { return forward ? s.mFrom : s.mTo; };
    auto farOf = [&](const guiSpring& s) { return forward ? s.mTo : s.mFrom; };

    int32_t current = mFocusedIndex;
    // Every node is visited once, so a cycle through controls that cannot
    // take focus ends the walk.
    std::vector<int32_t> visited;
    while (true) {
        if (std::find(visited.begin(), visited.end(), current) != visited.end()) {
            return false;
        }
        visited.push_back(current);
        int32_t candidate = -1;
        int32_t node = current;
        for (const guiSpring& spring : springs) {
            // Only the first link that leaves this control counts. If its target cannot take
            // focus, the search for a spring below goes on from that target.
            if (spring.mNavigation && nearOf(spring) == current) {
                if (CanFocus(farOf(spring))) {
                    candidate = farOf(spring);
                } else {
                    node = farOf(spring);
                }
                break;
            }
        }
        // The first spring of the screen file leaving the node, a link
        // included: a link declared before a spring of the same node wins, one
        // declared after it gives way to it.
        int32_t reached = node;
        for (const guiSpring& spring : springs) {
            // Automatic springs are not declared and so are skipped. A focusable target found here
            // replaces the one found through the link.
            if (spring.mDeclared && nearOf(spring) == node) {
                if (CanFocus(farOf(spring))) {
                    candidate = farOf(spring);
                } else {
                    reached = farOf(spring);
                }
                break;
            }
        }
        if (candidate >= 0) {
            MoveFocus(candidate);
            return true;
        }
        // The walk has reached the border or found nothing to follow. Forward, both cases hand
        // over to the GUI system's next focus; backward, only the border does. False is returned
        // because no control of this layout took the focus.
        if (reached == kBorder || reached == current) {
            if (mGuiSystem != nullptr) {
                if (forward) {
                    mGuiSystem->LayoutFocusNext();
                } else if (reached == kBorder) {
                    mGuiSystem->LayoutFocusBack();
                }
            }
            return false;
        }
        current = reached;
    }
}

bool CLayout::OnKeyPress(EKeyCode key) {
    if (mControls.empty() || mBackgroundMarks > 0) {
        return false;
    }
    // Controls with omni focus see the key before the focused one, and the first that handles it
    // ends the search. Arrow keys move the focus only if no control used them, so a control can
    // keep them for itself.
    for (CControl* control : mControls) {
        if (control->HasOmniFocus() && control->OnKeyPress(key)) return true;
    }
    for (CControl* control : mControls) {
        if (control->IsFocused() && control->OnKeyPress(key)) return true;
    }
    if ((key == kKeyUp || key == kKeyDown || key == kKeyLeft || key == kKeyRight) && mFocusedIndex >= 0 &&
        size_t(mFocusedIndex) < mControls.size()) {
        return Navigate(key);
    }
    return false;
}

bool CLayout::OnKeyRelease(EKeyCode key) {
    if (mControls.empty() || mBackgroundMarks > 0) {
        return false;
    }
    for (CControl* control : mControls) {
        if (control->HasOmniFocus() && control->OnKeyRelease(key)) return true;
    }
    for (CControl* control : mControls) {
        if (control->IsFocused() && control->OnKeyRelease(key)) return true;
    }
    return false;
}

bool CLayout::OnChar(uint32_t character) {
    if (mControls.empty()) {
        return false;
    }
    for (CControl* control : mControls) {
        if (control->HasOmniFocus() && control->OnChar(character)) return true;
    }
    for (CControl* control : mControls) {
        if (control->IsFocused() && control->OnChar(character)) return true;
    }
    return false;
}

// Offers the press to the controls under the point, last one first, until one accepts it. The
// accepting control is remembered, so that later moves and the release go to it.
bool CLayout::OnMousePress(int32_t x, int32_t y, int32_t margin) {
    if (mControls.empty() || mBackgroundMarks > 0) {
        return false;
    }
    bool result = false;
    const GVec2<float> point{float(x), float(y)};
    for (size_t n = mControls.size(); n-- > 0;) {
        CControl* control = mControls[n];
        const GVec2<float> position = control->GetVisiblePosition();
        const GVec2<float> size = control->GetVisibleSize();
        // Each unit of margin widens the box by an eighth of the control's size on every side. A
        // control at 100 that is 80 wide covers 90 to 190 with a margin of 1, and 100 to 180 with
        // a margin of 0.
        const float grow = float(margin) * 0.125f;
        const GVec2<float> min(position.x - grow * size.x, position.y - grow * size.y);
        const float scale = 1.0f + float(margin) * 0.25f;
        const GVec2<float> max(min.x + size.x * scale, min.y + size.y * scale);
        if (!PointInside(point, min, max)) {
            continue;
        }
        // Coordinates are relative to the visible position; within the margin they can be negative
        // or exceed the control's size.
        const int32_t localX = x - int32_t(position.x);
        const int32_t localY = y - int32_t(position.y);
        if (control->IsFocusable()) {
            result = control->OnMousePress(localX, localY);
            if (result) {
                // Focus moves only after the control has accepted the press, and not when it
                // already has it, which spares it a Blur and Focus.
                if (int32_t(n) != mFocusedIndex) {
                    MoveFocus(int32_t(n));
                }
                mPressedIndex = int32_t(n);
                return true;
            }
        } else if (control->HasOmniFocus()) {
            mPressedIndex = int32_t(n);
            result = control->OnMousePress(localX, localY);
            if (result) {
                return true;
            }
        }
    }
    return result;
}

bool CLayout::OnMouseMove(int32_t x, int32_t y, bool drag) {
    if (mControls.empty() || mBackgroundMarks > 0) {
        return false;
    }
    // While a control is captured it receives every move, even when the pointer has left its box.
    if (mPressedIndex >= 0 && size_t(mPressedIndex) < mControls.size()) {
        CControl* control = mControls[size_t(mPressedIndex)];
        const GVec2<float> position = control->GetVisiblePosition();
        control->OnMouseMove(x - int32_t(position.x), y - int32_t(position.y));
        return true;
    }
    if (!drag) {
        return false;
    }
    const GVec2<float> point{float(x), float(y)};
    for (size_t n = mControls.size(); n-- > 0;) {
        CControl* control = mControls[n];
        const GVec2<float> position = control->GetVisiblePosition();
        const GVec2<float> size = control->GetVisibleSize();
        // The box equals the one OnMousePress uses with a margin of 1. Here the first control to
        // accept the drag is captured, just as by a press.
        const GVec2<float> min(position.x - 0.125f * size.x, position.y - 0.125f * size.y);
        const GVec2<float> max(min.x + size.x * 1.25f, min.y + size.y * 1.25f);
        if (PointInside(point, min, max) && control->OnMouseDrag(x - int32_t(position.x), y - int32_t(position.y))) {
            mPressedIndex = int32_t(n);
            return true;
        }
    }
    return false;
}

bool CLayout::OnMouseRelease(int32_t x, int32_t y) {
    if (mControls.empty() || mBackgroundMarks > 0) {
        return false;
    }
    if (mPressedIndex < 0 || size_t(mPressedIndex) >= mControls.size()) {
        return false;
    }
    CControl* control = mControls[size_t(mPressedIndex)];
    const GVec2<float> position = control->GetVisiblePosition();
    // Capture ends before the handler runs, so the layout is already free for a new press while
    // the control reacts.
    mPressedIndex = -1;
    control->OnMouseRelease(x - int32_t(position.x), y - int32_t(position.y));
    return true;
}

// Sets an absolute offset: the old one is taken out of each position before the new one is added.
// A control at 50 under an offset of 10 goes to 70 when the offset becomes 30.
void CLayout::SetOffset(int32_t x, int32_t y) {
    for (CControl* control : mControls) {
        const GVec2<float> position = control->GetPosition();
        control->SetPosition(GVec2<float>(float(x) + (position.x - float(mOffset.x)),
                                          float(y) + (position.y - float(mOffset.y))),
                             false);
    }
    // Stored only after the loop, which still needs the old value.
    mOffset = GVec2<int32_t>(x, y);
}

void CLayout::OnScreen(bool immediate) {
    for (CControl* control : mControls) control->OnScreen(immediate);
}

void CLayout::OffScreen(bool immediate) {
    for (CControl* control : mControls) control->OffScreen(immediate);
}

bool CLayout::IsAnimationFinished() const {
    // A layout without controls counts as finished.
    return std::all_of(mControls.begin(), mControls.end(), [](const CControl* c) { return c->IsAnimationFinished(); });
}

// Marks are counted, so several holders can overlap; keys and mouse events are refused until the
// last mark is gone. Removing one at zero does nothing, so the count never turns negative.
void CLayout::AddBackgroundMark(bool add) {
    if (add) {
        ++mBackgroundMarks;
    } else if (mBackgroundMarks > 0) {
        --mBackgroundMarks;
    }
}

}  // namespace gui
}  // namespace vdl
