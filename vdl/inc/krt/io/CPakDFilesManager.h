// The stored contents of one package: the numbered data files
// "<name>.pakd000" ... "<name>.pakd999" beside the header file, the table of
// entries keyed by content digest, and the list of free ranges (holes).
//
// Every distinct content is stored once, compressed (compressed-stream format,
// 256 KiB blocks, fast setting), at [offset, offset + stored size) of one data
// file. New contents go to the best-fitting hole, else to the end of the first
// data file that stays below the size limit, else to a new data file. In a
// writable manager they are kept as cached blocks until Flush.
//
// Invariants kept by every operation: every data-file index is below the data
// file count (at most kMaxDataFiles); no two live entries, and no live entry
// and hole, overlap; a data file's end (where appended contents go) lies past
// every entry, cached block and hole of that file. Main thread only.
#pragma once

#include <cstdint>

#include "dtl/objectPool.h"
#include "dtl/sortered_vector.h"
#include "dtl/svector.h"
#include "krt/io/CPath.h"
#include "krt/strings/THashValue.h"

namespace vdl {
namespace krt {

class CCompressedOutputStream;
class CDynamicMemOutputStream;
class CMemInputStream;
class IInputStream;
class IOutputStream;

namespace io {

class CPakDFilesManager {
public:
    static constexpr uint32_t kNoLimit = 0xFFFFFFFFu;
    // The data-file extension "pakd%03d" has room for three digits.
    static constexpr uint32_t kMaxDataFiles = 1000;
    // NeedFlush is true above this many cached bytes (64 MiB and more).
    static constexpr uint32_t kFlushThreshold = 0x3FFFFFFu;
    static constexpr uint32_t kBlockSize = 0x40000u;
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    // Binary resource files begin with this word and end with the MD5 digest
    // of the bytes before the digest.
    static constexpr uint32_t kResourceMagic = 0x514E5431u;  // 'QNT1'

    // One stored content; also its 36-byte record in the header.
    struct TEntry {
        THashValue<4> mHash;
        uint32_t mOffset;
        uint32_t mDataFile;
        uint32_t mSize;        // uncompressed bytes
        uint32_t mStoredSize;  // bytes in the data file
        uint32_t mRefCount;
    };
    using TEntryPtr = TEntry*;

    // Digest order: the four little-endian words of the digest, word 0 first.
    struct TDigestKey {
        uint32_t mWords[4];
        static TDigestKey From(const THashValue<4>& digest);
        bool operator<(const TDigestKey& other) const;
    };
    // (data-file index, offset), index first.
    struct THoleKey {
        uint32_t mDataFile;
        uint32_t mOffset;
        bool operator<(const THoleKey& other) const {
            return mDataFile != other.mDataFile ? mDataFile < other.mDataFile
                                                : mOffset < other.mOffset;
        }
    };

    class CPakFile;

    // `name` is the header file's name without extension; `sizeLimit` 0 means none.
    CPakDFilesManager(const CPath& folder, const HStringCS& name, uint32_t sizeLimit);
    // Writes the cached blocks of writable data files (as Flush), closes the files.
    ~CPakDFilesManager();
    CPakDFilesManager(const CPakDFilesManager&) = delete;
    CPakDFilesManager& operator=(const CPakDFilesManager&) = delete;

    // Reads the data-file table at the stream's position and opens the data
    // files (read-only, or for reading and writing). False for a table that
    // ends early, whose counts exceed the bytes that remain, that names more
    // than kMaxDataFiles data files, or whose records name a data file beyond
    // the count or a range past 4 GiB. Repeated digests keep the first record.
    // A writable manager drops holes that overlap an entry or an earlier hole.
    bool Load(CMemInputStream& stream, bool readOnly);
    // Writes the table; false when a write came back short.
    bool Save(IOutputStream* stream);

    // Null when absent.
    TEntry* FindEntry(const THashValue<4>& digest) const;
    // Stores a content (or shares the entry of equal content) and raises the
    // entry's reference count. Null, nothing changed, when the content cannot
    // be compressed or placed (no memory; all kMaxDataFiles data files full;
    // a new data file cannot be created).
    TEntry* AddNewEntry(const void* data, uint32_t size);
    // Drops one reference; the last one frees the entry's range. A range never
    // written to its data file becomes a hole at once; one already written
    // becomes a pending hole (saved as a hole, not reused) until
    // ReleasePendingHoles, so that the header on disk, which may still name
    // it, stays readable until a new header replaces it.
    bool RemoveEntry(TEntry* entry);
    // Makes the pending holes reusable; call after a header was saved.
    void ReleasePendingHoles();
    // A stream positioned at the entry's stored bytes that ends with them; null
    // when the data file is not open or cannot be positioned. Valid until the
    // next call for an entry of the same data file, or Flush.
    IInputStream* GetInputStream(const TEntry* entry);

