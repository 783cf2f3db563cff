// Writes compressed streams for the independent checker.
// Usage: vdl_streamcheck_writer <output folder>
// For each case it writes <name>.plain (the bytes) and <name>.zs (the stream).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "krt/streams/CCompressedOutputStream.h"
#include "krt/streams/CDynamicMemOutputStream.h"

namespace {

// Repeats a 19-character text for 70 bytes of every 100 and fills the other 30 with generated
// ones, so the data has parts that compress well and parts that hardly do. The generator steps on
// text bytes too, and the same size and seed give the same bytes.
std::vector<uint8_t> StreamCheckData(size_t size, uint32_t seed) {
    std::vector<uint8_t> out(size);
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1664525u + 1013904223u;
        out[i] = (i % 100) < 70 ? uint8_t("block stream check "[i % 19]) : uint8_t(seed >> 24);
    }
    return out;
}

// An empty case skips fwrite and still leaves an empty file.
bool StreamCheckSave(const std::string& path, const uint8_t* bytes, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool ok = size == 0 || std::fwrite(bytes, 1, size, file) == size;
    // fclose comes first so that the file is closed even after a failed write; it also reports
    // errors that show only when buffered bytes are flushed.
    return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    // The sizes probe block edges: 8192 is exactly two blocks of 4096, 10000 leaves 1808 after
    // two, and 300 leaves 6 after 42 blocks of 7.
    struct Case {
        const char* name;
        size_t size;
        unsigned blockSize;
        bool fast;
    } cases[] = {
        {"empty_fast", 0, 262144, true},      {"one_byte", 1, 262144, false},
        {"two_blocks_exact", 8192, 4096, false}, {"uneven", 10000, 4096, true},
        {"large_fast", 700000, 262144, true}, {"tiny_blocks", 300, 7, false},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> data = StreamCheckData(c.size, uint32_t(c.size + 1));
        vdl::krt::CDynamicMemOutputStream sink(c.blockSize);
        {
            // The inner scope destroys the compressor before the sink is read, so anything its
            // destructor writes is in the saved stream.
            vdl::krt::CCompressedOutputStream out(&sink, c.blockSize, c.fast);
            if (!data.empty() && out.Write(data.data(), unsigned(data.size())) != data.size()) {
                std::fprintf(stderr, "%s: write failed\n", c.name);
                return 1;
            }
        }
        if (!StreamCheckSave(folder + c.name + ".plain", data.data(), data.size()) ||
            !StreamCheckSave(folder + c.name + ".zs", sink.GetData(), sink.GetSize())) {
            std::fprintf(stderr, "%s: cannot save\n", c.name);
            return 1;
        }
        std::printf("%s %zu -> %u\n", c.name, data.size(), sink.GetSize());
    }
    return 0;
}
