/*
 * Keeps contents in numbered data files, compressed and stored once per digest with a reference
 * count. A new content is looked up by digest, compressed in memory, given a range in a hole, at
 * the end of a writable file or in a new file, and then held as a cached block until a flush
 * writes it. Reads take the cached block if there is one and the data file otherwise. Save writes
 * the table of files, holes and entries that Load reads back, but does not flush, so blocks must
 * be flushed separately. Ranges removed after reaching a data file wait as pending holes until
 * ReleasePendingHoles makes them usable again.
 */
#include "krt/io/CPakDFilesManager.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "dtl/sort.h"
#include "krt/io/CFile.h"
#include "krt/io/CFileId.h"
#include "krt/io/IStdFileSystem.h"
#include "krt/mem/Mem.h"
#include "krt/streams/CCompressedOutputStream.h"
#include "krt/streams/CDynamicMemOutputStream.h"
#include "krt/streams/Streams.h"
#include "krt/strings/CMD5.h"

namespace vdl {
namespace krt {
namespace io {

namespace {

constexpr uint32_t kPakEntryPageSize = 0x9000;
// Three words: data file index, offset and size.
constexpr uint32_t kPakHoleRecordSize = 12;
// The 16 digest bytes followed by five words: offset, data file, size, stored size and reference
// count. Load and Save must agree on this layout.
constexpr uint32_t kPakEntryRecordSize = 36;

// Builds the value from single bytes, so the result depends neither on the host's byte order nor
// on alignment: 01 02 00 00 gives 0x0201, or 513. Each byte is widened before its shift so that
// the top one cannot overflow a signed int.
uint32_t PakReadWordLE(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

void PakPutWordLE(uint8_t* bytes, uint32_t value) {
    bytes[0] = uint8_t(value);
    bytes[1] = uint8_t(value >> 8);
    bytes[2] = uint8_t(value >> 16);
    bytes[3] = uint8_t(value >> 24);
}

// On a short read the value is left as it was and false is returned.
bool PakReadWord(IInputStream& stream, uint32_t& value) {
    uint8_t bytes[4];
    if (stream.Read(bytes, 4) != 4) return false;
    value = PakReadWordLE(bytes);
    return true;
}

bool PakWriteWord(IOutputStream* stream, uint32_t value) {
    uint8_t bytes[4];
    PakPutWordLE(bytes, value);
    return stream->Write(bytes, 4) == 4;
}

// Reads at most `remaining` bytes of a data file: an entry's stream never
// reads past the entry's stored range.
class CPakRangeInputStream : public IInputStream {
public:
    // The source must already stand at the start of the range, because no seek is done here. The
    // source is only borrowed.
    void Set(IInputStream* source, uint32_t remaining) {
        mSource = source;
        mRemaining = remaining;
    }
    unsigned Read(void* data, unsigned length) override {
        if (mSource == nullptr) return 0;
        if (length > mRemaining) length = mRemaining;
        if (length == 0) return 0;
        const unsigned read = mSource->Read(data, length);
        // If the source returns more than the range has left, the remainder becomes zero instead
        // of wrapping to a huge count.
        mRemaining -= read <= mRemaining ? read : mRemaining;
        return read;
    }

private:
    IInputStream* mSource = nullptr;
    uint32_t mRemaining = 0;
};

// A block of stored bytes not yet written to its data file.
struct TPakCacheBlock {
    // Allocated with mem::Alloc and owned by the cache that holds the block. It is freed after a
    // flush, on removal of its entry, or with the data file.
    uint8_t* mData;
    uint32_t mSize;
};

}  // namespace

// State of one data file: its handle, its unwritten blocks and the two readers that GetInputStream
// hands out. As the readers are members, a stream obtained for one entry is redirected by the next
// request of the same kind on this file.
class CPakDFilesManager::CPakFile {
public:
    // A read-only file receives no new content, and its flush succeeds without writing.
    bool mReadOnly = false;
    CFileId mFileId;
    // Null when the file could not be opened. The object still keeps its place in mDataFiles, so
    // the indices held by entries and holes stay valid.
    CFile* mFile = nullptr;
    CMemInputStream mCacheReader;
    CPakRangeInputStream mRangeReader;
    // Unwritten blocks keyed by their offset in the data file, the same offset their entry
    // carries.
    dtl::sortered_vector<uint32_t, TPakCacheBlock> mCache;
    // Sum of the block sizes in mCache. The manager's own mCachedBytes includes it, so both are
    // changed together.
    uint64_t mCachedBytes = 0;
    // Past every entry, cached block and hole of this file, and its size.
    uint64_t mEnd = 0;
};

CPakDFilesManager::TDigestKey CPakDFilesManager::TDigestKey::From(const THashValue<4>& digest) {
    TDigestKey key;
    for (int i = 0; i < 4; ++i) key.mWords[i] = PakReadWordLE(digest.mBytes + 4 * i);
    return key;
}

// Compares word by word, first word first. Equal keys give false both ways, which is how Load
// recognises repeated digests.
bool CPakDFilesManager::TDigestKey::operator<(const TDigestKey& other) const {
    for (int i = 0; i < 4; ++i) {
        if (mWords[i] != other.mWords[i]) return mWords[i] < other.mWords[i];
    }
    return false;
}

// A size limit of zero means no limit. Load replaces the value with the one stored in the table,
// under the same rule.
CPakDFilesManager::CPakDFilesManager(const CPath& folder, const HStringCS& name, uint32_t sizeLimit)
    : mFolder(folder),
      mName(name),
      mSizeLimit(sizeLimit != 0 ? sizeLimit : kNoLimit),
      mMemStream(nullptr),
      mCompressor(nullptr),
      mCachedBytes(0),
      mDroppedEntries(0) {
    mEntryPool.Init(kPakEntryPageSize, "CPackagerFileSystem::Entries", 0);
}

CPakDFilesManager::~CPakDFilesManager() {
    // Must come before the files are destroyed, because DestroyPakFile frees cached blocks without
    // writing them.
    Flush();
    for (CPakFile* file : mDataFiles) DestroyPakFile(file);
    mDataFiles.destroyall();
    for (auto& item : mEntries) mEntryPool.Free(item.second);
    mEntries.destroyall();
    mHoles.destroyall();
    mPendingHoles.destroyall();
    // The compressor goes before the memory stream, since it may still be attached to that stream.
    if (mCompressor != nullptr) {
        mCompressor->~CCompressedOutputStream();
        mem::Free(mCompressor);
    }
    if (mMemStream != nullptr) {
        mMemStream->~CDynamicMemOutputStream();
        mem::Free(mMemStream);
    }
}

void CPakDFilesManager::ComputeDigest(const void* data, uint32_t size, THashValue<4>& digest) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // A resource file ends with the digest of the bytes before it. An all-zero
    // trailer would read as "no content" in a file record, so such a file is
    // keyed by its MD5 like any other content.
    if (size >= THashValue<4>::kSize && PakReadWordLE(bytes) == kResourceMagic) {
        // The size test above keeps both the magic and the trailer inside the data. With a 16-byte
        // digest, a resource of 100 bytes is keyed by its bytes 84 to 99.
        std::memcpy(digest.mBytes, bytes + size - THashValue<4>::kSize, THashValue<4>::kSize);
        if (!digest.IsZero()) return;
    }
    ComputeMD5(data, size, digest);
}

// Returns null for an index out of range, a failed allocation or a failed creation. If only the
// final open fails, an object with a null mFile is returned: Load keeps it, while AddNewEntry
// destroys it.
CPakDFilesManager::CPakFile* CPakDFilesManager::MakePakFile(uint32_t index, bool readOnly,
                                                            bool create) {
    if (index >= kMaxDataFiles) return nullptr;
    void* memory = mem::Alloc(sizeof(CPakFile), mem::POOL_DEFAULT);
    if (memory == nullptr) return nullptr;
    CPakFile* file = new (memory) CPakFile();
    file->mReadOnly = readOnly;
    char extension[8];
    // Index 7 gives "pakd007". Seven characters and the terminator fill the buffer, so there is
    // room for three digits at most.
    std::snprintf(extension, sizeof(extension), "pakd%03u", unsigned(index));
    file->mFileId = CFileId(mFolder, CFileName(mName.GetText(), extension));
    IStdFilesystem* fs = IStdFilesystem::Create();
    // The file is made to exist by opening it for writing and closing it, then opened again below
    // for both reading and writing through one handle.
    if (create) {
        CFile* created = fs->OpenFile(file->mFileId, OPEN_WRITE);
        if (created == nullptr) {
            DestroyPakFile(file);
            return nullptr;
        }
        fs->CloseFile(created);
    }
    file->mFile = fs->OpenFile(file->mFileId, readOnly ? OPEN_READ : OPEN_READWRITE);
    // Starts from the size on disk. Load raises it further when the table names ranges beyond
    // that.
    if (file->mFile != nullptr) file->mEnd = file->mFile->GetSize();
    return file;
}

// Blocks still in the cache are discarded, so anything worth keeping must be flushed first. The
// caller also has to take the pointer out of mDataFiles.
void CPakDFilesManager::DestroyPakFile(CPakFile* file) {
    if (file == nullptr) return;
    for (auto& item : file->mCache) mem::Free(item.second.mData);
    file->mCache.destroyall();
    if (file->mFile != nullptr) IStdFilesystem::Create()->CloseFile(file->mFile);
    file->~CPakFile();
    mem::Free(file);
}

// Empties the file, entry and hole tables so that a failed load leaves no half-read records, and
// returns false so that callers can return its result directly.
bool CPakDFilesManager::LoadFail() {
    for (CPakFile* file : mDataFiles) DestroyPakFile(file);
    mDataFiles.destroyall();
    for (auto& item : mEntries) mEntryPool.Free(item.second);
    mEntries.destroyall();
    mHoles.destroyall();
    mDroppedEntries = 0;
    return false;
}

// Reads the size limit, the data file count, the holes and then the entries, in the order Save
// writes them. Records index mDataFiles directly from zero, so the manager must not have data
// files yet.
bool CPakDFilesManager::Load(CMemInputStream& stream, bool readOnly) {
    // Counts are checked against the bytes left before anything is reserved, so a damaged count
    // cannot ask for a huge table. The products are 64-bit: 0x40000000 holes of 12 bytes would
    // wrap to 0 in 32 bits and pass.
    auto remaining = [&stream]() { return stream.GetSize() - stream.GetPosition(); };
    uint32_t limit = 0;
    uint32_t count = 0;
    if (!PakReadWord(stream, limit) || !PakReadWord(stream, count)) return LoadFail();
    mSizeLimit = limit != 0 ? limit : kNoLimit;
    if (count > kMaxDataFiles || !mDataFiles.reserve(mDataFiles.size() + count)) return LoadFail();
    for (uint32_t i = 0; i < count; ++i) {
        CPakFile* file = MakePakFile(mDataFiles.size(), readOnly, false);
        if (file == nullptr) return LoadFail();
        mDataFiles.push_back(file);
    }

    uint32_t holes = 0;
    if (!PakReadWord(stream, holes) || uint64_t(holes) * kPakHoleRecordSize > remaining())
        return LoadFail();
    if (!mHoles.reserve(holes)) return LoadFail();
    for (uint32_t i = 0; i < holes; ++i) {
        uint8_t record[kPakHoleRecordSize];
        if (stream.Read(record, sizeof(record)) != sizeof(record)) return LoadFail();
        const THoleKey key = {PakReadWordLE(record), PakReadWordLE(record + 4)};
        const uint32_t size = PakReadWordLE(record + 8);
        // A hole must lie in a listed data file and end within 32 bits, as later code turns such
        // ends back into 32-bit offsets.
        if (key.mDataFile >= count || uint64_t(key.mOffset) + size > 0xFFFFFFFFull)
            return LoadFail();
        if (size == 0) continue;
        mHoles.push_back(key, size);
    }
    mHoles.sort();

    uint32_t entries = 0;
    if (!PakReadWord(stream, entries) || uint64_t(entries) * kPakEntryRecordSize > remaining())
        return LoadFail();
    // Records are sorted by (digest, record order) so that the first record of
    // a repeated digest is kept without a lookup per record.
    struct TPakLoadedEntry {
        // The key is a copy, so records can still be compared after the entry of a neighbour has
        // been freed.
        TDigestKey mKey;
        uint32_t mOrdinal;
        TEntry* mEntry;
        bool operator<(const TPakLoadedEntry& other) const {
            if (mKey < other.mKey) return true;
            if (other.mKey < mKey) return false;
            return mOrdinal < other.mOrdinal;
        }
    };
    // Owns the entries until they move to mEntries, which is why the failure path below frees them
    // from here.
    dtl::svector<TPakLoadedEntry> loaded;
    if (!loaded.reserve(entries) || !mEntries.reserve(entries)) return LoadFail();
    bool ok = true;
    for (uint32_t i = 0; ok && i < entries; ++i) {
        uint8_t record[kPakEntryRecordSize];
        TEntry* entry = nullptr;
        ok = stream.Read(record, sizeof(record)) == sizeof(record) &&
             (entry = mEntryPool.Alloc()) != nullptr;
        if (!ok) break;
        std::memcpy(entry->mHash.mBytes, record, 16);
        entry->mOffset = PakReadWordLE(record + 16);
        entry->mDataFile = PakReadWordLE(record + 20);
        entry->mSize = PakReadWordLE(record + 24);
        entry->mStoredSize = PakReadWordLE(record + 28);
        entry->mRefCount = PakReadWordLE(record + 32);
        // Added before its range is checked, so that an entry rejected by the next test is freed
        // along with the others.
        loaded.push_back({TDigestKey::From(entry->mHash), i, entry});
        ok = entry->mDataFile < count &&
             uint64_t(entry->mOffset) + entry->mStoredSize <= 0xFFFFFFFFull;
    }
    if (!ok) {
        for (auto& item : loaded) mEntryPool.Free(item.mEntry);
        return LoadFail();
    }
    dtl::sort(loaded.begin(), loaded.end());
    for (uint32_t i = 0; i < loaded.size(); ++i) {
        // Equal digests are now neighbours. Records with digests B, A, B sort to A, the first B
        // and the third record's B; that last one is freed and counted as dropped.
        if (i > 0 && !(loaded[i - 1].mKey < loaded[i].mKey)) {
            mEntryPool.Free(loaded[i].mEntry);
            ++mDroppedEntries;
            continue;
        }
        mEntries.push_back(loaded[i].mKey, loaded[i].mEntry);
    }
    mEntries.sort();

    // The table may name ranges past the size on disk, and appending must not land on them. With a
    // 500-byte file and an entry of 200 stored bytes at offset 400, the end becomes 600.
    for (auto& item : mEntries) {
        CPakFile* file = mDataFiles[item.second->mDataFile];
        const uint64_t end = uint64_t(item.second->mOffset) + item.second->mStoredSize;
        if (end > file->mEnd) file->mEnd = end;
    }
    for (auto& item : mHoles) {
        CPakFile* file = mDataFiles[item.first.mDataFile];
        const uint64_t end = uint64_t(item.first.mOffset) + item.second;
        if (end > file->mEnd) file->mEnd = end;
    }
    // Holes are only filled in writable files, so a read-only load can leave them alone.
    if (!readOnly) DropOverlappingHoles();
    return true;
}

// Removes each hole that shares bytes with a stored entry or with a hole already kept, because
// filling it would overwrite an entry or hand out the same bytes twice.
void CPakDFilesManager::DropOverlappingHoles() {
    // Entries sorted by (data file, offset), with the running maximum of their ends.
    struct TPakRange {
        uint32_t mDataFile;
        uint32_t mOffset;
        uint64_t mEnd;
        bool operator<(const TPakRange& other) const {
            return mDataFile != other.mDataFile ? mDataFile < other.mDataFile
                                                : mOffset < other.mOffset;
        }
    };
    dtl::svector<TPakRange> ranges;
    if (!ranges.reserve(mEntries.size())) return;
    for (auto& item : mEntries) {
        const TEntry* e = item.second;
        if (e->mStoredSize == 0) continue;
        ranges.push_back({e->mDataFile, e->mOffset, uint64_t(e->mOffset) + e->mStoredSize});
    }
    dtl::sort(ranges.begin(), ranges.end());
    // Entries may nest, so the nearest start does not have to reach furthest. With entries 0 to
    // 100 and 10 to 20, the second takes end 100, and a hole at 50 to 60 is then found to overlap
    // by looking at that one range.
    for (uint32_t i = 1; i < ranges.size(); ++i) {
        if (ranges[i].mDataFile == ranges[i - 1].mDataFile && ranges[i - 1].mEnd > ranges[i].mEnd)
            ranges[i].mEnd = ranges[i - 1].mEnd;
    }
    mHoles.sort();
    uint32_t lastFile = kNone;
    uint64_t lastEnd = 0;
    // The index advances only when a hole is kept, since erasing one brings the next to the same
    // position.
    for (uint32_t i = 0; i < mHoles.size();) {
        const THoleKey key = mHoles[i].first;
        const uint64_t end = uint64_t(key.mOffset) + mHoles[i].second;
        // Holes come in offset order, so comparing with the last kept one is enough. After a kept
        // hole 100 to 200, one at 150 is dropped, while one at 200 only touches it and passes this
        // test.
        bool overlaps = key.mDataFile == lastFile && key.mOffset < lastEnd;
        if (!overlaps) {
            // The last entry of this data file that starts before the hole ends.
            uint32_t lo = 0, hi = ranges.size();
            // Ranges before lo start before the hole ends, and those from hi onwards do not. When
            // the search finishes, lo - 1 is the candidate.
            while (lo < hi) {
                const uint32_t mid = (lo + hi) / 2;
                const TPakRange& r = ranges[mid];
                if (r.mDataFile < key.mDataFile || (r.mDataFile == key.mDataFile && r.mOffset < end))
                    lo = mid + 1;
                else
                    hi = mid;
            }
            overlaps = lo > 0 && ranges[lo - 1].mDataFile == key.mDataFile &&
                       ranges[lo - 1].mEnd > key.mOffset;
        }
        if (overlaps) {
            mHoles.erase(&mHoles[i]);
            continue;
        }
        lastFile = key.mDataFile;
        lastEnd = end;
        ++i;
    }
}

// The table can name ranges whose bytes are still cached, so Flush is needed as well for the data
// files to match it. Pending holes stay pending here; the caller releases them once the new table
// is in place.
bool CPakDFilesManager::Save(IOutputStream* stream) {
    if (stream == nullptr) return false;
    bool ok = PakWriteWord(stream, mSizeLimit) && PakWriteWord(stream, mDataFiles.size());
    // Ranges still pending are free in the table being written.
    mHoles.sort();
    // Merging works on a copy, so a failed write leaves the sizes and the split between released
    // and pending holes unchanged.
    dtl::svector<dtl::pair<THoleKey, uint32_t>> holes;
    if (!holes.reserve(mHoles.size() + mPendingHoles.size())) return false;
    for (const auto& hole : mHoles) holes.push_back(hole);
    for (const auto& hole : mPendingHoles) holes.push_back(hole);
    dtl::sort(holes.begin(), holes.end(), dtl::TSortFirst());
    // Adjacent free ranges (released and pending ones alike) are one hole.
    uint32_t merged = 0;
    // Compacts in place; merged never passes i, so no unread hole is overwritten. In one file,
    // holes (100, 50), (150, 30) and (200, 10), given as offset and size, become (100, 80) and
    // (200, 10). A sum that does not fit the record's 32-bit size stays split.
    for (uint32_t i = 0; i < holes.size(); ++i) {
        if (merged != 0) {
            auto& last = holes[merged - 1];
            if (last.first.mDataFile == holes[i].first.mDataFile &&
                uint64_t(last.first.mOffset) + last.second == holes[i].first.mOffset &&
                uint64_t(last.second) + holes[i].second <= 0xFFFFFFFFull) {
                last.second += holes[i].second;
                continue;
            }
        }
        holes[merged++] = holes[i];
    }
    ok = ok && PakWriteWord(stream, merged);
    for (uint32_t i = 0; ok && i < merged; ++i) {
        uint8_t record[kPakHoleRecordSize];
        PakPutWordLE(record, holes[i].first.mDataFile);
        PakPutWordLE(record + 4, holes[i].first.mOffset);
        PakPutWordLE(record + 8, holes[i].second);
        ok = stream->Write(record, sizeof(record)) == sizeof(record);
    }
    ok = ok && PakWriteWord(stream, mEntries.size());
    for (uint32_t i = 0; ok && i < mEntries.size(); ++i) {
        const TEntry* e = mEntries[i].second;
        uint8_t record[kPakEntryRecordSize];
        std::memcpy(record, e->mHash.mBytes, 16);
        PakPutWordLE(record + 16, e->mOffset);
        PakPutWordLE(record + 20, e->mDataFile);
        PakPutWordLE(record + 24, e->mSize);
        PakPutWordLE(record + 28, e->mStoredSize);
        PakPutWordLE(record + 32, e->mRefCount);
        ok = stream->Write(record, sizeof(record)) == sizeof(record);
    }
    return ok;
}

// Returns null for an unknown digest and does not add a reference. The entry stays owned by the
// manager's pool.
CPakDFilesManager::TEntry* CPakDFilesManager::FindEntry(const THashValue<4>& digest) const {
    const auto* item = mEntries.find(TDigestKey::From(digest));
    return item != nullptr ? item->second : nullptr;
}

// The stream delivers the stored, compressed bytes, so decompression is up to the caller. It
// belongs to the data file and should be read before another stream is requested from that file.
IInputStream* CPakDFilesManager::GetInputStream(const TEntry* entry) {
    if (entry == nullptr || entry->mDataFile >= mDataFiles.size()) return nullptr;
    CPakFile* file = mDataFiles[entry->mDataFile];
    // The cache must be asked first: until a flush, the range in the data file does not hold these
    // bytes.
    if (const auto* cached = file->mCache.find(entry->mOffset)) {
        file->mCacheReader.Set(cached->second.mData, cached->second.mSize);
        return &file->mCacheReader;
    }
    if (file->mFile == nullptr) return nullptr;
    // The position is read back as well, so a seek that ends elsewhere gives no stream instead of
    // another entry's bytes.
    if (file->mFile->Seek(static_cast<long long>(entry->mOffset), SEEKMODE_BEGIN) != 0 ||
        file->mFile->Tell() != static_cast<long long>(entry->mOffset))
        return nullptr;
    file->mRangeReader.Set(file->mFile, entry->mStoredSize);
    return &file->mRangeReader;
}

// Creates both objects on first use and keeps them for later contents. The memory stream comes
// first because the compressor is constructed on it.
bool CPakDFilesManager::EnsureCompressor() {
    if (mCompressor != nullptr) return true;
    void* memory = mem::Alloc(sizeof(CDynamicMemOutputStream), mem::POOL_DEFAULT);
    if (memory == nullptr) return false;
    mMemStream = new (memory) CDynamicMemOutputStream(kBlockSize);
    memory = mem::Alloc(sizeof(CCompressedOutputStream), mem::POOL_DEFAULT);
    if (memory == nullptr) return false;
    mCompressor = new (memory) CCompressedOutputStream(mMemStream, kBlockSize, true);
    return true;
}

// Each successful call counts as one reference, to be given back by one RemoveEntry. A known
// digest returns the existing entry without compressing anything; null means that no reference was
// added.
CPakDFilesManager::TEntry* CPakDFilesManager::AddNewEntry(const void* data, uint32_t size) {
    if (data == nullptr && size != 0) return nullptr;
    static const uint8_t kPakNoBytes[1] = {0};
    // Empty content may come with a null pointer. The digest and the compressor then get a real
    // address with size zero.
    if (data == nullptr) data = kPakNoBytes;
    THashValue<4> digest;
    ComputeDigest(data, size, digest);
    if (TEntry* existing = FindEntry(digest)) {
        ++existing->mRefCount;
        return existing;
    }

    // Compress into the memory stream. A fresh compressor has already written
    // its header word; after each content it is attached again below.
    if (!EnsureCompressor() || !mCompressor->IsAttached()) {
        // A compressor found detached gets an emptied stream and is attached again. If that fails
        // too, nothing has been stored yet.
        if (mMemStream != nullptr) mMemStream->Clear();
        if (mCompressor != nullptr) mCompressor->Reset(mMemStream, true);
        if (mCompressor == nullptr || !mCompressor->IsAttached()) return nullptr;
    }
    const bool compressed = mCompressor->Write(data, size) == size && mCompressor->Flush(4);
    // Detached before the size is taken, so that nothing more enters the memory stream while its
    // bytes are measured and copied.
    mCompressor->Reset(nullptr, true);
    const uint32_t stored = mMemStream->GetSize();
    TEntry* entry = nullptr;
    uint8_t* block = nullptr;
    if (compressed && stored != 0) {
        entry = mEntryPool.Alloc();
        block = static_cast<uint8_t*>(mem::Alloc(stored, mem::POOL_DEFAULT));
    }
    if (entry == nullptr || block == nullptr) {
        if (entry != nullptr) mEntryPool.Free(entry);
        mem::Free(block);
        mMemStream->Clear();
        mCompressor->Reset(mMemStream, true);
        return nullptr;
    }
    std::memcpy(block, mMemStream->GetData(), stored);
    // Clearing must precede the reset, because attaching writes the header word of the next
    // content into the stream.
    mMemStream->Clear();
    mCompressor->Reset(mMemStream, true);

    // Place the stored bytes.
    uint32_t index = kNone;
    uint32_t offset = kNone;
    bool fromHole = false;
    // Holes are tried first, then the end of the first writable file with room, then a new file.
    _GetHole(stored, index, offset);
    if (index != kNone) {
        fromHole = true;
    } else {
        for (uint32_t i = 0; i < mDataFiles.size(); ++i) {
            const CPakFile* file = mDataFiles[i];
            if (file->mFile == nullptr || file->mReadOnly) continue;
            const uint64_t end = file->mEnd + stored;
            // The end must stay strictly below the limit. With a limit of 1000 and a file end of
            // 900, 99 stored bytes fit but 100 do not. A new file is not tested, so a content
            // larger than the limit gets a file of its own.
            if (end < mSizeLimit && end <= 0xFFFFFFFFull) {
                index = i;
                offset = static_cast<uint32_t>(file->mEnd);
                break;
            }
        }
    }
    if (index == kNone) {
        CPakFile* file = nullptr;
        // Room in the table is reserved before the file is created on disk, so the later push_back
        // needs no growth.
        if (mDataFiles.size() < kMaxDataFiles && mDataFiles.reserve(mDataFiles.size() + 1))
            file = MakePakFile(mDataFiles.size(), false, true);
        if (file != nullptr && file->mFile == nullptr) {
            DestroyPakFile(file);
            file = nullptr;
        }
        if (file == nullptr) {
            mEntryPool.Free(entry);
            mem::Free(block);
            return nullptr;
        }
        file->mEnd = 0;
        mDataFiles.push_back(file);
        index = mDataFiles.size() - 1;
        offset = 0;
    }
    CPakFile* file = mDataFiles[index];
    // From here each failure undoes the earlier insertions by hand, as the block belongs to the
    // cache only once it has been inserted.
    if (file->mCache.push_back(offset, TPakCacheBlock{block, stored}) == nullptr) {
        mEntryPool.Free(entry);
        mem::Free(block);
        return nullptr;
    }
    const TDigestKey key = TDigestKey::From(digest);
    if (mEntries.push_back(key, entry) == nullptr) {
        file->mCache.erase(offset);
        mEntryPool.Free(entry);
        mem::Free(block);
        return nullptr;
    }
    // The hole is taken and the end moved only after both insertions have succeeded, so a failed
    // insertion leaves the free space as it was.
    if (fromHole) _FillHole(index, offset, stored);
    const uint64_t end = uint64_t(offset) + stored;
    if (end > file->mEnd) file->mEnd = end;
    file->mCachedBytes += stored;
    mCachedBytes += stored;

    entry->mHash = digest;
    entry->mOffset = offset;
    entry->mDataFile = index;
    entry->mSize = size;
    entry->mStoredSize = stored;
    entry->mRefCount = 1;
    return entry;
}

// Drops one reference. With the last one the entry is freed, and the caller's pointer must not be
// used again.
bool CPakDFilesManager::RemoveEntry(TEntry* entry) {
    if (entry == nullptr) return false;
    if (entry->mRefCount > 1) {
        --entry->mRefCount;
        return true;
    }
    entry->mRefCount = 0;
    if (entry->mDataFile < mDataFiles.size()) {
        CPakFile* file = mDataFiles[entry->mDataFile];
        bool written = true;
        if (auto* cached = file->mCache.find(entry->mOffset)) {
            // Both totals are lowered while the block's size can still be read; the erase then
            // invalidates the pointer.
            file->mCachedBytes -= cached->second.mSize;
            mCachedBytes -= cached->second.mSize;
            mem::Free(cached->second.mData);
            file->mCache.erase(cached);
            written = false;
        }
        // The file's end already covers this range, so nothing is appended over
        // it. A range that reached the data file may still be named by the
        // header on disk: it is reused only once a new header has been saved.
        if (entry->mStoredSize != 0) {
            // A cached block never reached the data file, so its range is usable at once; a
            // written range has to wait.
            if (written)
                mPendingHoles.push_back({THoleKey{entry->mDataFile, entry->mOffset}, entry->mStoredSize});
            else
                _AddHole(entry->mDataFile, entry->mOffset, entry->mStoredSize);
        }
    }
    // Must run before the entry is freed, since the key is built from its hash.
    mEntries.erase(TDigestKey::From(entry->mHash));
    mEntryPool.Free(entry);
    return true;
}

// Best fit: an exact match ends the search, otherwise the smallest hole that is large enough wins.
// For 40 bytes, holes of 100 and 60 give the one of 60. Without a fit both results are kNone. The
// hole is not taken here; _FillHole does that after the insertions.
void CPakDFilesManager::_GetHole(uint32_t size, uint32_t& dataFile, uint32_t& offset) const {
    dataFile = kNone;
    offset = kNone;
    uint32_t best = kNone;
    uint32_t bestSize = 0;
    for (uint32_t i = 0; i < mHoles.size(); ++i) {
        const uint32_t holeSize = mHoles[i].second;
        if (holeSize < size) continue;
        const uint32_t index = mHoles[i].first.mDataFile;
        if (index >= mDataFiles.size() || mDataFiles[index]->mFile == nullptr ||
            mDataFiles[index]->mReadOnly)
            continue;
        if (holeSize == size) {
            best = i;
            break;
        }
        if (best == kNone || holeSize < bestSize) {
            best = i;
            bestSize = holeSize;
        }
    }
    if (best != kNone) {
        dataFile = mHoles[best].first.mDataFile;
        offset = mHoles[best].first.mOffset;
    }
}

void CPakDFilesManager::_AddHole(uint32_t dataFile, uint32_t offset, uint32_t size) {
    // A hole that starts where this range ends joins it.
    if (auto* next = mHoles.find(THoleKey{dataFile, offset + size})) {
        // The 64-bit sum rejects a match made by wrapping: offset 0xFFFFFFF0 with size 0x10 looks
        // up offset 0, which is no neighbour.
        if (uint64_t(offset) + size == next->first.mOffset && uint64_t(size) + next->second <= 0xFFFFFFFFull) {
            size += next->second;
            mHoles.erase(next);
        }
    }
    // Next, a hole ending where the range starts absorbs it, including what was joined above. With
    // holes 0 to 100 and 150 to 200, adding 100 to 150 leaves one hole from 0 to 200.
    for (auto& hole : mHoles) {
        if (hole.first.mDataFile == dataFile && uint64_t(hole.first.mOffset) + hole.second == offset &&
            uint64_t(hole.second) + size <= 0xFFFFFFFFull) {
            hole.second += size;
            return;
        }
    }
    mHoles.push_back(THoleKey{dataFile, offset}, size);
}

// Uses the front of the hole and keeps the rest: 40 bytes placed in a hole of 60 at offset 100
// leave 20 at offset 140. The size is copied first because the erase invalidates the pointer.
void CPakDFilesManager::_FillHole(uint32_t dataFile, uint32_t offset, uint32_t size) {
    auto* hole = mHoles.find(THoleKey{dataFile, offset});
    if (hole == nullptr) return;
    const uint32_t holeSize = hole->second;
    mHoles.erase(hole);
    if (holeSize > size) mHoles.push_back(THoleKey{dataFile, offset + size}, holeSize - size);
}

// To be called once a newly saved table has replaced the earlier one. Until then the earlier table
// may still refer to these bytes, and reusing them would damage its entries.
void CPakDFilesManager::ReleasePendingHoles() {
    for (const auto& hole : mPendingHoles) _AddHole(hole.first.mDataFile, hole.first.mOffset, hole.second);
    mPendingHoles.destroyall();
}

// The index is not checked, so the caller must keep it below the number of pending holes.
void CPakDFilesManager::GetPendingHoleAt(uint32_t index, uint32_t& dataFile, uint32_t& offset,
                                         uint32_t& size) const {
    dataFile = mPendingHoles[index].first.mDataFile;
    offset = mPendingHoles[index].first.mOffset;
    size = mPendingHoles[index].second;
}

// An index is good only until the holes next change, because sorting, joining and filling move
// them.
void CPakDFilesManager::GetHoleAt(uint32_t index, uint32_t& dataFile, uint32_t& offset,
                                  uint32_t& size) const {
    dataFile = mHoles[index].first.mDataFile;
    offset = mHoles[index].first.mOffset;
    size = mHoles[index].second;
}

// Size of the file itself, without cached blocks that lie past its end. Gives kNone for an unknown
// index or an unopened file.
uint64_t CPakDFilesManager::GetDataFileSize(uint32_t index) const {
    if (index >= mDataFiles.size() || mDataFiles[index]->mFile == nullptr) return kNone;
    return mDataFiles[index]->mFile->GetSize();
}

HStringCS CPakDFilesManager::GetDataFileName(uint32_t index) const {
    char extension[8];
    // The name pattern must stay equal to the one in MakePakFile. The remainder keeps the number
    // in range, and the data file does not have to exist.
    std::snprintf(extension, sizeof(extension), "pakd%03u", unsigned(index % kMaxDataFiles));
    return CFileId(mFolder, CFileName(mName.GetText(), extension)).GetFullName();
}

// Counts cached blocks and holes too, so it can exceed GetDataFileSize until a flush.
uint64_t CPakDFilesManager::GetDataFileEnd(uint32_t index) const {
    return index < mDataFiles.size() ? mDataFiles[index]->mEnd : kNone;
}

// On failure all blocks stay cached, so a later call writes them again at the same offsets.
bool CPakDFilesManager::FlushFile(CPakFile* file) {
    if (file->mReadOnly || file->mCache.empty()) return true;
    if (file->mFile == nullptr) return false;
    for (auto& item : file->mCache) {
        const long long offset = static_cast<long long>(item.first);
        if (file->mFile->Seek(offset, SEEKMODE_BEGIN) != 0 || file->mFile->Tell() != offset)
            return false;
        if (file->mFile->Write(item.second.mData, item.second.mSize) != item.second.mSize)
            return false;
    }
    // Blocks are dropped only once the bytes have left the stream's buffer.
    if (!file->mFile->Flush()) return false;
    for (auto& item : file->mCache) mem::Free(item.second.mData);
    file->mCache.destroyall();
    // The file's count leaves the manager's total before it is zeroed.
    mCachedBytes -= file->mCachedBytes;
    file->mCachedBytes = 0;
    return true;
}

bool CPakDFilesManager::Flush() {
    bool ok = true;
    // FlushFile stands left of the && so that it runs for each file, even after an earlier one has
    // failed.
    for (CPakFile* file : mDataFiles) ok = FlushFile(file) && ok;
    return ok;
}

}  // namespace io
}  // namespace krt
}  // namespace vdl
