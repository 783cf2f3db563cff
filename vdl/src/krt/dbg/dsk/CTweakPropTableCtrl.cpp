#include "krt/dbg/dsk/CTweakPropTableCtrl.h"

#include "krt/dbg/dsk/CTweakVarCtrl.h"
#include "krt/dbg/dsk/CtrlMemory.h"
#include "krt/dbg/dsk/DskColors.h"
#include "krt/dbg/dsk/PropTableEntries.h"

namespace vdl {
namespace krt {
namespace dbg {
namespace dsk {

namespace {

// A number row over a plain number (the row's default range) or over the
// value of a GNumberInRange (its range and step, copied once).
template <class TRow, class T>
CTweakVarCtrl_Simple* MakeNumberRow(const char* name, unsigned int index, void* value, bool ranged) {
    TRow* row = NewCtrl<TRow>(name, index, static_cast<T*>(value));
    if (row != nullptr && ranged) {
        GNumberInRange<T> number;
        // The row edits the leading mValue; the range is read bytewise.
        typename PropValueOps<GNumberInRange<T>, false>::Scratch bytes;
        bytes.From(value);
        number = *bytes.Get();
        row->SetRange(number.mMin, number.mMax, number.mStep);
    }
    return row;
}

}  // namespace

CTweakVarGroupCtrl::CTweakVarGroupCtrl(const char* name) : mHeader(name, nullptr) {
    mHeader.SetColor(DskWhite());
    mHeader.mOnClick = CButtonCtrl::TOnClick(this, &CTweakVarGroupCtrl::ToggleRoll);
    AddChild(&mHeader);
    mContent.SetMargins(TVector2(20.0f, 0.0f), TVector2(0.0f, 0.0f));
}

CTweakVarGroupCtrl::~CTweakVarGroupCtrl() {
    mContent.RemoveAndDeleteChildren();
    RemoveChild(&mContent);
    RemoveChild(&mHeader);
}

void CTweakVarGroupCtrl::ToggleRoll(void*) {
    if (mRolled) {
        AddChild(&mContent);
        mHeader.SetColor(DskBlack());
        mHeader.SetTextColors(DskWhite());
    } else {
        RemoveChild(&mContent);
        mHeader.SetColor(DskWhite());
        mHeader.SetTextColors(DskBlack());
    }
    mRolled = !mRolled;
}

CTweakPropTableCtrl::CTweakPropTableCtrl(CPropTable* table, const TOnChange& onChange, bool ownsTable)
    : mTable(table), mOwnsTable(ownsTable), mOnChange(onChange) {
    if (mTable != nullptr) {
        BuildRows();
    }
}

CTweakPropTableCtrl::~CTweakPropTableCtrl() {
    RemoveAndDeleteChildren();
    if (mOwnsTable && mTable != nullptr) {
        mTable->~CPropTable();
        mem::Free(mTable);
    }
}

void CTweakPropTableCtrl::BuildRows() {
    ptable* entries = mTable->GetTable();
    const uint32_t count = mTable->GetSize();
    for (uint32_t index = 0; index < count; ++index) {
        const CPropType* type = mTable->GetType(index);
        void* value = entries != nullptr ? entries->get_value(index) : nullptr;
        if (type == nullptr || value == nullptr) {
            continue;
        }
        const char* name = EntryName(*mTable, index);
        CTweakVarCtrl_Simple* row = nullptr;
        if (IsEntryOfType<int>(type)) {
            row = MakeNumberRow<CTweakVarCtrl_int32, int>(name, index, value, false);
        } else if (IsEntryOfType<unsigned int>(type)) {
            row = MakeNumberRow<CTweakVarCtrl_uint32, unsigned int>(name, index, value, false);
        } else if (IsEntryOfType<float>(type)) {
            row = MakeNumberRow<CTweakVarCtrl_float, float>(name, index, value, false);
        } else if (IsEntryOfType<double>(type)) {
            row = MakeNumberRow<CTweakVarCtrl_double, double>(name, index, value, false);
        } else if (IsEntryOfType<GNumberInRange<int>>(type)) {
            row = MakeNumberRow<CTweakVarCtrl_int32, int>(name, index, value, true);
        } else if (IsEntryOfType<GNumberInRange<unsigned int>>(type)) {
            row = MakeNumberRow<CTweakVarCtrl_uint32, unsigned int>(name, index, value, true);
        } else if (IsEntryOfType<GNumberInRange<float>>(type)) {
            row = MakeNumberRow<CTweakVarCtrl_float, float>(name, index, value, true);
        } else if (IsEntryOfType<GNumberInRange<double>>(type)) {
            row = MakeNumberRow<CTweakVarCtrl_double, double>(name, index, value, true);
        } else if (IsEntryOfType<bool>(type)) {
            row = NewCtrl<CTweakVarCtrl_bool>(name, index, static_cast<bool*>(value));
        } else if (IsEntryOfType<TEnumerated>(type)) {
            row = NewCtrl<CTweakVarCtrl_TEnumerated>(name, index, static_cast<TEnumerated*>(value));
        } else if (IsEntryOfType<TFlagMask>(type)) {
            row = NewCtrl<CTweakVarCtrl_TFlagMask>(name, index, static_cast<TFlagMask*>(value));
        } else if (IsEntryOfType<TSequenceTag>(type)) {
            ApplySequenceTag(*this, value);
        } else if (IsEntryOfType<GVec3<float>>(type)) {
            row = NewCtrl<CTweakVarCtrl_TVec3f>(name, index, static_cast<GVec3<float>*>(value));
        } else if (IsEntryOfType<numeric::TQuaternion<float>>(type)) {
            row = NewCtrl<CTweakVarCtrl_TQuatf>(name, index, static_cast<numeric::TQuaternion<float>*>(value));
        } else if (IsEntryOfType<GPosQuat<float>>(type)) {
            row = NewCtrl<CTweakVarCtrl_TPosQuatf>(name, index, static_cast<GPosQuat<float>*>(value));
        }
        if (row != nullptr) {
            row->SetDelegate(CTweakVar::TOnChange(this, &CTweakPropTableCtrl::NotifySubVarChange));
            AddVar(row);
        }
    }
    mTable->ClearAllModified();
}

void CTweakPropTableCtrl::AddVar(ICtrl* row) {
    if (row == nullptr) {
        return;
    }
    if (mGroupStack.size() > 0) {
        mGroupStack[mGroupStack.size() - 1]->GetContent().AddChild(row);
    } else {
        AddChild(row);
    }
}

void CTweakPropTableCtrl::AddSeparator(const char* text) { AddVar(NewCtrl<CStaticTextCtrl>(text)); }

void CTweakPropTableCtrl::BeginVarGroup(const char* name) {
    CTweakVarGroupCtrl* group = NewCtrl<CTweakVarGroupCtrl>(name);
    if (group == nullptr) {
        return;
    }
    AddVar(group);
    if (mGroupStack.push_back(group) == nullptr) {
        return;
    }
}

void CTweakPropTableCtrl::EndVarGroup(const char*) {
    if (mGroupStack.size() > 0) {
        mGroupStack.erase(mGroupStack.end() - 1);
    }
}

void CTweakPropTableCtrl::NotifySubVarChange(unsigned int entryIndex) {
    if (mTable != nullptr) {
        mTable->SetModified(entryIndex, true);
    }
}

bool CTweakPropTableCtrl::Update(double elapsed) {
    if (mTable != nullptr) {
        if (!mOnChange.empty()) {
            mOnChange(*mTable);
        }
        mTable->ClearAllModified();
    }
    CVerticalLayoutCtrl::Update(elapsed);
    return true;
}

}  // namespace dsk
}  // namespace dbg
}  // namespace krt
}  // namespace vdl
