// A binary resource: a tree of 8-byte cells plus two byte areas (blobs) held
// in one allocation, and a counted context of identifiers, file ids and
// function handles.
//
// The block (mBlock, memory pool 2) holds without gaps, in this order:
//   data table    mDataTableSize pointers (sizeof(void*) each) into the data blob
//   string table  mStringTableSize pointers into the string blob
//   cells         mCellCount * 8 bytes; the first cell is the root
//   data blob     mDataBlobSize bytes (numeric vectors and typed arrays)
//   string blob   mStringBlobSize bytes (strings, each followed by a zero byte)
// The first entry of a non-empty table points at the start of its blob. The
// file format stores 32-bit offsets in place of the pointers (ResFile.h).
// Code that builds a block in memory uses BlockSize/NewBlock/AttachBlock.
//
// A resource is loaded when mContext and mRoot are both set. mRefCount counts
// live CResRef values and mLockCount live non-empty CResLock values; the
// manager collects a resource only while both are 0. Main thread only.
#pragma once

#include <cstdint>

#include "dtl/any_ptr.h"
#include "res/CResData.h"

namespace vdl {
namespace res {

class CResContext;
class IResFactory;

class CRes {
public:
    using IEnumerate = IResEnumerate;

    CRes() = default;
    CRes(const CRes&) = delete;
    CRes& operator=(const CRes&) = delete;

    virtual bool Collect() = 0;
    virtual bool Register() = 0;
    // Takes over the data of `source` (see CBinRes::Parse).
    virtual bool Parse(const CRes& source, const dtl::any_ptr& params) = 0;
    virtual bool Update() = 0;
    virtual bool Save() = 0;
    // Releases the context count; does not free the block.
    virtual ~CRes();
    virtual const char* GetSourceInfo() const;

    bool IsLoaded() const { return mContext != nullptr && mRoot != nullptr; }
    // Index of `cell` counted in cells from the root.
    uint32_t GetOffset(const CResData* cell) const { return uint32_t(cell - mRoot); }

    // Deep equality: equal contexts, counts and sizes, byte-equal cells and
    // blobs (the pointer tables follow from the blobs and are not compared).
    bool operator==(const CRes& other) const;
    bool operator!=(const CRes& other) const { return !(*this == other); }

    // OnOpen(root), the walk of the root, then OnClose; false without a root or
    // when a callback stopped the walk.
    bool Enumerate(IEnumerate& walker) const;

    // Checked reads of the tables: null for an index past the table.
    const uint8_t* GetDataItem(uint32_t index) const {
        return index < mDataTableSize ? static_cast<uint8_t* const*>(mBlock)[index] : nullptr;
    }
    const char* GetString(uint32_t index) const {
        return index < mStringTableSize ? mStringTable[index] : nullptr;
    }
    const uint8_t* GetDataBlob() const;
    const char* GetStringBlob() const;

    // Bytes of a block with these counts (64-bit: may exceed what one block can hold).
    static uint64_t BlockSize(uint32_t cells, uint32_t dataEntries, uint32_t stringEntries,
                              uint32_t dataBytes, uint32_t stringBytes);
    // A block of that size from pool 2; null when it is too big or memory runs out.
    static void* NewBlock(uint32_t cells, uint32_t dataEntries, uint32_t stringEntries,
                          uint32_t dataBytes, uint32_t stringBytes);
    // Makes `block` (laid out for these counts) this resource's block: sets the
    // counts, mBlock, mStringTable and mRoot (null when there are no cells).
    // The former block is not freed. Table entries are left as they are.
    void AttachBlock(void* block, uint32_t cells, uint32_t dataEntries, uint32_t stringEntries,
                     uint32_t dataBytes, uint32_t stringBytes);
    // Start of the cells and of the blobs inside an attached block.
    CResData* CellsOf() const;
    uint8_t* DataBlobOf() const;
    char* StringBlobOf() const;

    CResContext* mContext = nullptr;  // one count held
    const CResData* mRoot = nullptr;
    IResFactory* mFactory = nullptr;  // owner; null for unmanaged resources
    dtl::TTypeId mTypeId = nullptr;   // dtl::TypeId of the concrete class
    uint32_t mCellCount = 0;
    uint32_t mDataTableSize = 0;
    uint32_t mStringTableSize = 0;
    uint32_t mDataBlobSize = 0;
    uint32_t mStringBlobSize = 0;
    void* mBlock = nullptr;
    char** mStringTable = nullptr;
    mutable uint32_t mRefCount = 0;
    mutable uint32_t mLockCount = 0;

protected:
    // Gives up the context count (the context may die) and clears mContext.
    void ReleaseContext();
    // Takes the source's context (one count), root, counts, block and string
    // table; frees this resource's block and releases its context first.
    void TakeOver(const CRes& source);
};

// A resource loaded for a factory. The factory's wrapper class supplies
// Collect, Register and Save and frees the block when it collects it.
class CBinRes : public CRes {
public:
    // Takes over the source's block and a count on its context; keeps its own
    // factory, type id and counts; ignores the parameters; true.
    bool Parse(const CRes& source, const dtl::any_ptr& params) override;
    bool Update() override { return true; }
    // Shrinks the block to the tables and cells when the resource is loaded,
    // unlocked and has a data blob; the blobs must not be read afterwards.
    bool ReleaseBinaryData();
};

}  // namespace res
}  // namespace vdl
