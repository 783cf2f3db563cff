/*
 * Finds animation headers, builds property tables from them and binds table entries to the offsets
 * in a header. A header is a tree of nodes, each taking two indices, and a table lists groups,
 * each a count entry followed by its properties. Headers kept in separate files are held in a
 * counted record list, and a file must be registered there before GetHeader can resolve a
 * reference to it. Binding walks the table group by group, finds the matching node by name and
 * records pairs of offset and entry index under each property name.
 */
#include "anm/CHeadManager.h"

#include <cstring>

#include "anm/CAPI.h"
#include "anm/CAnimRes.h"
#include "anm/CManager.h"
#include "anm/CPropRegistry.h"
#include "anm/anmHeadChunk.h"
#include "anm/anmIds.h"
#include "krt/ptable/CPropHolder.h"

namespace vdl {
namespace anm {

using res::CResLock;

namespace {

// Types must match exactly; nothing is converted. ReadGroupEntry relies on this to tell the kinds
// of group entry apart.
template <class T>
bool IsValueType(const CPropType* type) {
    return type != nullptr && type->SameValueType(CPropTypeBuilder<T>::Type());
}

// Reads a value of type T from an entry of either storage form.
template <class T>
bool LoadEntry(const ptable& table, uint32_t index, T& out) {
    const CPropType* type = table.get_type(index);
    if (!IsValueType<T>(type)) return false;
    const void* value = table.get_value(index);
    if (value == nullptr) return false;
    // Direct storage has to be unpacked by the type's own Load; in the other form the value
    // pointer leads to a T.
    if (type->mStorage == CPropType::STORAGE_DIRECT) {
        out = PropValueOps<T>::Load(value);
    } else {
        out = *static_cast<const T*>(value);
    }
    return true;
}

// The entries of a node's offsets: a dictionary's pairs. Any other cell has
// none, whatever its count says (a loaded identifier's count is not checked
// against anything, so a damaged header can claim two million).
uint32_t OffsetCount(const CResLock& offsets) { return offsets.Type() == res::eDict ? offsets.Size() : 0u; }

const krt::HashString<krt::CHStrMgrNS>& EntryName(const ptable& table, uint32_t index) {
    return CPropDef::mHolder->GetName(table.entry(index).mId);
}

}  // namespace

// Tries the three forms a group entry can have: a plain count, a property header and a bone
// header. Returns false for any other entry, which means that the index does not stand on a group.
bool ReadGroupEntry(const ptable& table, uint32_t index, TGroupEntry& out) {
    if (index >= table.size()) return false;
    out = TGroupEntry();
    unsigned int count = 0;
    anmPropHeader header;
    anmBoneHeader bone;
    if (LoadEntry(table, index, count)) {
        out.count = count;
    } else if (LoadEntry(table, index, header)) {
        out.count = header.count;
    } else if (LoadEntry(table, index, bone)) {
        out.count = bone.count;
        out.parent = bone.parent;
        out.weight = bone.weight;
        out.bone = true;
    } else {
        return false;
    }
    return true;
}

namespace BindImpl {
// Returns 0 when there is no registry to ask.
int32_t GetPropIdByName(const krt::HashString<krt::CHStrMgrNS>& name) {
    if (CAPI::sInstance == nullptr || CAPI::sInstance->mPropRegistry == nullptr) return 0;
    return int32_t(CAPI::sInstance->mPropRegistry->FindByName(name));
}
}  // namespace BindImpl

// Accepts a lock on the animation, on a node within it or on the header itself. On failure it
// returns an empty lock and leaves node as it was, so callers set node beforehand.
CResLock CHeadManager::GetHeader(uint32_t& node, const CResLock& lock) const {
    if (!lock.IsOk() || AsAnimRes(lock.GetRes()) == nullptr) return CResLock();
    const CResLock root(lock.GetRes());
    const CResLock header = root(Key(gid_AnmHeader));
    if (!header.IsOk()) return CResLock();
    // The animation only names a header file. That file is looked up among the records and not
    // loaded here, and node is then 0.
    if (header.Type() == res::eFile) {
        const uint32_t found = FindFromFile(header.AsFile(resFileId()));
        if (found >= mRecords.size()) return CResLock();
        node = 0;
        return mRecords[found].header;
    }
    node = 0;
    // A dictionary whose second key is gid_NodeId selects a node. The id is rounded down to even,
    // as nodes start at even indices: 7 gives 6, and a negative id gives 0.
    if (lock.GetCell() != header.GetCell() && lock.Type() == res::eDict && lock.Size() > 1 &&
        lock.DictKey(1).AsStrId(TStr()) == gid_NodeId) {
        const int32_t id = lock.DictVal(1).AsInt(0);
        node = id > 0 ? uint32_t(id) & ~1u : 0u;
    }
    return header;
}

// Returns the record count when the file is unknown, so callers compare the result with size().
uint32_t CHeadManager::FindFromFile(const resFileId& file) const {
    for (uint32_t i = 0; i < mRecords.size(); ++i) {
        if (mRecords[i].file == file) return i;
    }
    return mRecords.size();
}

// Each successful call needs one UnRegisterHeader. A known file only has its count raised; a file
// without a usable header is not recorded, so a later call tries it again.
CResLock CHeadManager::RegisterHeader(const resFileId& file) {
    const uint32_t found = FindFromFile(file);
    if (found < mRecords.size()) {
        ++mRecords[found].count;
        return mRecords[found].header;
    }
    CResLock header;
    {
        const res::CResRef ref = anmManager::GetDesc(file);
        const CResLock root(ref);
        header = root(Key(gid_AnmHeader));
    }
    if (header.IsOk() && header.GetRes() != nullptr) {
        THeadInfo info{file, header, 1};
        mRecords.push_back(info);
    }
    return header;
}

void CHeadManager::UnRegisterHeader(const resFileId& file) {
    const uint32_t found = FindFromFile(file);
    if (found >= mRecords.size()) return;
    // The last user removes the record. Erasing shifts the later ones, so an index from
    // FindFromFile must not be kept across this call.
    if (--mRecords[found].count <= 0) mRecords.erase(mRecords.begin() + found);
}

// Estimate for reserving the table: each group adds 8 bytes and each registered property 8 plus
// its slot size. Two properties with 16-byte slots give 8 + 2 * 24 = 56.
uint32_t CHeadManager::ComputeTableSize(const CResLock& header, uint32_t node) const {
    const CPropRegistry* registry = CAPI::sInstance != nullptr ? CAPI::sInstance->mPropRegistry : nullptr;
    uint32_t bytes = 0;
    const uint32_t end = THeadUtils::End(header);
    if (node >= end) return 0;
    // The tree size counts nodes, so it is doubled: node 4 with a tree size of 3 visits indices 4,
    // 6 and 8. The loop also checks end, in case the size claims more than the header has.
    const uint32_t last = node + 2 * THeadUtils::GetTreeSize(header, node);
    for (uint32_t a = node; a < last && a < end; a += 2) {
        bytes += 8;
        const CResLock offsets = THeadUtils::GetOffsets(header, a);
        for (uint32_t k = 0; registry != nullptr && k < OffsetCount(offsets); ++k) {
            const CPropRegistry::TTypeData* type =
                registry->TypeOfRecord(registry->FindByName(offsets.DictKey(k).AsStrId(TStr())));
            if (type != nullptr) bytes += 8 + type->type->GetSlotSize();
        }
    }
    return bytes;
}

// Adds one group per node of the subtree and below it the properties the registry knows, with no
// initial value passed. If a group cannot be added, the table is returned as far as it got.
CPropTable CHeadManager::CreateDefaultTable(const CResLock& header, uint32_t node) {
    CPropTable table;
    if (!table.EnsureTable()) return table;
    table.GetTable()->reserve(ComputeTableSize(header, node));
    const CPropRegistry* registry = CAPI::sInstance != nullptr ? CAPI::sInstance->mPropRegistry : nullptr;
    const uint32_t end = THeadUtils::End(header);
    if (node >= end || registry == nullptr) return table;
    const uint32_t last = node + 2 * THeadUtils::GetTreeSize(header, node);
    for (uint32_t a = node; a < last && a < end; a += 2) {
        const CResLock offsets = THeadUtils::GetOffsets(header, a);
        const unsigned int declared = OffsetCount(offsets);
        const uint32_t group = table.Add(PropDefOf<unsigned int>(THeadUtils::GetName(header, a)), declared);
        if (group == CPropTableConst::INVALID_PROPERTY) return table;
        unsigned int appended = 0;
        for (uint32_t k = 0; k < declared; ++k) {
            if (offsets.DictVal(k).Type() == res::eDict) continue;
            const TStr name = offsets.DictKey(k).AsStrId(TStr());
            const CPropRegistry::TTypeData* type = registry->TypeOfRecord(registry->FindByName(name));
            if (type == nullptr) continue;
            if (table.Insert(table.GetSize(), CPropDef(name, type->type), nullptr) != CPropTableConst::INVALID_PROPERTY) {
                ++appended;
            }
        }
        // The group was added with the declared count, but nested dictionaries and unknown names
        // were skipped. With 5 declared and 2 skipped, 3 must be stored, because the binding walk
        // uses this count to find the next group.
        table.SetValue(group, appended);
    }
    return table;
}

CPropTable CHeadManager::CreateDefaultTable(const CResLock& animation) {
    uint32_t node = 0;
    const CResLock header = GetHeader(node, animation);
    return CreateDefaultTable(header, node);
}

// An empty list means there was nothing to bind; a default-constructed one is returned when
// DoBinding rejects the target's layout.
CHeadManager::TBinds CHeadManager::CreateBind(const CResLock& header, uint32_t node, const CPropTableConst& target) {
    TBinds list = TBinds::Create();
    if (!list.HasTable()) return list;
    const CPropRegistry* registry = CAPI::sInstance != nullptr ? CAPI::sInstance->mPropRegistry : nullptr;
    if (registry != nullptr) list.mPtr->entries.reserve(registry->RecordCount());
    if (!target.HasTable() || target.GetSize() == 0 || !header.IsOk() || header.GetRes() == nullptr) return list;
    if (!DoBinding(list, header, node, *target.GetTable())) return TBinds();
    return list;
}

CHeadManager::TBinds CHeadManager::CreateBind(const CResLock& animation, const CPropTableConst& target) {
    uint32_t node = 0;
    const CResLock header = GetHeader(node, animation);
    return CreateBind(header, node, target);
}

// Fails only when an entry that should start a group does not. A group with no matching node is
// passed over and its properties stay unbound.
bool CHeadManager::DoBinding(TBinds& list, const CResLock& header, uint32_t node, const ptable& target) {
    const int reserve = int(THeadUtils::GetTreeSize(header, node));
    const uint32_t end = THeadUtils::End(header);
    uint32_t i = 0;
    while (i < target.size()) {
        TGroupEntry group;
        if (!ReadGroupEntry(target, i, group)) return false;
        const TStr& name = EntryName(target, i);
        uint32_t g;
        if (!group.bone) {
            g = THeadUtils::FindChunk(header, node, name);
        } else if (!group.parent.IsEmpty()) {
            g = THeadUtils::FindChunkWithParent(header, node, name, group.parent);
        } else {
            // A bone without a parent name is searched from the root of the header, while ordinary
            // groups are searched from the given node.
            g = THeadUtils::FindChunk(header, 0, name);
        }
        if (g < end) BindGroup(list, THeadUtils::GetOffsets(header, g), target, i, group.count, reserve);
        // Past the group; a count that overstates the table ends the walk.
        const uint64_t next = uint64_t(i) + group.count + 1;
        i = next > target.size() ? target.size() : uint32_t(next);
    }
    return true;
}

void CHeadManager::BindGroup(TBinds& list, const CResLock& offsets, const ptable& target, uint32_t first,
                             uint32_t count, int reserve) {
    BindNestedGroup(list, offsets, target, first, count, reserve);
}

// Returns the number of entries consumed, so the caller can step over them. A group's count
// includes its nested groups and their members.
uint32_t CHeadManager::BindNestedGroup(TBinds& list, const CResLock& offsets, const ptable& target, uint32_t first,
                                       uint32_t count, int reserve) {
    const uint32_t entries = target.size();
    if (first >= entries) return count;
    // Clipped to the entries that really follow. The check above guarantees first < entries, so
    // the subtraction cannot go below zero.
    uint32_t n = count < entries - first - 1 ? count : entries - first - 1;
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t e = first + 1 + k;
        const TStr& name = EntryName(target, e);
        anmPropsGroup nested;
        if (LoadEntry(target, e, nested)) {
            const CResLock inner = offsets.DictFind(name);
            // Skips the nested members, and the loop's ++k skips the nested header. With first 0,
            // a nested group of 2 at entry 2 has k at 1; it becomes 3, then 4, and entry 5 is
            // next. A nested group missing from the header is skipped by its declared count.
            k += inner.Type() == res::eDict ? BindNestedGroup(list, inner, target, e, nested.count, reserve)
                                            : nested.count;
            if (n > entries - first - 1) n = entries - first - 1;
        } else {
            BindProperty(list, offsets, e, name, reserve);
        }
    }
    return n;
}

// Properties the header has no offset for are left out. The bind stores an index into the target
// table, so the list fits only a table with the same layout.
void CHeadManager::BindProperty(TBinds& list, const CResLock& offsets, uint32_t entry, const TStr& name,
                                int reserve) {
    uint32_t offset = 0;
    const CResLock value = offsets.DictFind(name);
    if (value.Type() == res::eDict || !THeadUtils::FindOffset(offsets, name, offset)) return;
    bool added = false;
    TBinds::TInfo& info = list.Entry(name, BindImpl::GetPropIdByName(name), added);
    // A new name reserves one bind for each node of the tree.
    if (added) info.binds.reserve(reserve > 0 ? uint32_t(reserve) : 0u);
    info.binds.push_back(TBindAnim{offset, entry});
    info.modified = true;
}

}  // namespace anm

// Resolves the lock to its header and node index. A lock that is not usable is kept as given with
// index 0, while a missing head manager leaves the header empty.
anmHeadChunk::anmHeadChunk(const res::CResLock& lock) : mHeader(lock), mIndex(0) {
    if (!lock.IsOk() || lock.GetRes() == nullptr) return;
    if (anm::CAPI::sInstance == nullptr || anm::CAPI::sInstance->mHeadManager == nullptr) {
        mHeader = res::CResLock();
        return;
    }
    mHeader = anm::CAPI::sInstance->mHeadManager->GetHeader(mIndex, lock);
}

}  // namespace vdl
