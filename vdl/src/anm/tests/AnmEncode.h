// The content generator's wavelet encoder, run from C++ (tests and
// benchmarks): channels go to the generator's Python module, its words and
// Huffman table come back.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "TestPaths.h"

namespace anmtest {

// Runs the generator's encoder on `channels` and parses what it prints.
struct Encoded {
    std::vector<uint32_t> words, huffSize;
    std::vector<int32_t> huffCode;
    uint32_t radix = 0;
    double bound = 0;
};

struct EncodeJob {
    std::vector<std::vector<float>> channels;
    bool rotation;
    int blocks;
};

// One interpreter run for all jobs (its start-up dominates the cost); an
// empty result when the encoder did not run.
inline std::vector<Encoded> PythonEncode(const std::vector<EncodeJob>& jobs) {
    const std::string script = std::string(VDL_TEST_SOURCE_DIR) + "/../../tools/contentgen/subjects/animation.py";
    char input[] = "/tmp/vdlanm-encode-XXXXXX";
    const int fd = mkstemp(input);
        if (fd < 0) return {};
    close(fd);
    {
        FILE* out = std::fopen(input, "w");
        for (const EncodeJob& job : jobs) {
            std::fprintf(out, "%d %d %zu\n", job.rotation ? 1 : 0, job.blocks, job.channels.size());
            for (const auto& channel : job.channels) {
                for (float v : channel) std::fprintf(out, "%.9g ", v);
                std::fprintf(out, "\n");
            }
        }
        std::fclose(out);
    }
    const std::string command =
        std::string(VDL_PYTHON3) + " -c \"import importlib.util\n"
        "spec=importlib.util.spec_from_file_location('a','" + script + "')\n"
        "m=importlib.util.module_from_spec(spec); spec.loader.exec_module(m)\n"
        "lines=open('" + std::string(input) + "').read().split(chr(10))\n"
        "i=0\n"
        "while i<len(lines) and lines[i].strip():\n"
        "  rot,blocks,c=[int(x) for x in lines[i].split()]\n"
        "  ch=[[float(x) for x in l.split()] for l in lines[i+1:i+1+c]]\n"
        "  i+=1+c\n"
        "  r=m.choose_radix(ch,rot==1)\n"
        "  w,hs,hc,b=m.wavelet_encode(ch,r,blocks,rot==1)\n"
        "  print(r,b); print(len(w),*w); print(len(hs),*[x for e in hs for x in e]); print(len(hc),*hc)\"";
    FILE* pipe = popen(command.c_str(), "r");
    std::string text;
    char buffer[4096];
    size_t got;
    while (pipe != nullptr && (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
    const bool ran = pipe != nullptr && pclose(pipe) == 0;
    std::remove(input);
    std::vector<Encoded> results;
    std::istringstream in(text);
    for (size_t j = 0; j < jobs.size(); ++j) {
        Encoded e;
        size_t n;
        in >> e.radix >> e.bound >> n;
        e.words.resize(n);
        for (auto& w : e.words) in >> w;
        in >> n;
        e.huffSize.resize(n * 4);
        for (auto& w : e.huffSize) in >> w;
        in >> n;
        e.huffCode.resize(n);
        for (auto& w : e.huffCode) in >> w;
        if (!ran || !in) return {};
        results.push_back(e);
    }
    return results;
}

}  // namespace anmtest
