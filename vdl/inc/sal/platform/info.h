// Device folders. The host sets them before the platform layer starts; each
// answer ends with '/'.
#pragma once

namespace vdl {
namespace sal {

// The read-only content folder (the application bundle).
const char* GetAppReadPath();
// The writable Documents folder: log, settings, user packages.
const char* GetAppWritePath();

namespace host {
// Installs the two folders (a missing trailing '/' is added). False when a path
// does not fit the 1024-byte folder buffers; the old folders then stay.
bool SetAppFolders(const char* readPath, const char* writePath);
}  // namespace host

}  // namespace sal
}  // namespace vdl
