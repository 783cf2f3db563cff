// vdl-pak: creates, lists, prints and verifies packages through the engine's
// package file system, so what it writes is exactly what the game reads.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "krt/io/CFile.h"
#include "krt/io/CPackagerFileSystem.h"
#include "krt/io/IStdFileSystem.h"
#include "krt/streams/CCompressedInputStream.h"
#include "krt/streams/Streams.h"
#include "krt/strings/CRC32.h"
#include "ToolMain.h"

namespace {

using vdl::krt::io::CFileId;
using vdl::krt::io::CFileName;
using vdl::krt::io::CPackagerFileSystem;
using vdl::krt::io::CPakDFilesManager;
using vdl::krt::io::CPath;

const char kUsage[] =
    "usage: vdl-pak <command> ...\n"
    "\n"
    "  create PACKAGE FOLDER [--limit BYTES]\n"
    "        store every file below FOLDER in a new package; BYTES bounds the\n"
    "        size of each data file (0 or none: no limit)\n"
    "  list PACKAGE       print size, digest and path of every file\n"
    "  cat PACKAGE PATH   write the content of one file to standard output\n"
    "  verify PACKAGE     check the header checksum and structure, that every\n"
    "                     stored content decompresses to its size and digest, and\n"
    "                     that reference counts match the files\n"
    "\n"
    "PACKAGE is the header file (name.pakh) or the package name (name.pak, name);\n"
    "its data files name.pakd000, name.pakd001, ... lie beside it.\n"
    "Exit status: 0 success, 1 failure or damaged package, 2 usage error.\n";

int Fail(const std::string& message) {
    std::fprintf(stderr, "vdl-pak: %s\n", message.c_str());
    return 1;
}

// The header file of a package argument.
CFileId PackageId(const std::string& argument) {
    CFileId id(argument.c_str());
    id.mFileName.SetExtension("pakh");
    return id;
}

std::string HeaderPath(const CFileId& id) { return id.GetFullName().GetText(); }

std::string Hex(const uint8_t* bytes, unsigned count) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < count; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

// Every file of the package as (full path, id), sorted by path.
void CollectFiles(const CPackagerFileSystem& pak, const CPath& folder,
                  std::vector<std::pair<std::string, CFileId>>& out, unsigned depth = 0) {
    if (depth > 256) return;
    vdl::dtl::vector<CFileName> files;
    vdl::dtl::vector<CPath> folders;
    pak.EnumeratePath(folder, files, folders);
    for (const CFileName& name : files) {
        CFileId id(folder, name);
        out.emplace_back(std::string(folder.GetText()) + name.GetFullName().GetText(), id);
    }
    for (const CPath& sub : folders) {
        CPath child = folder;
        child.Compose(sub);
        CollectFiles(pak, child, out, depth + 1);
    }
    if (depth == 0) std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return a.first < b.first;
    });
}

struct TMount {
    explicit TMount(const CFileId& id) : mPak(id, CPath(), false) {}
    CPackagerFileSystem mPak;
};

