// A push notification's payload is outside input (any sender can push one):
// the bytes are its entries, one a line, each "key:value" (the value may hold
// tabs), delivered while running and at launch. An invitation reaches the
// game only from a "gameId" whose text is a decimal id of 0 to 2^31 - 1, then
// the end or a tab and the inviter's name; the game gets exactly that id and
// name, and nothing for anything else.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sal/app/iPhone/ApplicationDelegates.h"

namespace {

using vdl::sal::app::iPhone::TDictionary;

// The invitation the first "gameId" entry should give, worked out here.
struct TExpected {
    bool valid = false;
    int64_t id = 0;
    std::string inviter;
};

TExpected Expect(const TDictionary& payload) {
    TExpected expected;
    for (const auto& entry : payload) {
        if (entry.first != "gameId") continue;
        const std::string& text = entry.second;
        // The C string the platform hands on ends at the first NUL.
        const std::string seen = text.substr(0, std::strlen(text.c_str()));
        size_t at = 0;
        int64_t value = 0;
        while (at < seen.size() && seen[at] >= '0' && seen[at] <= '9' && value <= INT32_MAX) {
            value = value * 10 + (seen[at++] - '0');
        }
        expected.valid = at > 0 && value <= INT32_MAX && (at == seen.size() || seen[at] == '\t');
        expected.id = value;
        expected.inviter = at < seen.size() ? seen.substr(at + 1) : "?";
        return expected;
    }
    return expected;
}

TExpected gExpected;
int gDelivered = 0;

void OnInvitation(int id, const char* inviter) {
    ++gDelivered;
    if (!gExpected.valid || id != gExpected.id || inviter == nullptr || gExpected.inviter != inviter) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The delegate logs that a notification came; the runs need not see it.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
    vdl::g_invitationReceived = &OnInvitation;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 16 * 1024) return 0;
    TDictionary payload;
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        const size_t colon = line.find(':');
        payload.emplace_back(line.substr(0, colon), colon == std::string::npos ? "" : line.substr(colon + 1));
        start = end + 1;
    }
    gExpected = Expect(payload);
    vdl::sal::app::iPhone::ScrollDemoAppDelegate delegate;
    gDelivered = 0;
    delegate.didReceiveRemoteNotification(&payload);
    if (gDelivered != (gExpected.valid ? 1 : 0)) std::abort();
    // The same payload as the one the application is launched from.
    vdl::sal::app::iPhone::TLaunchOptions options;
    options.mHasRemoteNotification = true;
    options.mRemoteNotification = payload;
    gDelivered = 0;
    delegate.didFinishLaunchingWithOptions(&options);
    if (gDelivered != (gExpected.valid ? 1 : 0)) std::abort();
    vdl::sal::app::iPhone::host::ResetDelegateState();
    return 0;
}
