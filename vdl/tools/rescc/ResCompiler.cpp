// vdl-rescc: the content compiler. Turns text resources into binary resource
// files and back, and can check what it wrote by reading it again.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "krt/streams/CDynamicMemOutputStream.h"
#include "krt/streams/Streams.h"
#include "res/CResLock.h"
#include "res/CTextParser.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/ResFile.h"
#include "ToolMain.h"

namespace {

using vdl::res::CResLock;
using vdl::res::CTextParser;
using vdl::res::CUnmanagedRes;
using vdl::res::EditRes;

const char kUsage[] =
    "usage: vdl-rescc compile <input text> <output binary> [--zlib] [--check]\n"
    "       vdl-rescc decompile <input binary> <output text> [--check]\n"
    "       vdl-rescc --help\n"
    "\n"
    "compile    reads a text resource and writes it as a binary resource file\n"
    "           (uncompressed unless --zlib is given).\n"
    "decompile  reads a binary resource file and writes it as a text resource.\n"
    "--check    reads the written file again and compares it with what was meant\n"
    "           to be written; a difference is an error.\n"
    "\n"
    "Errors name the file, and for text the line and column. The exit status is\n"
    "0 on success, 1 for a bad input or a failed check, 2 for a usage error.\n";

bool ReadFile(const std::string& path, std::string& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

bool WriteFile(const std::string& path, const void* data, size_t size) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file.write(static_cast<const char*>(data), std::streamsize(size));
    file.close();
    return !file.fail();
}

int Fail(const std::string& path, const std::string& message) {
    std::fprintf(stderr, "%s: error: %s\n", path.c_str(), message.c_str());
    return 1;
}

// Text -> binary resource in memory; reports file:line:column on bad text.
bool ParseText(const std::string& path, const std::string& text, CUnmanagedRes& res) {
    vdl::krt::CMemInputStream in(text.data(), unsigned(text.size()));
    CTextParser::TError error;
    if (CTextParser::Load(&in, res, &error)) return true;
    if (error.mLine != 0) {
        std::fprintf(stderr, "%s:%u:%u: error: %s\n", path.c_str(), error.mLine, error.mColumn, error.mMessage);
    } else {
        Fail(path, error.mMessage);
    }
    return false;
}

bool LoadBinary(const std::string& path, const std::string& bytes, CUnmanagedRes& res) {
    vdl::krt::CMemInputStream in(bytes.data(), unsigned(bytes.size()));
    if (vdl::res::LoadRes(&in, res) && res.IsLoaded()) return true;
    Fail(path, "not a readable binary resource file");
    return false;
}

int Compile(const std::string& input, const std::string& output, bool zlib, bool check) {
    std::string text;
    if (!ReadFile(input, text)) return Fail(input, "cannot read the file");
    CUnmanagedRes res;
    if (!ParseText(input, text, res)) return 1;
    vdl::krt::CDynamicMemOutputStream out(64 * 1024);
    if (!vdl::res::SaveRes(&out, res, zlib ? vdl::res::eCompressionZlib : vdl::res::eCompressionNone, false)) {
        return Fail(output, "cannot encode the resource");
    }
    if (!WriteFile(output, out.GetData(), out.GetSize())) return Fail(output, "cannot write the file");
    if (check) {
        std::string written;
        CUnmanagedRes back;
        if (!ReadFile(output, written) || !LoadBinary(output, written, back)) return 1;
        if (!(back == static_cast<const vdl::res::CRes&>(res))) {
            return Fail(output, "check failed: the file read back differs from the compiled resource");
        }
    }
    return 0;
}

int Decompile(const std::string& input, const std::string& output, bool check) {
    std::string bytes;
    if (!ReadFile(input, bytes)) return Fail(input, "cannot read the file");
    CUnmanagedRes res;
    if (!LoadBinary(input, bytes, res)) return 1;
    EditRes tree(res);
    if (tree.GetCellCount() == 0) return Fail(input, "the root is not a dictionary or an array");
    vdl::krt::CDynamicMemOutputStream out(64 * 1024);
    if (!CTextParser::Save(&out, tree.GetRoot())) {
        return Fail(input, "the resource has no text form (a non-finite float, an identifier with a quote "
                           "or a line end, or a reference that leaves the tree)");
    }
    if (!WriteFile(output, out.GetData(), out.GetSize())) return Fail(output, "cannot write the file");
    if (check) {
        std::string written;
        CUnmanagedRes back;
        if (!ReadFile(output, written) || !ParseText(output, written, back)) return 1;
        if (!(CResLock(&back) == CResLock(&res))) {
            return Fail(output, "check failed: the text read back differs from the binary resource");
        }
        // References compare only as references above: the layouts must match too.
        CUnmanagedRes direct;
        if (!tree.Binarize(direct) || !(back == static_cast<const vdl::res::CRes&>(direct))) {
            return Fail(output, "check failed: the text read back lays out differently");
        }
    }
    return 0;
}

int Run(int argc, char** argv) {
    std::vector<std::string> args;
    bool zlib = false, check = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--zlib") {
            zlib = true;
        } else if (arg == "--check") {
            check = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "vdl-rescc: unknown option %s\n\n%s", arg.c_str(), kUsage);
            return 2;
        } else {
            args.push_back(arg);
        }
    }
    if (args.size() == 3 && args[0] == "compile") return Compile(args[1], args[2], zlib, check);
    if (args.size() == 3 && args[0] == "decompile" && !zlib) return Decompile(args[1], args[2], check);
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) { return vdltool::RunWithSharedStrings(Run, argc, argv); }
