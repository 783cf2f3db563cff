// Voice groups: several connection managers share the one voice engine;
// each owns a group of 32 slots bound to engine connections. At most eight
// groups exist at a time. No locks: used from the managers' thread.
#pragma once

#include <cstdint>

#include "TavvySDK/voip/voip.h"

struct VoipGroupRefT;

constexpr uint32_t VOIPGROUP_REMOTE_CONNECTED = 0x01;
constexpr uint32_t VOIPGROUP_REMOTE_FAILED = 0x80;
constexpr uint32_t VOIPGROUP_REMOTE_INACTIVE = 0x80000000u;

using VoipGroupCallbackT = void (*)(VoipRefT* ref, int32_t event, int32_t bits, void* userData);

VoipGroupRefT* VoipGroupCreate();
void VoipGroupDestroy(VoipGroupRefT* group);
void VoipGroupSetEventCallback(VoipGroupRefT* group, VoipGroupCallbackT callback, void* userData);
int32_t VoipGroupConnect(VoipGroupRefT* group, int32_t slot, const char* uniqueId, uint32_t addr, uint32_t port,
                         uint32_t localPort, uint32_t clientId, int32_t last);
int32_t VoipGroupDisconnect(VoipGroupRefT* group, int32_t slot);
uint32_t VoipGroupRemote(VoipGroupRefT* group, int32_t slot);
int32_t VoipGroupLocal(VoipGroupRefT* group);
int32_t VoipGroupStatus(VoipGroupRefT* group, int32_t selector, int32_t value, void* buffer, int32_t size);
int32_t VoipGroupControl(VoipGroupRefT* group, int32_t selector, int32_t value, void* pointer);
void VoipGroupMicrophone(VoipGroupRefT* group, uint32_t slotMask);
void VoipGroupSpeaker(VoipGroupRefT* group, uint32_t slotMask);
void VoipGroupRemove(VoipGroupRefT* group, int32_t slot);
void VoipGroupRemove2(VoipGroupRefT* group, int32_t slot);
void VoipGroupClear(VoipGroupRefT* group);
