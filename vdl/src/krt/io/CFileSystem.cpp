/*
 * Routes each file request to the file system that owns its folder, either a mounted one or the
 * standard one. Resolve checks the file name, asks ResolveFolder for the owner and rewrites the
 * folder relative to the mount; ResolveFolder keeps its answers and calls SearchFileSystem when it
 * has none. Open streams are recorded with their owner, so that Close can hand them back to it.
 * Operations that may change files or the configuration raise mChangeCount, which GetChangeStamp
 * combines with the counts of the file systems below.
 */
#include "krt/io/CFileSystem.h"

#include <cstring>
#include <new>

#include "krt/io/IStdFileSystem.h"
#include "krt/mem/Mem.h"

namespace vdl {
namespace krt {
namespace io {

CFileSystem* CFileSystem::sInstance = nullptr;
// Outlives the instance: if End destroys one whose count is 7, the next GetInstance starts at 8.
uint32_t CFileSystem::sLastChangeCount = 0;

namespace {

inline char FoldPathChar(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool StartsWithNoCase(const CPath& path, const CPath& prefix) {
    // Folds ASCII letters only. An empty prefix matches every path.
    const uint32_t length = prefix.GetLength();
    if (path.GetLength() < length) return false;
    const char* a = path.GetText();
    const char* b = prefix.GetText();
    for (uint32_t i = 0; i < length; ++i) {
        if (FoldPathChar(a[i]) != FoldPathChar(b[i])) return false;
    }
    return true;
}

// A normal-form text that climbs above its starting folder.
bool ClimbsOut(const char* text) {
    // "../x" and ".." climb out, but "..x" does not, because its third character is neither '/'
    // nor the end.
    return text[0] == '.' && text[1] == '.' && (text[2] == '/' || text[2] == 0);
}

// A file name is one component: no separator, and not "." or "..". Tested on
// the full name as GetFullName forms it (empty when too long), without
// interning it.
bool IsPlainFileName(const CFileName& fileName) {
    const uint32_t nameLength = fileName.mName.GetLength();
    const uint32_t extensionLength = fileName.mExtension.GetLength();
    const uint64_t total = uint64_t(nameLength) + (extensionLength != 0 ? extensionLength + 1 : 0);
    if (total + 1 > CFileName::kFullNameSize) return true;
    char text[CFileName::kFullNameSize];
    std::memcpy(text, fileName.mName.GetText(), nameLength);
    uint32_t length = nameLength;
    if (extensionLength != 0) {
        text[length++] = '.';
        std::memcpy(text + length, fileName.mExtension.GetText(), extensionLength);
        length += extensionLength;
    }
    // The parts are tested joined because neither needs to look odd alone: an empty name with the
    // extension "." joins to "..".
    if ((length == 1 && text[0] == '.') || (length == 2 && text[0] == '.' && text[1] == '.')) {
        return false;
    }
    for (uint32_t i = 0; i < length; ++i) {
        if (text[i] == '/' || text[i] == '\\') return false;
    }
    return true;
}

}  // namespace

// A new instance counts on from the last one's count, so that no stamp it gives
// repeats one given before.
CFileSystem::CFileSystem() : mStdFilesystem(IStdFilesystem::Create()), mChangeCount(sLastChangeCount + 1) {}

CFileSystem::~CFileSystem() {
    sLastChangeCount = mChangeCount;
    IStdFilesystem::Destroy(mStdFilesystem);
}

CFileSystem* CFileSystem::GetInstance() {
    if (sInstance == nullptr) {
        // Built in a block from mem::Alloc, so End has to call the destructor and mem::Free itself
        // instead of using delete. A call after End builds a new instance.
        void* block = mem::Alloc(sizeof(CFileSystem), mem::POOL_DEFAULT);
        if (block == nullptr) return nullptr;
        sInstance = new (block) CFileSystem();
    }
    return sInstance;
}

void CFileSystem::End() {
    if (sInstance == nullptr) return;
    sInstance->~CFileSystem();
    mem::Free(sInstance);
    sInstance = nullptr;
}

bool CFileSystem::Init(const CPath& baseFolder) {
    // A new base folder sends relative paths elsewhere, so stamps taken earlier must no longer
    // match.
    ++mChangeCount;
    mBaseFolder = baseFolder;
    if (mBaseFolder.IsEmpty()) mBaseFolder = mStdFilesystem->GetWorkingFolder();
    return true;
}

void CFileSystem::AddFileSystem(IFileSystem* fileSystem) {
    if (fileSystem == nullptr) return;
    // A mount is listed once, so a single RemoveFileSystem is enough to take it out. The list
    // holds plain pointers and the destructor does not destroy the mounts; a mount has to be
    // removed before it is destroyed, as DestroyPackagerFilesystem does.
    for (IFileSystem* mounted : mFileSystems) {
        if (mounted == fileSystem) return;
    }
    mFileSystems.push_back(fileSystem);
    ++mChangeCount;
}

bool CFileSystem::RemoveFileSystem(IFileSystem* fileSystem) {
    const uint32_t count = mFileSystems.size();
    for (uint32_t i = 0; i < count; ++i) {
        if (mFileSystems[i] == fileSystem) {
            // The last mount fills the gap, so the order of the list can change. Order matters to
            // SearchFileSystem only when two mounts match equally well.
            mFileSystems[i] = mFileSystems[count - 1];
            mFileSystems.erase(mFileSystems.end() - 1);
            ++mChangeCount;
            return true;
        }
    }
    return false;
}

IFileSystem* CFileSystem::SearchFileSystem(const CPath& path, CPath& relative) {
    // The mount that leaves the shortest remainder wins, which is the deepest one. With mounts at
    // "/d/" and "/d/m/", the folder "/d/m/x/" leaves "m/x/" and "x/", so the second owns it. When
    // no mount matches, the standard file system is returned and `relative` is left as it came in;
    // ResolveFolder depends on that.
    IFileSystem* owner = mStdFilesystem;
    if (mFileSystems.empty()) return owner;
    CPath full;
    if (path.IsRelative()) {
        full = mBaseFolder;
        full.Compose(path);
    } else {
        full.Set(path.GetText(), true);
    }
    bool found = false;
    for (IFileSystem* mounted : mFileSystems) {
        const CPath working = mounted->GetWorkingFolder();
        if (!StartsWithNoCase(full, working)) continue;
        CPath inside = full;
        inside.RelativeTo(working);
        if (ClimbsOut(inside.GetText())) continue;
        // `found` is tested first because `relative` may come in with a text of its own, whose
        // length means nothing here. On equal lengths the earlier mount stays.
        if (!found || inside.GetLength() < relative.GetLength()) {
            owner = mounted;
            relative = inside;
            found = true;
        }
    }
    return owner;
}

IFileSystem* CFileSystem::SearchFileSystem(const CPath& path) {
    CPath relative;
    return SearchFileSystem(path, relative);
}

IFileSystem* CFileSystem::Resolve(const CFileId& fileId, CFileId& local) {
    // A null result means the request is refused, and the callers turn it into their own failure
    // value. The owner gets a folder relative to its mount; the standard file system gets the
    // folder as the caller wrote it.
    if (!IsPlainFileName(fileId.mFileName)) return nullptr;
    TResolvedFolder scratch;
    const TResolvedFolder* folder = ResolveFolder(fileId.mPath, scratch);
    if (folder->mRefused) return nullptr;
    local = fileId;
    if (folder->mInMount) local.mPath = folder->mRelative;
    return folder->mOwner;
}

// The kept answer for `folder`, worked out and kept when there is none; in
// `scratch` when the configuration has more mounts than are followed.
const CFileSystem::TResolvedFolder* CFileSystem::ResolveFolder(const CPath& folder, TResolvedFolder& scratch) {
    // The record of the configuration has room for kResolvedMounts mounts. With more than that,
    // changes could not be noticed, so each answer is worked out afresh in `scratch`.
    const bool keep = mFileSystems.size() <= kResolvedMounts;
    TResolvedFolder* entry = &scratch;
    if (keep) {
        if (!ResolvedFoldersHold()) ForgetResolvedFolders();
        const uintptr_t item = reinterpret_cast<uintptr_t>(folder.GetString().GetItem());
        // The string item's address picks the slot, without its low four bits. Two folders that
        // share a slot simply replace each other, which costs a new search but gives no wrong
        // answer, since the folder is compared before an entry is used.
        entry = &mResolvedFolders[(item >> 4) % kResolvedFolders];
        if (entry->mKnown && entry->mFolder == folder.GetString()) return entry;
    }
    entry->mFolder = folder.GetString();
    entry->mKnown = true;
    entry->mRefused = false;
    entry->mInMount = false;
    entry->mOwner = nullptr;
    if (folder.IsRelative()) {
        // Relative folders come from data: they stay inside the base folder.
        HStringCS normal;
        if (!CPath::NormalizePath(folder.GetText(), normal) || ClimbsOut(normal.GetText())) {
            entry->mRefused = true;
            return entry;
        }
    }
    entry->mRelative = folder;
    // mRelative starts as the folder itself, so a different text afterwards shows that a mount
    // took it. If a mount's relative text happens to equal the folder, mInMount stays false, but
    // Resolve then passes on the same text anyway.
    entry->mOwner = SearchFileSystem(folder, entry->mRelative);
    entry->mInMount = entry->mRelative != folder;
    return entry;
}

bool CFileSystem::ResolvedFoldersHold() const {
    // Checked on each lookup, working folders included, because a mount's working folder is read
    // from the mount and could differ from the one the kept answers were based on.
    if (mResolvedBase != mBaseFolder.GetString() || mResolvedMountCount != mFileSystems.size()) return false;
    for (uint32_t i = 0; i < mResolvedMountCount; ++i) {
        if (mResolvedMounts[i] != mFileSystems[i] ||
            mResolvedWorking[i] != mFileSystems[i]->GetWorkingFolder().GetString()) {
            return false;
        }
    }
    return true;
}

void CFileSystem::ForgetResolvedFolders() {
    for (TResolvedFolder& entry : mResolvedFolders) {
        entry = TResolvedFolder();
    }
    mResolvedBase = mBaseFolder.GetString();
    mResolvedMountCount = mFileSystems.size();
    // Runs only when the mounts fit the arrays. Slots beyond the current count are emptied so that
    // they keep no old mount or folder.
    for (uint32_t i = 0; i < kResolvedMounts; ++i) {
        mResolvedMounts[i] = i < mResolvedMountCount ? mFileSystems[i] : nullptr;
        mResolvedWorking[i] = i < mResolvedMountCount ? mFileSystems[i]->GetWorkingFolder().GetString() : HStringCS();
    }
}

IInputStream* CFileSystem::OpenInputStream(const CFileId& fileId) {
    CFileId local;
    IFileSystem* owner = Resolve(fileId, local);
    if (owner == nullptr) return nullptr;
    IInputStream* stream = owner->OpenInputStream(local);
    if (stream == nullptr) return nullptr;
    // Close accepts recorded streams only, so a stream that cannot be recorded is closed here and
    // the open fails.
    if (mInputStreams.push_back(stream, owner) == nullptr) {
        owner->CloseInputStream(stream);
        return nullptr;
    }
    return stream;
}

IOutputStream* CFileSystem::OpenOutputStream(const CFileId& fileId, EOpenMode mode) {
    CFileId local;
    IFileSystem* owner = Resolve(fileId, local);
    if (owner == nullptr) return nullptr;
    // Raised before the open, because a failed open may already have touched the file. A refused
    // name returns earlier and leaves the stamp alone.
    ++mChangeCount;
    IOutputStream* stream = owner->OpenOutputStream(local, mode);
    if (stream == nullptr) return nullptr;
    if (mOutputStreams.push_back(stream, owner) == nullptr) {
        owner->CloseOutputStream(stream);
        return nullptr;
    }
    return stream;
}

bool CFileSystem::Close(IInputStream* stream) {
    if (stream == nullptr) return true;
    auto* entry = mInputStreams.find(stream);
    if (entry == nullptr) return false;
    IFileSystem* owner = entry->second != nullptr ? entry->second : mStdFilesystem;
    // The owner is read out before the entry goes. After this a second Close of the same stream
    // finds no entry and returns false.
    mInputStreams.erase(entry);
    return owner->CloseInputStream(stream);
}

bool CFileSystem::Close(IOutputStream* stream) {
    if (stream == nullptr) return true;
    auto* entry = mOutputStreams.find(stream);
    if (entry == nullptr) return false;
    IFileSystem* owner = entry->second != nullptr ? entry->second : mStdFilesystem;
    mOutputStreams.erase(entry);
    // Counted again at closing, since an owner may store the content only now, as
    // CPackagerFileSystem does.
    ++mChangeCount;
    return owner->CloseOutputStream(stream);
}

bool CFileSystem::FileExists(const CFileId& fileId) {
    CFileId local;
    IFileSystem* owner = Resolve(fileId, local);
    return owner != nullptr && owner->FileExists(local);
}

bool CFileSystem::RemoveFile(const CFileId& fileId) {
    ++mChangeCount;
    CFileId local;
    IFileSystem* owner = Resolve(fileId, local);
    return owner != nullptr && owner->RemoveFile(local);
}

bool CFileSystem::RenameFile(const CFileId& from, const CFileId& to) {
    ++mChangeCount;
    CFileId localFrom;
    CFileId localTo;
    IFileSystem* owner = Resolve(from, localFrom);
    // Both names must belong to one owner; a rename from one file system to another returns false
    // and moves nothing.
    return owner != nullptr && Resolve(to, localTo) == owner && owner->RenameFile(localFrom, localTo);
}

bool CFileSystem::GetUniqueId(const CFileId& fileId, TUniqueId* uniqueId) {
    CFileId local;
    IFileSystem* owner = Resolve(fileId, local);
    return owner != nullptr && uniqueId != nullptr && owner->GetUniqueId(local, uniqueId);
}

bool CFileSystem::GetFileMD5(const CFileId& fileId, THashValue<4>& digest) {
    CFileId local;
    IFileSystem* owner = Resolve(fileId, local);
    return owner != nullptr && owner->GetFileMD5(local, digest);
}

bool CFileSystem::GetFileModifiedTime(const CFileId& fileId, TDateTime& time) {
    CFileId local;
    IFileSystem* owner = Resolve(fileId, local);
    return owner != nullptr && owner->GetFileModifiedTime(local, time);
}

bool CFileSystem::GetFileSize(const CFileId& fileId, unsigned& size) {
    CFileId local;
    IFileSystem* owner = Resolve(fileId, local);
    return owner != nullptr && owner->GetFileSize(local, size);
}

unsigned CFileSystem::GetFileSize(const CFileId& fileId) {
    unsigned size = 0;
    // Zero stands for an empty file as well as for a failure; the overload with the bool result
    // tells them apart.
    return GetFileSize(fileId, size) ? size : 0;
}

THashValue<4> CFileSystem::GetFileMD5(const CFileId& fileId) {
    THashValue<4> digest;
    if (!GetFileMD5(fileId, digest)) digest.Clear();
    return digest;
}

TDateTime CFileSystem::GetFileModifiedTime(const CFileId& fileId) {
    TDateTime time;
    return GetFileModifiedTime(fileId, time) ? time : TDateTime::MIN_DATE;
}

namespace {

bool FolderExists(IStdFilesystem* std, const CPath& path) {
    // The full name of a folder with an empty file name ends with '/', which
    // only a folder satisfies.
    return !path.IsEmpty() && std->FileExists(CFileId(path, CFileName()));
}

void CreateFolderAndParents(IStdFilesystem* std, const CPath& path) {
    // Tries the folder itself first, then its parents, then the folder again. If "/a/" exists and
    // "/a/b/c/" is wanted, the first try for "c" fails, "b" is made, and the second try makes "c".
    // The root test and the comparison with the parent end the recursion.
    if (std->CreateFolder(path) || path.IsRoot()) return;
    const CPath parent = path.GetParent();
    if (!parent.IsEmpty() && parent != path) CreateFolderAndParents(std, parent);
    std->CreateFolder(path);
}

}  // namespace

bool CFileSystem::CreatePath(const CPath& path) {
    // Works on the standard file system alone; mounts are not searched. A relative path may not
    // climb out of the base folder, as in ResolveFolder.
    if (path.IsEmpty()) return false;
    CPath full;
    if (path.IsRelative()) {
        HStringCS normal;
        if (!CPath::NormalizePath(path.GetText(), normal) || ClimbsOut(normal.GetText())) return false;
        full = mBaseFolder;
        full.Compose(path);
    } else {
        full.Set(path.GetText(), true);
    }
    if (full.IsEmpty()) return false;
    CreateFolderAndParents(mStdFilesystem, full);
    // The result depends on the folder being there at the end, not on the single steps, so a
    // folder that already existed also gives true.
    return FolderExists(mStdFilesystem, full);
}

// This object's count in the high half; the mounts' counts, which only grow
// while the mount list stays, summed in the low half.
uint64_t CFileSystem::GetChangeStamp() const {
    uint32_t mounts = mStdFilesystem != nullptr ? mStdFilesystem->GetChangeCount() : 0u;
    for (const IFileSystem* mounted : mFileSystems) mounts += mounted->GetChangeCount();
    // A count of 3 with mounts summing to 5 gives 0x0000000300000005. Adding or removing a mount
    // can lower the sum, but it raises the high half, so the old stamp does not come back.
    return (uint64_t(mChangeCount) << 32) | mounts;
}

bool CFileSystem::Flush() {
    bool ok = true;
    for (IFileSystem* mounted : mFileSystems) {
        // A failure is remembered, but the remaining mounts are still flushed.
        if (!mounted->Flush()) ok = false;
    }
    return ok;
}

}  // namespace io
}  // namespace krt
}  // namespace vdl
