#include "core/GameBundle.h"

#include "sal/platform/CHostSettings.h"

namespace vdl {
namespace GR4 {

namespace {

const char* BundleText(const char* key, const char* absent) {
    const char* value = sal::CHostSettings::Get().Find(sal::CHostSettings::SECTION_BUNDLE, key);
    return value != nullptr && *value != 0 ? value : absent;
}

bool BundleSwitch(const char* key) {
    bool value = false;
    return sal::CHostSettings::Get().FindBool(sal::CHostSettings::SECTION_BUNDLE, key, value) && value;
}

}  // namespace

const char* VersionNumber() { return BundleText("CFBundleVersion", "1.0"); }
const char* SubVersionNumber() { return BundleText("CFBundleSubVersion", "0"); }
bool IsIpadVersion() { return BundleSwitch("iPad"); }
bool IsLiteVersion() { return BundleSwitch("Lite"); }

}  // namespace GR4
}  // namespace vdl
