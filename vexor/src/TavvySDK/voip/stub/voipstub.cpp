#include "TavvySDK/voip/voip.h"

#include "TavvySDK/tavvysock/tavvylib.h"
#include "TavvySDK/tavvysock/tavvymem.h"

namespace {
constexpr int32_t kVoipTag = TavvyFourCC("voip");
}  // namespace

struct VoipRefT {
    int32_t memGroup;
    void* memGroupData;
};

namespace {
VoipRefT* g_voipRef = nullptr;
}  // namespace

VoipRefT* VoipStartup(int32_t, int32_t) {
    if (g_voipRef != nullptr)
        return nullptr;
    int32_t group = 0;
    void* groupData = nullptr;
    TavvyMemGroupQuery(&group, &groupData);
    auto* ref = static_cast<VoipRefT*>(TavvyMemAlloc(sizeof(VoipRefT), kVoipTag, group, groupData));
    if (ref == nullptr)
        return nullptr;
    ref->memGroup = group;
    ref->memGroupData = groupData;
    g_voipRef = ref;
    return ref;
}

VoipRefT* VoipGetRef() {
    return g_voipRef;
}

void VoipShutdown(VoipRefT* ref) {
    if (g_voipRef == nullptr || ref == nullptr)
        return;
    TavvyMemFree(ref, kVoipTag, ref->memGroup, ref->memGroupData);
    g_voipRef = nullptr;
}

int32_t VoipConnect(VoipRefT*, int32_t, const char*, uint32_t, uint32_t, uint32_t, uint32_t, int32_t) {
    return 0;
}
int32_t VoipRemote(VoipRefT*, int32_t) {
    return 0;
}
int32_t VoipLocal(VoipRefT*) {
    return 0;
}

int32_t VoipStatus(VoipRefT*, int32_t selector, int32_t, void*, int32_t) {
    if (selector == TavvyFourCC("avlb"))
        return 1;
    if (selector == TavvyFourCC("from") || selector == TavvyFourCC("micr") || selector == TavvyFourCC("refe") ||
        selector == TavvyFourCC("sock") || selector == TavvyFourCC("spkr"))
        return 0;
    return -1;
}

int32_t VoipControl(VoipRefT*, int32_t, int32_t, void*) {
    return 0;
}
int32_t VoipGetProfileStat(VoipRefT*, int32_t) {
    return 0;
}
int32_t VoipGetProfileTime(VoipRefT*, int32_t) {
    return 0;
}
void VoipSetLocalUser(VoipRefT*, const char*, int32_t) {}
void VoipSetEventCallback(VoipRefT*, VoipEventCallbackT, void*) {}
void VoipDisconnect(VoipRefT*, int32_t) {}
void VoipRemove(VoipRefT*, int32_t) {}
void VoipRemove2(VoipRefT*, int32_t) {}
void VoipMicrophone(VoipRefT*, uint32_t) {}
void VoipSpeaker(VoipRefT*, uint32_t) {}
void VoipSpkrCallback(VoipRefT*, void*, void*) {}
