// Device questions of the platform layer (namespace vdl::sal).
#pragma once

namespace vdl {
namespace sal {

bool InSilentProfile();
// The machine name is one of the first-generation devices.
bool IsIPhone3GOrLower();
bool GetBlueToohSupport();
// Content comes from the write folder: the bundle key "UIFileSharingEnabled"
// is boolean true and some entry of the write folder has ".pak" in its name
// (any case).
bool UseDocumentsFolder();

// The device's machine name: the profile's, else uname's machine field.
const char* GetMachineName();
bool IsOldMachineName(const char* machine);

}  // namespace sal
}  // namespace vdl
