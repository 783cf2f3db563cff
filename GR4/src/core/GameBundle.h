// The application bundle's keys the game reads, from the host's bundle
// settings ("vdl_settings.txt", section [bundle]): "CFBundleVersion",
// "CFBundleSubVersion" and the edition switches "iPad" and "Lite".
#pragma once

namespace vdl {
namespace GR4 {

// "1.0" and "0" when the bundle names none.
const char* VersionNumber();
const char* SubVersionNumber();
// False when the bundle names none.
bool IsIpadVersion();
bool IsLiteVersion();

}  // namespace GR4
}  // namespace vdl