    static uint32_t GetOffset(const TEntry* entry) { return entry->mOffset; }
    static const THashValue<4>* GetHash(const TEntry* entry) { return &entry->mHash; }
    static uint32_t GetSize(const TEntry* entry) { return entry->mSize; }

    bool NeedFlush() const { return mCachedBytes > kFlushThreshold; }
    // Writes every cached block of every writable data file. A data file whose
    // blocks cannot all be positioned, written and flushed keeps its blocks
    // cached and makes the result false (a later Flush tries again).
    bool Flush();

    // The key of a content: the last 16 bytes of a binary resource file (at
    // least 16 bytes that begin with kResourceMagic, the last 16 not all
    // zero), else the MD5 digest.
    static void ComputeDigest(const void* data, uint32_t size, THashValue<4>& digest);

    uint32_t GetSizeLimit() const { return mSizeLimit; }
    uint32_t GetDataFileCount() const { return mDataFiles.size(); }
    uint32_t GetEntryCount() const { return mEntries.size(); }
    // The entry at `index` in the table's current order.
    const TEntry* GetEntryAt(uint32_t index) const { return mEntries[index].second; }
    uint32_t GetHoleCount() const { return mHoles.size(); }
    // Hole at `index` in the vector's current order.
    void GetHoleAt(uint32_t index, uint32_t& dataFile, uint32_t& offset, uint32_t& size) const;
    uint32_t GetPendingHoleCount() const { return mPendingHoles.size(); }
    void GetPendingHoleAt(uint32_t index, uint32_t& dataFile, uint32_t& offset, uint32_t& size) const;
    uint64_t GetCachedBytes() const { return mCachedBytes; }
    // Where appended contents of data file `index` go; kNone for a bad index.
    uint64_t GetDataFileEnd(uint32_t index) const;
    // Bytes in data file `index` on disk; kNone when it is not open.
    uint64_t GetDataFileSize(uint32_t index) const;
    // The path of data file `index` ("<folder><name>.pakd<index>").
    HStringCS GetDataFileName(uint32_t index) const;
    // Entry records dropped by the last Load because their digest repeated.
    uint32_t GetDroppedEntryCount() const { return mDroppedEntries; }

    // Best fit: a hole of exactly `size` at once, else the smallest larger one
    // (the first of equal sizes); (kNone, kNone) when none fits. Holes of data
    // files that are not open for writing never qualify.
    void _GetHole(uint32_t size, uint32_t& dataFile, uint32_t& offset) const;
    // Frees a range: joins the holes of that data file that end at `offset`
    // or start at its end, else appends a new hole.
    void _AddHole(uint32_t dataFile, uint32_t offset, uint32_t size);
    // Takes `size` bytes from the start of the hole at (dataFile, offset); the
    // rest stays a hole.
    void _FillHole(uint32_t dataFile, uint32_t offset, uint32_t size);

private:
    CPakFile* MakePakFile(uint32_t index, bool readOnly, bool create);
    void DestroyPakFile(CPakFile* file);
    bool FlushFile(CPakFile* file);
    bool LoadFail();
    void DropOverlappingHoles();
    bool EnsureCompressor();

    CPath mFolder;
    HStringCS mName;
    uint32_t mSizeLimit;
    dtl::svector<CPakFile*> mDataFiles;
    dtl::sortered_vector<THoleKey, uint32_t> mHoles;
    dtl::svector<dtl::pair<THoleKey, uint32_t>> mPendingHoles;
    dtl::sortered_vector<TDigestKey, TEntry*> mEntries;
    dtl::objectPool<TEntry> mEntryPool;
    CDynamicMemOutputStream* mMemStream;
    CCompressedOutputStream* mCompressor;
    uint64_t mCachedBytes;
    uint32_t mDroppedEntries;
};

static_assert(sizeof(CPakDFilesManager::TEntry) == 36, "an entry record is 36 bytes");

}  // namespace io
}  // namespace krt
}  // namespace vdl
