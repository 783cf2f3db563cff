// A file system over one package: the header file "<name>.pakh" (folder tree,
// file records, the data-file table, trailing CRC-32) and the data files that
// CPakDFilesManager owns. The whole tree is kept in memory; file contents are
// read through one decompressor, so at most one file of a package is open at
// a time (input or output).
//
// Read-only packages may be narrowed to a base folder whose contents appear as
// the package's root. Writable packages store each distinct content once and
// rewrite the header on Flush, on destruction, and when the data files' write
// caches grow large. The header is replaced through a temporary file renamed
// over it, so a failed write keeps the previous header.
//
// A file's stream checks what it reads: it fails (a short read) when the
// stored content does not inflate to the recorded size or its compressed
// stream does not end with its final checksum, and the damage reporter, when
// set, is told the file's name and what failed.
//
// Names read from a header must be plain relative paths (no ".", "..", empty
// or absolute components, no '\'); a header that holds other names is invalid.
// Main thread only.
#pragma once

#include <cstdint>

#include "dtl/objectPool.h"
#include "dtl/sortered_vector.h"
#include "dtl/svector.h"
#include "krt/io/CFileId.h"
#include "krt/io/CPakDFilesManager.h"
#include "krt/io/IFileSystem.h"
#include "krt/streams/Streams.h"
#include "krt/time/TDateTime.h"

namespace vdl {
namespace krt {

class CCompressedInputStream;
class CDynamicMemOutputStream;
class CMemInputStream;

namespace io {

class CPackagerFileSystem : public IFileSystem {
public:
    // "8KAP" on disk.
    static constexpr uint32_t HEADER_VERSION = 0x50414B38u;
    static constexpr uint32_t kMaxIdLength = 1023;
    static constexpr uint32_t kBufferCapacity = 0x40000u;
    static constexpr uint32_t kFolderPageSize = 0x3000u;

    struct CFileInfo {
        TDateTime mModified;
        CPakDFilesManager::TEntry* mEntry;  // null: the file has no content
    };

    class CFolder {
    public:
        // Reads the rest of a folder record (after its path) whose key is
        // `folderKey`; `baseLength` characters are dropped from the parent
        // path. False for a failed parent path, a count larger than the bytes
        // that remain, an unsafe name, or a subfolder listed twice.
        bool Read(CMemInputStream& stream, CPakDFilesManager& manager, uint32_t baseLength,
                  const HStringNS& folderKey);

        HStringNS mParentPath;
        dtl::sortered_vector<CFileIdNS, CFileInfo> mFiles;
        dtl::svector<HStringNS> mSubFolders;
        uint32_t mSkippedNames = 0;  // empty or unreadable subfolder names passed over
    };

    // Read-only package; `baseFolder` (normalised, may be empty) narrows it.
    // Without a base folder and with `chooseBase`, a package whose root has
    // exactly one subfolder is narrowed to that subfolder.
    CPackagerFileSystem(const CFileId& packageId, const CPath& baseFolder, bool chooseBase = true);
    // Writable package; `sizeLimit` 0 means no data-file size limit. When a
    // header file exists but cannot be read, the package stays empty and
    // refuses every write, so the damaged file is never replaced.
    CPackagerFileSystem(const CFileId& packageId, uint32_t sizeLimit);
    ~CPackagerFileSystem() override;
    CPackagerFileSystem(const CPackagerFileSystem&) = delete;
    CPackagerFileSystem& operator=(const CPackagerFileSystem&) = delete;

    // Told of a stored content that cannot be read whole: `reason` says what
    // failed (its data file cannot be read, it inflates to fewer or more bytes
    // than recorded, its final checksum is missing or wrong).
    using DamageReporter = void (*)(const CFileId& fileId, const char* reason, void* context);
    void SetDamageReporter(DamageReporter reporter, void* context) {
        mDamageReporter = reporter;
        mDamageContext = context;
    }
    // Reads the content of `fileId` whole through its stream; false, reported,
    // when it cannot. A file without content passes; a file not in the
    // package fails unreported.
    bool CheckFile(const CFileId& fileId);
    // Every file of the package (below its base folder), folder by folder in
    // path order, each folder's files in name order.
    void GetFiles(dtl::vector<CFileId>& files) const;

