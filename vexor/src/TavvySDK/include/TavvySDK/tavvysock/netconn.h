// Network start-up and status: the host starts and stops the library, brings
// the network up, reads status by selector and runs the host idle list from
// its frame loop. Everything here runs on the host's thread.
#pragma once

#include <cstdint>

constexpr int32_t NETCONN_VERSION = 0x07070000;

using NetConnIdleCallbackT = void (*)(void* ref, uint32_t tick);

int32_t NetConnStartup(const char* params);
int32_t NetConnShutdown(uint32_t flags);
int32_t NetConnConnect(const void* config, const char* params, int32_t flags);
int32_t NetConnDisconnect();
int32_t NetConnControl(int32_t selector, int32_t value, int32_t value2, void* pointer, void* pointer2);
int32_t NetConnStatus(int32_t selector, int32_t value, void* buffer, int32_t size);
void NetConnIdle();
int32_t NetConnIdleAdd(NetConnIdleCallbackT callback, void* ref);
int32_t NetConnIdleDel(NetConnIdleCallbackT callback, void* ref);
void NetConnIdleShutdown();
const char* NetConnMAC();
uint32_t NetConnElapsed();
void NetConnSleep(int32_t milliseconds);
int32_t NetConnQuery(const char* device, void* list, int32_t listSize);
