// Voice layer. This platform has no voice engine: the stand-in captures and
// plays nothing, but each connection probes its link from the voice port and
// `VoipRemote` reports it connected (0x01) once the remote's datagrams
// arrive; the other calls answer with fixed results.
#pragma once

#include <cstdint>

struct VoipRefT;

using VoipEventCallbackT = void (*)(VoipRefT* ref, int32_t event, int32_t bits, void* userData);

VoipRefT* VoipStartup(int32_t maxClients, int32_t flags);
VoipRefT* VoipGetRef();
void VoipShutdown(VoipRefT* ref);
int32_t VoipConnect(VoipRefT* ref, int32_t index, const char* uniqueId, uint32_t addr, uint32_t port,
                    uint32_t localPort, uint32_t clientId, int32_t last);
int32_t VoipRemote(VoipRefT* ref, int32_t connection);
int32_t VoipLocal(VoipRefT* ref);
int32_t VoipStatus(VoipRefT* ref, int32_t selector, int32_t value, void* buffer, int32_t size);
int32_t VoipControl(VoipRefT* ref, int32_t selector, int32_t value, void* pointer);
int32_t VoipGetProfileStat(VoipRefT* ref, int32_t selector);
int32_t VoipGetProfileTime(VoipRefT* ref, int32_t selector);
void VoipSetLocalUser(VoipRefT* ref, const char* user, int32_t registered);
void VoipSetEventCallback(VoipRefT* ref, VoipEventCallbackT callback, void* userData);
void VoipDisconnect(VoipRefT* ref, int32_t connection);
void VoipRemove(VoipRefT* ref, int32_t connection);
void VoipRemove2(VoipRefT* ref, int32_t connection);
void VoipMicrophone(VoipRefT* ref, uint32_t mask);
void VoipSpeaker(VoipRefT* ref, uint32_t mask);
void VoipSpkrCallback(VoipRefT* ref, void* callback, void* userData);
