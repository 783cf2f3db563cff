/*
 * Opens and closes files for the engine and answers questions about paths with system calls. Each
 * opening goes through NewFile and is recorded in one of three lists, by the kind of pointer
 * handed out. The matching close call looks the pointer up in that list before DeleteFile destroys
 * the object, so a pointer must go back to the close call of its own kind.
 */
#include "sal/io/POSIX/CPOSIXFileSystem.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <new>

#include "krt/mem/Mem.h"
#include "sal/io/POSIX/CPOSIXFile.h"

namespace vdl {
namespace krt {
namespace io {

namespace {

// Removes `item` from `list`, moving the last entry into its place.
template <class T>
bool RemovePointerFromVector(dtl::svector<T*>& list, T* item) {
    const uint32_t count = list.size();
    for (uint32_t i = 0; i < count; ++i) {
        if (list[i] == item) {
            // Order is not kept: taking B from A, B, C, D leaves A, D, C. When the item is the
            // last entry it is copied onto itself and then erased.
            list[i] = list[count - 1];
            list.erase(list.end() - 1);
            return true;
        }
    }
    return false;
}

}  // namespace

IStdFilesystem* IStdFilesystem::Create() {
    // One instance, made on the first call, serves all callers. It is not on the heap, which is
    // why Destroy has nothing to do.
    static CPOSIXFilesystem sFS;
    return &sFS;
}

void IStdFilesystem::Destroy(IStdFilesystem*) {}

CPOSIXFile* CPOSIXFilesystem::NewFile(const CFileId& fileId, EOpenMode mode) {
    void* block = mem::Alloc(sizeof(CPOSIXFile), mem::POOL_DEFAULT);
    if (block == nullptr) return nullptr;
    CPOSIXFile* file = new (block) CPOSIXFile(fileId, mode);
    // The constructor can report a failed open only through IsOpen, so the object is taken apart
    // again here and callers see just a null.
    if (!file->IsOpen()) {
        DeleteFile(file);
        return nullptr;
    }
    return file;
}

bool CPOSIXFilesystem::DeleteFile(CPOSIXFile* file) {
    // Close is called ahead of the destructor because the destructor discards its result, and that
    // result tells whether the last buffered bytes were written.
    const bool ok = file->Close();
    file->~CPOSIXFile();
    mem::Free(file);
    return ok;
}

IInputStream* CPOSIXFilesystem::OpenInputStream(const CFileId& fileId) {
    CPOSIXFile* file = NewFile(fileId, OPEN_READ);
    if (file == nullptr) return nullptr;
    IInputStream* stream = file;
    // A stream that cannot be recorded could not be closed later, since CloseInputStream refuses
    // unknown pointers, so it is given up at once.
    if (mInputStreams.push_back(stream) == nullptr) {
        DeleteFile(file);
        return nullptr;
    }
    return stream;
}

bool CPOSIXFilesystem::CloseInputStream(IInputStream* stream) {
    // The pointer is only compared until it is found in the list, so one that was already closed
    // gives false without being dereferenced.
    if (stream == nullptr || !RemovePointerFromVector(mInputStreams, stream)) return false;
    DeleteFile(static_cast<CPOSIXFile*>(stream));
    return true;
}

IOutputStream* CPOSIXFilesystem::OpenOutputStream(const CFileId& fileId, EOpenMode mode) {
    CPOSIXFile* file = NewFile(fileId, mode);
    if (file == nullptr) return nullptr;
    IOutputStream* stream = file;
    if (mOutputStreams.push_back(stream) == nullptr) {
        DeleteFile(file);
        return nullptr;
    }
    return stream;
}

bool CPOSIXFilesystem::CloseOutputStream(IOutputStream* stream) {
    if (stream == nullptr || !RemovePointerFromVector(mOutputStreams, stream)) return false;
    // False can mean an unknown stream or a failed last write. In the second case the stream is
    // destroyed all the same and must not be closed again.
    return DeleteFile(static_cast<CPOSIXFile*>(stream));
}

CFile* CPOSIXFilesystem::OpenFile(const CFileId& fileId, EOpenMode mode) {
    CPOSIXFile* file = NewFile(fileId, mode);
    if (file == nullptr) return nullptr;
    CFile* result = file;
    if (mFiles.push_back(result) == nullptr) {
        DeleteFile(file);
        return nullptr;
    }
    return result;
}

bool CPOSIXFilesystem::CloseFile(CFile* file) {
    if (file == nullptr || !RemovePointerFromVector(mFiles, file)) return false;
    DeleteFile(static_cast<CPOSIXFile*>(file));
    return true;
}

bool CPOSIXFilesystem::RemoveFile(const CFileId& fileId) {
    const HStringCS name = fileId.GetFullName();
    return !name.IsEmpty() && ::unlink(name.GetText()) == 0;
}

bool CPOSIXFilesystem::RenameFile(const CFileId& from, const CFileId& to) {
    const HStringCS source = from.GetFullName();
    const HStringCS target = to.GetFullName();
    return !source.IsEmpty() && !target.IsEmpty() && std::rename(source.GetText(), target.GetText()) == 0;
}

bool CPOSIXFilesystem::FileExists(const CFileId& fileId) {
    const char* name = fileId.GetFullNameNoCopy();
    struct stat info;
    // Any successful stat counts, so a folder exists too, while a link to nothing does not.
    return *name != 0 && ::stat(name, &info) == 0;
}

bool CPOSIXFilesystem::GetUniqueId(const CFileId& fileId, TUniqueId* uniqueId) {
    if (uniqueId == nullptr) return false;
    uniqueId->mFileId = fileId;
    // A plain file is its own container, starting at offset 0. Nothing here checks that it exists.
    uniqueId->mContainerId = fileId;
    uniqueId->mOffset = 0;
    return true;
}

bool CPOSIXFilesystem::GetFileMD5(const CFileId&, THashValue<4>&) { return false; }

bool CPOSIXFilesystem::GetFileModifiedTime(const CFileId& fileId, TDateTime& time) {
    const char* name = fileId.GetFullNameNoCopy();
    struct stat info;
    if (*name == 0 || ::stat(name, &info) != 0) return false;
    time = CPOSIXFile::ToDateTime(info.st_mtime);
    return true;
}

bool CPOSIXFilesystem::GetFileSize(const CFileId& fileId, unsigned& size) {
    // The file is opened for the measurement and closed by its destructor on return. A failed open
    // needs no test of its own, because MeasureSize returns false without a stream. A size above
    // 0xFFFFFFFF is an error here, where CPOSIXFile::GetSize would cap it.
    CPOSIXFile file(fileId, OPEN_READ);
    uint64_t measured = 0;
    if (!file.MeasureSize(measured) || measured > 0xFFFFFFFFull) return false;
    size = unsigned(measured);
    return true;
}

bool CPOSIXFilesystem::EnumeratePath(const CPath&, dtl::vector<CFileName>& files,
                                     dtl::vector<CPath>& folders) const {
    files.destroyall();
    folders.destroyall();
    return false;
}

CPath CPOSIXFilesystem::GetWorkingFolder() const {
    char buffer[4096];
    CPath folder;
    // If the path does not fit the buffer, getcwd fails and the folder is returned as constructed.
    if (::getcwd(buffer, sizeof(buffer)) != nullptr) folder.Set(buffer, true);
    return folder;
}

bool CPOSIXFilesystem::CreateFolder(const CPath& path) {
    if (path.IsRoot()) return true;
    if (path.IsEmpty()) return false;
    const CPath parent = path.GetParent();
    // Parents are made first: for a/b/c the calls are mkdir a, a/b and a/b/c. Their results are
    // ignored because a parent that already exists makes mkdir fail. The comparison ends the
    // recursion at a path that is its own parent.
    if (!parent.IsEmpty() && parent != path) CreateFolder(parent);
    // Only this last mkdir decides the result, so a folder that is already there gives false.
    return ::mkdir(path.GetText(), 0777) == 0;
}

bool CPOSIXFilesystem::DeleteFolder(const CPath& path, bool) {
    // rmdir removes only an empty folder, so one that still has entries stays and gives false.
    return !path.IsEmpty() && ::rmdir(path.GetText()) == 0;
}

}  // namespace io
}  // namespace krt
}  // namespace vdl
