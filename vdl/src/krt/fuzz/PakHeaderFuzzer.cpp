// Mounts arbitrary bytes as a package. Input: a flags byte, a 16-bit
// little-endian header length L, L header bytes, then the bytes of data file 0.
// Flags: 1 appends the CRC-32 of the header bytes (so the parser sees them),
// 2 lets the reader choose a base folder, 4 also mounts the package for
// writing and changes it. The package must refuse damage, never crash.
#include <dirent.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "krt/io/CPackagerFileSystem.h"
#include "krt/streams/Streams.h"
#include "krt/strings/CHStrMgr.h"
#include "krt/strings/CRC32.h"

namespace {

using vdl::krt::io::CFileId;
using vdl::krt::io::CFileName;
using vdl::krt::io::CPackagerFileSystem;
using vdl::krt::io::CPath;

std::string gPakFuzzDir;

void PakFuzzClearDir() {
    DIR* dir = opendir(gPakFuzzDir.c_str());
    if (dir == nullptr) return;
    while (dirent* item = readdir(dir)) {
        if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0) continue;
        std::remove((gPakFuzzDir + item->d_name).c_str());
    }
    closedir(dir);
}

void PakFuzzWrite(const std::string& name, const uint8_t* data, size_t size) {
    if (FILE* file = std::fopen((gPakFuzzDir + name).c_str(), "wb")) {
        if (size != 0) std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
}

// Lists every folder (bounded) and reads every file it finds.
void PakFuzzWalk(CPackagerFileSystem& pak, const CPath& folder, int depth, CFileId* anyFile) {
    if (depth > 16) return;
    vdl::dtl::vector<CFileName> files;
    vdl::dtl::vector<CPath> folders;
    pak.EnumeratePath(folder, files, folders);
    static uint8_t buffer[65536];
    for (const CFileName& name : files) {
        const CFileId id(folder, name);
        if (anyFile != nullptr) *anyFile = id;
        unsigned size = 0;
        vdl::krt::THashValue<4> digest;
        vdl::krt::io::TUniqueId unique;
        pak.GetFileSize(id, size);
        pak.GetFileMD5(id, digest);
        pak.GetUniqueId(id, &unique);
        if (vdl::krt::IInputStream* in = pak.OpenInputStream(id)) {
            for (int i = 0; i < 64 && in->Read(buffer, sizeof(buffer)) == sizeof(buffer); ++i) {
            }
            pak.CloseInputStream(in);
        }
    }
    for (const CPath& sub : folders) {
        CPath child = folder;
        child.Compose(sub);
        PakFuzzWalk(pak, child, depth + 1, anyFile);
    }
}

// The run's folder goes when the fuzzer exits.
void PakFuzzRemoveDir() {
    PakFuzzClearDir();
    rmdir(gPakFuzzDir.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vdl::krt::CHStrMgr::Holder().Init();
    char pattern[] = "/tmp/vdl-pakfuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    gPakFuzzDir = std::string(pattern) + "/";
    std::atexit(PakFuzzRemoveDir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > (1u << 22)) return 0;
    const uint8_t flags = data[0];
    size_t headerSize = data[1] | size_t(data[2]) << 8;
    if (headerSize > size - 3) headerSize = size - 3;
    std::vector<uint8_t> header(data + 3, data + 3 + headerSize);
    if (flags & 1) {
        const uint32_t crc = vdl::krt::ComputeCRC32(header.data(), uint32_t(header.size()));
        for (int i = 0; i < 4; ++i) header.push_back(uint8_t(crc >> (8 * i)));
    }
    PakFuzzClearDir();
    PakFuzzWrite("f.pakh", header.data(), header.size());
    PakFuzzWrite("f.pakd000", data + 3 + headerSize, size - 3 - headerSize);

    const CFileId id(CPath(gPakFuzzDir.c_str()), CFileName("f", "pakh"));
    {
        CPackagerFileSystem pak(id, CPath(), (flags & 2) != 0);
        PakFuzzWalk(pak, CPath(), 0, nullptr);
    }
    if (flags & 4) {
        CPackagerFileSystem pak(id, 0);
        CFileId some;
        PakFuzzWalk(pak, CPath(), 0, &some);
        if (!some.mFileName.IsEmpty()) pak.RemoveFile(some);
        if (vdl::krt::IOutputStream* out =
                pak.OpenOutputStream(CFileId("fuzz/new.bin"), vdl::krt::io::OPEN_WRITE)) {
            out->Write(data, unsigned(size < 4096 ? size : 4096));
            pak.CloseOutputStream(out);
        }
        pak.Flush();
        PakFuzzWalk(pak, CPath(), 0, nullptr);
    }
    return 0;
}
