// Kernel start-up and end of the virtual file system.
#pragma once

namespace vdl {
namespace krt {
namespace io {

// Roots the virtual file system at `dataPath` (normalised); false when the
// folder does not exist.
bool FileSystemInit(const char* dataPath);
// Ends the virtual file system instance.
void FileSystemEnd();

}  // namespace io
}  // namespace krt
}  // namespace vdl
