// Game connection helper: builds a peer transport from a connection text,
// makes it listen or connect (or meets the partner through local
// advertising), and hands it over once open. The helper owns the transport.
#pragma once

#include <cstdint>

#include "TavvySDK/comm/commall.h"

struct NetGameUtilRefT;

constexpr int32_t NETGAMEUTIL_LISTEN = 1;
constexpr int32_t NETGAMEUTIL_CONNECT = 2;

NetGameUtilRefT* NetGameUtilCreate();
void NetGameUtilDestroy(NetGameUtilRefT* ref);
void NetGameUtilReset(NetGameUtilRefT* ref);
void NetGameUtilControl(NetGameUtilRefT* ref, int32_t selector, int32_t value);
// The transport's listen or connect result; -1 without a mode or constructor.
int32_t NetGameUtilConnect(NetGameUtilRefT* ref, int32_t flags, const char* text, CommConstructT construct);
CommTransportT* NetGameUtilComplete(NetGameUtilRefT* ref);
int32_t NetGameUtilStatus(NetGameUtilRefT* ref, int32_t selector, void* buffer, int32_t size);
int32_t NetGameUtilAdvert(NetGameUtilRefT* ref, const char* kind, const char* name, const char* note);
void NetGameUtilWithdraw(NetGameUtilRefT* ref, const char* kind, const char* name);
uint32_t NetGameUtilLocate(NetGameUtilRefT* ref, const char* kind, const char* name);
int32_t NetGameUtilQuery(NetGameUtilRefT* ref, const char* kind, char* buffer, int32_t size);
