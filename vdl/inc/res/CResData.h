// One cell of a binary resource tree: two little-endian 32-bit words.
//
// Word 0: bits 28..31 the type code (the top nibble of an EType), bits 21..27
// an auxiliary field (element size of typed arrays and numeric vectors, the
// function-handle index of eFnHnd), bits 0..20 a count. Word 1: a value, a
// table index or a signed offset counted in cells from this cell.
//
// Containers (eDict, plain eArray, eFnHnd) name their first child by offset;
// a dictionary's children run key 0, value 0, key 1, value 1, ... An eRef cell
// stands for the cell at its offset; accessors that step from a container to
// a child follow one such reference. Cells are read as they stand: the loader
// checks every index, offset and range of a file before any read (see
// ResFile.h); trees built in memory are trusted.
#pragma once

#include <cstdint>

#include "res/BinArray.h"

namespace vdl {
namespace res {

// Cell types; the type code lives in the top nibble, the low 28 bits are 0.
enum EType : uint32_t {
    eUInt = 0x00000000u,
    eInt = 0x10000000u,
    eFloat = 0x20000000u,
    eDict = 0x30000000u,
    eArray = 0x40000000u,
    eString = 0x50000000u,
    eId = 0x60000000u,
    eFile = 0x70000000u,
    eFnHnd = 0x90000000u,
    eRef = 0xA0000000u,
    eNull = 0xF0000000u,
};

struct CResData;

// Walk of a binary tree (CRes::IEnumerate). Every callback returns false to
// stop the walk; the defaults return true.
class IResEnumerate {
public:
    virtual ~IResEnumerate() {}
    virtual bool OnOpen(const CResData&) { return true; }
    virtual bool OnDictOpen(const CResData&) { return true; }
    virtual bool OnDictClose(const CResData&) { return true; }
    virtual bool OnArrayOpen(const CResData&) { return true; }
    virtual bool OnArrayClose(const CResData&) { return true; }
    virtual bool OnRefOpen(const CResData&) { return true; }
    virtual bool OnRefClose(const CResData&) { return true; }
    virtual bool OnFnOpen(const CResData&) { return true; }
    virtual bool OnFnClose(const CResData&) { return true; }
    virtual bool OnKey(const CResData&) { return true; }
    virtual bool OnVal(const CResData&) { return true; }
    virtual bool OnClose() { return true; }
};

class CRes;

struct CResData {
    static constexpr uint32_t kTypeMask = 0xF0000000u;
    static constexpr uint32_t kAuxShift = 21;
    static constexpr uint32_t kAuxMask = 0x7Fu;
    static constexpr uint32_t kCountMask = 0x1FFFFFu;  // at most 2,097,151

    uint32_t mHeader;  // word 0
    uint32_t mValue;   // word 1

    static uint32_t MakeHeader(EType type, uint32_t count, uint32_t aux) {
        return uint32_t(type) | ((aux & kAuxMask) << kAuxShift) | (count & kCountMask);
    }

    EType Type() const { return EType(mHeader & kTypeMask); }
    uint32_t Code() const { return mHeader >> 28; }
    uint32_t Count() const { return mHeader & kCountMask; }
    uint32_t Aux() const { return (mHeader >> kAuxShift) & kAuxMask; }
    int32_t Offset() const { return int32_t(mValue); }

    // eUInt/eInt/eFloat with a count: a numeric vector in the data blob.
    bool IsNumericVector() const { return Code() <= 2 && Count() != 0; }
    bool IsTypedArray() const { return Type() == eArray && Aux() != 0; }
    bool IsPlainArray() const { return Type() == eArray && Aux() == 0; }

    // Raw child i of a container (references not followed).
    const CResData* RawChild(uint32_t index) const { return this + Offset() + int64_t(index); }
    // Child i with one reference followed.
    const CResData* Child(uint32_t index) const { return RawChild(index)->Resolve(); }
    // The target of a reference, else this cell.
    const CResData* Resolve() const { return Type() == eRef ? this + Offset() : this; }

    // Value of the first entry of this dictionary whose key is the identifier
    // `key` (same shared-string item), one reference followed; null when this
    // is no dictionary or nothing matches. `res` owns the cell.
    template <class K>
    const CResData* DictFind(const CRes* res, const K& key) const;

    // Walks the subtree of this cell; false when a callback stopped it.
    bool Enumerate(IResEnumerate* walker) const;
};

static_assert(sizeof(CResData) == 8, "cells are 8 bytes in memory and on disk");

}  // namespace res
}  // namespace vdl

namespace vdl {
namespace krt {
struct CHStrMgrNS;
template <class Tag>
class HashString;
}  // namespace krt
namespace res {
template <>
const CResData* CResData::DictFind<krt::HashString<krt::CHStrMgrNS>>(
    const CRes* res, const krt::HashString<krt::CHStrMgrNS>& key) const;
}  // namespace res
}  // namespace vdl
