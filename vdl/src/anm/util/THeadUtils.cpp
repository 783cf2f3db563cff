/*
 * Reads a tree of chunks stored flat in an array, where each chunk takes two cells: its name at an
 * even index and its info dictionary right after. Chunks lie in depth-first order, so a subtree is
 * one contiguous run and its stored size is enough to step over it. The THeadUtils functions work
 * on a header and a cell index, and the searches return the header's end for a miss. IsWellFormed
 * checks the layout that the others read with fallback values, and anmHeadChunk wraps a header
 * with an index on top of them.
 */
#include "anm/anmHeadChunk.h"

#include "anm/anmIds.h"

namespace vdl {
namespace anm {

using res::CResLock;

namespace {
// The info entries are read by position: 0 the type, 1 the chunk's own index, 2 the parent's
// index, 3 the number of chunks in the subtree with itself included, 4 the offsets.
constexpr uint32_t kInfoEntries = 5;
// The largest value a signed 16-bit slot can hold.
constexpr int32_t kMaxSlot = 32767;

bool IsInteger(const CResLock& lock) {
    return (lock.Type() == res::eUInt || lock.Type() == res::eInt) && lock.Size() == 0;
}

// Keys must be ids, and values either slots from 0 to kMaxSlot or nested dictionaries of the same
// form. The depth limit bounds the recursion on deeply nested data.
bool OffsetsWellFormed(const CResLock& offsets, uint32_t depth) {
    if (offsets.Type() != res::eDict || depth > 8) return false;
    for (uint32_t i = 0; i < offsets.Size(); ++i) {
        if (offsets.DictKey(i).Type() != res::eId) return false;
        const CResLock value = offsets.DictVal(i);
        if (value.Type() == res::eDict) {
            if (!OffsetsWellFormed(value, depth + 1)) return false;
        } else if (!IsInteger(value) || value.AsInt(-1) < 0 || value.AsInt(-1) > kMaxSlot) {
            return false;
        }
    }
    return true;
}
}  // namespace

THeadUtils::TStr THeadUtils::GetName(const CResLock& header, uint32_t a) {
    return a < End(header) ? header[a].AsStrId(TStr()) : TStr();
}

CResLock THeadUtils::GetInfo(const CResLock& header, uint32_t a) {
    return a + 1 < End(header) ? header[a + 1] : CResLock();
}

int32_t THeadUtils::GetParentId(const CResLock& header, uint32_t a) { return GetInfo(header, a).DictVal(2).AsInt(-1); }

// Counts chunks, not cells, and never reports more than fit before the end: with end 10 and a = 4
// at most 3. A missing size counts as 1, a chunk without children, while a stored 0 is returned as
// 0.
uint32_t THeadUtils::GetTreeSize(const CResLock& header, uint32_t a) {
    const uint32_t end = End(header);
    if (a >= end) return 0;
    const uint32_t size = GetInfo(header, a).DictVal(3).AsUnsigned(1);
    const uint32_t room = (end - a + 1) / 2;
    return size < room ? size : room;
}

CResLock THeadUtils::GetOffsets(const CResLock& header, uint32_t a) { return GetInfo(header, a).DictVal(4); }

// Searches the chunk at `first` and everything below it, which occupy the next 2 * size cells, and
// returns the first match in depth-first order.
uint32_t THeadUtils::FindChunk(const CResLock& header, uint32_t first, const TStr& name) {
    const uint32_t end = End(header);
    if (first >= end) return end;
    const uint32_t last = first + 2 * GetTreeSize(header, first);
    for (uint32_t i = first; i < last && i < end; i += 2) {
        if (GetName(header, i) == name) return i;
    }
    return end;
}

// Steps over the whole subtree: from a = 2 with size 3 the candidate is cell 8. It is a sibling
// only if it has the same parent; otherwise it belongs further up the tree.
uint32_t THeadUtils::NextSibling(const CResLock& header, uint32_t a) {
    const uint32_t end = End(header);
    if (a >= end) return end;
    const uint32_t size = GetTreeSize(header, a);
    // A size of 0 counts as 1, so that the index advances and the loop in FindSibling ends.
    const uint32_t s = a + 2 * (size == 0 ? 1 : size);
    if (s >= end) return end;
    return GetParentId(header, s) == GetParentId(header, a) ? s : end;
}

// Begins with the chunk itself and goes forward only; siblings before it are not visited.
uint32_t THeadUtils::FindSibling(const CResLock& header, uint32_t a, const TStr& name) {
    const uint32_t end = End(header);
    for (uint32_t i = a; i < end; i = NextSibling(header, i)) {
        if (GetName(header, i) == name) return i;
    }
    return end;
}

// Takes the first chunk named `parent` and searches its subtree at any depth, not just among
// direct children. The parent itself matches when both names are equal.
uint32_t THeadUtils::FindChunkWithParent(const CResLock& header, uint32_t first, const TStr& name,
                                         const TStr& parent) {
    const uint32_t end = End(header);
    const uint32_t p = FindChunk(header, first, parent);
    return p >= end ? end : FindChunk(header, p, name);
}

// Writes `offset` only on a match; on a miss the caller's value stays.
bool THeadUtils::FindOffset(const CResLock& offsets, const TStr& name, uint32_t& offset) {
    if (offsets.Type() != res::eDict) return false;
    for (uint32_t i = 0; i < offsets.Size(); ++i) {
        if (offsets.DictKey(i).AsStrId(TStr()) == name) {
            offset = offsets.DictVal(i).AsUnsigned(0);
            return true;
        }
    }
    return false;
}

bool THeadUtils::HasPropOffsets(const CResLock& header, uint32_t a) {
    const CResLock offsets = GetOffsets(header, a);
    if (offsets.Type() != res::eDict) return false;
    for (uint32_t i = 0; i < offsets.Size(); ++i) {
        const TStr key = offsets.DictKey(i).AsStrId(TStr());
        // Any key other than the three transforms and the two bone properties counts as a property
        // offset.
        if (key != gid_Positions && key != gid_Rotations && key != gid_Scales && key != gid_BonePos &&
            key != gid_BoneRot) {
            return true;
        }
    }
    return false;
}

// Entries are compared in order, so the same entries in another order differ. Anything that is not
// a dictionary counts as an empty one.
bool THeadUtils::CompareOffsets(const CResLock& a, const CResLock& b) {
    const uint32_t count = a.Type() == res::eDict ? a.Size() : 0u;
    if (count != (b.Type() == res::eDict ? b.Size() : 0u)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        if (a.DictKey(i).AsStrId(TStr()) != b.DictKey(i).AsStrId(TStr())) return false;
        const CResLock va = a.DictVal(i);
        const CResLock vb = b.DictVal(i);
        if (va.Type() == res::eDict) {
            if (vb.Type() != res::eDict || !CompareOffsets(va, vb)) return false;
        } else if (vb.Type() == res::eDict || va.GetCell()->mValue != vb.GetCell()->mValue) {
            return false;
        }
    }
    return true;
}

// Compares two subtrees chunk by chunk at equal distances from their starts, so they may lie at
// different positions. Names, sizes and offsets decide; the type, own index and parent entries are
// left out. Two empty headers are equal, and an empty one differs from one that is not.
bool THeadUtils::CompareHeaders(const CResLock& header1, uint32_t a, const CResLock& header2, uint32_t b) {
    const bool empty1 = !header1.IsOk() || header1.GetRes() == nullptr;
    const bool empty2 = !header2.IsOk() || header2.GetRes() == nullptr;
    if (empty1 || empty2) return empty1 == empty2;
    // The same chunk of the same resource needs no walk.
    if (header1.GetRes() == header2.GetRes() && header1.GetCell() == header2.GetCell() && a == b) return true;
    const uint32_t n = GetTreeSize(header1, a);
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t i = a + 2 * k;
        const uint32_t j = b + 2 * k;
        if (j >= End(header2)) return false;
        if (GetName(header1, i) != GetName(header2, j)) return false;
        if (GetTreeSize(header1, i) != GetTreeSize(header2, j)) return false;
        if (!CompareOffsets(GetOffsets(header1, i), GetOffsets(header2, j))) return false;
    }
    return true;
}

// An empty array passes. The checks go from outer to inner: the dictionary's size and the integer
// entries are confirmed before those entries are read by position.
bool THeadUtils::IsWellFormed(const CResLock& header) {
    if (!header.IsOk() || header.GetCell()->Resolve()->Type() != res::eArray || header.GetCell()->IsTypedArray()) {
        return false;
    }
    const uint32_t end = header.Size();
    if (end % 2 != 0) return false;
    for (uint32_t a = 0; a < end; a += 2) {
        if (header[a].Type() != res::eId) return false;
        const CResLock info = header[a + 1];
        if (info.Type() != res::eDict || info.Size() < kInfoEntries) return false;
        for (uint32_t k = 1; k <= 3; ++k) {
            if (!IsInteger(info.DictVal(k))) return false;
        }
        if (info.DictVal(1).AsInt(-1) != int32_t(a)) return false;
        const int32_t parent = info.DictVal(2).AsInt(-1);
        // A parent must come before its child, which rules out cycles when walking upward, and
        // must lie on a name cell. A negative value marks a chunk without a parent.
        if (parent >= int32_t(a) || (parent >= 0 && parent % 2 != 0)) return false;
        const uint32_t size = info.DictVal(3).AsUnsigned(0);
        // The subtree includes the chunk itself, so it is at least 1, and it must fit in the
        // remaining cells: at most 3 for a = 4 and end 10.
        if (size == 0 || size > (end - a) / 2) return false;
        if (!OffsetsWellFormed(info.DictVal(4), 0)) return false;
    }
    return true;
}

}  // namespace anm

