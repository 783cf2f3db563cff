// The natural anchor of a level's load: the files the load reads, read and
// inflated again through the package, each resource parsed into its cells
// (as the 2,000-object scene level's row reads its level and meshes), other
// files read to their last byte. The list is what a load really opens: a
// file system put in the package's place for one load records each file
// the first time it is opened.
#pragma once

#include <vector>

#include "krt/io/CFileSystem.h"
#include "krt/io/IFileSystem.h"
#include "krt/streams/Streams.h"
#include "res/CUnmanagedRes.h"
#include "res/ResFile.h"

namespace vdl {
namespace GR4 {

class CLevelFilesRecorder : public krt::io::IFileSystem {
public:
    explicit CLevelFilesRecorder(krt::io::IFileSystem* inner) : mInner(inner) {}

    krt::IInputStream* OpenInputStream(const krt::io::CFileId& fileId) override {
        krt::IInputStream* stream = mInner->OpenInputStream(fileId);
        if (stream != nullptr) {
            bool known = false;
            for (const krt::io::CFileId& file : mFiles) known = known || file == fileId;
            if (!known) mFiles.push_back(fileId);
        }
        return stream;
    }
    bool CloseInputStream(krt::IInputStream* stream) override { return mInner->CloseInputStream(stream); }
    krt::IOutputStream* OpenOutputStream(const krt::io::CFileId& fileId, krt::io::EOpenMode mode) override {
        return mInner->OpenOutputStream(fileId, mode);
    }
    bool CloseOutputStream(krt::IOutputStream* stream) override { return mInner->CloseOutputStream(stream); }
    bool RemoveFile(const krt::io::CFileId& fileId) override { return mInner->RemoveFile(fileId); }
    bool FileExists(const krt::io::CFileId& fileId) override { return mInner->FileExists(fileId); }
    bool GetUniqueId(const krt::io::CFileId& fileId, krt::io::TUniqueId* uniqueId) override {
        return mInner->GetUniqueId(fileId, uniqueId);
    }
    bool GetFileMD5(const krt::io::CFileId& fileId, krt::THashValue<4>& digest) override {
        return mInner->GetFileMD5(fileId, digest);
    }
    bool GetFileModifiedTime(const krt::io::CFileId& fileId, krt::TDateTime& time) override {
        return mInner->GetFileModifiedTime(fileId, time);
    }
    bool GetFileSize(const krt::io::CFileId& fileId, unsigned& size) override {
        return mInner->GetFileSize(fileId, size);
    }
    bool EnumeratePath(const krt::io::CPath& folder, dtl::vector<krt::io::CFileName>& files,
                       dtl::vector<krt::io::CPath>& folders) const override {
        return mInner->EnumeratePath(folder, files, folders);
    }
    krt::io::CPath GetWorkingFolder() const override { return mInner->GetWorkingFolder(); }
    uint32_t GetChangeCount() const override { return mInner->GetChangeCount(); }

    // The files `load` opens through the package (ids within the package),
    // in the order first opened; the package is mounted as before after it.
    template <class TLoad>
    static std::vector<krt::io::CFileId> FilesOf(krt::io::IFileSystem* package, TLoad load) {
        krt::io::CFileSystem* files = krt::io::CFileSystem::GetInstance();
        CLevelFilesRecorder recorder(package);
        files->RemoveFileSystem(package);
        files->AddFileSystem(&recorder);
        load();
        files->RemoveFileSystem(&recorder);
        files->AddFileSystem(package);
        return recorder.mFiles;
    }

    // Reads and inflates every file through the package: a resource into its
    // cells, any other file to its end. The bytes and cells it read.
    static size_t ReadFiles(krt::io::IFileSystem* package, const std::vector<krt::io::CFileId>& list) {
        size_t amount = 0;
        for (const krt::io::CFileId& file : list) {
            krt::IInputStream* stream = package->OpenInputStream(file);
            if (stream == nullptr) continue;
            res::CUnmanagedRes resource;
            if (res::LoadRes(stream, resource)) {
                amount += resource.mCellCount;
            } else {
                package->CloseInputStream(stream);
                stream = package->OpenInputStream(file);
                static char buffer[16384];
                for (unsigned got; stream != nullptr && (got = stream->Read(buffer, sizeof(buffer))) > 0;) amount += got;
            }
            if (stream != nullptr) package->CloseInputStream(stream);
        }
        return amount;
    }

private:
    krt::io::IFileSystem* mInner;
    std::vector<krt::io::CFileId> mFiles;
};

}  // namespace GR4
}  // namespace vdl
