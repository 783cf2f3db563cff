/*
 * Blends the values of one property table into another. Update first makes sure the bindings fit
 * both tables, rebuilding them through CheckChanges, BindTables and AddBlendBind when a table or
 * its layout changed, then Blend runs the property type's blend operation over each group of
 * bindings. Bindings hold entry indices, so they are valid only for the layouts they were built
 * from. anmMixer is the counted handle that creates the mixer on first use.
 */
#include "anm/CAnimMixer.h"

#include <new>

#include "anm/CAPI.h"
#include "anm/CMemPoolManager.h"
#include "anm/CHeadManager.h"
#include "anm/CPropRegistry.h"
#include "krt/ptable/CPropHolder.h"

namespace vdl {
namespace anm {

namespace {
// -1 stands for no table.
int32_t Revision(const CPropTableConst& table) {
    return table.HasTable() ? int32_t(table.GetTable()->mStructureCounter) : -1;
}

// Index past the group at `index` (a plain entry counts as a group of 0).
uint32_t SkipGroup(const ptable& table, uint32_t index) {
    TGroupEntry group;
    // The sum is done in 64 bits and cut to the table size, so an oversized count cannot wrap. A
    // group of 3 at index 2 continues at 6, a plain entry at 3.
    const uint64_t next = uint64_t(index) + 1 + (ReadGroupEntry(table, index, group) ? group.count : 0u);
    return next > table.size() ? table.size() : uint32_t(next);
}

uint32_t GroupCount(const ptable& table, uint32_t index) {
    TGroupEntry group;
    if (!ReadGroupEntry(table, index, group)) return 0;
    // Limits the count to the entries left: index 4 in a table of 6 leaves room for 1. `index`
    // must lie inside the table.
    const uint32_t room = table.size() - index - 1;
    return group.count < room ? group.count : room;
}
}  // namespace

CAnimMixer* CAnimMixer::New() {
    if (CAPI::sInstance == nullptr) return nullptr;
    void* memory = CAPI::sInstance->mPools->mMixers.Alloc();
    return memory != nullptr ? new (memory) CAnimMixer() : nullptr;
}

void CAnimMixer::DeleteMe() {
    this->~CAnimMixer();
    if (CAPI::sInstance != nullptr) CAPI::sInstance->mPools->mMixers.Free(this);
}

void CAnimMixer::SetInput(const CPropTableConst& in) {
    // Only a switch to another table record is noticed here; layout changes within the same one
    // are found by CheckChanges.
    if (in.GetPointerRef() != input.GetPointerRef()) changed = true;
    input = in;
}

void CAnimMixer::SetOutput(CPropTable& out) {
    if (out.GetPointerRef() != output.GetPointerRef()) changed = true;
    output = out;
}

void CAnimMixer::SetTables(CPropTable& out, const CPropTableConst& in) {
    SetInput(in);
    SetOutput(out);
}

void CAnimMixer::Update(float weight) {
    if (!output.HasTable() || !input.HasTable()) return;
    // Runs for a weight of 0 or less too, so bindings stay current even when nothing is blended.
    CheckChanges();
    if (weight >= 1.0f) {
        Blend(false, 1.0f);
    } else if (weight > 0.0f) {
        Blend(true, weight);
    }
}

void CAnimMixer::CheckChanges() {
    if (!changed && Revision(output) == outputLayout && Revision(input) == inputLayout) return;
    changed = true;
    groups = TGroups::Create();
    BindTables();
    changed = false;
    outputLayout = Revision(output);
    inputLayout = Revision(input);
}

void CAnimMixer::BindTables() {
    if (!output.HasTable() || !input.HasTable() || output.GetSize() == 0 || !groups.HasTable()) return;
    const ptable& out = *output.GetTable();
    const ptable& in = *input.GetTable();
    // Steps from group to group in the output. Plain entries bind nothing, as AddBlendBind finds
    // no members, and a group of weight 0 in the input leaves the output values alone.
    for (uint32_t i = 0; i < out.size(); i = SkipGroup(out, i)) {
        const uint32_t j = FindProperty(in, out, i);
        if (j >= in.size()) continue;
        TGroupEntry group;
        ReadGroupEntry(in, j, group);
        if (group.weight > 0.0f) AddBlendBind(out, i, in, j, group.weight);
    }
}

uint32_t CAnimMixer::FindProperty(const ptable& in, const ptable& out, uint32_t entry) const {
    TGroupEntry wanted;
    ReadGroupEntry(out, entry, wanted);
    const uint16_t id = out.entry(entry).mId;
    uint32_t k = 0;
    for (; k < in.size(); k = SkipGroup(in, k)) {
        TGroupEntry candidate;
        ReadGroupEntry(in, k, candidate);
        // The same id can occur under several parents, so both have to match; the first match
        // wins. Without one the result is in.size().
        if (in.entry(k).mId == id && candidate.parent == wanted.parent) return k;
    }
    return k;
}

void CAnimMixer::AddBlendBind(const ptable& out, uint32_t i, const ptable& in, uint32_t j, float weight) {
    const uint32_t n = GroupCount(out, i);
    const uint32_t m = GroupCount(in, j);
    for (uint32_t c = i + 1; c <= i + n; ++c) {
        const uint16_t id = out.entry(c).mId;
        // One past the input group means not found. With j = 4 and m = 2 the members are 5 and 6,
        // and 7 means no match.
        uint32_t found = j + 1 + m;
        for (uint32_t k = j + 1; k <= j + m; ++k) {
            if (in.entry(k).mId == id) {
                found = k;
                break;
            }
        }
        if (found > j + m) continue;
        const krt::HashString<krt::CHStrMgrNS>& name = CPropDef::mHolder->GetName(id);
        bool added = false;
        CBindGrp<TBindMixer>::TInfo& info = groups.Entry(name, BindImpl::GetPropIdByName(name), added);
        if (added) info.binds.reserve(1);
        // Source index first, then destination.
        info.binds.push_back(TBindMixer{found, c, weight});
    }
}

void CAnimMixer::Blend(bool fade, float weight) {
    const CPropRegistry* registry = CAPI::sInstance != nullptr ? CAPI::sInstance->mPropRegistry : nullptr;
    ptable& out = *output.GetTable();
    const ptable& in = *input.GetTable();
    for (uint32_t g = 0; registry != nullptr && g < groups.GetSize(); ++g) {
        const CBindGrp<TBindMixer>::TInfo& info = groups[g];
        if (info.binds.size() == 0 || info.property < 0) continue;
        // A property the registry does not know has no operations: skipped.
        const CPropRegistry::TTypeData* type = registry->TypeOfRecord(uint32_t(info.property));
        if (type == nullptr) continue;
        const TArray<const TBindMixer> binds{info.binds.data(), info.binds.size(), uint32_t(sizeof(TBindMixer))};
        if (fade) {
            type->blendTablesWithFade(out, in, binds, weight);
        } else {
            type->blendTables(out, in, binds);
        }
    }
    // Tells others the values changed: CAnimPlayer::WriteOutput compares this counter and writes
    // its frame again if the mixer touched its table.
    ++out.mValueCounter;
}

}  // namespace anm

anmMixer::anmMixer(const anmMixer& other) : mMixer(other.mMixer) {
    if (mMixer != nullptr) mMixer->AddRef();
}
anmMixer::anmMixer(CPropTable& out, const CPropTableConst& in) { SetTables(out, in); }
anmMixer& anmMixer::operator=(const anmMixer& other) {
    // Taking the new reference first keeps self-assignment from destroying the mixer.
    if (other.mMixer != nullptr) other.mMixer->AddRef();
    if (mMixer != nullptr) mMixer->Release();
    mMixer = other.mMixer;
    return *this;
}
anmMixer::~anmMixer() {
    if (mMixer != nullptr) mMixer->Release();
    mMixer = nullptr;
}
bool anmMixer::Ensure() {
    if (mMixer == nullptr) {
        mMixer = anm::CAnimMixer::New();
        if (mMixer != nullptr) mMixer->AddRef();
    }
    return mMixer != nullptr;
}
void anmMixer::SetOutput(CPropTable& out) {
    if (Ensure()) mMixer->SetOutput(out);
}
void anmMixer::SetInput(const CPropTableConst& in) {
    if (Ensure()) mMixer->SetInput(in);
}
void anmMixer::SetTables(CPropTable& out, const CPropTableConst& in) {
    if (Ensure()) mMixer->SetTables(out, in);
}
CPropTableConst anmMixer::GetOutput() const { return mMixer != nullptr ? CPropTableConst(mMixer->output) : CPropTableConst(); }
CPropTableConst anmMixer::GetInput() const { return mMixer != nullptr ? mMixer->input : CPropTableConst(); }
void anmMixer::Update(float weight) {
    if (mMixer != nullptr) mMixer->Update(weight);
}

}  // namespace vdl
