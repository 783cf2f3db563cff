#include "krt/dbg/dsk/CStatsMonitorCtrl.h"

#include "krt/dbg/dsk/CtrlMemory.h"
#include "krt/dbg/dsk/PropTableEntries.h"

namespace vdl {
namespace krt {
namespace dbg {
namespace dsk {

CStatsMonitorCtrl::CStatsMonitorCtrl(double timeStamp, CPropTable* table, const TTimeSource& timeSource,
                                     bool ownsTable)
    : mTimeStamp(timeStamp), mTable(table), mOwnsTable(ownsTable), mTimeSource(timeSource) {
    if (mTable == nullptr || mTable->GetSize() == 0) {
        return;
    }
    ptable* entries = mTable->GetTable();
    for (uint32_t index = 0; index < mTable->GetSize(); ++index) {
        const CPropType* type = mTable->GetType(index);
        void* value = entries->get_value(index);
        mTable->SetModified(index, true);
        if (type == nullptr || value == nullptr) {
            continue;
        }
        const char* name = EntryName(*mTable, index);
        IStatBase* row = nullptr;
        if (IsEntryOfType<int>(type)) {
            row = NewCtrl<CStatVarCtrl_int32>(name, index, &mTimeStamp, static_cast<int*>(value));
        } else if (IsEntryOfType<unsigned int>(type)) {
            row = NewCtrl<CStatVarCtrl_uint32>(name, index, &mTimeStamp, static_cast<unsigned int*>(value));
        } else if (IsEntryOfType<float>(type)) {
            row = NewCtrl<CStatVarCtrl_float>(name, index, &mTimeStamp, static_cast<float*>(value));
        } else if (IsEntryOfType<double>(type)) {
            row = NewCtrl<CStatVarCtrl_double>(name, index, &mTimeStamp, static_cast<double*>(value));
        } else if (IsEntryOfType<TSequenceTag>(type)) {
            ApplySequenceTag(*this, value);
        }
        if (row != nullptr) {
            AddVar(row);
        }
    }
}

CStatsMonitorCtrl::~CStatsMonitorCtrl() {
    RemoveAndDeleteChildren();
    if (mOwnsTable && mTable != nullptr) {
        mTable->~CPropTable();
        mem::Free(mTable);
    }
}

bool CStatsMonitorCtrl::Update(double elapsed) {
    if (mTable != nullptr && !mTimeSource.empty()) {
        mTimeStamp = mTimeSource(*mTable);
    }
    CComplexCtrl::Update(elapsed);
    RecomputeLayout();
    return true;
}

void CStatsMonitorCtrl::Place(ICtrl* ctrl) {
    if (ctrl == nullptr) {
        return;
    }
    if (mOpenGroups.size() > 0) {
        mOpenGroups[mOpenGroups.size() - 1]->GetBody().AddChild(ctrl);
    } else {
        AddChild(ctrl);
    }
}

void CStatsMonitorCtrl::AddVar(IStatBase* stat) { Place(stat != nullptr ? stat->AsCtrl() : nullptr); }

void CStatsMonitorCtrl::AddSeparator(const char* text) { Place(NewCtrl<CStaticTextCtrl>(text)); }

void CStatsMonitorCtrl::BeginVarGroup(const char* name) {
    CStatVarGroupCtrl* group = NewCtrl<CStatVarGroupCtrl>(name);
    if (group == nullptr) {
        return;
    }
    AddVar(group);
    mOpenGroups.push_back(group);
}

void CStatsMonitorCtrl::EndVarGroup(const char*) {
    if (mOpenGroups.size() > 0) {
        mOpenGroups.erase(mOpenGroups.end() - 1);
    }
}

}  // namespace dsk
}  // namespace dbg
}  // namespace krt
}  // namespace vdl