int Create(const std::string& package, const std::string& folder, uint32_t limit) {
    namespace fs = std::filesystem;
    const CFileId id = PackageId(package);
    if (fs::exists(HeaderPath(id))) return Fail(HeaderPath(id) + ": already exists");
    std::error_code error;
    if (!fs::is_directory(folder, error)) return Fail(folder + ": not a folder");
    std::vector<fs::path> sources;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file(error)) sources.push_back(it->path());
    }
    if (error) return Fail(folder + ": " + error.message());
    std::sort(sources.begin(), sources.end());

    CPackagerFileSystem pak(id, limit);
    if (!pak.IsHeaderValid() || pak.IsReadOnly()) return Fail(HeaderPath(id) + ": cannot be written");
    std::map<std::string, std::string> seen;  // case-folded path -> path
    for (const fs::path& source : sources) {
        const std::string relative = fs::relative(source, folder, error).generic_string();
        std::string folded = relative;
        std::transform(folded.begin(), folded.end(), folded.begin(),
                       [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
        if (!seen.emplace(folded, relative).second)
            return Fail(relative + ": differs from " + seen[folded] + " only in letter case");
        std::ifstream in(source, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) return Fail(source.string() + ": cannot be read");
        if (bytes.size() > 0xFFFFFFFFu) return Fail(relative + ": larger than 4 GiB");
        const CFileId fileId(relative.c_str());
        vdl::krt::IOutputStream* out = pak.OpenOutputStream(fileId, vdl::krt::io::OPEN_WRITE);
        if (out == nullptr) return Fail(relative + ": name cannot be stored in a package");
        const unsigned size = static_cast<unsigned>(bytes.size());
        const bool written = size == 0 || out->Write(bytes.data(), size) == size;
        if (!pak.CloseOutputStream(out) || !written) return Fail(relative + ": cannot be stored");
    }
    if (!pak.Flush()) return Fail(HeaderPath(id) + ": writing the package failed");
    std::printf("%s: %zu files, %u stored contents, %u data files\n", HeaderPath(id).c_str(),
                sources.size(), pak.GetDataFilesManager().GetEntryCount(),
                pak.GetDataFilesManager().GetDataFileCount());
    return 0;
}

bool OpenForReading(const std::string& package, CFileId& id) {
    id = PackageId(package);
    if (!vdl::krt::io::IStdFilesystem::Create()->FileExists(id)) {
        Fail(HeaderPath(id) + ": no such package header");
        return false;
    }
    return true;
}

int List(const std::string& package) {
    CFileId id;
    if (!OpenForReading(package, id)) return 1;
    TMount mount(id);
    if (!mount.mPak.IsHeaderValid()) return Fail(HeaderPath(id) + ": damaged header (run verify)");
    std::vector<std::pair<std::string, CFileId>> files;
    CollectFiles(mount.mPak, CPath(), files);
    for (const auto& file : files) {
        unsigned size = 0;
        vdl::krt::THashValue<4> digest;
        if (mount.mPak.GetFileSize(file.second, size) && mount.mPak.GetFileMD5(file.second, digest))
            std::printf("%10u  %s  %s\n", size, Hex(digest.mBytes, 16).c_str(), file.first.c_str());
        else
            std::printf("%10s  %-32s  %s\n", "-", "(no content)", file.first.c_str());
    }
    return 0;
}

int Cat(const std::string& package, const std::string& path) {
    CFileId id;
    if (!OpenForReading(package, id)) return 1;
    TMount mount(id);
    if (!mount.mPak.IsHeaderValid()) return Fail(HeaderPath(id) + ": damaged header (run verify)");
    const CFileId fileId(path.c_str());
    unsigned size = 0;
    if (!mount.mPak.FileExists(fileId)) return Fail(path + ": not in the package");
    if (!mount.mPak.GetFileSize(fileId, size)) return Fail(path + ": has no content");
    vdl::krt::IInputStream* in = mount.mPak.OpenInputStream(fileId);
    if (in == nullptr) return Fail(path + ": stored content cannot be read");
    std::vector<char> buffer(1 << 16);
    uint64_t total = 0;
    for (;;) {
        const unsigned got = in->Read(buffer.data(), static_cast<unsigned>(buffer.size()));
        if (got == 0) break;
        total += got;
        if (std::fwrite(buffer.data(), 1, got, stdout) != got) {
            mount.mPak.CloseInputStream(in);
            return Fail("writing to standard output failed");
        }
    }
    mount.mPak.CloseInputStream(in);
    if (std::fflush(stdout) != 0) return Fail("writing to standard output failed");
    if (total != size) return Fail(path + ": stored content is damaged");
    return 0;
}

int Verify(const std::string& package) {
    CFileId id;
    if (!OpenForReading(package, id)) return 1;
    const std::string header = HeaderPath(id);
    {
        std::ifstream in(header, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.size() < 4) return Fail(header + ": too short to be a package header");
        const uint8_t* raw = reinterpret_cast<const uint8_t*>(bytes.data());
        const size_t n = bytes.size() - 4;
        const uint32_t stored = uint32_t(raw[n]) | uint32_t(raw[n + 1]) << 8 |
                                uint32_t(raw[n + 2]) << 16 | uint32_t(raw[n + 3]) << 24;
        if (vdl::krt::ComputeCRC32(raw, static_cast<uint32_t>(n)) != stored)
            return Fail(header + ": header checksum does not match");
    }
    TMount mount(id);
    CPackagerFileSystem& pak = mount.mPak;
    if (!pak.IsHeaderValid())
        return Fail(header + ": header is damaged (bad magic, counts, indices or names)");

    int problems = 0;
    auto report = [&problems, &header](const std::string& message) {
        std::fprintf(stderr, "vdl-pak: %s: %s\n", header.c_str(), message.c_str());
        ++problems;
    };
    CPakDFilesManager& manager = pak.GetDataFilesManager();
    std::map<const CPakDFilesManager::TEntry*, uint32_t> uses;
    std::vector<std::pair<std::string, CFileId>> files;
    CollectFiles(pak, CPath(), files);
    for (const auto& file : files) {
        vdl::krt::THashValue<4> digest;
        if (!pak.GetFileMD5(file.second, digest)) continue;
        ++uses[manager.FindEntry(digest)];
    }

    vdl::krt::CCompressedInputStream decoder(nullptr);
    std::vector<uint8_t> content;
    std::vector<uint8_t> buffer(1 << 16);
    for (uint32_t i = 0; i < manager.GetEntryCount(); ++i) {
        const CPakDFilesManager::TEntry* entry = manager.GetEntryAt(i);
        const std::string name = "entry " + Hex(entry->mHash.mBytes, 16);
        if (entry->mRefCount != uses[entry])
            report(name + ": " + std::to_string(entry->mRefCount) + " references recorded, " +
                   std::to_string(uses[entry]) + " files use it");
        vdl::krt::IInputStream* source = manager.GetInputStream(entry);
        if (source == nullptr) {
            report(name + ": data file " + std::to_string(entry->mDataFile) + " cannot be read");
            continue;
        }
        decoder.Reset(source);
        content.clear();
        while (decoder.IsOk() && content.size() <= entry->mSize) {
            const unsigned got = decoder.Read(buffer.data(), static_cast<unsigned>(buffer.size()));
            if (got == 0) break;
            content.insert(content.end(), buffer.begin(), buffer.begin() + got);
        }
        decoder.Reset(nullptr);
        if (content.size() != entry->mSize) {
            report(name + ": decompresses to " + std::to_string(content.size()) + " bytes, " +
                   std::to_string(entry->mSize) + " recorded");
            continue;
        }
        vdl::krt::THashValue<4> digest;
        CPakDFilesManager::ComputeDigest(content.data(), static_cast<uint32_t>(content.size()), digest);
        if (digest != entry->mHash) report(name + ": content digest is " + Hex(digest.mBytes, 16));
    }
    if (problems != 0) return 1;
    std::printf("%s: OK, %zu files, %u stored contents, %u holes, %u data files\n", header.c_str(),
                files.size(), manager.GetEntryCount(), manager.GetHoleCount(),
                manager.GetDataFileCount());
    return 0;
}

int Run(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    const std::string command = argv[1];
    if (command == "create" && (argc == 4 || (argc == 6 && std::strcmp(argv[4], "--limit") == 0))) {
        uint32_t limit = 0;
        if (argc == 6) {
            char* end = nullptr;
            const unsigned long long value = std::strtoull(argv[5], &end, 10);
            if (end == argv[5] || *end != '\0' || value > 0xFFFFFFFFull) {
                std::fprintf(stderr, "vdl-pak: --limit takes a byte count below 4 GiB\n");
                return 2;
            }
            limit = static_cast<uint32_t>(value);
        }
        return Create(argv[2], argv[3], limit);
    }
    if (command == "list" && argc == 3) return List(argv[2]);
    if (command == "cat" && argc == 4) return Cat(argv[2], argv[3]);
    if (command == "verify" && argc == 3) return Verify(argv[2]);
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) { return vdltool::RunWithSharedStrings(Run, argc, argv); }
