// The process-wide virtual file system: sends each path to the mounted file
// system whose working folder leaves the shortest relative path, otherwise to
// the standard file system, and remembers which file system opened each
// stream. Relative folders must stay inside the base folder: a folder whose
// normal form climbs out with ".." is refused. Main thread only.
#pragma once

#include "dtl/sortered_vector.h"
#include "dtl/svector.h"
#include "krt/io/IFileSystem.h"

namespace vdl {
namespace krt {
namespace io {

class IStdFilesystem;

class CFileSystem {
public:
    using TUniqueId = io::TUniqueId;

    // Creates the instance (pool 2) on the first call.
    static CFileSystem* GetInstance();
    // Destroys the instance; open streams and mounts are their owners' business.
    static void End();

    // Stores the base folder; an empty one becomes the standard file system's
    // working folder. Always true.
    bool Init(const CPath& baseFolder);

    // Ignores null and already mounted file systems.
    void AddFileSystem(IFileSystem* fileSystem);
    // False when not mounted; the last mount moves into its place.
    bool RemoveFileSystem(IFileSystem* fileSystem);
    // The owner of `path` and, when a mount owns it, the path inside it in `relative`.
    IFileSystem* SearchFileSystem(const CPath& path, CPath& relative);
    IFileSystem* SearchFileSystem(const CPath& path);

    IInputStream* OpenInputStream(const CFileId& fileId);
    IOutputStream* OpenOutputStream(const CFileId& fileId, EOpenMode mode);
    // Null gives true; a stream this object did not record gives false.
    bool Close(IInputStream* stream);
    bool Close(IOutputStream* stream);

    bool FileExists(const CFileId& fileId);
    bool RemoveFile(const CFileId& fileId);
    // Replaces `to` by `from`; false unless both lie in the same file system
    // and it renames.
    bool RenameFile(const CFileId& from, const CFileId& to);
    // The folder below which relative paths are taken.
    const CPath& GetWorkingFolder() const { return mBaseFolder; }
    bool GetUniqueId(const CFileId& fileId, TUniqueId* uniqueId);
    bool GetFileMD5(const CFileId& fileId, THashValue<4>& digest);
    bool GetFileModifiedTime(const CFileId& fileId, TDateTime& time);
    bool GetFileSize(const CFileId& fileId, unsigned& size);
    // 0 on failure.
    unsigned GetFileSize(const CFileId& fileId);
    // All zero on failure.
    THashValue<4> GetFileMD5(const CFileId& fileId);
    // TDateTime::MIN_DATE on failure.
    TDateTime GetFileModifiedTime(const CFileId& fileId);

    // Creates a folder and its missing parents on the standard file system
    // (relative paths below the base folder). True when the folder exists afterwards.
    bool CreatePath(const CPath& path);
    // Flushes every mount; true when all succeed.
    bool Flush();
    // Changes whenever what GetUniqueId or GetFileMD5 answer may have changed:
    // the base folder set, a mount added or removed, a file written, removed
    // or renamed through this object, or a mount's own change count moving.
    uint64_t GetChangeStamp() const;

    IStdFilesystem* mStdFilesystem;
    dtl::svector<IFileSystem*> mFileSystems;
    dtl::sortered_vector<IInputStream*, IFileSystem*> mInputStreams;
    dtl::sortered_vector<IOutputStream*, IFileSystem*> mOutputStreams;
    CPath mBaseFolder;

private:
    CFileSystem();
    ~CFileSystem();
    CFileSystem(const CFileSystem&) = delete;
    CFileSystem& operator=(const CFileSystem&) = delete;

    // The owner of `fileId` and in `local` the identifier as the owner sees it;
    // null for a relative folder that leaves the base folder.
    IFileSystem* Resolve(const CFileId& fileId, CFileId& local);

    // What Resolve worked out for a folder. The owner and the folder inside it
    // follow from the folder's text, the base folder and the mounts' working
    // folders alone, so the answers are kept while those stay as they were.
    struct TResolvedFolder {
        HStringCS mFolder;     // as asked for
        CPath mRelative;       // inside the owning mount, when mInMount
        IFileSystem* mOwner = nullptr;
        bool mInMount = false;
        bool mRefused = false;  // a relative folder that leaves the base folder
        bool mKnown = false;
    };
    static constexpr uint32_t kResolvedFolders = 32;
    static constexpr uint32_t kResolvedMounts = 8;
    const TResolvedFolder* ResolveFolder(const CPath& folder, TResolvedFolder& scratch);
    bool ResolvedFoldersHold() const;
    void ForgetResolvedFolders();

    TResolvedFolder mResolvedFolders[kResolvedFolders];
    // The configuration they hold for: base folder, mounts, their working folders.
    HStringCS mResolvedBase;
    uint32_t mResolvedMountCount = 0;
    IFileSystem* mResolvedMounts[kResolvedMounts] = {};
    HStringCS mResolvedWorking[kResolvedMounts];

    uint32_t mChangeCount;  // + 1 per change made through this object

    static CFileSystem* sInstance;
    static uint32_t sLastChangeCount;
};

}  // namespace io
}  // namespace krt
}  // namespace vdl
