/*
 * Reads deployment settings from the host's bundle section as text or numbers, and turns the
 * running edition into its sell identifier. The named accessors pass a fixed key to GetBundleStr
 * or GetBundleInt, except the iPad switch, which comes from IsIpadVersion. GetSellId combines that
 * switch with the bundle identifier to choose one of the three configured sell ids, and prints a
 * message whenever it has to fall back.
 */
#include "online/client/BundleSettings.h"

#include "core/GameBundle.h"
#include "sal/platform/CHostSettings.h"

#include <climits>
#include <cstdio>
#include <cstring>

#ifndef GR4_BUNDLE_ID_PHONE
// A build may define any of these five macros itself; the literal applies only where it has not.
// GetSellId compares the running identifier with the results.
#define GR4_BUNDLE_ID_PHONE "com.example.ashenpact2"
#endif
#ifndef GR4_BUNDLE_ID_PHONE_ROW
#define GR4_BUNDLE_ID_PHONE_ROW "com.example.ashenpact2.row"
#endif
#ifndef GR4_BUNDLE_ID_PHONE_APAC
#define GR4_BUNDLE_ID_PHONE_APAC "com.example.ashenpact2.apac"
#endif
#ifndef GR4_BUNDLE_ID_PAD
#define GR4_BUNDLE_ID_PAD "com.example.ashenpact2hd"
#endif
#ifndef GR4_BUNDLE_ID_PAD_ROW
#define GR4_BUNDLE_ID_PAD_ROW "com.example.ashenpact2hd.row"
#endif

namespace vdl {
namespace GR4 {

const char* const kBundleIdPhone = GR4_BUNDLE_ID_PHONE;
const char* const kBundleIdPhoneROW = GR4_BUNDLE_ID_PHONE_ROW;
const char* const kBundleIdPhoneAPAC = GR4_BUNDLE_ID_PHONE_APAC;
const char* const kBundleIdPad = GR4_BUNDLE_ID_PAD;
const char* const kBundleIdPadROW = GR4_BUNDLE_ID_PAD_ROW;

const char* GetBundleStr(const char* key) {
    if (key == nullptr)
        return nullptr;
    return sal::CHostSettings::Get().Find(sal::CHostSettings::SECTION_BUNDLE, key);
}

int GetBundleInt(const char* key) {
    const char* text = GetBundleStr(key);
    if (text == nullptr)
        return 0;
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    bool negative = false;
    // One sign at most is taken, and digits must follow it directly: "-12abc" gives -12, "- 5"
    // gives 0.
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // Holding the value at INT_MAX + 1 keeps a long digit string from overflowing and still
        // leaves room for INT_MIN: "-2147483649" stops at 2147483648 and becomes -2147483648,
        // while the same digits without a sign are cut to 2147483647 below.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        value = INT_MAX;
    return static_cast<int>(value);
}

const char* VexorEnvironment() { return GetBundleStr("ServerEnvironment"); }
const char* VexorSkuId() { return GetBundleStr("VexorSkuId"); }
const char* VexorServiceName() { return GetBundleStr("VexorServiceName"); }
const char* VexorKernovaIdURL_dev() { return GetBundleStr("VexorKernovaIdURL_dev"); }
const char* VexorKernovaIdURL_int() { return GetBundleStr("VexorKernovaIdURL_int"); }
const char* VexorKernovaIdURL_stage() { return GetBundleStr("VexorKernovaIdURL_stage"); }
const char* VexorKernovaIdURL_live() { return GetBundleStr("VexorKernovaIdURL_live"); }
const char* VexorSendPushNotificationURL_dev() { return GetBundleStr("VexorSendPushNotificationURL_dev"); }
const char* VexorSendPushNotificationURL_int() { return GetBundleStr("VexorSendPushNotificationURL_int"); }
const char* VexorSendPushNotificationURL_stage() { return GetBundleStr("VexorSendPushNotificationURL_stage"); }
const char* VexorSendPushNotificationURL_live() { return GetBundleStr("VexorSendPushNotificationURL_live"); }
int VexorSellId_NAJP() { return GetBundleInt("VexorSellId_NAJP"); }
int VexorSellId_APAC() { return GetBundleInt("VexorSellId_APAC"); }
int VexorSellId_ROW() { return GetBundleInt("VexorSellId_ROW"); }
bool IsIPadVersion() { return IsIpadVersion(); }
const char* CFBundleIdentifier() { return GetBundleStr("CFBundleIdentifier"); }
const char* VexorRedirector() {
    const char* value = GetBundleStr("VexorRedirector");
    // An empty value counts as unset, so callers need to test only for null.
    return value != nullptr && *value != 0 ? value : nullptr;
}

}  // namespace GR4
}  // namespace vdl

int GetSellId() {
    using namespace vdl::GR4;
    const char* found = CFBundleIdentifier();
    const char* id = found;
    // A missing identifier becomes the phone one even on an iPad, where it then matches neither
    // pad edition and yields the NAJP id.
    if (id == nullptr || *id == 0) {
        std::printf("ERROR: CFBundleIdentifier not found: '%s'. Using '%s'.\n", found != nullptr ? found : "",
                    kBundleIdPhone);
        id = kBundleIdPhone;
    }
    // The iPad switch decides which identifiers are recognised: kBundleIdPhoneROW on an iPad
    // prints the message and gives the NAJP id, not the ROW one.
    if (IsIPadVersion()) {
        if (std::strcmp(id, kBundleIdPadROW) == 0)
            return VexorSellId_ROW();
        if (std::strcmp(id, kBundleIdPad) != 0)
            std::printf("ERROR: CFBundleIdentifier not reconized: '%s'. Using '%s'.\n", id, kBundleIdPad);
        return VexorSellId_NAJP();
    }
    if (std::strcmp(id, kBundleIdPhoneROW) == 0)
        return VexorSellId_ROW();
    if (std::strcmp(id, kBundleIdPhoneAPAC) == 0)
        return VexorSellId_APAC();
    if (std::strcmp(id, kBundleIdPhone) != 0)
        std::printf("ERROR: CFBundleIdentifier not reconized: '%s'. Using '%s'.\n", id, kBundleIdPhone);
    return VexorSellId_NAJP();
}
