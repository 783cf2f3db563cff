// vdl-rescc: the content compiler. Turns text resources into binary resource
// files and back, and can check what it wrote by reading it again.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "krt/dbg/Notify.h"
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
    "Errors name the file, and for text the line and column; text nested\n"
    "deeper than 1024 levels, or that would encode to a file the engine\n"
    "refuses, is refused and nothing is written. The output is written to a\n"
    "temporary file beside it and renamed over it, so a failed or killed run\n"
    "leaves the previous output as it was; the next run removes what a killed\n"
    "one left. The text syntax is described in docs/text-resources.md.\n"
    "\n"
    "Exit status:\n"
    "  0  success\n"
    "  1  bad input, failed write or failed check (the message says which)\n"
    "  2  usage error\n";

// Reads a whole input file; false with a message on standard error.
bool ReadInput(const std::string& path, std::string& bytes) {
    // Checked before opening because on some platforms a stream opens a folder without complaint
    // and fails only on the first read, which would give a less useful message.
    if (vdltool::IsFolder(path)) {
        std::fprintf(stderr, "%s: is a folder\n", path.c_str());
        return false;
    }
    // Streams aren't required to set errno. Clearing it keeps a stale code from an earlier call
    // out of the message, and when it is still 0 after a failure the message falls back to EIO.
    errno = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "%s: error: cannot read the file (%s)\n", path.c_str(),
                     std::strerror(errno != 0 ? errno : EIO));
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    // The iterators stop in the same way at end of file and on a read error; only bad() tells a
    // truncated read from a complete one.
    if (file.bad()) {
        std::fprintf(stderr, "%s: error: cannot read the file (%s)\n", path.c_str(),
                     std::strerror(errno != 0 ? errno : EIO));
        return false;
    }
    // ParseText and ReadsBack narrow the size to unsigned for the memory stream. With a 32-bit
    // unsigned, 4294967295 bytes still fit, while one more would wrap to 0.
    if (bytes.size() > 0xFFFFFFFFu) {
        std::fprintf(stderr, "%s: error: larger than 4 GiB\n", path.c_str());
        return false;
    }
    return true;
}

// Replaces the output file as a whole; false with a message on standard error.
bool WriteOutput(const std::string& path, const void* data, size_t size) {
    if (vdltool::IsFolder(path)) {
        std::fprintf(stderr, "%s: is a folder\n", path.c_str());
        return false;
    }
    std::string error;
    if (vdltool::WriteFileAtomically(path, data, size, error)) return true;
    std::fprintf(stderr, "vdl-rescc: %s\n", error.c_str());
    return false;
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
    // A line of 0 marks an error without a position in the text, so the message then names the
    // file alone.
    if (error.mLine != 0) {
        std::fprintf(stderr, "%s:%u:%u: error: %s\n", path.c_str(), error.mLine, error.mColumn, error.mMessage);
    } else {
        Fail(path, error.mMessage);
    }
    return false;
}

// The reader's last report, for the message of a refused binary.
std::string gReadReport;

// Each report overwrites the one before, so after a load that reports several problems the last
// remains. The text travels through a global because ReadsBack hands over a plain function, which
// can't carry a local string with it.
void KeepReport(bool*, int, int, unsigned, const char*, int, const char*, const char* message) {
    gReadReport = message;
}

// Loads a binary resource as the engine does; false with the reader's reason.
bool ReadsBack(const void* data, size_t size, CUnmanagedRes& res, std::string& reason) {
    // Without this, a load that fails silently would show the reason left by an earlier one.
    gReadReport.clear();
    const vdl::krt::dbg::NotifyCallback previous = vdl::krt::dbg::SetNotifyCallback(KeepReport);
    vdl::krt::CMemInputStream in(data, unsigned(size));
    const bool ok = vdl::res::LoadRes(&in, res) && res.IsLoaded();
    // The previous callback has to return whether or not the load worked, so the result is held in
    // ok and there is no return between the two SetNotifyCallback calls.
    vdl::krt::dbg::SetNotifyCallback(previous);
    reason = gReadReport;
    return ok;
}

bool LoadBinary(const std::string& path, const std::string& bytes, CUnmanagedRes& res) {
    std::string reason;
    if (ReadsBack(bytes.data(), bytes.size(), res, reason)) return true;
    Fail(path, "not a readable binary resource file" + (reason.empty() ? std::string() : " (" + reason + ")"));
    return false;
}

