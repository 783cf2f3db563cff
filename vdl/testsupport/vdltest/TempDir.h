// A fresh folder under the system's temporary folder, removed with its content
// when the object is destroyed.
#pragma once

#include <string>

namespace vdltest {

class TempDir {
public:
    TempDir();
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
