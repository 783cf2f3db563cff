// The online layer's deployment settings: keys of the application bundle (the
// host's [bundle] section of "vdl_settings.txt"), read again on every call.
// Text accessors return null for an absent key, integer ones 0.
#pragma once

namespace vdl {
namespace GR4 {

const char* GetBundleStr(const char* key);
// The key's text as a decimal number: optional leading white space and sign,
// then digits up to the first other character; no digits give 0, a number
// outside int's range saturates.
int GetBundleInt(const char* key);

const char* VexorEnvironment();
const char* VexorSkuId();
const char* VexorServiceName();
const char* VexorKernovaIdURL_dev();
const char* VexorKernovaIdURL_int();
const char* VexorKernovaIdURL_stage();
const char* VexorKernovaIdURL_live();
const char* VexorSendPushNotificationURL_dev();
const char* VexorSendPushNotificationURL_int();
const char* VexorSendPushNotificationURL_stage();
const char* VexorSendPushNotificationURL_live();
int VexorSellId_NAJP();
int VexorSellId_APAC();
int VexorSellId_ROW();
// The host's boolean "iPad" switch.
bool IsIPadVersion();
const char* CFBundleIdentifier();
// "host:port" of the online service's redirector; null when none is set.
const char* VexorRedirector();

// The build's five edition identifiers.
extern const char* const kBundleIdPhone;
extern const char* const kBundleIdPhoneROW;
extern const char* const kBundleIdPhoneAPAC;
extern const char* const kBundleIdPad;
extern const char* const kBundleIdPadROW;

}  // namespace GR4
}  // namespace vdl

// The sell identifier of the running edition, by its bundle identifier.
int GetSellId();