// Works in memory up to WriteOutput: parse, encode, then load the encoded bytes again. A failure
// in any of these steps returns before the output path is touched.
int Compile(const std::string& input, const std::string& output, bool zlib, bool check) {
    std::string text;
    if (!ReadInput(input, text)) return 1;
    CUnmanagedRes res;
    if (!ParseText(input, text, res)) return 1;
    vdl::krt::CDynamicMemOutputStream out(64 * 1024);
    if (!vdl::res::SaveRes(&out, res, zlib ? vdl::res::eCompressionZlib : vdl::res::eCompressionNone, false)) {
        return Fail(output, "cannot encode the resource");
    }
    // Never write what the engine would refuse (references can make a walk
    // deeper than the text's nesting).
    CUnmanagedRes readable;
    std::string reason;
    if (!ReadsBack(out.GetData(), out.GetSize(), readable, reason)) {
        return Fail(input, "the compiled resource would not load (" + (reason.empty() ? "refused" : reason) + ")");
    }
    if (!WriteOutput(output, out.GetData(), out.GetSize())) return 1;
    if (check) {
        std::string written;
        CUnmanagedRes back;
        if (!ReadInput(output, written) || !LoadBinary(output, written, back)) return 1;
        // Compares with res, the tree parsed from the text, and not with readable, which came from
        // the encoded bytes. A loss in encoding therefore shows up as well as a damaged file.
        if (!(back == static_cast<const vdl::res::CRes&>(res))) {
            return Fail(output, "check failed: the file read back differs from the compiled resource");
        }
    }
    return 0;
}

int Decompile(const std::string& input, const std::string& output, bool check) {
    std::string bytes;
    if (!ReadInput(input, bytes)) return 1;
    CUnmanagedRes res;
    if (!LoadBinary(input, bytes, res)) return 1;
    EditRes tree(res);
    if (tree.GetCellCount() == 0) return Fail(input, "the root is not a dictionary or an array");
    vdl::krt::CDynamicMemOutputStream out(64 * 1024);
    // The whole text is built in memory first, so a resource that can't be expressed as text
    // leaves the output file alone.
    if (!CTextParser::Save(&out, tree.GetRoot())) {
        return Fail(input, "the resource has no text form (a non-finite float, an identifier with a quote "
                           "or a line end, or a reference that leaves the tree or points into a function's "
                           "arguments)");
    }
    if (!WriteOutput(output, out.GetData(), out.GetSize())) return 1;
    if (check) {
        std::string written;
        CUnmanagedRes back;
        if (!ReadInput(output, written) || !ParseText(output, written, back)) return 1;
        if (!(CResLock(&back) == CResLock(&res))) {
            return Fail(output, "check failed: the text read back differs from the binary resource");
        }
        // References compare only as references above: the text compiled again
        // must give the input's bytes, in the input's compression.
        const auto byteAt = [&bytes](size_t i) { return uint32_t(static_cast<unsigned char>(bytes[i])); };
        // Bytes 4 to 7 hold the compression as a little-endian number: 01 00 00 00 gives 1, and 00
        // 01 00 00 gives 256. Going through unsigned char matters where char is signed, since 0x80
        // would otherwise widen to 0xFFFFFF80 and spoil the OR. Any value other than
        // eCompressionZlib selects uncompressed.
        const bool zlib = bytes.size() >= 8 && (byteAt(4) | byteAt(5) << 8 | byteAt(6) << 16 | byteAt(7) << 24) ==
                                                   uint32_t(vdl::res::eCompressionZlib);
        vdl::krt::CDynamicMemOutputStream again(64 * 1024);
        // The sizes are compared before memcmp, which would otherwise read past the end of the
        // shorter buffer. Since raw bytes are compared, an input encoded differently from what
        // SaveRes produces fails here even if its tree is equal.
        if (!vdl::res::SaveRes(&again, back, zlib ? vdl::res::eCompressionZlib : vdl::res::eCompressionNone,
                               false) ||
            again.GetSize() != bytes.size() || std::memcmp(again.GetData(), bytes.data(), bytes.size()) != 0) {
            return Fail(output, "check failed: the text compiled again differs from the input file");
        }
    }
    return 0;
}

int Run(int argc, char** argv) {
    std::vector<std::string> args;
    bool zlib = false, check = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes effect as soon as it is reached, so arguments after it aren't looked at, but an
        // unknown option before it still ends with status 2.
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

int main(int argc, char** argv) { return vdltool::RunWithSharedStrings("vdl-rescc", Run, argc, argv); }
