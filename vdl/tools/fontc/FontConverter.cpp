// vdl-fontc: converts a TrueType face at one pixel size into the GUI's bitmap
// font resource (glyph tables, six-level pixel code, kerning, icons).
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "FontConversion.h"
#include "ToolMain.h"
#include "krt/streams/CDynamicMemOutputStream.h"
#include "krt/strings/HashString.h"
#include "res/BinArray.h"
#include "res/CTextParser.h"
#include "res/EditRes.h"
#include "res/EditResIO.h"
#include "res/EditResRef.h"

namespace {

using TStr = vdl::krt::HashString<vdl::krt::CHStrMgrNS>;

const char kUsage[] =
    "usage: vdl-fontc [--text] [--icons <icons text>] --size <pixels> --ranges <ranges> <face> <output>\n"
    "       vdl-fontc [--text] --list <fonts list> --faces <folder> --out <folder>\n"
    "       vdl-fontc --help\n"
    "\n"
    "Renders the glyphs of the code ranges (\"0x20-0x7E,0xA0-0xFF,0x20AC\"; code\n"
    "points up to 0xFFFF) that the TrueType face has, at the pixel size, into a\n"
    "font resource: glyphs in code-point order, coverage quantised to six levels\n"
    "(0, 0x40, 0x70, 0xA0, 0xD0, 0xFF; ties go to the lower level), the face's\n"
    "non-zero kerning between the first 256 glyphs, and the height, ascender and\n"
    "descender (positive) of the size. --icons adds the icons of a text resource\n"
    "with \"sizes\" and \"data\" (16-bit arrays), addressed from U+E000.\n"
    "\n"
    "--list converts every line of a fonts list into <out>/<name>.font; a line is\n"
    "  <name> <face file in --faces> <pixels> <ranges> [<icons text>]\n"
    "(icons relative to the list's folder; '#' starts a comment).\n"
    "--text writes the text form of the resource instead of the binary file.\n"
    "\n"
    "Values the format cannot hold (glyphs over 255 pixels, offsets or advances\n"
    "outside -128..127, 0xE000 glyphs or more) are errors. Output files are\n"
    "replaced whole, so a failed run leaves the previous file as it was.\n"
    "\n"
    "Exit status:\n"
    "  0  success\n"
    "  1  bad input or failed write (the message says which)\n"
    "  2  usage error\n";

int Fail(const std::string& what, const std::string& message) {
    std::fprintf(stderr, "%s: error: %s\n", what.c_str(), message.c_str());
    return 1;
}

int Convert(FT_Library library, const vdltool::TFontJob& job) {
    FT_Face face = nullptr;
    if (FT_New_Face(library, job.face.c_str(), 0, &face) != 0) return Fail(job.face, "not a readable font face");
    struct TFaceGuard {
        FT_Face f;
        ~TFaceGuard() { FT_Done_Face(f); }
    } guard{face};
    vdl::res::EditRes out(vdl::res::Dict{});
    std::vector<uint8_t> data;
    std::string error;
    if (!vdltool::BuildFontResource(face, job, out, data, error)) return Fail(job.face, error);
    if (!job.icons.empty()) {
        std::ifstream file(job.icons, std::ios::binary);
        if (!file) return Fail(job.icons, "cannot read the file");
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (!vdltool::AddIcons(text, out, error)) return Fail(job.icons, error);
    }
    out.GetRoot().AddPair(TStr("data"), vdl::res::BinArray{data.data(), 1, uint32_t(data.size())});

    vdl::krt::CDynamicMemOutputStream stream(256 * 1024);
    const bool encoded = job.text ? vdl::res::CTextParser::Save(&stream, out.GetRoot())
                                  : vdl::res::SaveRes(&stream, out, vdl::res::eCompressionNone, false);
    if (!encoded) return Fail(job.output, "cannot encode the resource");
    if (vdltool::IsFolder(job.output)) return Fail(job.output, "is a folder");
    if (!vdltool::WriteFileAtomically(job.output, stream.GetData(), stream.GetSize(), error)) {
        return Fail("vdl-fontc", error);
    }
    return 0;
}

int ConvertList(FT_Library library, const std::string& list, const std::string& faces, const std::string& outFolder,
                bool text) {
    std::ifstream file(list);
    if (!file) return Fail(list, "cannot read the file");
    if (!vdltool::IsFolder(outFolder)) return Fail(outFolder, "not a folder");
    std::string line;
    int number = 0;
    while (std::getline(file, line)) {
        ++number;
        vdltool::TFontListLine entry;
        std::string error;
        if (!vdltool::ParseFontListLine(line, entry, error)) return Fail(list + ":" + std::to_string(number), error);
        if (!entry.used) continue;
        vdltool::TFontJob job;
        job.ranges = entry.ranges;
        job.face = faces + "/" + entry.face;
        job.pixels = entry.pixels;
        if (!entry.icons.empty()) job.icons = vdltool::FolderOf(list) + entry.icons;
        job.output = outFolder + "/" + entry.name + ".font";
        job.text = text;
        if (Convert(library, job) != 0) return 1;
    }
    return 0;
}

int Run(int argc, char** argv) {
    vdltool::TFontJob job;
    std::string list, faces, outFolder, size, ranges;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        bool ok = true;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--text") {
            job.text = true;
        } else if (arg == "--icons") {
            ok = value(job.icons);
        } else if (arg == "--size") {
            ok = value(size);
        } else if (arg == "--ranges") {
            ok = value(ranges);
        } else if (arg == "--list") {
            ok = value(list);
        } else if (arg == "--faces") {
            ok = value(faces);
        } else if (arg == "--out") {
            ok = value(outFolder);
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "vdl-fontc: unknown option %s\n\n%s", arg.c_str(), kUsage);
            return 2;
        } else {
            args.push_back(arg);
        }
        if (!ok) {
            std::fprintf(stderr, "vdl-fontc: %s needs a value\n\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return Fail("vdl-fontc", "cannot start FreeType");
    struct TLibraryGuard {
        FT_Library l;
        ~TLibraryGuard() { FT_Done_FreeType(l); }
    } guard{library};
    if (!list.empty()) {
        if (faces.empty() || outFolder.empty() || !args.empty() || !size.empty() || !ranges.empty() ||
            !job.icons.empty()) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        return ConvertList(library, list, faces, outFolder, job.text);
    }
    uint32_t pixels = 0;
    if (args.size() != 2 || size.empty() || ranges.empty() || !faces.empty() || !outFolder.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (!vdltool::ParseNumber(size, pixels) || pixels == 0 || pixels > 255) {
        std::fprintf(stderr, "vdl-fontc: --size takes 1 to 255 pixels\n");
        return 2;
    }
    std::string error;
    if (!vdltool::ParseRanges(ranges, job.ranges, error)) {
        std::fprintf(stderr, "vdl-fontc: %s\n", error.c_str());
        return 2;
    }
    job.pixels = int(pixels);
    job.face = args[0];
    job.output = args[1];
    return Convert(library, job);
}

}  // namespace

int main(int argc, char** argv) { return vdltool::RunWithSharedStrings("vdl-fontc", Run, argc, argv); }