    IInputStream* OpenInputStream(const CFileId& fileId) override;
    bool CloseInputStream(IInputStream* stream) override;
    // The caller writes the whole content, then closes the stream, which stores
    // it. Null for a read-only package, the append mode, while a file is open,
    // or for a name the header cannot hold (absolute or ".." folders, empty
    // names, identifiers above kMaxIdLength).
    IOutputStream* OpenOutputStream(const CFileId& fileId, EOpenMode mode) override;
    // False when the content could not be stored; the file keeps its previous
    // content then.
    bool CloseOutputStream(IOutputStream* stream) override;
    bool RemoveFile(const CFileId& fileId) override;
    bool FileExists(const CFileId& fileId) override;
    bool GetUniqueId(const CFileId& fileId, TUniqueId* uniqueId) override;
    bool GetFileMD5(const CFileId& fileId, THashValue<4>& digest) override;
    bool GetFileModifiedTime(const CFileId& fileId, TDateTime& time) override;
    bool GetFileSize(const CFileId& fileId, unsigned& size) override;
    bool EnumeratePath(const CPath& folder, dtl::vector<CFileName>& files,
                       dtl::vector<CPath>& folders) const override;
    CPath GetWorkingFolder() const override { return mPackageId.mPath; }
    // Writes the data files' caches and the header; false (still dirty, old
    // header in place) when any write failed.
    bool Flush() override;
    uint32_t GetChangeCount() const override { return mChangeCount; }

    const HStringNS& GetBaseFolder() const { return mBaseFolder; }
    const CFileId& GetPackageId() const { return mPackageId; }
    // True when the last header read succeeded, or for a new writable package.
    bool IsHeaderValid() const { return mHeaderValid; }
    // A header is read whole into memory: a larger one is refused as damaged.
    static constexpr uint32_t kMaxHeaderBytes = 64u * 1024u * 1024u;
    bool IsReadOnly() const { return mReadOnly; }
    bool IsDirty() const { return mDirty; }
    const CPakDFilesManager& GetDataFilesManager() const { return mDataFiles; }
    CPakDFilesManager& GetDataFilesManager() { return mDataFiles; }
    uint32_t GetFolderCount() const { return mFolders.size(); }
    // Empty or unreadable subfolder names the last header read passed over.
    uint32_t GetSkippedNameCount() const { return mSkippedNames; }

    bool _ReadHeader();
    bool _FlushHeader(bool force);
    bool _CreateFolder(const CPath& folder);

private:
    enum class EOpen : uint8_t { None, Input, Output };

    // The open file's stream: counts what the decompressor gives against the
    // recorded size and checks the stream's end once all of it was read.
    class CEntryStream : public IInputStream {
    public:
        explicit CEntryStream(CPackagerFileSystem& owner) : mOwner(owner) {}
        void Start(CCompressedInputStream* decoder, uint32_t size);
        void Stop() { mDecoder = nullptr; }
        bool Failed() const { return mFailed; }
        unsigned Read(void* data, unsigned length) override;

    private:
        bool CheckEnd();

        CPackagerFileSystem& mOwner;
        CCompressedInputStream* mDecoder = nullptr;
        uint32_t mSize = 0;
        uint32_t mRead = 0;
        bool mFailed = false;
        bool mEndChecked = false;
    };

    void ReportDamage(const CFileId& fileId, const char* reason) const;

    CFolder* FindFolder(const HStringNS& path) const;
    // The folder and record of `fileId`; null when absent.
    dtl::pair<CFileIdNS, CFileInfo>* FindFile(const CFileId& fileId, CFolder** folder) const;
    CFolder* NewFolder();
    void DestroyFolder(CFolder* folder);
    void ClearFolders();
    bool WriteHeader(CDynamicMemOutputStream& out);

    CFileId mPackageId;
    HStringNS mBaseFolder;
    bool mReadOnly;
    CDynamicMemOutputStream* mOutput;
    CCompressedInputStream* mDecompressor;
    CEntryStream mEntryStream{*this};
    DamageReporter mDamageReporter = nullptr;
    void* mDamageContext = nullptr;
    CFileIdNS mOpenFile;
    CFileId mOpenId;  // the open input file as its opener named it
    EOpen mOpenKind;
    bool mDirty;
    bool mHeaderValid;
    bool mChooseBase;
    uint32_t mSkippedNames;
    uint32_t mChangeCount = 0;
    dtl::sortered_vector<HStringNS, CFolder*> mFolders;
    dtl::objectPool<CFolder> mFolderPool;
    CPakDFilesManager mDataFiles;
};

// Null when the header file does not exist. The package id's extension
// becomes "pakh"; an empty folder becomes the virtual file system's base folder.
IFileSystem* CreatePackagerFilesystemForReading(CFileId packageId, CPath baseFolder);
IFileSystem* CreatePackagerFilesystemForWritting(CFileId packageId, uint32_t sizeLimit);
// Unmounts (CFileSystem::RemoveFileSystem), destroys and frees; null is allowed.
void DestroyPackagerFilesystem(IFileSystem* fileSystem);

}  // namespace io
}  // namespace krt
}  // namespace vdl
