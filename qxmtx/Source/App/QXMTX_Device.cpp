// What the device would answer: model and system, the installation's
// identifier, free storage, the network class, the carrier and the bundle keys.
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>

#include <cctype>
#include <cstdio>

#include "QXMTX_Globals.h"
#include "QXMTX_UserInfo.h"
#include "QXMTX_Util.h"
#include "sal/app/iPhone/HostDevice.h"
#include "sal/platform/CHostSettings.h"
#include "sal/platform/info.h"

namespace qxmtx {

namespace {

const char kDeviceIdFile[] = "mtxdeviceid";

std::string MakeUuid() {
    uint8_t bytes[16];
    for (uint8_t& byte : bytes) {
        byte = static_cast<uint8_t>(EntropyWord() & 0xFF);
    }
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // variant 1
    char text[40];
    std::snprintf(text, sizeof text,
                  "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0], bytes[1],
                  bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

bool IsUuidText(const std::string& text) {
    if (text.size() != 36) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    return true;
}

const char* ScanNetworkClass() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        DebugLog("Error. Could not recover network reachability flags");
        return "N";
    }
    bool up = false;
    for (ifaddrs* entry = list; entry != nullptr && !up; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr) {
            continue;
        }
        const int family = entry->ifa_addr->sa_family;
        const unsigned flags = entry->ifa_flags;
        up = (family == AF_INET || family == AF_INET6) && (flags & IFF_UP) != 0 && (flags & IFF_RUNNING) != 0 &&
             (flags & IFF_LOOPBACK) == 0;
    }
    freeifaddrs(list);
    return up ? "W" : "N";
}

}  // namespace

std::string DocumentsPath(const std::string& name) { return std::string(vdl::sal::GetAppWritePath()) + name; }

std::string HardwareModel() {
    const auto& profile = vdl::sal::app::iPhone::DeviceProfile();
    if (profile.mMachine[0] != 0) {
        return profile.mMachine;
    }
    utsname names{};
    return uname(&names) == 0 ? names.machine : "";
}

std::string SystemName() {
    utsname names{};
    return uname(&names) == 0 ? names.sysname : "";
}

std::string SystemVersion() { return vdl::sal::app::iPhone::DeviceProfile().mSystemVersion; }

std::string ReadDeviceIdFile(const std::string& path) {
    std::string text;
    return ReadWholeFile(path, text) && IsUuidText(text) ? text : std::string();
}

std::string UniqueDeviceIdentifier() {
    static std::string cached;
    static std::string cachedFolder;
    const std::string path = DocumentsPath(kDeviceIdFile);
    if (!cached.empty() && cachedFolder == vdl::sal::GetAppWritePath()) {
        return cached;
    }
    std::string text = ReadDeviceIdFile(path);
    if (text.empty()) {
        text = MakeUuid();
        WriteFileAtomically(path, text);
    }
    cached = text;
    cachedFolder = vdl::sal::GetAppWritePath();
    return cached;
}

uint64_t MeasureFreeSpace() {
    if (gMtx.freeSpace != nullptr) {
        return gMtx.freeSpace();
    }
    struct statvfs info {};
    if (statvfs(vdl::sal::GetAppWritePath(), &info) != 0) {
        return 0;
    }
    return static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
}

std::string CarrierName() { return "000000"; }

std::string TimeZoneAbbreviation() {
    const time_t now = static_cast<time_t>(WallClockNow());
    tm parts{};
    localtime_r(&now, &parts);
    return parts.tm_zone != nullptr ? parts.tm_zone : "UTC";
}

const char* BundleText(const char* key) {
    return vdl::sal::CHostSettings::Get().Find(vdl::sal::CHostSettings::SECTION_BUNDLE, key);
}

bool BundleBool(const char* key) {
    bool value = false;
    return vdl::sal::CHostSettings::Get().FindBool(vdl::sal::CHostSettings::SECTION_BUNDLE, key, value) && value;
}

}  // namespace qxmtx

const char* MTX_GetNetworkConnectionType() {
    if (qxmtx::gMtx.networkClass != nullptr) {
        return qxmtx::gMtx.networkClass();
    }
    return qxmtx::ScanNetworkClass();
}
