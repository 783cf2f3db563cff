/*
 * Presents a package as a file system: a header file lists folders and files, and data files
 * handled by CPakDFilesManager hold the compressed contents. The constructors load the header into
 * mFolders, where each folder has its file records and each record points to a data entry. Reading
 * goes from the data file through mDecompressor to mEntryStream; writing collects in mOutput and
 * is stored when the stream closes. Both share one open state, so one stream is open at a time.
 * Changes set mDirty, and _FlushHeader writes the data first and the header after it.
 */
#include "krt/io/CPackagerFileSystem.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "dtl/sort.h"
#include "krt/io/CFile.h"
#include "krt/io/CFileSystem.h"
#include "krt/io/IStdFileSystem.h"
#include "krt/mem/Mem.h"
#include "krt/streams/CCompressedInputStream.h"
#include "krt/streams/CDynamicMemOutputStream.h"
#include "krt/streams/Streams.h"
#include "krt/strings/CRC32.h"

namespace vdl {
namespace krt {
namespace io {

namespace {

// Smallest encodings: an identifier takes at least 8 bytes, a folder record
// two identifiers. A file record's trailing fields may be cut off (they read
// as empty and zero), so only its time is counted.
constexpr uint32_t kPakMinIdBytes = 8;
// The minimum sizes let a stored count be checked against the bytes left before memory is reserved
// for it. With 100 bytes left, 7 folders would need at least 112, so the header is refused.
constexpr uint32_t kPakMinFolderBytes = 2 * kPakMinIdBytes;
constexpr uint32_t kPakMinFileBytes = 8;

uint32_t PakRemaining(const CMemInputStream& stream) {
    return stream.GetSize() - stream.GetPosition();
}

bool PakReadU32(CMemInputStream& stream, uint32_t& value) {
    uint8_t bytes[4];
    if (stream.Read(bytes, 4) != 4) return false;
    // Low byte first and put together by hand, so the host's byte order does not matter: 01 02 00
    // 00 reads as 513. A short read leaves `value` unchanged.
    value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
            uint32_t(bytes[3]) << 24;
    return true;
}

bool PakWriteU32(IOutputStream& stream, uint32_t value) {
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                              uint8_t(value >> 24)};
    return stream.Write(bytes, 4) == 4;
}

// Identifier: u32 length L (at most 1023), L bytes, a zero byte, zero padding
// to a multiple of 4. Succeeds when the length and at least L + 1 bytes could
// be read; `out` is the first L bytes (empty after a failed length).
bool PakReadId(HStringNS& out, CMemInputStream& stream) {
    uint32_t length = 0;
    if (!PakReadU32(stream, length) || length > CPackagerFileSystem::kMaxIdLength) {
        out = HStringNS();
        return false;
    }
    char text[CPackagerFileSystem::kMaxIdLength + 1];
    const uint32_t wanted = length + 1;
    uint32_t got = stream.Read(text, wanted);
    // The padding counts the zero byte but not the length word: length 5 makes 6 bytes and needs 2
    // more, length 3 makes 4 and needs none. The padding read is not checked, so an identifier cut
    // off inside its padding still counts.
    const uint32_t padding = (4 - wanted % 4) % 4;
    if (got == wanted && padding != 0) {
        uint8_t pad[3];
        stream.Read(pad, padding);
    }
    if (got < wanted) {
        out = HStringNS();
        return false;
    }
    out = HStringNS(text, length);
    return true;
}

bool PakWriteId(IOutputStream& stream, const char* text, uint32_t length) {
    if (length > CPackagerFileSystem::kMaxIdLength) return false;
    static const uint8_t kZeros[4] = {0, 0, 0, 0};
    // With the closing zero this writes one to four zeros, which is why kZeros has four bytes.
    // Length 3 needs one, length 4 needs all four.
    const uint32_t padding = (4 - (length + 1) % 4) % 4;
    return PakWriteU32(stream, length) && stream.Write(text, length) == length &&
           stream.Write(kZeros, 1 + padding) == 1 + padding;
}

template <class S>
bool PakWriteId(IOutputStream& stream, const S& text) {
    return PakWriteId(stream, text.GetText(), text.GetLength());
}

bool PakIsSeparator(char c) { return c == '/' || c == '\\'; }

// One path component that stays where it is put: not empty, not "." or "..",
// no separator.
bool PakIsSafeComponent(const char* text, uint32_t length) {
    if (length == 0) return false;
    if (text[0] == '.' && (length == 1 || (length == 2 && text[1] == '.'))) return false;
    for (uint32_t i = 0; i < length; ++i) {
        if (PakIsSeparator(text[i])) return false;
    }
    return true;
}

// A folder path in normal form that stays below the package's root: empty, or
// safe components each followed by '/', and relative.
bool PakIsSafeFolderPath(const char* text, uint32_t length) {
    if (length == 0) return true;
    // "a/b/" passes. "a" fails for its lack of a final '/', "a//b/" for an empty component and
    // "a/../" for the "..".
    if (text[length - 1] != '/' || !CPath::IsRelative(text)) return false;
    uint32_t start = 0;
    for (uint32_t i = 0; i < length; ++i) {
        if (text[i] == '/') {
            if (!PakIsSafeComponent(text + start, i - start)) return false;
            start = i + 1;
        } else if (text[i] == '\\') {
            return false;
        }
    }
    return true;
}

// A file's name and extension: neither may hold a separator, and together
// they may not name "." or "..".
bool PakIsSafeFileName(const HStringNS& name, const HStringNS& extension) {
    // Each part is searched for separators by itself; an empty name with an empty extension
    // passes, so callers that need a name test for that themselves.
    for (const HStringNS* part : {&name, &extension}) {
        const char* text = part->GetText();
        for (uint32_t i = 0; i < part->GetLength(); ++i) {
            if (PakIsSeparator(text[i])) return false;
        }
    }
    if (extension.GetLength() == 0) {
        const char* text = name.GetText();
        const uint32_t length = name.GetLength();
        if (length == 1 && text[0] == '.') return false;
        if (length == 2 && text[0] == '.' && text[1] == '.') return false;
    }
    return true;
}

char PakFold(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool PakStartsWithNoCase(const char* text, uint32_t length, const char* prefix, uint32_t count) {
    if (count > length) return false;
    for (uint32_t i = 0; i < count; ++i) {
        if (PakFold(text[i]) != PakFold(prefix[i])) return false;
    }
    return true;
}

// `path` without its first `count` characters (empty when shorter).
HStringNS PakDropPrefix(const HStringNS& path, uint32_t count) {
    if (count == 0) return path;
    // Dropping 2 characters from "a/b/" leaves "b/"; dropping 4 or more leaves the empty root
    // path.
    if (path.GetLength() <= count) return HStringNS();
    return HStringNS(path.GetText() + count, path.GetLength() - count);
}

// The parent of a normal-form folder path ("a/b/" gives "a/", "a/" gives "").
HStringNS PakParentOf(const HStringNS& path) {
    const uint32_t length = path.GetLength();
    if (length < 2) return HStringNS();
    const char* text = path.GetText();
    // Starts on the final '/' so that it does not end the search at once. For "a/b/" the cut goes
    // from 3 to 2 and stops there, behind the first '/'.
    uint32_t cut = length - 1;
    while (cut > 0 && text[cut - 1] != '/') --cut;
    return HStringNS(text, cut);
}

// The last component of a normal-form folder path, without its '/'.
HStringNS PakLastComponent(const HStringNS& path) {
    const uint32_t length = path.GetLength();
    if (length < 2) return HStringNS();
    const char* text = path.GetText();
    uint32_t start = length - 1;
    while (start > 0 && text[start - 1] != '/') --start;
    return HStringNS(text + start, length - 1 - start);
}

HStringNS PakToNS(const HStringCS& text) {
    HStringNS out;
    out = text;
    return out;
}

uint64_t PakReadTime(CMemInputStream& stream, bool& ok) {
    uint8_t bytes[8];
    ok = stream.Read(bytes, 8) == 8;
    uint64_t value = 0;
    // Goes from the last byte to the first, so that byte 0 ends up lowest, matching the order
    // WriteHeader uses. The result counts only when `ok` is true.
    for (int i = 7; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

}  // namespace

// ---------------------------------------------------------------------------
// Folder records

bool CPackagerFileSystem::CFolder::Read(CMemInputStream& stream, CPakDFilesManager& manager,
                                        uint32_t baseLength, const HStringNS& folderKey) {
    // Reads one record: parent path, files, then subfolder names. A false result makes _ReadHeader
    // fail as a whole. Counts that cannot be read become zero, so a record that ends after its
    // parent path loads as an empty folder.
    HStringNS parent;
    if (!PakReadId(parent, stream)) return false;
    // The parent follows from the key; the stored text only has to be read.
    mParentPath = PakParentOf(folderKey);
    (void)baseLength;

    uint32_t count = 0;
    if (!PakReadU32(stream, count)) count = 0;
    if (uint64_t(count) * kPakMinFileBytes > PakRemaining(stream)) return false;
    if (!mFiles.reserve(count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        bool haveTime = false;
        const uint64_t packed = PakReadTime(stream, haveTime);
        CFileInfo info;
        // A record whose time is cut off gets the current time instead.
        info.mModified = haveTime ? TDateTime(packed) : TDateTime::Now();
        info.mEntry = nullptr;
        HStringNS path, name, extension;
        // The three results are not tested: a failed read leaves the part empty and the record is
        // kept. The stored path is read only to move the stream on; the key uses `folderKey`,
        // which may have lost the base folder, so that FindFile finds the record under the folder
        // it is filed in.
        PakReadId(path, stream);
        PakReadId(name, stream);
        PakReadId(extension, stream);
        if (!PakIsSafeFileName(name, extension)) return false;
        THashValue<4> digest;
        if (stream.Read(digest.mBytes, 16) != 16) digest.Clear();
        // An all-zero digest marks a file without content. Its entry stays null, and WriteHeader
        // turns a null entry back into zeros.
        if (!digest.IsZero()) info.mEntry = manager.FindEntry(digest);
        CFileIdNS key;
        key.mFolderNS = folderKey;
        key.mNameNS = name;
        key.mExtensionNS = extension;
        if (mFiles.push_back(key, info) == nullptr) return false;
    }
    mFiles.sort();

    count = 0;
    if (!PakReadU32(stream, count)) count = 0;
    if (uint64_t(count) * kPakMinIdBytes > PakRemaining(stream)) return false;
    if (!mSubFolders.reserve(count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        HStringNS name;
        if (!PakReadId(name, stream) || name.IsEmpty()) {
            // An unreadable or empty name is counted and passed over, and _ReadHeader adds up the
            // counts. A name that can be read but is not a plain component fails the whole record
            // instead.
            ++mSkippedNames;
            continue;
        }
        if (!PakIsSafeComponent(name.GetText(), name.GetLength())) return false;
        mSubFolders.push_back(name);
    }
    // A subfolder listed twice would be walked twice at every level below.
    if (mSubFolders.size() > 1) {
        dtl::svector<const void*> items;
        if (!items.reserve(mSubFolders.size())) return false;
        // Compares string items instead of texts, which relies on equal names having the same
        // item. Sorting brings duplicates next to each other, so one pass over neighbours finds
        // them.
        for (const HStringNS& name : mSubFolders) items.push_back(name.GetItem());
        dtl::sort(items.begin(), items.end());
        for (uint32_t i = 1; i < items.size(); ++i) {
            if (items[i] == items[i - 1]) return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Construction

CPackagerFileSystem::CPackagerFileSystem(const CFileId& packageId, const CPath& baseFolder,
                                         bool chooseBase)
    : mPackageId(packageId),
      mBaseFolder(PakToNS(baseFolder.GetString())),
      mReadOnly(true),
      mOutput(nullptr),
      mDecompressor(nullptr),
      mOpenKind(EOpen::None),
      mDirty(false),
      mHeaderValid(false),
      mChooseBase(chooseBase),
      mSkippedNames(0),
      mDataFiles(packageId.mPath, packageId.mFileName.mName, CPakDFilesManager::kNoLimit) {
    mFolderPool.Init(kFolderPageSize, "CPackagerFileSystem::Folders", 0);
    void* memory = mem::Alloc(sizeof(CCompressedInputStream), mem::POOL_DEFAULT);
    // If this allocation fails, mDecompressor stays null and OpenInputStream refuses every file,
    // while names, times and sizes can still be looked up.
    if (memory != nullptr) mDecompressor = new (memory) CCompressedInputStream(nullptr);
    mHeaderValid = _ReadHeader();
}

CPackagerFileSystem::CPackagerFileSystem(const CFileId& packageId, uint32_t sizeLimit)
    : mPackageId(packageId),
      mReadOnly(false),
      mOutput(nullptr),
      mDecompressor(nullptr),
      mOpenKind(EOpen::None),
      mDirty(true),
      mHeaderValid(false),
      mChooseBase(false),
      mSkippedNames(0),
      mDataFiles(packageId.mPath, packageId.mFileName.mName, sizeLimit) {
    mFolderPool.Init(kFolderPageSize, "CPackagerFileSystem::Folders", 0);
    void* memory = mem::Alloc(sizeof(CCompressedInputStream), mem::POOL_DEFAULT);
    if (memory != nullptr) mDecompressor = new (memory) CCompressedInputStream(nullptr);
    memory = mem::Alloc(sizeof(CDynamicMemOutputStream), mem::POOL_DEFAULT);
    // Reused for each file written. Without it OpenOutputStream refuses, but the package can still
    // be read.
    if (memory != nullptr) mOutput = new (memory) CDynamicMemOutputStream(kBufferCapacity);
    IStdFilesystem* fs = IStdFilesystem::Create();
    // There are three cases. A header that loads is edited further; a file that exists but does
    // not load turns the object read-only; and with no file a new package begins, dirty from the
    // start so that a forced flush writes a header even when no file was added.
    if (_ReadHeader()) {
        mHeaderValid = true;
    } else if (fs->FileExists(mPackageId)) {
        // Never replace a header that could not be read: it may be all that
        // is left of the package.
        ClearFolders();
        mReadOnly = true;
        mDirty = false;
    } else {
        mHeaderValid = true;
        mDirty = true;
        if (!mPackageId.mPath.IsEmpty()) fs->CreateFolder(mPackageId.mPath);
    }
}

CPackagerFileSystem::~CPackagerFileSystem() {
    // Must come before the folders are cleared, because WriteHeader walks them. Its result is lost
    // here, so a caller who needs to know whether the header was written has to call Flush first.
    _FlushHeader(true);
    if (mOutput != nullptr) {
        mOutput->~CDynamicMemOutputStream();
        mem::Free(mOutput);
    }
    if (mDecompressor != nullptr) {
        mDecompressor->~CCompressedInputStream();
        mem::Free(mDecompressor);
    }
    ClearFolders();
}

CPackagerFileSystem::CFolder* CPackagerFileSystem::NewFolder() {
    CFolder* folder = mFolderPool.Alloc();
    // The pool hands out raw memory: the object is constructed in place, and DestroyFolder has to
    // run its destructor before giving the memory back.
    return folder != nullptr ? new (folder) CFolder() : nullptr;
}

void CPackagerFileSystem::DestroyFolder(CFolder* folder) {
    if (folder == nullptr) return;
    folder->~CFolder();
    mFolderPool.Free(folder);
}

void CPackagerFileSystem::ClearFolders() {
    // The map holds only pointers, so the folder objects are destroyed before the map is emptied.
    for (auto& item : mFolders) DestroyFolder(item.second);
    mFolders.destroyall();
}

// ---------------------------------------------------------------------------
// Header

bool CPackagerFileSystem::_ReadHeader() {
    // The header holds a version word, the data file table, the top-level names and the folder
    // records, with a CRC32 of all that in the last four bytes. From the file read on, `ok`
    // carries the first failure past the later steps, so that the buffer is freed in one place at
    // the end.
    ++mChangeCount;
    mSkippedNames = 0;
    IStdFilesystem* fs = IStdFilesystem::Create();
    CFile* file = fs->OpenFile(mPackageId, OPEN_READ);
    if (file == nullptr) return false;
    const uint32_t size = file->GetSize();
    // The lower bound keeps size - 4 from wrapping around.
    if (size <= 3 || size > kMaxHeaderBytes) {
        fs->CloseFile(file);
        return false;
    }
    uint8_t* buffer = static_cast<uint8_t*>(mem::Alloc(size, mem::POOL_DEFAULT));
    if (buffer == nullptr) {
        fs->CloseFile(file);
        return false;
    }
    const uint32_t bodySize = size - 4;
    bool ok = file->Read(buffer, size) == size;
    fs->CloseFile(file);
    if (ok) {
        const uint32_t stored = uint32_t(buffer[bodySize]) | uint32_t(buffer[bodySize + 1]) << 8 |
                                uint32_t(buffer[bodySize + 2]) << 16 |
                                uint32_t(buffer[bodySize + 3]) << 24;
        // Nothing is parsed until the checksum matches. In a 10-byte file the body is bytes 0 to 5
        // and the checksum bytes 6 to 9.
        ok = ComputeCRC32(buffer, bodySize) == stored;
    }
    CMemInputStream stream(buffer, bodySize);
    uint32_t magic = 0;
    ok = ok && PakReadU32(stream, magic) && magic == HEADER_VERSION;
    ok = ok && mDataFiles.Load(stream, mReadOnly);

    // Top-level names: only the auto-chosen base folder uses them.
    uint32_t topCount = 0;
    ok = ok && PakReadU32(stream, topCount) &&
         uint64_t(topCount) * kPakMinIdBytes <= PakRemaining(stream);
    HStringNS topName;
    for (uint32_t i = 0; ok && i < topCount; ++i) {
        ok = PakReadId(topName, stream) &&
             PakIsSafeComponent(topName.GetText(), topName.GetLength());
    }
    // A reader that may choose its base takes the only top-level folder, so a package with the
    // single top folder "data" is read as if that folder were its root. With two or more names the
    // base stays empty.
    if (ok && mReadOnly && mChooseBase && mBaseFolder.IsEmpty() && topCount == 1) {
        CPath base;
        base.Set(topName.GetText(), true);
        mBaseFolder = PakToNS(base.GetString());
    }

    // The folder count may be missing when nothing follows.
    uint32_t folderCount = 0;
    if (ok && PakRemaining(stream) != 0) {
        ok = PakReadU32(stream, folderCount) &&
             uint64_t(folderCount) * kPakMinFolderBytes <= PakRemaining(stream) &&
             mFolders.reserve(folderCount);
    }
    // Only a reader shortens paths. A writer keeps them whole, because WriteHeader stores the keys
    // as they are and the base would be lost.
    const uint32_t baseLength = mReadOnly ? mBaseFolder.GetLength() : 0;
    for (uint32_t i = 0; ok && i < folderCount; ++i) {
        HStringNS path;
        ok = PakReadId(path, stream) && PakIsSafeFolderPath(path.GetText(), path.GetLength());
        if (!ok) break;
        CFolder* folder = NewFolder();
        if (folder == nullptr) {
            ok = false;
            break;
        }
        bool keep = true;
        if (baseLength > 0) {
            // With the base "data/", the path "data/" is kept under the empty key and "data/a/"
            // under "a/", while "d/" and "other/" are left out.
            keep = path.GetLength() <= baseLength
                       ? path == mBaseFolder
                       : PakStartsWithNoCase(path.GetText(), path.GetLength(),
                                             mBaseFolder.GetText(), baseLength);
        }
        const HStringNS key = keep ? PakDropPrefix(path, baseLength) : path;
        // A folder outside the base is read too and then thrown away: records carry no total size,
        // so the next one can be found only by reading this one to its end.
        ok = folder->Read(stream, mDataFiles, keep ? baseLength : 0, key);
        mSkippedNames += folder->mSkippedNames;
        if (!ok || !keep) {
            DestroyFolder(folder);
            continue;
        }
        // From here the map owns the folder; if it cannot be added, it is destroyed at once.
        if (mFolders.push_back(key, folder) == nullptr) {
            DestroyFolder(folder);
            ok = false;
        }
    }
    mFolders.sort();
    // A repeated folder path keeps one record.
    for (uint32_t i = 1; i < mFolders.size();) {
        // The sort has put equal paths side by side. After an erase the next item moves into
        // position i, so i advances only when nothing was erased.
        if (mFolders[i].first == mFolders[i - 1].first) {
            DestroyFolder(mFolders[i].second);
            mFolders.erase(&mFolders[i]);
        } else {
            ++i;
        }
    }
    mem::Free(buffer);
    if (ok) mDirty = false;
    return ok;
}

bool CPackagerFileSystem::WriteHeader(CDynamicMemOutputStream& out) {
    // Writes the parts in the order _ReadHeader expects, so a change to one method needs the same
    // change in the other.
    bool ok = PakWriteU32(out, HEADER_VERSION) && mDataFiles.Save(&out);
    const CFolder* root = FindFolder(HStringNS());
    if (root != nullptr) {
        // The top-level names are the subfolders of the root, which is kept under the empty path.
        // A package with no root folder yet writes a count of zero.
        ok = ok && PakWriteU32(out, root->mSubFolders.size());
        for (const HStringNS& name : root->mSubFolders) ok = ok && PakWriteId(out, name);
    } else {
        ok = ok && PakWriteU32(out, 0);
    }
    ok = ok && PakWriteU32(out, mFolders.size());
    for (const auto& item : mFolders) {
        if (!ok) break;
        const CFolder* folder = item.second;
        ok = PakWriteId(out, item.first) && PakWriteId(out, folder->mParentPath) &&
             PakWriteU32(out, folder->mFiles.size());
        for (const auto& file : folder->mFiles) {
            if (!ok) break;
            uint8_t time[8];
            const uint64_t packed = file.second.mModified.GetPacked();
            for (int b = 0; b < 8; ++b) time[b] = uint8_t(packed >> (8 * b));
            THashValue<4> digest;
            digest.Clear();
            if (file.second.mEntry != nullptr) digest = file.second.mEntry->mHash;
            ok = out.Write(time, 8) == 8 && PakWriteId(out, file.first.mFolderNS) &&
                 PakWriteId(out, file.first.mNameNS) && PakWriteId(out, file.first.mExtensionNS) &&
                 out.Write(digest.mBytes, 16) == 16;
        }
        ok = ok && PakWriteU32(out, folder->mSubFolders.size());
        for (const HStringNS& name : folder->mSubFolders) ok = ok && PakWriteId(out, name);
    }
    if (ok) {
        // Computed before it is appended, so the checksum covers everything except itself.
        const uint32_t crc = ComputeCRC32(out.GetData(), out.GetSize());
        ok = PakWriteU32(out, crc);
    }
    return ok;
}

bool CPackagerFileSystem::_FlushHeader(bool force) {
    if (mReadOnly) return false;
    // Without `force`, a dirty header waits until the data files ask for a flush; with it, either
    // reason is enough. Having nothing to write counts as success, but a read-only package gives
    // false.
    if (!(mDirty && force) && !mDataFiles.NeedFlush()) return true;
    // Data goes out before the header, so that a new header is not written when the contents it
    // names could not be flushed.
    if (!mDataFiles.Flush()) return false;

    CDynamicMemOutputStream out(kBufferCapacity);
    if (!WriteHeader(out)) return false;

    // Write a temporary file beside the header, then rename it over the header.
    IStdFilesystem* fs = IStdFilesystem::Create();
    CFileId temporary(mPackageId.mPath, CFileName(mPackageId.mFileName.mName.GetText(), "pakh.tmp"));
    CFile* file = fs->OpenFile(temporary, OPEN_WRITE);
    if (file == nullptr) return false;
    bool ok = file->Write(out.GetData(), out.GetSize()) == out.GetSize() && file->Flush();
    // CloseFile comes first in the expression so that the file is closed even after a failed
    // write.
    ok = fs->CloseFile(file) && ok;
    if (ok) {
        // The old header stays in place until the rename succeeds. Names too long to form come
        // back empty and count as failures.
        const HStringCS from = temporary.GetFullName();
        const HStringCS to = mPackageId.GetFullName();
        ok = !from.IsEmpty() && !to.IsEmpty() && std::rename(from.GetText(), to.GetText()) == 0;
    }
    if (!ok) {
        fs->RemoveFile(temporary);
        return false;
    }
    // Waits for the rename, because until then the header on disk still refers to the entries that
    // were removed.
    mDataFiles.ReleasePendingHoles();
    mDirty = false;
    return true;
}

// ---------------------------------------------------------------------------
// Lookups

CPackagerFileSystem::CFolder* CPackagerFileSystem::FindFolder(const HStringNS& path) const {
    const auto* item = mFolders.find(path);
    return item != nullptr ? item->second : nullptr;
}

dtl::pair<CFileIdNS, CPackagerFileSystem::CFileInfo>* CPackagerFileSystem::FindFile(
    const CFileId& fileId, CFolder** folderOut) const {
    CFolder* folder = FindFolder(PakToNS(fileId.mPath.GetString()));
    // Set even when the file is not found, and null when the folder is not found either. The
    // returned pointer leads into the folder's own list, so it must not be kept across changes to
    // that list.
    if (folderOut != nullptr) *folderOut = folder;
    if (folder == nullptr) return nullptr;
    const CFileIdNS key(fileId);
    return folder->mFiles.find(key);
}

bool CPackagerFileSystem::FileExists(const CFileId& fileId) {
    return FindFile(fileId, nullptr) != nullptr;
}

bool CPackagerFileSystem::GetUniqueId(const CFileId& fileId, TUniqueId* uniqueId) {
    if (uniqueId == nullptr) return false;
    uniqueId->mFileId = fileId;
    uniqueId->mContainerId = mPackageId;
    uniqueId->mOffset = 0;
    const auto* file = FindFile(fileId, nullptr);
    // By now the ids are filled in and the offset is zero, even though the call fails for a file
    // without stored content.
    if (file == nullptr || file->second.mEntry == nullptr) return false;
    uniqueId->mOffset = CPakDFilesManager::GetOffset(file->second.mEntry);
    return true;
}

bool CPackagerFileSystem::GetFileMD5(const CFileId& fileId, THashValue<4>& digest) {
    const auto* file = FindFile(fileId, nullptr);
    if (file == nullptr || file->second.mEntry == nullptr) return false;
    digest = *CPakDFilesManager::GetHash(file->second.mEntry);
    return true;
}

bool CPackagerFileSystem::GetFileModifiedTime(const CFileId& fileId, TDateTime& time) {
    const auto* file = FindFile(fileId, nullptr);
    if (file == nullptr) return false;
    time = file->second.mModified;
    return true;
}

bool CPackagerFileSystem::GetFileSize(const CFileId& fileId, unsigned& size) {
    const auto* file = FindFile(fileId, nullptr);
    if (file == nullptr || file->second.mEntry == nullptr) return false;
    size = CPakDFilesManager::GetSize(file->second.mEntry);
    return true;
}

bool CPackagerFileSystem::EnumeratePath(const CPath& path, dtl::vector<CFileName>& files,
                                        dtl::vector<CPath>& folders) const {
    CFolder* folder = FindFolder(PakToNS(path.GetString()));
    // An unknown folder adds nothing to the lists and still gives true, so the result does not
    // tell whether the folder exists.
    if (folder == nullptr) return true;
    for (auto& item : folder->mFiles) {
        CFileIdNS& key = item.first;
        if (key.mFileId.mFileName.IsEmpty() && key.mFileId.mPath.IsEmpty()) {
            // Records read from a header get their case-sensitive part on first listing.
            CFileId id;
            id.mPath.Set(key.mFolderNS.GetText(), true);
            id.mFileName = CFileName(key.mNameNS.GetText(), key.mExtensionNS.GetText());
            key.mFileId = id;
        }
        files.push_back(key.mFileId.mFileName);
    }
    for (const HStringNS& name : folder->mSubFolders) {
        CPath sub;
        sub.Set(name.GetText(), true);
        folders.push_back(sub);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Streams

void CPackagerFileSystem::ReportDamage(const CFileId& fileId, const char* reason) const {
    if (mDamageReporter != nullptr) mDamageReporter(fileId, reason, mDamageContext);
}

void CPackagerFileSystem::CEntryStream::Start(CCompressedInputStream* decoder, uint32_t size) {
    // The same stream object serves each opened file, so Start has to reset what the last one
    // left. mSize is the recorded size that Read measures the decoder's output against.
    mDecoder = decoder;
    mSize = size;
    mRead = 0;
    mFailed = false;
    mEndChecked = false;
}

unsigned CPackagerFileSystem::CEntryStream::Read(void* data, unsigned length) {
    if (mDecoder == nullptr || mFailed || data == nullptr || length == 0) return 0;
    const uint32_t left = mSize - mRead;
    if (left == 0) {
        CheckEnd();
        return 0;
    }
    // Never asks for more than the recorded size. For a file of 10 bytes read in blocks of 8, the
    // first call asks for 8 and the second for 2, after which the end is checked.
    const unsigned wanted = length < left ? length : left;
    const unsigned got = mDecoder->Read(data, wanted);
    mRead += got;
    if (got < wanted) {
        char reason[96];
        std::snprintf(reason, sizeof reason, "its stored content inflates to %u of the %u bytes recorded",
                      unsigned(mRead), unsigned(mSize));
        // The bytes that did arrive are still returned, but every later read gives zero. A caller
        // who must know that the content is whole has to compare the total, as CheckFile does.
        mFailed = true;
        mOwner.ReportDamage(mOwner.mOpenId, reason);
        return got;
    }
    // The last bytes are handed out only once the stream's end checked out.
    if (mRead == mSize && !CheckEnd()) return 0;
    return got;
}

bool CPackagerFileSystem::CEntryStream::CheckEnd() {
    if (mEndChecked) return !mFailed;
    // The end is judged once and the answer kept, so damage is reported a single time however
    // often Read is called afterwards.
    mEndChecked = true;
    uint8_t extra = 0;
    const char* reason = nullptr;
    // Asks for one byte beyond the recorded size. Getting one means the content is too long; only
    // when none comes does IsComplete decide.
    if (mDecoder->Read(&extra, 1) != 0) {
        reason = "its stored content inflates to more bytes than recorded";
    } else if (!mDecoder->IsComplete()) {
        reason = "its compressed stream lacks its final checksum or the checksum does not match";
    }
    if (reason == nullptr) return true;
    mFailed = true;
    mOwner.ReportDamage(mOwner.mOpenId, reason);
    return false;
}

IInputStream* CPackagerFileSystem::OpenInputStream(const CFileId& fileId) {
    const auto* file = FindFile(fileId, nullptr);
    // A second stream is refused while one is open, because both would use the same decoder and
    // stream object. A file without an entry has nothing to decode and cannot be opened either.
    if (file == nullptr || mOpenKind != EOpen::None || file->second.mEntry == nullptr ||
        mDecompressor == nullptr)
        return nullptr;
    const CPakDFilesManager::TEntry* entry = file->second.mEntry;
    IInputStream* source = mDataFiles.GetInputStream(entry);
    if (source == nullptr) {
        char reason[1200];
        std::snprintf(reason, sizeof reason, "its data file %s cannot be read",
                      mDataFiles.GetDataFileName(entry->mDataFile).GetText());
        ReportDamage(fileId, reason);
        return nullptr;
    }
    mDecompressor->Reset(source);
    if (!mDecompressor->IsOk()) {
        // Undecodable stored bytes: report, keep the file.
        mDecompressor->Reset(nullptr);
        ReportDamage(fileId, "its compressed stream has no valid header");
        return nullptr;
    }
    mOpenFile = file->first;
    mOpenId = fileId;
    // Set only after the checks have passed, so a failed open leaves the package free for the next
    // one. mOpenId is the id that later damage reports name.
    mOpenKind = EOpen::Input;
    mEntryStream.Start(mDecompressor, CPakDFilesManager::GetSize(entry));
    return &mEntryStream;
}

bool CPackagerFileSystem::CloseInputStream(IInputStream* stream) {
    // Accepts only the stream that OpenInputStream gave out, and only while it is open, so a
    // second close gives false.
    if (stream == nullptr || stream != &mEntryStream || mOpenKind != EOpen::Input) return false;
    mEntryStream.Stop();
    mDecompressor->Reset(nullptr);
    mOpenFile = CFileIdNS();
    mOpenId = CFileId();
    mOpenKind = EOpen::None;
    return true;
}

bool CPackagerFileSystem::CheckFile(const CFileId& fileId) {
    const auto* file = FindFile(fileId, nullptr);
    if (file == nullptr) return false;
    // A file without stored content has nothing to check and counts as whole. For others the check
    // needs the shared stream, so it gives false while another stream is open.
    if (file->second.mEntry == nullptr) return true;
    IInputStream* stream = OpenInputStream(fileId);
    if (stream == nullptr) return false;
    uint8_t buffer[0x4000];
    uint64_t total = 0;
    for (;;) {
        const unsigned got = stream->Read(buffer, sizeof buffer);
        if (got == 0) break;
        total += got;
    }
    // A whole read ends with a zero-length read, which checks the stream's end.
    const bool whole = !mEntryStream.Failed() && total == CPakDFilesManager::GetSize(file->second.mEntry);
    CloseInputStream(stream);
    return whole;
}

void CPackagerFileSystem::GetFiles(dtl::vector<CFileId>& files) const {
    for (const auto& folder : mFolders) {
        for (const auto& item : folder.second->mFiles) {
            const CFileIdNS& key = item.first;
            CFileId id;
            // The ids are relative to the package's root, or to its base folder when one was
            // stripped.
            id.mPath.Set(key.mFolderNS.GetText(), true);
            id.mFileName = CFileName(key.mNameNS.GetText(), key.mExtensionNS.GetText());
            files.push_back(id);
        }
    }
}

IOutputStream* CPackagerFileSystem::OpenOutputStream(const CFileId& fileId, EOpenMode mode) {
    // Appending is refused because the buffer starts empty and closing replaces the whole content.
    if (mReadOnly || mode == OPEN_APPEND || mOpenKind != EOpen::None || mOutput == nullptr)
        return nullptr;
    const HStringCS& folder = fileId.mPath.GetString();
    const HStringCS& name = fileId.mFileName.mName;
    const HStringCS& extension = fileId.mFileName.mExtension;
    // Folder and name pass the same tests that a header's records do, so that the written header
    // can be read again. The length limits matter for later flushes too: PakWriteId refuses longer
    // texts, and one such name would stop the header from being written.
    if (!PakIsSafeFolderPath(folder.GetText(), folder.GetLength()) ||
        folder.GetLength() > kMaxIdLength || name.GetLength() > kMaxIdLength ||
        extension.GetLength() > kMaxIdLength || fileId.mFileName.IsEmpty() ||
        !PakIsSafeFileName(PakToNS(name), PakToNS(extension)))
        return nullptr;
    if (!_CreateFolder(fileId.mPath)) return nullptr;
    mOpenFile = CFileIdNS(fileId);
    mOpenKind = EOpen::Output;
    mOutput->Clear();
    return mOutput;
}

bool CPackagerFileSystem::CloseOutputStream(IOutputStream* stream) {
    if (stream == nullptr || stream != mOutput || mOpenKind != EOpen::Output) return false;
    // The key is copied and the open state ended before anything can fail, so each return below
    // leaves the package ready for another stream.
    const CFileIdNS key = mOpenFile;
    mOpenFile = CFileIdNS();
    mOpenKind = EOpen::None;
    CFolder* folder = FindFolder(key.mFolderNS);
    // Removing the folder's last other file may have dropped the folder meanwhile.
    if (folder == nullptr && _CreateFolder(key.mFileId.mPath)) folder = FindFolder(key.mFolderNS);
    // The new content is stored before the old one is released, so a failure
    // leaves the file as it was and equal contents stay where they are.
    CPakDFilesManager::TEntry* entry =
        folder != nullptr ? mDataFiles.AddNewEntry(mOutput->GetData(), mOutput->GetSize()) : nullptr;
    mOutput->Clear();
    if (entry == nullptr) return false;
    auto* record = folder->mFiles.find(key);
    if (record == nullptr) {
        record = folder->mFiles.push_back(key, CFileInfo{TDateTime::Now(), nullptr});
        if (record == nullptr) {
            // No record will point to the new entry, so it is given back.
            mDataFiles.RemoveEntry(entry);
            return false;
        }
    }
    if (record->second.mEntry != nullptr) mDataFiles.RemoveEntry(record->second.mEntry);
    ++mChangeCount;
    record->second.mEntry = entry;
    record->second.mModified = TDateTime::Now();
    mDirty = true;
    // Often writes nothing: unless the data files need a flush, the change stays in memory until
    // Flush or the destructor. The result is not passed on, because the file itself has been taken
    // in.
    _FlushHeader(false);
    return true;
}

bool CPackagerFileSystem::RemoveFile(const CFileId& fileId) {
    if (mReadOnly) return false;
    CFolder* folder = nullptr;
    auto* record = FindFile(fileId, &folder);
    if (record == nullptr) return false;
    // A file that is open for reading or writing cannot be removed.
    if (mOpenKind != EOpen::None && record->first == mOpenFile) return false;
    if (record->second.mEntry != nullptr) mDataFiles.RemoveEntry(record->second.mEntry);
    ++mChangeCount;
    // Copied first, because the erase destroys the record that holds it.
    HStringNS path = record->first.mFolderNS;
    folder->mFiles.erase(record);
    // Drop folders that became empty, up to (not including) the root.
    while (folder != nullptr && folder->mFiles.empty() && folder->mSubFolders.empty() &&
           !path.IsEmpty()) {
        // Parent path and name are taken before the folder is destroyed. If the last file of
        // "a/b/" goes, "a/b/" is dropped and "b" is taken out of "a/"; if "a/" is then empty it
        // goes the same way, and the empty root path ends the loop.
        const HStringNS parentPath = folder->mParentPath;
        const HStringNS name = PakLastComponent(path);
        mFolders.erase(path);
        DestroyFolder(folder);
        folder = FindFolder(parentPath);
        if (folder != nullptr) {
            for (HStringNS* sub = folder->mSubFolders.begin(); sub != folder->mSubFolders.end(); ++sub) {
                if (*sub == name) {
                    folder->mSubFolders.erase(sub);
                    break;
                }
            }
        }
        path = parentPath;
    }
    mDirty = true;
    _FlushHeader(false);
    return true;
}

bool CPackagerFileSystem::_CreateFolder(const CPath& path) {
    if (mReadOnly || !path.IsRelative()) return false;
    const HStringNS key = PakToNS(path.GetString());
    // Also ends the recursion, which makes the parents first: in an empty package "a/b/" creates
    // the root, then "a/", then "a/b/". Since a name is added to its parent only when the folder
    // has no record, repeated calls do not list it twice.
    if (FindFolder(key) != nullptr) return true;
    HStringNS parentPath;
    if (!key.IsEmpty()) {
        const CPath parent = path.GetParent();
        if (!_CreateFolder(parent)) return false;
        CFolder* parentFolder = FindFolder(PakToNS(parent.GetString()));
        if (parentFolder == nullptr) return false;
        const HStringNS name = PakToNS(path.GetName());
        if (parentFolder->mSubFolders.push_back(name) == nullptr) return false;
        parentPath = PakToNS(parent.GetString());
    }
    CFolder* folder = NewFolder();
    if (folder == nullptr) return false;
    folder->mParentPath = parentPath;
    if (mFolders.push_back(key, folder) == nullptr) {
        DestroyFolder(folder);
        return false;
    }
    return true;
}

bool CPackagerFileSystem::Flush() { return _FlushHeader(true); }

// ---------------------------------------------------------------------------
// Creation

namespace {

void PakPreparePackageId(CFileId& packageId) {
    // The package is opened through the standard file system and not through CFileSystem, so an
    // empty folder is replaced by the base folder here. An extension given by the caller is
    // replaced as well.
    packageId.mFileName.SetExtension("pakh");
    if (packageId.mPath.IsEmpty()) packageId.mPath = CFileSystem::GetInstance()->mBaseFolder;
}

}  // namespace

IFileSystem* CreatePackagerFilesystemForReading(CFileId packageId, CPath baseFolder) {
    PakPreparePackageId(packageId);
    // Null means that there is no such package or no memory. A header that exists but cannot be
    // read still gives an object, with mHeaderValid false.
    if (!IStdFilesystem::Create()->FileExists(packageId)) return nullptr;
    void* memory = mem::Alloc(sizeof(CPackagerFileSystem), mem::POOL_DEFAULT);
    if (memory == nullptr) return nullptr;
    return new (memory) CPackagerFileSystem(packageId, baseFolder);
}

IFileSystem* CreatePackagerFilesystemForWritting(CFileId packageId, uint32_t sizeLimit) {
    // Here the package need not exist, since the constructor starts a new one.
    PakPreparePackageId(packageId);
    void* memory = mem::Alloc(sizeof(CPackagerFileSystem), mem::POOL_DEFAULT);
    if (memory == nullptr) return nullptr;
    return new (memory) CPackagerFileSystem(packageId, sizeLimit);
}

void DestroyPackagerFilesystem(IFileSystem* fileSystem) {
    if (fileSystem == nullptr) return;
    // Unmounted first, so that CFileSystem keeps no pointer to the freed object. The explicit
    // destructor call and mem::Free match the way both creation functions build it, so this is
    // only for objects that came from them.
    CFileSystem::GetInstance()->RemoveFileSystem(fileSystem);
    fileSystem->~IFileSystem();
    mem::Free(fileSystem);
}

}  // namespace io
}  // namespace krt
}  // namespace vdl
