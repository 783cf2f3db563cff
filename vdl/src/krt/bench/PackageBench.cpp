// Package reading and mounting. Data is generated at start-up into a fresh
// temporary folder (removed at exit):
//  - 50 MiB in 200 files of 256 KiB, partly compressible, both as a package
//    and as plain files: reading every file each way;
//  - a package of 10,000 small files in 100 folders: mounting it, and looking
//    up every file in a mounted package.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include "krt/io/CPackagerFileSystem.h"
#include "krt/io/CPakDFilesManager.h"
#include "krt/streams/CCompressedOutputStream.h"
#include "krt/streams/CDynamicMemOutputStream.h"
#include "krt/io/IStdFileSystem.h"
#include "krt/streams/Streams.h"
#include "krt/strings/CHStrMgr.h"

namespace {

using vdl::krt::io::CFileId;
using vdl::krt::io::CFileName;
using vdl::krt::io::CPackagerFileSystem;
using vdl::krt::io::CPath;

// 200 files of 262,144 bytes make 52,428,800 bytes; the small files come to 100 in each folder.
constexpr int kBigFiles = 200;
constexpr size_t kBigFileSize = 256 * 1024;
constexpr int kSmallFolders = 100;
constexpr int kSmallFiles = 10000;

// Prepare fills these before the benchmarks run, and the benchmarks only read them. Names, and the
// streams in gBigZlib, are in file order.
std::string gBenchDir;
std::vector<std::string> gBigNames;
std::vector<CFileId> gSmallIds;
// The zlib stream the package stores for each big file (its chunks joined),
// for the raw-inflate anchor.
std::vector<std::vector<uint8_t>> gBigZlib;

// Text-like bytes: words from a small vocabulary mixed with random bytes.
std::string MakeContent(size_t size, uint32_t seed) {
    static const char* kWords[] = {"texture ", "vertex ", "weapon ", "table ", "level ", "sound ",
                                   "0.25 ",    "1024 ",   "true ",   "false "};
    // Seeding with the file's number makes the files differ from each other but come out the same
    // on each run.
    std::mt19937 random(seed);
    std::string out;
    out.reserve(size);
    while (out.size() < size) {
        // One draw in four adds a single random byte, the others a word of 6.1 bytes on average,
        // so about one byte in 19 is noise and the rest compresses well.
        if (random() % 4 == 0) {
            out += char(random());
        } else {
            out += kWords[random() % 10];
        }
    }
    // The last word may run past the end: the 8 letters of "texture " added at size - 1 overshoot
    // by 7, which this cuts off.
    out.resize(size);
    return out;
}

// Reads gBenchDir, so it may be called only after Prepare has set the folder.
CFileId PackageId(const char* name) {
    return CFileId(CPath(gBenchDir.c_str()), CFileName(name, "pakh"));
}

// Writes one whole file and aborts on failure, since timings over an incomplete package would mean
// nothing. The stream is closed through the package that opened it.
void WriteToPackage(CPackagerFileSystem& pak, const CFileId& id, const std::string& bytes) {
    vdl::krt::IOutputStream* out = pak.OpenOutputStream(id, vdl::krt::io::OPEN_WRITE);
    if (out == nullptr) std::abort();
    out->Write(bytes.data(), unsigned(bytes.size()));
    if (!pak.CloseOutputStream(out)) std::abort();
}

// The file compressed as the package's data files hold it (the compressed
// stream with the package's block size); its chunks are pieces of one zlib
// stream, joined here without their length words.
std::vector<uint8_t> ZlibStreamOf(const std::string& bytes) {
    const unsigned block = vdl::krt::io::CPakDFilesManager::kBlockSize;
    vdl::krt::CDynamicMemOutputStream sink(block);
    {
        // The block ends the compressor's life before the sink's data and size are read, so its
        // last output is included.
        vdl::krt::CCompressedOutputStream out(&sink, block, true);
        out.Write(bytes.data(), unsigned(bytes.size()));
    }
    const uint8_t* data = sink.GetData();
    std::vector<uint8_t> joined;
    for (size_t at = 4; at + 4 <= sink.GetSize();) {
        const uint32_t n = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 |
                           uint32_t(data[at + 2]) << 16 | uint32_t(data[at + 3]) << 24;
        // Ends at a zero length word or at a chunk that would run past the data. In a sink of 100
        // bytes, a length of 200 at position 4 would reach 208, so the walk stops there.
        if (n == 0 || at + 4 + n > sink.GetSize()) break;
        joined.insert(joined.end(), data + at + 4, data + at + 4 + n);
        at += 4 + n;
    }
    return joined;
}

void Prepare() {
    // A writable array, because mkdtemp puts the chosen name in place of the X letters.
    char pattern[] = "/tmp/vdl-pakbench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    // The closing slash matters: file names are appended to this string directly.
    gBenchDir = std::string(pattern) + "/";
    // Creates both levels at once; fopen below does not create folders.
    std::filesystem::create_directories(gBenchDir + "plain/data");
    {
        // The inner block closes the package before the benchmarks open the same one for reading.
        CPackagerFileSystem pak(PackageId("big"), 0);
        for (int i = 0; i < kBigFiles; ++i) {
            const std::string name = "data/file" + std::to_string(i) + ".bin";
            const std::string bytes = MakeContent(kBigFileSize, uint32_t(i));
            WriteToPackage(pak, CFileId(name.c_str()), bytes);
            if (FILE* f = std::fopen((gBenchDir + "plain/" + name).c_str(), "wb")) {
                std::fwrite(bytes.data(), 1, bytes.size(), f);
                std::fclose(f);
            }
            gBigNames.push_back(name);
            // Compresses the same bytes a second time in memory, so the raw inflate anchor needs
            // no access to the package.
            gBigZlib.push_back(ZlibStreamOf(bytes));
        }
        if (!pak.Flush()) std::abort();
    }
    {
        CPackagerFileSystem pak(PackageId("small"), 0);
        for (int i = 0; i < kSmallFiles; ++i) {
            // Deals the files out to the folders in turn: file 205 becomes folder5/item205.txt.
            const std::string name = "folder" + std::to_string(i % kSmallFolders) + "/item" +
                                     std::to_string(i) + ".txt";
            // The ids are kept so that the lookup benchmark times the lookup and not the building
            // of ids from names.
            gSmallIds.push_back(CFileId(name.c_str()));
            WriteToPackage(pak, gSmallIds.back(), "content of " + name);
        }
        if (!pak.Flush()) std::abort();
    }
}

void BM_ReadAllFromPackage(benchmark::State& state) {
    std::vector<char> buffer(kBigFileSize);
    for (auto _ : state) {
        // Opened inside the loop, so each pass includes mounting the package as well as reading
        // its 200 files.
        CPackagerFileSystem pak(PackageId("big"), CPath(), false);
        size_t total = 0;
        for (const std::string& name : gBigNames) {
            vdl::krt::IInputStream* in = pak.OpenInputStream(CFileId(name.c_str()));
            while (unsigned got = in->Read(buffer.data(), unsigned(buffer.size()))) total += got;
            pak.CloseInputStream(in);
        }
        // Compares the sum of all reads with the expected 52,428,800 bytes, so a file cut short is
        // reported and not taken for a fast run.
        if (total != kBigFiles * kBigFileSize) state.SkipWithError("short read");
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kBigFiles * kBigFileSize));
}

