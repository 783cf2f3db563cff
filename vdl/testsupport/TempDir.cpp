/*
 * Makes a uniquely named folder that is deleted with its contents when the object goes, and offers
 * small helpers to test for and read files.
 */
#include "vdltest/TempDir.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

namespace vdltest {

TempDir::TempDir(const std::string& prefix) {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset: prefix "gl" then gives a path such as /tmp/gl-a1b2c3/.
    const std::string stem = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-";
    // As mkdtemp, but lower-case letters and digits only: resource ids fold
    // file names to lower case, so engine files must have lower-case paths.
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    // The array holds 36 characters and a terminator, so 37 - 2 = 35 is the last valid index.
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = stem;
        for (int i = 0; i < 6; ++i) path += kLetters[pick(seed)];
        if (mkdir(path.c_str(), 0700) == 0) {
            mPath = path + "/";
            return;
        }
        // Only a name already taken is worth another draw.
        if (errno != EEXIST) break;
    }
    std::abort();
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
}

bool Exists(const std::string& path) {
    struct stat info {};
    // stat follows links, so a link to nothing counts as absent.
    return stat(path.c_str(), &info) == 0;
}

std::string ReadFile(const std::string& path) {
    // A file that cannot be opened reads as an empty string, just like an empty one.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace vdltest
