// A fresh folder under the system's temporary folder ($TMPDIR, else /tmp),
// named <prefix>-xxxxxx (six lower-case letters or digits, mode 0700) and
// removed with its content when the object is destroyed. A folder that lives
// as long as the process is a function-local static TempDir: it goes when the
// process ends through exit or a return from main. Resource ids fold paths to
// lower case, so engine files load from it only when $TMPDIR is lower-case.
#pragma once

#include <string>

namespace vdltest {

class TempDir {
public:
    explicit TempDir(const std::string& prefix = "vdltest");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder's path, with a trailing '/'.
    const std::string& Path() const { return mPath; }
    // Path() + relative.
    std::string File(const std::string& relative) const { return mPath + relative; }

private:
    std::string mPath;
};

// Whether a file or folder is at path.
bool Exists(const std::string& path);
// The bytes of the file at path; empty when it cannot be read.
std::string ReadFile(const std::string& path);

}  // namespace vdltest