// zlib's inflate of the same compressed bytes, from memory: the anchor of
// reading every file out of the package.
void BM_RawInflateAllFiles(benchmark::State& state) {
    // Holds exactly one big file and is reused for each, so no allocation of output space is
    // timed.
    std::vector<uint8_t> buffer(kBigFileSize);
    for (auto _ : state) {
        size_t total = 0;
        for (const std::vector<uint8_t>& zlib : gBigZlib) {
            z_stream z = {};
            inflateInit(&z);
            z.next_in = const_cast<Bytef*>(zlib.data());
            z.avail_in = uInt(zlib.size());
            z.next_out = buffer.data();
            z.avail_out = uInt(buffer.size());
            if (inflate(&z, Z_FINISH) != Z_STREAM_END) state.SkipWithError("inflate failed");
            // The bytes produced are the buffer's size less the room zlib left unused.
            total += buffer.size() - z.avail_out;
            inflateEnd(&z);
        }
        if (total != kBigFiles * kBigFileSize) state.SkipWithError("short inflate");
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kBigFiles * kBigFileSize));
}

void BM_ReadAllPlainFiles(benchmark::State& state) {
    std::vector<char> buffer(kBigFileSize);
    // Created once before timing, unlike the package, which is mounted anew on each pass.
    vdl::krt::io::IStdFilesystem* fs = vdl::krt::io::IStdFilesystem::Create();
    for (auto _ : state) {
        size_t total = 0;
        for (const std::string& name : gBigNames) {
            // The path is joined and made into an id inside the loop, so that small cost is part
            // of the result.
            const CFileId id((gBenchDir + "plain/" + name).c_str());
            vdl::krt::IInputStream* in = fs->OpenInputStream(id);
            while (unsigned got = in->Read(buffer.data(), unsigned(buffer.size()))) total += got;
            fs->CloseInputStream(in);
        }
        if (total != kBigFiles * kBigFileSize) state.SkipWithError("short read");
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kBigFiles * kBigFileSize));
}

void BM_Mount10000Files(benchmark::State& state) {
    for (auto _ : state) {
        // Constructed and destroyed on every pass, so the time covers both mounting and
        // unmounting.
        CPackagerFileSystem pak(PackageId("small"), CPath(), false);
        benchmark::DoNotOptimize(pak.GetFolderCount());
    }
}

void BM_LookUp10000Files(benchmark::State& state) {
    // Mounted once outside the loop, so only the 10,000 lookups are timed.
    CPackagerFileSystem pak(PackageId("small"), CPath(), false);
    for (auto _ : state) {
        unsigned found = 0;
        for (const CFileId& id : gSmallIds) {
            unsigned size = 0;
            // Counts the files found; the size itself is not checked.
            found += pak.GetFileSize(id, size) ? 1 : 0;
        }
        if (found != kSmallFiles) state.SkipWithError("lookup failed");
    }
    state.SetItemsProcessed(state.iterations() * kSmallFiles);
}

BENCHMARK(BM_ReadAllFromPackage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAllPlainFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawInflateAllFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mount10000Files)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookUp10000Files)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Comes before Prepare, which builds file ids from names.
    vdl::krt::CHStrMgr::Holder().Init();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Runs after the argument check, so a mistyped option leaves no temporary folder behind.
    Prepare();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    // The overload with an error code reports failure through it and does not throw, so a failed
    // removal does not stop the shutdown.
    std::filesystem::remove_all(gBenchDir, ignored);
    // As a global, the vector would otherwise destroy its ids after main returns, when the string
    // manager has already ended.
    gSmallIds.clear();
    vdl::krt::CHStrMgr::Holder().End();
    return 0;
}
