/*
 * Holds a resource in one memory block laid out as data table, string table, cells, data bytes and
 * string bytes. AttachBlock records the block and its five counts, and the section getters work
 * out their addresses from those counts, so block and counts must change together. Identifiers,
 * files and functions that cells name by index live in a separate reference-counted context.
 * CBinRes fills itself from another resource and can later shed everything but the cells.
 */
#include "res/CRes.h"

#include <cstring>

#include "krt/mem/Mem.h"
#include "res/CResContext.h"

namespace vdl {
namespace res {

namespace {
constexpr uint64_t kTableEntry = sizeof(void*);
}  // namespace

CRes::~CRes() { ReleaseContext(); }

const char* CRes::GetSourceInfo() const { return "Not available on resource"; }

void CRes::ReleaseContext() {
    CResContext* context = mContext;
    // Cleared before Release, so mContext does not point at a context whose last reference may
    // just have gone.
    mContext = nullptr;
    if (context != nullptr) context->Release();
}

void CRes::TakeOver(const CRes& source) {
    if (&source == this) return;
    krt::mem::Free(mBlock);
    // The new context is retained before the old one is released: when both resources share one
    // context, its count cannot touch zero in between.
    if (source.mContext != nullptr) source.mContext->AddRef();
    ReleaseContext();
    mContext = source.mContext;
    mRoot = source.mRoot;
    mCellCount = source.mCellCount;
    mDataTableSize = source.mDataTableSize;
    mStringTableSize = source.mStringTableSize;
    mDataBlobSize = source.mDataBlobSize;
    mStringBlobSize = source.mStringBlobSize;
    mBlock = source.mBlock;
    mStringTable = source.mStringTable;
}

uint64_t CRes::BlockSize(uint32_t cells, uint32_t dataEntries, uint32_t stringEntries,
                         uint32_t dataBytes, uint32_t stringBytes) {
    // Widening before the multiplication keeps the sum from wrapping at 32 bits. With 8-byte
    // pointers, 2 data and 1 string entries put 24 bytes of tables before the cells.
    return kTableEntry * (uint64_t(dataEntries) + stringEntries) + sizeof(CResData) * uint64_t(cells) +
           dataBytes + stringBytes;
}

void* CRes::NewBlock(uint32_t cells, uint32_t dataEntries, uint32_t stringEntries,
                     uint32_t dataBytes, uint32_t stringBytes) {
    const uint64_t size = BlockSize(cells, dataEntries, stringEntries, dataBytes, stringBytes);
    // Alloc is given a 32-bit size, so larger sums are refused before the cast would cut them. An
    // empty resource still asks for 16 bytes.
    if (size > 0xFFFFFFF0u) return nullptr;
    return krt::mem::Alloc(size != 0 ? uint32_t(size) : 16u, krt::mem::POOL_DEFAULT);
}

void CRes::AttachBlock(void* block, uint32_t cells, uint32_t dataEntries, uint32_t stringEntries,
                       uint32_t dataBytes, uint32_t stringBytes) {
    mBlock = block;
    mCellCount = cells;
    mDataTableSize = dataEntries;
    mStringTableSize = stringEntries;
    mDataBlobSize = dataBytes;
    mStringBlobSize = stringBytes;
    mStringTable = block != nullptr ? static_cast<char**>(block) + dataEntries : nullptr;
    // CellsOf reads mBlock and both table sizes, so they must be set by now. Without cells mRoot
    // stays null and Enumerate returns false.
    mRoot = block != nullptr && cells != 0 ? CellsOf() : nullptr;
}

CResData* CRes::CellsOf() const {
    return reinterpret_cast<CResData*>(static_cast<uint8_t*>(mBlock) +
                                       kTableEntry * (uint64_t(mDataTableSize) + mStringTableSize));
}

uint8_t* CRes::DataBlobOf() const {
    return reinterpret_cast<uint8_t*>(CellsOf() + mCellCount);
}

char* CRes::StringBlobOf() const { return reinterpret_cast<char*>(DataBlobOf() + mDataBlobSize); }

const uint8_t* CRes::GetDataBlob() const { return mBlock != nullptr ? DataBlobOf() : nullptr; }

const char* CRes::GetStringBlob() const { return mBlock != nullptr ? StringBlobOf() : nullptr; }

namespace {
bool BytesEqual(const void* a, const void* b, uint64_t size) {
    return size == 0 || (a != nullptr && b != nullptr && std::memcmp(a, b, size) == 0);
}
}  // namespace

bool CRes::operator==(const CRes& other) const {
    if (this == &other) return true;
    if ((mContext == nullptr) != (other.mContext == nullptr)) return false;
    if (mContext != nullptr && !(*mContext == *other.mContext)) return false;
    if (mCellCount != other.mCellCount || mDataTableSize != other.mDataTableSize ||
        mStringTableSize != other.mStringTableSize || mDataBlobSize != other.mDataBlobSize ||
        mStringBlobSize != other.mStringBlobSize) {
        return false;
    }
    // BytesEqual would call two missing roots different; here they count as equal, and a root
    // missing on one side does not.
    if (mCellCount != 0 && (mRoot == nullptr || other.mRoot == nullptr)) return mRoot == other.mRoot;
    return BytesEqual(mRoot, other.mRoot, uint64_t(mCellCount) * sizeof(CResData)) &&
           BytesEqual(GetDataBlob(), other.GetDataBlob(), mDataBlobSize) &&
           BytesEqual(GetStringBlob(), other.GetStringBlob(), mStringBlobSize);
}

bool CRes::Enumerate(IEnumerate& walker) const {
    if (mRoot == nullptr) return false;
    if (!walker.OnOpen(*mRoot)) return false;
    if (!mRoot->Enumerate(&walker)) return false;
    return walker.OnClose();
}

bool CBinRes::Parse(const CRes& source, const dtl::any_ptr&) {
    TakeOver(source);
    return true;
}

bool CBinRes::ReleaseBinaryData() {
    // A CResLock keeps a raw cell pointer into the block, which may move below, so a single live
    // lock is enough to refuse.
    if (!IsLoaded() || mLockCount != 0 || mDataBlobSize == 0) return false;
    // Cells move to the front: with both tables gone they start the block.
    const uint32_t cellBytes = mCellCount * uint32_t(sizeof(CResData));
    // The two ranges overlap when the tables are smaller than the cells, hence memmove.
    std::memmove(mBlock, mRoot, cellBytes);
    void* block = krt::mem::Realloc(mBlock, cellBytes != 0 ? cellBytes : 16u, krt::mem::POOL_DEFAULT);
    if (block == nullptr) {
        // The cells were moved already; keep the (larger) old block.
        block = mBlock;
    }
    // The string sizes become 0 too: the strings go along with the binary data.
    AttachBlock(block, mCellCount, 0, 0, 0, 0);
    return true;
}

}  // namespace res
}  // namespace vdl
