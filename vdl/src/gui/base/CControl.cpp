/*
 * Keeps a control's state in a property table indexed by handle, with side lists for properties
 * that are animated or bound to game data. A bit mask per list tells which handles have an entry,
 * and an entry's position is the number of set bits below its handle. Create makes the control and
 * runs Init, which registers properties, sets defaults and then reads the description. Plain
 * getters for floats, bools and texts ask a bound provider before the table; visible floats come
 * from the animation if there is one. OnRender polls the providers, advances the animations and
 * redraws on change.
 */
#include "gui/CControl.h"

#include <cmath>
#include <cstring>
#include <string>

#include "gui/GuiConvert.h"
#include "gui/CCanvas.h"
#include "gui/CControlFactory.h"
#include "gui/CGameDataManager.h"
#include "gui/CLayout.h"
#include "gui/CPicture.h"
#include "gui/CTranslate.h"
#include "gui/guiGID.h"
#include "krt/ptable/CPropHolder.h"
#include "krt/ptable/CPropTypeBuilder.h"
#include "krt/time/Clock.h"

namespace vdl {
namespace gui {

namespace {

using TStrIdLocal = krt::HashString<krt::CHStrMgrNS>;
using TTextIdLocal = krt::HashString<krt::CHStrMgrCS>;

uint32_t PopCount(uint64_t mask) { return static_cast<uint32_t>(__builtin_popcountll(mask)); }

// Handles past the mask's range give 0, so every mask test fails for them and no shift goes beyond
// the width of the type, which would be undefined.
uint64_t Bit(uint32_t handle) { return handle < CControl::kMaxMaskedHandles ? (uint64_t(1) << handle) : 0u; }

// The slot of entry `handle` when its type is T's direct type (as
// CControl::IsOfType<T> checks), null otherwise: the type read once, for the
// check and the read, where GetValue<T> after the check would read it again.
template <class T>
const void* DirectSlot(const CPropTableConst& properties, uint32_t handle) {
    const ptable* table = properties.GetTable();
    if (table == nullptr || handle >= table->size() || table->get_type(handle) != CPropTypeBuilder<T>::Type()) {
        return nullptr;
    }
    return table->slot(handle);
}

// The value of entry `handle` when it is of T's direct type, T() otherwise.
template <class T>
T DirectValue(const CPropTableConst& properties, uint32_t handle) {
    const void* slot = DirectSlot<T>(properties, handle);
    return slot != nullptr ? PropValueOps<T>::Load(slot) : T();
}

// DirectValue<T>(properties, handle) == value, the stored value compared
// through a bytewise view of its slot (never destroyed) rather than a copy.
template <class T>
bool DirectEquals(const CPropTableConst& properties, uint32_t handle, const T& value) {
    const void* slot = DirectSlot<T>(properties, handle);
    // A missing entry, or one of another type, counts as T(), just as in DirectValue, so both
    // functions give the same answer.
    if (slot == nullptr) return T() == value;
    typename PropValueOps<T, false>::Scratch borrowed;
    borrowed.From(slot);
    return *borrowed.Get() == value;
}

// The full name of a file reference: folder, name and, with an extension, "." and it.
std::string FileReferenceName(const res::CResLock& cell) {
    const resFileId file = cell.AsFile(resFileId());
    return file.GetFullNameNoCopy();
}

}  // namespace

// Type descriptors are compared by address. Only floats and the two string kinds have a name here;
// bools and colours come out as "Unknown".
const char* GetPropertyTypeAsStr(CPropDef def) {
    if (CPropDef::mHolder == nullptr) {
        return "Unknown";
    }
    const CPropType* type = CPropDef::mHolder->GetType(def.mId);
    if (type == CPropTypeBuilder<float>::Type()) return "TReal";
    if (type == CPropTypeBuilder<TStrIdLocal>::Type()) return "StrId";
    if (type == CPropTypeBuilder<TTextIdLocal>::Type()) return "TextId";
    return "Unknown";
}

CControl::CControl()
    : mPropertiesSize(0), mCounting(false), mLastValueStamp(0), mValueCounter(0), mReserveBytes(0),
      mAnimatedMask(0), mDataBoundMask(0), mLastDataStamp(0), mCanvas(nullptr), mRedrawAlways(false),
      mContext(nullptr), mLayout(nullptr), mGameDataManager(nullptr) {}

CControl::~CControl() {
    if (mProperties.HasTable()) {
        mProperties.Remove(0, mProperties.GetSize());
    }
    mAnimations.clear();
    mDataSources.clear();  // each query tells its provider
    mBackgroundValues.clear();
    mOffScreenValues.clear();
}

// Returns null when the factory, an id under the type key or the created control is missing. The
// result of Init is not looked at, so a control with an unusable description is still returned,
// holding its defaults.
CControl* CControl::Create(const res::CResLock& description, CCanvas* canvas, CContext* context,
                           CGameDataManager* manager, CLayout* layout, CControlFactory* factory) {
    if (factory == nullptr) {
        return nullptr;
    }
    const res::CResLock typeCell = description.DictFind(Key(gid_type));
    if (typeCell.Type() != res::eId) {
        return nullptr;
    }
    CControl* control = factory->CreateControl(typeCell.AsStrId(TStrId()));
    if (control == nullptr) {
        return nullptr;
    }
    // Canvas and layout are set before Init so that the code it runs already finds them.
    control->mCanvas = canvas;
    control->mLayout = layout;
    control->Init(description, context, manager);
    return control;
}

bool CControl::Init(const res::CResLock& description, CContext* context, CGameDataManager* manager) {
    mContext = context;
    mGameDataManager = manager;

    mPropertiesSize = 0;
    mReserveBytes = 0;
    // RegisterProperties runs twice: once with mCounting set, to learn how much to reserve, and
    // once to add the entries. It must therefore register the same properties both times and have
    // no other lasting effect.
    mCounting = true;
    RegisterProperties();
    mCounting = false;
    if (mProperties.EnsureTable() && mProperties.GetTable() != nullptr) {
        mProperties.GetTable()->reserve(mReserveBytes);
    }
    RegisterProperties();

    // Defaults come before the description, so values from the description win.
    DefaultValues();
    if (!description.IsOk()) {
        return false;
    }
    // A readable description that is not a dictionary is accepted with the defaults alone. For a
    // dictionary the result tells whether a data source had something newer.
    if (description.Type() != res::eDict) {
        return true;
    }
    LoadFromResource(description);
    return UpdateDynamicProperties();
}

void CControl::RegisterProperties() { RegisterBaseProperties(); }

// The handles double as indices into the property table. The animated ones must be registered in
// rising order, because RegisterProperty appends their animations to a list ordered by handle.
void CControl::RegisterBaseProperties() {
    RegisterProperty<TStrId>(PROP_NAME, Key(gid_name), TStrId());
    RegisterProperty<TStrId>(PROP_TYPE, Key(gid_type), TStrId());
    RegisterProperty(PROP_X, Key(gid_x), 0.0f, true, CURVE_BEZIER, 350);
    RegisterProperty(PROP_Y, Key(gid_y), 0.0f, true, CURVE_BEZIER, 350);
    RegisterProperty(PROP_WIDTH, Key(gid_width), 0.0f, true, CURVE_BEZIER, 500);
    RegisterProperty(PROP_HEIGHT, Key(gid_height), 0.0f, true, CURVE_BEZIER, 500);
    RegisterProperty(PROP_VSPRING, Key(gid_vspring), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_HSPRING, Key(gid_hspring), 0.0f, false, CURVE_NONE, 0);
    RegisterProperty(PROP_ALPHA, Key(gid_alpha), 1.0f, true, CURVE_BEZIER, 350);
    RegisterProperty<bool>(PROP_FOCUSABLE, Key(gid_focusable), false);
    RegisterProperty<bool>(PROP_OMNIFOCUS, Key(gid_omnifocus), false);
    RegisterProperty<bool>(PROP_FOCUSED, Key(gid_focused), false);
    RegisterProperty<bool>(PROP_CENTER_HOTSPOT, Key(gid_center_hotspot), false);
}

void CControl::RegisterProperty(uint32_t handle, const TStrId& name, float value, bool animated, ECurveType curve,
                                int32_t duration) {
    RegisterProperty<float>(handle, name, value);
    // The counting pass must not get further, or each animation would be added twice and the
    // positions worked out from the mask would no longer fit the list.
    if (mCounting || !animated || handle >= kMaxMaskedHandles) {
        return;
    }
    mAnimations.push_back(impl::CGuiPropAnimation(value, curve, duration));
    mAnimatedMask |= Bit(handle);
}

// Looks by name alone, whatever the entry's type, and returns the first match.
uint32_t CControl::FindPropertyHandle(const TStrId& name) const {
    if (CPropDef::mHolder == nullptr) {
        return kNoProperty;
    }
    const uint32_t count = mProperties.GetSize();
    for (uint32_t handle = 0; handle < count; ++handle) {
        if (CPropDef::mHolder->GetName(mProperties.GetDef(handle).mId) == name) {
            return handle;
        }
    }
    return kNoProperty;
}

// Gives the position in a side list. For mask 0b10110 and handle 4 the bits below are 0b0110, so
// the result is 2. Handle 3 is not in the mask and also gives 2, which is where its entry would
// have to be inserted. Past the mask's range the result is the number of all entries.
uint32_t CControl::GetMaskPropertyHandle(uint32_t handle, uint64_t mask) {
    if (handle >= kMaxMaskedHandles) {
        return PopCount(mask);
    }
    return PopCount(mask & ((uint64_t(1) << handle) - 1u));
}

// The inverse of GetMaskPropertyHandle: with mask 0b10110, position 1 skips handle 1 and returns
// handle 2. A position beyond the last set bit gives kMaxMaskedHandles.
uint32_t CControl::GetPropertyHandleFromMask(uint32_t n, uint64_t mask) {
    for (uint32_t handle = 0; handle < kMaxMaskedHandles; ++handle) {
        if ((mask & (uint64_t(1) << handle)) != 0) {
            if (n == 0) {
                return handle;
            }
            --n;
        }
    }
    return kMaxMaskedHandles;
}

template <class T>
bool CControl::IsOfType(uint32_t handle) const {
    // The size is tested first, so an out-of-range handle is simply of no type.
    return handle < mProperties.GetSize() && mProperties.GetType(handle) == CPropTypeBuilder<T>::Type();
}

template <class T>
void CControl::Store(uint32_t handle, const T& value) {
    // A write of the wrong type is dropped. The counter rises only when SetValue reports success,
    // and OnRender compares it with mLastValueStamp to decide on a redraw.
    if (IsOfType<T>(handle) && mProperties.SetValue<T>(handle, value)) {
        ++mValueCounter;
    }
}

const CGameDataQuery* CControl::BoundQuery(uint32_t handle) const {
    if ((mDataBoundMask & Bit(handle)) == 0) {
        return nullptr;
    }
    // The pointer leads into the list itself. AddDataSource inserts in the middle and shifts
    // entries, so do not keep the pointer across such a call.
    return &mDataSources[GetMaskPropertyHandle(handle, mDataBoundMask)];
}

CGameDataQuery* CControl::BoundQuery(uint32_t handle) {
    return const_cast<CGameDataQuery*>(static_cast<const CControl*>(this)->BoundQuery(handle));
}

// Null means the property is not animated. As with BoundQuery, the pointer is good only until the
// list changes, here through SetAnimatedPropertyParameters.
const impl::CGuiPropAnimation* CControl::GetAnimation(uint32_t handle) const {
    if ((mAnimatedMask & Bit(handle)) == 0) {
        return nullptr;
    }
    return &mAnimations[GetMaskPropertyHandle(handle, mAnimatedMask)];
}

impl::CGuiPropAnimation* CControl::Animation(uint32_t handle) {
    return const_cast<impl::CGuiPropAnimation*>(GetAnimation(handle));
}

bool CControl::GetPropertyBool(uint32_t handle) const {
    if (const CGameDataQuery* query = BoundQuery(handle)) {
        // While a property is bound the table is not consulted: without a provider the answer is
        // false even if the table holds true.
        return query->mProvider != nullptr && query->mProvider->QueryBool(query);
    }
    return DirectValue<bool>(mProperties, handle);
}

float CControl::GetPropertyTReal(uint32_t handle) const {
    if (const CGameDataQuery* query = BoundQuery(handle)) {
        return query->mProvider != nullptr ? query->mProvider->QueryTReal(query) : 0.0f;
    }
    return DirectValue<float>(mProperties, handle);
}

// While an animation runs, this can differ from GetPropertyTReal, which reports the provider's or
// the table's value. Drawing and hit tests use this one.
float CControl::GetVisiblePropertyTReal(uint32_t handle) const {
    if (const impl::CGuiPropAnimation* animation = GetAnimation(handle)) {
        return animation->Value();
    }
    return GetPropertyTReal(handle);
}

gal::TColor CControl::GetPropertyTColor(uint32_t handle) const {
    return DirectValue<gal::TColor>(mProperties, handle);
}

gal::TColor CControl::GetVisiblePropertyTColor(uint32_t handle) const {
    gal::TColor colour = GetPropertyTColor(handle);
    // The control's alpha scales the colour's own: 0.5 in the colour and 0.5 on the control give
    // 0.25.
    colour.a *= GetVisiblePropertyTReal(PROP_ALPHA);
    return colour;
}

CControl::TStrId CControl::GetPropertyStrId(uint32_t handle) const {
    if (const CGameDataQuery* query = BoundQuery(handle)) {
        return TStrId(query->mProvider != nullptr ? query->mProvider->QueryString(query) : "");
    }
    return DirectValue<TStrId>(mProperties, handle);
}

bool CControl::HasName(const TStrId& name) const {
    // A bound name lives with its provider and has to be asked for; otherwise the stored name is
    // compared in place, without making a copy.
    if ((mDataBoundMask & Bit(PROP_NAME)) != 0) {
        return GetName() == name;
    }
    return DirectEquals<TStrId>(mProperties, PROP_NAME, name);
}

CControl::TTextId CControl::GetPropertyTextId(uint32_t handle) const {
    if (const CGameDataQuery* query = BoundQuery(handle)) {
        return TTextId(query->mProvider != nullptr ? query->mProvider->QueryString(query) : "");
    }
    return DirectValue<TTextId>(mProperties, handle);
}

bool CControl::PropertyTextIs(uint32_t handle, const TTextId& text) const {
    if (const CGameDataQuery* query = BoundQuery(handle)) {
        // Comparing characters first avoids interning the provider's text when it matches. A null
        // result or an empty text skips that shortcut and is settled by the comparison of ids
        // below.
        const char* chars = query->mProvider != nullptr ? query->mProvider->QueryString(query) : "";
        // Same characters intern to the same case-sensitive text.
        if (chars != nullptr && !text.IsEmpty() && std::strcmp(chars, text.GetText()) == 0) return true;
        return TTextId(chars) == text;
    }
    return DirectEquals<TTextId>(mProperties, handle, text);
}

// Text from a provider is returned as it is, while the control's own text goes through the
// translations. Both string kinds can hold such text, hence the separate branch for TStrId.
CControl::TTextId CControl::GetVisiblePropertyTextId(uint32_t handle) const {
    if (const CGameDataQuery* query = BoundQuery(handle)) {
        return TTextId(query->mProvider != nullptr ? query->mProvider->QueryString(query) : "");
    }
    if (IsOfType<TStrId>(handle)) {
        return _GetText(mProperties.GetValue<TStrId>(handle).GetText());
    }
    return _GetText(GetPropertyTextId(handle).GetText());
}

void CControl::SetPropertyBool(uint32_t handle, bool value) { Store<bool>(handle, value); }

void CControl::SetPropertyTColor(uint32_t handle, const gal::TColor& value) { Store<gal::TColor>(handle, value); }

void CControl::StoreText(uint32_t handle, const char* text, bool caseSensitive) {
    // The entry keeps its declared string kind; the text is the same either way.
    (void)caseSensitive;
    // The entry's declared type picks the kind of string; entries that are neither kind are left
    // alone.
    if (IsOfType<TStrId>(handle)) {
        Store<TStrId>(handle, TStrId(text));
    } else if (IsOfType<TTextId>(handle)) {
        Store<TTextId>(handle, TTextId(text));
    }
}

// The table is written even for a bound property, although reads go to the provider as long as the
// binding exists.
void CControl::SetPropertyStrId(uint32_t handle, const TStrId& value) {
    if (CGameDataQuery* query = BoundQuery(handle)) {
        if (query->mProvider != nullptr) {
            query->mProvider->UpdateString(query, value.GetText());
        }
    }
    StoreText(handle, value.GetText(), false);
}

void CControl::SetPropertyTextId(uint32_t handle, const TTextId& value) {
    StoreText(handle, value.GetText(), true);
    if (CGameDataQuery* query = BoundQuery(handle)) {
        if (query->mProvider != nullptr) {
            query->mProvider->UpdateString(query, value.GetText());
        }
    }
}

void CControl::SetPropertyTReal(uint32_t handle, float value, bool immediate) {
    const float stored = DirectValue<float>(mProperties, handle);
    // An unchanged value is not stored again, so it does not raise mValueCounter; an immediate
    // call stores in any case.
    if (immediate || stored != value) {
        Store<float>(handle, value);
    }
    if (CGameDataQuery* query = BoundQuery(handle)) {
        if (query->mProvider != nullptr) {
            query->mProvider->UpdateTReal(query, value);
        }
        // Without an animation nothing more is needed, since getters read a bound value straight
        // from the provider.
        if ((mAnimatedMask & Bit(handle)) == 0) {
            return;
        }
        // Asked back because the provider decides what it keeps: if 120 is sent and the provider
        // holds 100, the animation must go by 100.
        value = query->mProvider != nullptr ? query->mProvider->QueryTReal(query) : 0.0f;
    }
    if (impl::CGuiPropAnimation* animation = Animation(handle)) {
        if (immediate) {
            animation->Init(value);
        } else {
            animation->Value(value, false);
        }
    }
}

// For an animated property only the animation changes; table and provider keep their values.
// Without an animation this is an ordinary, not immediate, set.
void CControl::SetVisiblePropertyTReal(uint32_t handle, float value) {
    if (impl::CGuiPropAnimation* animation = Animation(handle)) {
        animation->Value(value, true);
    } else {
        SetPropertyTReal(handle, value, false);
    }
}

// Numbers of any stored kind become float; every other kind of cell reads as 0.
float CControl::AsReal(const res::CResLock& cell) {
    switch (cell.Type()) {
        case res::eUInt:
            return static_cast<float>(cell.AsUnsigned(0));
        case res::eInt:
            return static_cast<float>(cell.AsInt(0));
        case res::eFloat:
            return cell.AsFloat(0.0f);
        default:
            return 0.0f;
    }
}

// The cell's kind has to suit the entry: numbers reach float entries only, and ids, strings and
// file references reach string entries only. Other pairs change nothing; bools and colours are
// handled by LoadFromResource itself.
void CControl::SetProperty(uint32_t handle, const res::CResLock& cell, bool immediate) {
    const bool isString = IsOfType<TStrId>(handle) || IsOfType<TTextId>(handle);
    std::string text;
    switch (cell.Type()) {
        case res::eUInt:
        case res::eInt:
        case res::eFloat:
            if (IsOfType<float>(handle)) {
                SetPropertyTReal(handle, AsReal(cell), immediate);
            }
            return;
        case res::eId:
        case res::eString:
            text = cell.AsChar("");
            break;
        case res::eFile:
            text = FileReferenceName(cell);
            break;
        default:
            return;
    }
    if (!isString) {
        return;
    }
    // A bound provider gets the text as well, so the description's value also reaches the game
    // data.
    if (CGameDataQuery* query = BoundQuery(handle)) {
        if (query->mProvider != nullptr) {
            query->mProvider->UpdateString(query, text.c_str());
        }
    }
    StoreText(handle, text.c_str(), cell.Type() == res::eString);
}

// Leaves the animation out on purpose of the callers: offsets are added to this value, so a
// half-finished movement does not distort them.
float CControl::CurrentValue(uint32_t handle) const {
    if (const CGameDataQuery* query = BoundQuery(handle)) {
        return query->mProvider != nullptr ? query->mProvider->QueryTReal(query) : 0.0f;
    }
    return DirectValue<float>(mProperties, handle);
}

void CControl::SetAnimatedPropertyParameters(uint32_t handle, ECurveType curve, int32_t duration) {
    if (handle >= kMaxMaskedHandles) {
        return;
    }
    // Only bits below the handle count, so the same n serves to find, erase or insert the entry.
    // With handles 2, 3 and 5 animated, adding 4 gives n = 2, between 3 and 5.
    const uint32_t n = GetMaskPropertyHandle(handle, mAnimatedMask);
    if ((mAnimatedMask & Bit(handle)) != 0) {
        if (curve != CURVE_NONE) {
            mAnimations[n].SetParameters(curve, duration);
        } else {
            // Entry and bit go together; if one stayed behind, every animation of a higher handle
            // would be looked up at the wrong place.
            mAnimations.erase(mAnimations.begin() + n);
            mAnimatedMask &= ~Bit(handle);
        }
        return;
    }
    if (curve == CURVE_NONE) {
        return;
    }
    // The new animation starts from the value the property has now. The insert must come at n, not
    // at the end, to keep the list in handle order.
    mAnimations.insert(mAnimations.begin() + n, impl::CGuiPropAnimation(CurrentValue(handle), curve, duration));
    mAnimatedMask |= Bit(handle);
}

bool CControl::IsAnimationFinished() const {
    for (const impl::CGuiPropAnimation& animation : mAnimations) {
        if (!animation.IsFinished()) {
            return false;
        }
    }
    return true;
}

// The handle must be below kMaxMaskedHandles; a higher one would add an entry that no bit points
// to. The returned reference is good until the next insert.
CGameDataQuery& CControl::AddDataSource(uint32_t handle) {
    const uint32_t n = GetMaskPropertyHandle(handle, mDataBoundMask);
    if ((mDataBoundMask & Bit(handle)) != 0) {
        CGameDataQuery& query = mDataSources[n];
        query.mProvider = nullptr;  // the old provider is not told
        query = CGameDataQuery();
        return query;
    }
    mDataBoundMask |= Bit(handle);
    return *mDataSources.insert(mDataSources.begin() + n, CGameDataQuery());
}

bool CControl::UpdateDynamicProperties() {
    bool newer = false;
    int32_t newest = mLastDataStamp;
    for (uint32_t i = 0; i < mDataSources.size(); ++i) {
        CGameDataQuery& query = mDataSources[i];
        if (query.mProvider == nullptr) {
            continue;
        }
        const int32_t stamp = query.mProvider->GetTimeStamp(&query);
        // Compared with the stamp of the last run, not with newest. With a last stamp of 100 and
        // sources at 90, 120 and 110, the first is skipped and both others are read, though 110 is
        // below the 120 just seen.
        if (stamp < mLastDataStamp || (stamp == mLastDataStamp && !mDataRecheck)) {
            continue;
        }
        newer = true;
        if (stamp > newest) {
            newest = stamp;
        }
        // The list position is turned back into a handle to find the animation. A bound property
        // without one needs no update here, because its getter asks the provider; reporting newer
        // data is enough to get it redrawn.
        const uint32_t handle = GetPropertyHandleFromMask(i, mDataBoundMask);
        if (impl::CGuiPropAnimation* animation = Animation(handle)) {
            animation->Value(query.mProvider->QueryTReal(&query), false);
        }
    }
    mLastDataStamp = newest;
    // Stamps are milliseconds (0: never set): a change later in the
    // millisecond of this read carries the stamp just seen, so such a stamp is
    // read once more.
    mDataRecheck = newest != 0 && newest == int32_t(krt::time::GetCurrentMili());
    return newer;
}

void CControl::LoadFromResource(const res::CResLock& description) {
    const uint32_t count = mProperties.GetSize();
    for (uint32_t handle = 0; handle < count && CPropDef::mHolder != nullptr; ++handle) {
        const TStrId& name = CPropDef::mHolder->GetName(mProperties.GetDef(handle).mId);
        const res::CResLock value = description.DictFind(name);
        // Properties the description does not mention keep their defaults.
        if (!value.IsOk()) {
            continue;
        }
        const res::EType kind = value.Type();
        if (IsOfType<float>(handle)) {
            if (kind == res::eUInt || kind == res::eInt || kind == res::eFloat) {
                SetProperty(handle, value, true);
            } else if (kind == res::eId) {
                // Words stand for numbers here, as for the springs: soft is 1 and hard is 0.
                // Another word leaves the value alone.
                const TStrId word = value.AsStrId(TStrId());
                if (word == Key(gid_soft)) {
                    SetPropertyTReal(handle, 1.0f, false);
                } else if (word == Key(gid_hard)) {
                    SetPropertyTReal(handle, 0.0f, false);
                }
            }
        } else if (IsOfType<bool>(handle)) {
            // Accepts an unsigned number, where anything but 0 is true, or the words true and
            // false; other cells keep the default.
            if (kind == res::eUInt) {
                Store<bool>(handle, value.AsUnsigned(0) != 0);
            } else if (kind == res::eId) {
                const TStrId word = value.AsStrId(TStrId());
                if (word == Key(gid_true)) {
                    Store<bool>(handle, true);
                } else if (word == Key(gid_false)) {
                    Store<bool>(handle, false);
                }
            }
        } else if (IsOfType<gal::TColor>(handle)) {
            if (kind == res::eArray && value.Size() >= 3) {
                // Components are given from 0 to 255, and alpha starts at 255 so that three of
                // them make an opaque colour: 255, 51, 0 becomes 1.0, 0.2, 0.0 with alpha 1.0.
                float components[4] = {0.0f, 0.0f, 0.0f, 255.0f};
                const uint32_t n = value.Size() >= 4 ? 4u : 3u;
                for (uint32_t i = 0; i < n; ++i) {
                    components[i] = AsReal(value[i]);
                }
                Store<gal::TColor>(handle, gal::TColor(components[0] / 255.0f, components[1] / 255.0f,
                                                       components[2] / 255.0f, components[3] / 255.0f));
            }
        } else if (kind == res::eId || kind == res::eString || kind == res::eFile) {
            SetProperty(handle, value, true);
        }
    }
    // The order matters. New animations start from the values loaded above, data sources then set
    // the animations that exist by now, and the off-screen and background offsets are measured
    // last, against the values that result from all this.
    LoadAnimationsFromResource(description.DictFind(Key(gid_animation)));
    LoadDataSourcesFromResource(description.DictFind(Key(gid_datasources)));
    LoadPropertyValuesFromResource(description.DictFind(Key(gid_offscreen)), mOffScreenValues);
    LoadPropertyValuesFromResource(description.DictFind(Key(gid_background)), mBackgroundValues);
}

void CControl::LoadAnimationsFromResource(const res::CResLock& value) {
    if (value.Type() != res::eDict) {
        return;
    }
    for (uint32_t i = 0; i < value.Size(); ++i) {
        const res::CResLock entry = value.DictVal(i);
        if (entry.Type() != res::eArray) {
            continue;
        }
        // An entry is an array of curve word and duration. A first cell that is no known word
        // yields CURVE_NONE, which removes an animation the property got at registration.
        const TStrId word = entry[0u].Type() == res::eId ? entry[0u].AsStrId(TStrId()) : TStrId();
        ECurveType curve = CURVE_NONE;
        if (word == Key(gid_bezier)) {
            curve = CURVE_BEZIER;
        } else if (word == Key(gid_linear)) {
            curve = CURVE_LINEAR;
        }
        const int32_t duration = curve == CURVE_NONE ? 0 : SaturateToInt(AsReal(entry[1u]));
        // Searches with the float type, so that an animation cannot be attached to a property of
        // another type.
        const uint32_t handle =
            mProperties.Find(value.DictKey(i).AsStrId(TStrId()), CPropTypeBuilder<float>::Type());
        if (handle == CPropTableConst::INVALID_PROPERTY) {
            continue;
        }
        SetAnimatedPropertyParameters(handle, curve, duration);
    }
}

void CControl::LoadDataSourcesFromResource(const res::CResLock& value) {
    if (value.Type() != res::eDict) {
        return;
    }
    // All bindings are made in a first pass, with room reserved, because inserting moves queries.
    // Only when the list is complete does the second pass hand their addresses to CreateQuery.
    mDataSources.reserve(mDataSources.size() + value.Size());
    for (uint32_t i = 0; i < value.Size(); ++i) {
        if (value.DictVal(i).Type() != res::eArray) {
            continue;
        }
        const uint32_t handle = FindPropertyHandle(value.DictKey(i).AsStrId(TStrId()));
        if (handle == kNoProperty || handle >= kMaxMaskedHandles) {
            continue;
        }
        AddDataSource(handle);
    }
    for (uint32_t i = 0; i < value.Size(); ++i) {
        const res::CResLock description = value.DictVal(i);
        if (description.Type() != res::eArray) {
            continue;
        }
        const uint32_t handle = FindPropertyHandle(value.DictKey(i).AsStrId(TStrId()));
        // Entries passed over in the first pass end here too: a handle beyond the mask has no bit,
        // so BoundQuery returns null.
        CGameDataQuery* query = handle == kNoProperty ? nullptr : BoundQuery(handle);
        if (query == nullptr) {
            continue;
        }
        if (mGameDataManager != nullptr) {
            mGameDataManager->CreateQuery(query, description);
        }
        // Starts the animation from the provider's value in place of the one taken from the table;
        // without a provider that is 0.
        if (impl::CGuiPropAnimation* animation = Animation(handle)) {
            animation->Init(query->mProvider != nullptr ? query->mProvider->QueryTReal(query) : 0.0f);
        }
    }
}

void CControl::LoadPropertyValuesFromResource(const res::CResLock& value, std::vector<TPropertyValues>& list) {
    if (value.Type() != res::eDict || value.Size() == 0) {
        return;
    }
    list.reserve(list.size() + value.Size());
    for (uint32_t i = 0; i < value.Size(); ++i) {
        const float configured = AsReal(value.DictVal(i));
        const uint32_t handle = FindPropertyHandle(value.DictKey(i).AsStrId(TStrId()));
        if (handle == kNoProperty) {
            continue;
        }
        // Stored as a distance, not as a target: with x at 100 and a configured -300 the delta is
        // -400. It can thus be applied later to whatever value the property has then.
        list.push_back(TPropertyValues{handle, configured - CurrentValue(handle), false});
    }
}

void CControl::SetValues(std::vector<TPropertyValues>& list, bool immediate) {
    for (TPropertyValues& entry : list) {
        // Works from the current value, so changes made since loading survive: with a delta of
        // -400 and x now at 150, the control goes to -250 before any layout correction.
        SetPropertyTReal(entry.mHandle, CurrentValue(entry.mHandle) + _FixDelta(entry.mHandle, entry.mDelta),
                         immediate);
        entry.mApplied = true;
    }
}

void CControl::RestoreValues(std::vector<TPropertyValues>& list, bool immediate) {
    bool restored = false;
    for (TPropertyValues& entry : list) {
        // Only entries that SetValues has applied are taken back, so a restore without one moves
        // nothing and causes no redraw.
        if (!entry.mApplied) {
            continue;
        }
        SetPropertyTReal(entry.mHandle, CurrentValue(entry.mHandle) + _FixDelta(entry.mHandle, -entry.mDelta),
                         immediate);
        entry.mApplied = false;
        restored = true;
    }
    if (restored) {
        Update();
    }
}

// Writes the table directly, past any data binding; the raised counter lets the next OnRender
// redraw.
void CControl::Focus() { Store<bool>(PROP_FOCUSED, true); }

void CControl::Blur() { Store<bool>(PROP_FOCUSED, false); }

GVec2<float> CControl::GetPosition() const {
    return GVec2<float>(GetPropertyTReal(PROP_X), GetPropertyTReal(PROP_Y));
}

GVec2<float> CControl::GetSize() const {
    return GVec2<float>(GetPropertyTReal(PROP_WIDTH), GetPropertyTReal(PROP_HEIGHT));
}

GVec2<float> CControl::GetVisiblePosition() const {
    GVec2<float> position(GetVisiblePropertyTReal(PROP_X), GetVisiblePropertyTReal(PROP_Y));
    // With this flag x and y name the centre: x 100 and width 40 put the left edge at 80. The
    // visible size is used, so a control stays centred while its size is animated.
    if (GetPropertyBool(PROP_CENTER_HOTSPOT)) {
        position.x -= GetVisiblePropertyTReal(PROP_WIDTH) * 0.5f;
        position.y -= GetVisiblePropertyTReal(PROP_HEIGHT) * 0.5f;
    }
    return position;
}

GVec2<float> CControl::GetVisibleSize() const {
    return GVec2<float>(GetVisiblePropertyTReal(PROP_WIDTH), GetVisiblePropertyTReal(PROP_HEIGHT));
}

void CControl::SetPosition(const GVec2<float>& position, bool immediate) {
    SetPropertyTReal(PROP_X, position.x, immediate);
    SetPropertyTReal(PROP_Y, position.y, immediate);
}

void CControl::SetSize(const GVec2<float>& size, bool immediate) {
    SetPropertyTReal(PROP_WIDTH, size.x, immediate);
    SetPropertyTReal(PROP_HEIGHT, size.y, immediate);
}

ESpringType CControl::GetHSpringType() const {
    // The spring is stored as a float. Saturating comes first because casting an out-of-range
    // float straight to an integer is undefined.
    return static_cast<ESpringType>(SaturateToInt(GetPropertyTReal(PROP_HSPRING)));
}

ESpringType CControl::GetVSpringType() const {
    return static_cast<ESpringType>(SaturateToInt(GetPropertyTReal(PROP_VSPRING)));
}

bool CControl::OnMousePress(int32_t x, int32_t y) {
    // Kept in the control's own coordinates, since OnMouseRelease compares it with 0 and the
    // visible size.
    mPressPos = GVec2<float>(float(x), float(y));
    mPointerPos = mPressPos;
    return true;
}

bool CControl::OnMouseMove(int32_t x, int32_t y) {
    mPointerPos = GVec2<float>(float(x), float(y));
    return true;
}

bool CControl::OnMouseRelease(int32_t x, int32_t y) {
    const float w = GetVisiblePropertyTReal(PROP_WIDTH);
    const float h = GetVisiblePropertyTReal(PROP_HEIGHT);
    // The shorter side is the tolerance around the control. At 100 by 20 a release counts for x
    // between -20 and 120 and y between -20 and 40, borders excluded; with a size of 0 by 0 none
    // does.
    const float m = w < h ? w : h;
    const float fx = float(x);
    const float fy = float(y);
    if (!(-m < fx && fx < w + m && -m < fy && fy < h + m)) {
        return false;
    }
    // The click is reported where the press began, not where the release happened, after pulling
    // that point into the range from 0 to the visible size.
    float px = mPressPos.x < w ? mPressPos.x : w;
    float py = mPressPos.y < h ? mPressPos.y : h;
    px = px > 0.0f ? px : 0.0f;
    py = py > 0.0f ? py : 0.0f;
    mPressPos = GVec2<float>(px, py);
    return OnMouseClick(static_cast<int32_t>(px), static_cast<int32_t>(py));
}

void CControl::OnRender(int32_t milliseconds) {
    bool changed = mRedrawAlways;
    // Data is polled before the animations advance, so a new value already takes part in this
    // step.
    if (UpdateDynamicProperties()) {
        changed = true;
    }
    // No early exit at the first change: every animation has to receive the elapsed time.
    for (impl::CGuiPropAnimation& animation : mAnimations) {
        if (animation.Update(milliseconds)) {
            changed = true;
        }
    }
    if (changed || mValueCounter > mLastValueStamp) {
        Update();
        // Taken after Update, so values stored while redrawing count as drawn and do not cause
        // another redraw by themselves.
        mLastValueStamp = mValueCounter;
    }
}

void CControl::Update() {
    if (mCanvas == nullptr) {
        return;
    }
    const GVec2<float> size = GetVisibleSize();
    // The section is fitted to the visible position and size before each redraw, which lets
    // animated movement and growth show.
    mCanvas->ResizeSection(GetVisiblePosition(), GVec2<float>(0.0f, 0.0f), size);
    Redraw(mCanvas);
}

// Draws into a canvas given by the caller, shifted by offset, and leaves mCanvas alone.
// EnterSubSection and LeaveSection must stay paired around Redraw.
void CControl::Draw(CCanvas* canvas, const GVec2<float>& offset) {
    if (canvas == nullptr) {
        return;
    }
    const GVec2<float> position = GetVisiblePosition();
    canvas->EnterSubSection(GVec2<float>(offset.x + position.x, offset.y + position.y), GVec2<float>(0.0f, 0.0f),
                            GetVisibleSize());
    Redraw(canvas);
    canvas->LeaveSection();
}

// Widens a horizontal or vertical offset by the difference between current and design size, in the
// direction of the offset. At a width of 1920 designed for 1280, a delta of -400 becomes -1040 and
// its reversal 400 becomes 1040, so both match as long as the layout keeps its size.
float CControl::_FixDelta(uint32_t handle, float delta) const {
    if ((handle != PROP_X && handle != PROP_Y) || mLayout == nullptr) {
        return delta;
    }
    const float sign = delta >= 0.0f ? 1.0f : -1.0f;
    const GVec2<uint32_t> current = mLayout->GetCurrentSize();
    const GVec2<uint32_t> design = mLayout->GetDesignSize();
    // Signed 64-bit arithmetic, because the sizes are unsigned and a layout smaller than its
    // design would wrap around.
    const int64_t difference = handle == PROP_X ? int64_t(current.x) - int64_t(design.x)
                                                : int64_t(current.y) - int64_t(design.y);
    return delta + sign * static_cast<float>(difference);
}

CControl::TTextId CControl::_GetText(const char* text) const {
    CTranslate* translations = mLayout != nullptr ? mLayout->GetTranslations() : nullptr;
    if (translations != nullptr) {
        const char* translated = translations->Translate(text);
        // A missing or empty translation falls back to the original text, so an untranslated entry
        // still shows something.
        if (translated != nullptr && translated[0] != 0) {
            return TTextId(translated);
        }
    }
    return TTextId(text != nullptr ? text : "");
}

CPicture* CControl::CreatePicture(const res::CResLock& description, const resFileId& fallback) {
    return CPicture::CreateChild(this, description, fallback);
}

}  // namespace gui
}  // namespace vdl
