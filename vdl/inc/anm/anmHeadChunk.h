// One node of an animation header, and the walks over a header array.
//
// A header is an array of 2N cells in depth-first pre-order: cell 2k the
// node's name (identifier), cell 2k + 1 its info dictionary read by position:
// 0 "Type", 1 "NodeId", 2 "ParentId" (negative: none), 3 "TreeSize" (nodes in
// the subtree, itself included), 4 "Offset" (track name -> slot, or a nested
// dictionary). A node is named by the index of its name cell; every search
// returns the end (the cell count) when nothing is found. Reads are bounded:
// a node index or tree size past the array never reads outside it.
#pragma once

#include <cstdint>

#include "krt/strings/HashString.h"
#include "res/CResLock.h"

namespace vdl {
namespace anm {

class THeadUtils {
public:
    using TStr = krt::HashString<krt::CHStrMgrNS>;

    static uint32_t End(const res::CResLock& header) { return header.IsOk() ? header.Size() : 0u; }
    static TStr GetName(const res::CResLock& header, uint32_t a);
    static res::CResLock GetInfo(const res::CResLock& header, uint32_t a);
    static int32_t GetParentId(const res::CResLock& header, uint32_t a);
    // Clamped so that the subtree stays inside the array.
    static uint32_t GetTreeSize(const res::CResLock& header, uint32_t a);
    static res::CResLock GetOffsets(const res::CResLock& header, uint32_t a);

    static uint32_t FindChunk(const res::CResLock& header, uint32_t first, const TStr& name);
    static uint32_t NextSibling(const res::CResLock& header, uint32_t a);
    static uint32_t FindSibling(const res::CResLock& header, uint32_t a, const TStr& name);
    static uint32_t FindChunkWithParent(const res::CResLock& header, uint32_t first, const TStr& name,
                                        const TStr& parent);
    static bool FindOffset(const res::CResLock& offsets, const TStr& name, uint32_t& offset);
    static bool HasPropOffsets(const res::CResLock& header, uint32_t a);
    static bool CompareOffsets(const res::CResLock& a, const res::CResLock& b);
    static bool CompareHeaders(const res::CResLock& header1, uint32_t a, const res::CResLock& header2,
                               uint32_t b);
    // Structure check of a header from outside: an array of name and info
    // pairs, info dictionaries of at least five entries, NodeId equal to the
    // node's index, parents before their children, subtrees inside the array,
    // Offset dictionaries of slots 0..32767 or nested dictionaries.
    static bool IsWellFormed(const res::CResLock& header);
};

}  // namespace anm

class anmHeadChunk {
public:
    using TStr = krt::HashString<krt::CHStrMgrNS>;

    anmHeadChunk() = default;
    // The header of the animation `lock` is on (or of the node whose info
    // dictionary it is on), through the library's header manager.
    explicit anmHeadChunk(const res::CResLock& lock);
    anmHeadChunk(const res::CResLock& header, uint32_t index) : mHeader(header), mIndex(index) {}

    bool IsEmpty() const { return !mHeader.IsOk() || mHeader.GetRes() == nullptr; }
    TStr GetName() const;
    TStr GetType() const;
    int32_t GetParentId() const;
    uint32_t GetSize() const;
    res::CResLock GetOffsets() const;
    bool FindOffset(const TStr& name, uint32_t& offset) const;
    bool HasPropOffsets() const;
    anmHeadChunk GetParent() const;
    anmHeadChunk FirstChild() const;
    anmHeadChunk NextChunk() const;
    anmHeadChunk NextSibling() const;
    anmHeadChunk FindChunk(const TStr& name) const;
    anmHeadChunk FindSibling(const TStr& name) const;
    bool IsCharacter() const;
    bool operator==(const anmHeadChunk& other) const;
    bool operator!=(const anmHeadChunk& other) const { return !(*this == other); }

    res::CResLock mHeader;
    uint32_t mIndex = 0;

private:
    anmHeadChunk At(uint32_t index) const {
        return index < anm::THeadUtils::End(mHeader) ? anmHeadChunk(mHeader, index) : anmHeadChunk();
    }
};

}  // namespace vdl
