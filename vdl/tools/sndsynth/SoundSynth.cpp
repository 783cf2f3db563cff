// vdl-sndsynth: synthesises the sounds a text resource describes into PCM
// WAVE files below an output folder.
//   vdl-sndsynth DESCRIPTION.txt OUTPUT_DIR
// Every entry of "sounds" names its file (relative, no "..") and its tone,
// and may give its format, length, sweep, noise, envelope and level; see
// content/sounds/sounds.txt. A missing file or tone, a value of the wrong
// kind and an unknown key are refused with the description's line.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "SoundDescription.h"
#include "ToolMain.h"

namespace {

bool MakeFolders(const std::string& path) {
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        const std::string folder = path.substr(0, at);
        if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

const char kUsage[] =
    "usage: vdl-sndsynth DESCRIPTION.txt OUTPUT_DIR\n"
    "Synthesises every sound of DESCRIPTION.txt (a text resource with a \"sounds\"\n"
    "array) into a PCM WAVE file below OUTPUT_DIR. Each entry needs \"file\" and\n"
    "\"tone\" (Hz); \"rate\", \"bits\", \"channels\", \"seconds\", \"sweep\", \"noise\"\n"
    "(true or false), \"attack\", \"release\" and \"level\" are optional; other keys\n"
    "and values of the wrong kind are refused with their line. Each file is\n"
    "written to a temporary file beside it and renamed over it, so a failed or\n"
    "killed run leaves the previous file as it was.\n"
    "Exit codes: 0 done, 1 bad description or a file could not be written,\n"
    "2 bad usage.\n";

int Run(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string input = argv[1];
    if (vdltool::IsFolder(input)) {
        std::fprintf(stderr, "%s: is a folder\n", input.c_str());
        return 1;
    }
    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: error: cannot read the file\n", input.c_str());
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The whole description is read before any file is written: a bad entry
    // leaves every previous sound as it was.
    std::vector<vdltool::TSoundSpec> sounds;
    std::string error;
    if (!vdltool::ReadSoundDescription(text, input, sounds, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    for (uint32_t i = 0; i < sounds.size(); ++i) {
        const vdltool::TSoundSpec& spec = sounds[i];
        const std::string path = std::string(argv[2]) + "/" + spec.mFile;
        const std::vector<uint8_t> bytes = vdltool::SynthesiseSound(spec, i + 1);
        if (!MakeFolders(path)) {
            std::fprintf(stderr, "%s: error: cannot make its folder\n", path.c_str());
            return 1;
        }
        std::string problemWriting;
        if (!vdltool::WriteFileAtomically(path, bytes.data(), bytes.size(), problemWriting)) {
            std::fprintf(stderr, "%s: error: %s\n", path.c_str(), problemWriting.c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return vdltool::RunWithSharedStrings("vdl-sndsynth", Run, argc, argv); }