anmHeadChunk::TStr anmHeadChunk::GetName() const { return IsEmpty() ? TStr() : anm::THeadUtils::GetName(mHeader, mIndex); }
anmHeadChunk::TStr anmHeadChunk::GetType() const {
    return anm::THeadUtils::GetInfo(mHeader, mIndex).DictVal(0).AsStrId(TStr());
}
int32_t anmHeadChunk::GetParentId() const { return anm::THeadUtils::GetParentId(mHeader, mIndex); }
uint32_t anmHeadChunk::GetSize() const { return IsEmpty() ? 0u : anm::THeadUtils::GetTreeSize(mHeader, mIndex); }
res::CResLock anmHeadChunk::GetOffsets() const {
    return IsEmpty() ? res::CResLock() : anm::THeadUtils::GetOffsets(mHeader, mIndex);
}
bool anmHeadChunk::FindOffset(const TStr& name, uint32_t& offset) const {
    return anm::THeadUtils::FindOffset(GetOffsets(), name, offset);
}
bool anmHeadChunk::HasPropOffsets() const { return !IsEmpty() && anm::THeadUtils::HasPropOffsets(mHeader, mIndex); }
anmHeadChunk anmHeadChunk::GetParent() const {
    const int32_t parent = IsEmpty() ? -1 : GetParentId();
    return parent < 0 ? anmHeadChunk() : At(uint32_t(parent));
}
// A size above 1 means there are descendants, and in depth-first order the first child lies
// directly behind its parent.
anmHeadChunk anmHeadChunk::FirstChild() const {
    if (IsEmpty() || GetSize() <= 1) return anmHeadChunk();
    return At(mIndex + 2);
}
// The next chunk in depth-first order, which can be a child, a sibling or a chunk further up the
// tree.
anmHeadChunk anmHeadChunk::NextChunk() const { return IsEmpty() ? anmHeadChunk() : At(mIndex + 2); }
anmHeadChunk anmHeadChunk::NextSibling() const {
    return IsEmpty() ? anmHeadChunk() : At(anm::THeadUtils::NextSibling(mHeader, mIndex));
}
anmHeadChunk anmHeadChunk::FindChunk(const TStr& name) const {
    return IsEmpty() ? anmHeadChunk() : At(anm::THeadUtils::FindChunk(mHeader, mIndex, name));
}
anmHeadChunk anmHeadChunk::FindSibling(const TStr& name) const {
    return IsEmpty() ? anmHeadChunk() : At(anm::THeadUtils::FindSibling(mHeader, mIndex, name));
}
// Accepts an optional root above the character chunk. The skeleton must be the character's first
// child; later children are not looked at.
bool anmHeadChunk::IsCharacter() const {
    anmHeadChunk n = *this;
    if (n.GetName() == anm::gid_Root) n = n.FirstChild();
    if (n.IsEmpty() || n.GetName() != anm::gid_Character) return false;
    const anmHeadChunk c = n.FirstChild();
    return !c.IsEmpty() && c.GetName() == anm::gid_Skeleton;
}
bool anmHeadChunk::operator==(const anmHeadChunk& other) const {
    return anm::THeadUtils::CompareHeaders(mHeader, mIndex, other.mHeader, other.mIndex);
}

}  // namespace vdl
